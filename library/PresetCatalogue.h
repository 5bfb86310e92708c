#pragma once

#include "library/CategoryFilter.h"
#include "library/PresetListing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace vesk::library
{
/** One column of the preset table: its id, the list attribute it shows, its width, and
    whether it is shown at start. The title is the attribute with its first letter in upper
    case, except "IR". */
struct PresetColumn
{
    int id;
    const char* attribute;
    const char* title;
    int width;
    bool visibleAtStart;
};

/** The preset table's columns in their order. */
inline constexpr std::array<PresetColumn, 7> presetColumns { {
    { 1, "name", "Name", 325, true },
    { 2, "category", "Category", 150, true },
    { 3, "tags", "Tags", 290, true },
    { 4, "rating", "Rating", 70, false },
    { 5, "author", "Author", 95, true },
    { 6, "mode", "Mode", 75, true },
    { 7, "ir", "IR", 45, true },
} };

enum PresetColumnId { nameColumn = 1, categoryColumn, tagsColumn, ratingColumn, authorColumn, modeColumn, irColumn };

/** The presets of one bank folder as the preset table lists them, held in memory: the records
    of the last listing of bankFolder (see listBank), and the rows that pass the category
    filter and the search, each row one record. The owner sets the four inputs, lists the
    folder (on a WalkThread, through beginListing, addRecords and finishListing), and calls
    applyFilters() after a change of the filter or the search, which needs no disk.

    Rows come in natural order of the files' names (case ignored; files of sub-folders
    interleave); names beginning with "." never list. A preset passes the category filter
    when its category is empty or occurs in the filter text (case ignored; see CategoryFilter,
    which reads even a filter text of megabytes once for all the categories of a listing or a
    batch, not once per preset); it passes the search when the search text occurs (case
    ignored) in its name, category, tags, author or either stored IR path.

    A listing of the folder the records already show in full keeps showing them until it
    ends and then replaces them at once; a listing of another folder (or one of a listing
    that had not ended) shows its records as they arrive. A listing reuses the records of
    files that have not changed since the last one, so re-listing a bank costs a walk, not
    thousands of parses.

    [message thread] Bulk rewrites take their own copy of the listed paths, so a listing never
    pulls the list from under them. */
class PresetCatalogue
{
public:
    PresetCatalogue();
    ~PresetCatalogue();

    //==============================================================================
    juce::File bankFolder;          // the folder that is listed
    bool searchSubfolders = false;  // also list the presets of every sub-folder
    juce::String categoryFilter;    // selected category names joined by "|"; empty = all
    juce::String searchText;        // empty = no search

    //==============================================================================
    /** A listing of bankFolder (with searchSubfolders) starts. True when its records will show
        only once it ends (the records shown now are a whole listing of the same folder); false
        when the shown records were cleared for its records to show as they arrive. */
    bool beginListing();

    /** The request for that listing: what to walk, and the records it may reuse. */
    BankListingRequest getListingRequest (const WalkLimits&) const;

    /** Records of the running listing, in its order, with what the listing's filter found for
        their categories (see makeListingFilter), so that the filter text need not be read here. */
    void addRecords (PresetRecords&& records, const CategoryFilter::Answers& answers = {});

    /** A filter of the current filter text for the listing's thread: filterBatch() has it look
        for the categories of each batch there, off the message thread, and addRecords takes
        what it found. */
    CategoryFilter makeListingFilter() const;
    static CategoryFilter::Answers filterBatch (CategoryFilter& listingFilter, const PresetRecords& batch);

    /** The running listing ended: its records are the shown ones from now on, their rows in
        file-name order (a sort asked for while they arrived is applied to them all). */
    void finishListing (const WalkReport& report);

    bool isListing() const noexcept { return listing; }
    /** Whether the running listing shows its records only once it ends. */
    bool isListingQuietly() const noexcept { return listing && quietListing; }
    /** Whether the shown records are a whole listing of the current folder. */
    bool isComplete() const noexcept { return complete && shownKey == currentKey(); }
    /** How the last listing that ended went (its limits reached, its folder missing). */
    const WalkReport& getLastReport() const noexcept { return lastReport; }
    int getNumListed() const noexcept { return (int) shown->size(); }

    /** Lists bankFolder on the calling thread (listBank) and shows the result. For code that may
        wait for the disk: tests and benchmarks. False when the folder does not exist. */
    bool listNow();

    //==============================================================================
    /** Rebuilds the rows from the shown records with the filter and the search now set, in
        listing order (a sort ends). */
    void applyFilters();

    /** Whether the last listing found nothing for a search text (the table then says "No
        presets found for: " and the text). */
    bool foundNothingForSearch() const noexcept { return searchText.isNotEmpty() && getNumRows() == 0; }

    int getNumRows() const noexcept { return (int) rows.size(); }

    /** The row's attribute text (name, category, tags, rating, author, mode, ir, waveFile,
        waveFile2, presetPath); empty for a row that does not exist. */
    juce::String getRowAttribute (int row, const juce::String& attribute) const;
    juce::String getPresetPath (int row) const;
    /** The row's resolved, existing IR file for slot 0 ("waveFile") or 1 ("waveFile2"). */
    juce::String getRowWaveFile (int slot, int row) const;
    /** What a cell shows: the rating as stars, any other column its attribute text. */
    juce::String getCellText (int columnId, int row) const;
    /** The first row from fromRow on whose preset path is exactly this path, or -1. */
    int findRow (const juce::String& presetPath, int fromRow = 0) const;
    /** Changes whenever the rows are rebuilt or reordered, not when rows are added at the end
        (as a listing's batches add them): a search of the first rows stays true while it
        does not change. */
    int getRowsGeneration() const noexcept { return rowsGeneration; }
    /** The preset paths of every listed row, in row order. */
    juce::StringArray getListedPresetPaths() const;

    /** The list attribute a column shows; empty for an unknown column. */
    static juce::String getColumnPropertyName (int columnId);

    /** Sorts the rows by a column's text in natural order (case ignored), forwards or
        backwards. The next applyFilters(), or a listing started after it, returns to file-name
        order. */
    void sortBy (int columnId, bool forwards);

private:
    struct Key
    {
        juce::String folder;
        bool recursive = false;
        bool operator== (const Key& other) const noexcept { return folder == other.folder && recursive == other.recursive; }
    };

    Key currentKey() const { return { bankFolder.getFullPathName(), searchSubfolders }; }
    const PresetRecord* recordAt (int row) const;
    bool passes (const PresetRecord&);
    /** Has the filter look for the categories of the shown records from that one on (see
        CategoryFilter): one read of the filter text for all of them. */
    void learnCategories (int firstRecord);
    void sortRows (int columnId, bool forwards);

    std::shared_ptr<PresetRecords> shown = std::make_shared<PresetRecords>();   // never changed once complete
    Key shownKey;
    bool complete = false;
    bool listing = false, quietListing = false;
    PresetRecords incoming;                 // a quiet listing's records, shown when it ends
    std::shared_ptr<const PresetRecords> reusable;  // what the running listing may take instead of reading
    std::vector<int> rows;                  // indices into shown
    int rowsGeneration = 0;
    int sortColumn = 0;                     // a sort asked for during a listing, applied when it ends
    bool sortForwards = true;
    WalkReport lastReport;
    CategoryFilter filter;                  // categoryFilter, and which categories pass it

    JUCE_DECLARE_NON_COPYABLE (PresetCatalogue)
};

/** The stars a stored rating shows: "" for 0 (or text that is no number), "*" to "* * * * *"
    for 1 to 5, any other number as stored. */
juce::String ratingStars (const juce::String& storedRating);

/** The "Rating" value a rating menu entry writes: "Reset" 0, "*" to "* * * * *" 1 to 5, any
    other text 0. */
juce::String ratingValueFor (const juce::String& menuEntry);

/** The rating menu's entries in order ("Reset", then the stars). */
juce::StringArray ratingMenuEntries();
} // namespace vesk::library
