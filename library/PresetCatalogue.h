#pragma once

#include <juce_core/juce_core.h>

#include <array>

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

/** The presets of one bank folder as the preset table lists them: the in-memory list
    "VESK2_BANK" with one "ITEM" per listed file (attributes name, category, tags, rating,
    author, mode, ir, waveFile, waveFile2, presetPath, all text), rebuilt from disk by
    refresh(). The owner sets the four inputs, then refreshes.

    Files are listed in natural order of their file names (case ignored; files of sub-folders
    interleave); names beginning with "." never list. A preset passes the category filter
    when its category is empty or occurs in the filter text (case ignored); it passes the
    search when the search text occurs (case ignored) in its name, category, tags, author or
    either stored IR path.

    Every refresh looks at the disk again, but a file whose identity, size and times are the
    same as at the last refresh is not parsed again: a search keystroke costs a folder scan,
    not thousands of XML parses.

    [message thread] Bulk rewrites take their own copy of the listed paths, so a refresh never
    pulls the list from under them. */
class PresetCatalogue
{
public:
    PresetCatalogue();
    ~PresetCatalogue();

    //==============================================================================
    juce::File bankFolder;          // the folder that is scanned
    bool searchSubfolders = false;  // also list the presets of every sub-folder
    juce::String categoryFilter;    // selected category names joined by "|"; empty = all
    juce::String searchText;        // empty = no search

    /** Rebuilds the list from disk. False when the bank folder does not exist (the list is
        then empty). */
    bool refresh();

    /** Whether the last refresh found nothing for a search text (the table then says "No
        presets found for: " and the text). */
    bool foundNothingForSearch() const noexcept { return searchText.isNotEmpty() && getNumRows() == 0; }

    //==============================================================================
    const juce::XmlElement& getList() const noexcept { return *list; }
    int getNumRows() const noexcept { return numRows; }

    /** The row's attribute text; empty for a row that does not exist. */
    juce::String getRowAttribute (int row, const juce::String& attribute) const;
    juce::String getPresetPath (int row) const { return getRowAttribute (row, "presetPath"); }
    /** The row's resolved, existing IR file for slot 0 ("waveFile") or 1 ("waveFile2"). */
    juce::String getRowWaveFile (int slot, int row) const;
    /** What a cell shows: the rating as stars, any other column its attribute text. */
    juce::String getCellText (int columnId, int row) const;
    /** The first row whose preset path is exactly this path, or -1. */
    int findRow (const juce::String& presetPath) const;
    /** The preset paths of every listed row, in row order. */
    juce::StringArray getListedPresetPaths() const;

    /** The list attribute a column shows; empty for an unknown column. */
    static juce::String getColumnPropertyName (int columnId);

    /** Sorts the rows by a column's text in natural order (case ignored), forwards or
        backwards. The next refresh returns to file-name order. */
    void sortBy (int columnId, bool forwards);

private:
    struct ReadCache;

    std::unique_ptr<juce::XmlElement> list;
    int numRows = 0;
    std::unique_ptr<ReadCache> readCache;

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
