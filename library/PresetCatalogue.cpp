/*
 * Holds a bank listing's records and the rows the table shows. A quiet listing collects records in
 * incoming and finishListing swaps them in; a live one appends each addRecords batch to shown and
 * filters it into rows at once. rows holds indices into shown; applyFilters rebuilds it and
 * sortRows reorders it, each bumping rowsGeneration. The free rating functions map stored ratings,
 * star texts and menu entries through one table.
 */
#include "library/PresetCatalogue.h"

#include "library/LibraryFiles.h"

#include <algorithm>
#include <numeric>

namespace vesk::library
{
namespace
{
    // Index n is the star text of rating n; index 0 is the empty text of an unrated preset.
    const juce::StringArray starTexts { "", "*", "* *", "* * *", "* * * *", "* * * * *" };

    bool passesSearch (const juce::String& search, const PresetRecord& record)
    {
        if (search.isEmpty())
            return true;

        const auto& info = record.info;

        // Name, category, tags, author and both wave files are tried in turn, stopping at the
        // first that contains the search.
        for (const auto* text : { &record.name, &info.category, &info.tags, &info.author, &info.waveFile, &info.waveFile2 })
            if (text->containsIgnoreCase (search))
                return true;

        return false;
    }

    std::vector<juce::String> categoriesOf (const PresetRecords& records, size_t first)
    {
        std::vector<juce::String> categories;
        // first is at most records.size(): learnCategories passes the size before the append, and
        // filterBatch passes 0.
        categories.reserve (records.size() - first);

        for (auto index = first; index < records.size(); ++index)
            categories.push_back (records[index].info.category);

        return categories;
    }

    juce::String attributeOf (const PresetRecord& record, const juce::String& attribute)
    {
        const auto& info = record.info;

        if (attribute == "name")        return record.name;
        if (attribute == "category")    return info.category;
        if (attribute == "tags")        return info.tags;
        if (attribute == "rating")      return info.rating;
        if (attribute == "author")      return info.author;
        // An empty mode reads as "single" and any other in lower case, so display and sorting
        // ignore the stored case.
        if (attribute == "mode")        return info.mode.isEmpty() ? juce::String ("single") : info.mode.toLowerCase();
        if (attribute == "ir")          return juce::String (info.irCount);
        if (attribute == "waveFile")    return record.waveFile;
        if (attribute == "waveFile2")   return record.waveFile2;
        if (attribute == "presetPath")  return record.path;

        return {};
    }
} // namespace

PresetCatalogue::PresetCatalogue() = default;
PresetCatalogue::~PresetCatalogue() = default;

//==============================================================================
bool PresetCatalogue::beginListing()
{
    incoming = {};
    listing = true;
    // The shown records are offered for reuse whether or not the listing is quiet; finishListing
    // drops this reference.
    reusable = shown;

    // Example: re-listing /Bank after a complete listing of /Bank keeps shown and rows as they
    // are. Listing /Other clears them, bumps rowsGeneration and drops any pending sort.
    if (isComplete())
    {
        quietListing = true;
        return true;
    }

    quietListing = false;
    shown = std::make_shared<PresetRecords>();
    shownKey = currentKey();
    complete = false;
    rows.clear();
    ++rowsGeneration;
    sortColumn = 0;
    return false;
}

BankListingRequest PresetCatalogue::getListingRequest (const WalkLimits& limits) const
{
    return { bankFolder, searchSubfolders, limits, reusable };
}

void PresetCatalogue::addRecords (PresetRecords&& records, const CategoryFilter::Answers& answers)
{
    jassert (listing);
    // The answers belong to the current filter text, so the filter is set to that text before it
    // takes them.
    filter.setText (categoryFilter);
    filter.take (answers);

    if (quietListing)
    {
        std::move (records.begin(), records.end(), std::back_inserter (incoming));
        return;
    }

    // Only the new records are learned and filtered, and their passing indices appended; earlier
    // rows keep their order, so rowsGeneration stays.
    const auto first = (int) shown->size();
    std::move (records.begin(), records.end(), std::back_inserter (*shown));
    learnCategories (first);

    for (auto index = first; index < (int) shown->size(); ++index)
        if (passes ((*shown)[(size_t) index]))
            rows.push_back (index);
}

void PresetCatalogue::finishListing (const WalkReport& report)
{
    jassert (listing);
    lastReport = report;

    if (quietListing)
    {
        // The quiet records replace shown in one step and applyFilters rebuilds every row. A sort
        // asked for meanwhile is saved around applyFilters, which clears sortColumn.
        shown = std::make_shared<PresetRecords> (std::move (incoming));
        incoming = {};
        const auto column = sortColumn;
        applyFilters();
        sortColumn = column;
    }

    // A listing stopped by its limits is not complete, so the next listing of the same folder
    // shows its records live again.
    complete = ! report.stopped;
    shown->shrink_to_fit();

    if (sortColumn != 0)
        sortRows (sortColumn, sortForwards);

    sortColumn = 0;
    listing = quietListing = false;
    reusable = nullptr;
}

bool PresetCatalogue::listNow()
{
    beginListing();
    // No filter answers are passed, so learnCategories reads the filter text on this thread.
    const auto report = listBank (getListingRequest ({}), {}, [this] (PresetRecords&& batch) { addRecords (std::move (batch)); });
    finishListing (report);
    return ! report.folderMissing;
}

//==============================================================================
bool PresetCatalogue::passes (const PresetRecord& record)
{
    return filter.passes (record.info.category) && passesSearch (searchText, record);
}

void PresetCatalogue::learnCategories (int firstRecord)
{
    filter.setText (categoryFilter);

    if (categoryFilter.isNotEmpty())
        filter.learn (categoriesOf (*shown, (size_t) firstRecord));
}

CategoryFilter PresetCatalogue::makeListingFilter() const
{
    CategoryFilter listingFilter;
    listingFilter.setText (categoryFilter);
    return listingFilter;
}

CategoryFilter::Answers PresetCatalogue::filterBatch (CategoryFilter& listingFilter, const PresetRecords& batch)
{
    // An empty filter text passes every category, so nothing needs looking up.
    if (listingFilter.getText().isEmpty())
        return {};

    return listingFilter.learn (categoriesOf (batch, 0));
}

void PresetCatalogue::applyFilters()
{
    rows.clear();
    ++rowsGeneration;
    learnCategories (0);

    for (int index = 0; index < (int) shown->size(); ++index)
        if (passes ((*shown)[(size_t) index]))
            rows.push_back (index);

    sortColumn = 0;
}

const PresetRecord* PresetCatalogue::recordAt (int row) const
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return nullptr;

    return &(*shown)[(size_t) rows[(size_t) row]];
}

juce::String PresetCatalogue::getRowAttribute (int row, const juce::String& attribute) const
{
    if (const auto* record = recordAt (row))
        return attributeOf (*record, attribute);

    return {};
}

juce::String PresetCatalogue::getPresetPath (int row) const
{
    const auto* record = recordAt (row);
    return record != nullptr ? record->path : juce::String();
}

juce::String PresetCatalogue::getRowWaveFile (int slot, int row) const
{
    const auto* record = recordAt (row);

    if (record == nullptr)
        return {};

    return slot == 1 ? record->waveFile2 : record->waveFile;
}

juce::String PresetCatalogue::getCellText (int columnId, int row) const
{
    const auto text = getRowAttribute (row, getColumnPropertyName (columnId));
    return columnId == ratingColumn ? ratingStars (text) : text;
}

int PresetCatalogue::findRow (const juce::String& presetPath, int fromRow) const
{
    for (int row = juce::jmax (0, fromRow); row < getNumRows(); ++row)
        if (recordAt (row)->path == presetPath)
            return row;

    return -1;
}

juce::StringArray PresetCatalogue::getListedPresetPaths() const
{
    juce::StringArray paths;
    paths.ensureStorageAllocated (getNumRows());

    for (int row = 0; row < getNumRows(); ++row)
        paths.add (recordAt (row)->path);

    return paths;
}

juce::String PresetCatalogue::getColumnPropertyName (int columnId)
{
    for (const auto& column : presetColumns)
        if (column.id == columnId)
            return column.attribute;

    return {};
}

void PresetCatalogue::sortBy (int columnId, bool forwards)
{
    sortRows (columnId, forwards);

    // Rows that arrive later join the sort when the listing ends.
    if (listing)
    {
        // Kept only during a listing: finishListing sorts again once all rows have arrived.
        sortColumn = columnId;
        sortForwards = forwards;
    }
}

void PresetCatalogue::sortRows (int columnId, bool forwards)
{
    const auto attribute = getColumnPropertyName (columnId);
    std::vector<juce::String> keys;
    keys.reserve (rows.size());

    for (const auto index : rows)
        keys.push_back (attributeOf ((*shown)[(size_t) index], attribute));

    std::vector<size_t> order (rows.size());
    std::iota (order.begin(), order.end(), size_t (0));
    // A direction of -1 reverses the order, and stable_sort keeps rows with equal keys in their
    // current order either way.
    const auto direction = forwards ? 1 : -1;

    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
    {
        return direction * compareNamesNaturally (keys[a], keys[b]) < 0;
    });

    std::vector<int> sorted;
    sorted.reserve (rows.size());

    for (const auto position : order)
        sorted.push_back (rows[position]);

    rows = std::move (sorted);
    ++rowsGeneration;
}

//==============================================================================
juce::String ratingStars (const juce::String& storedRating)
{
    const auto value = storedRating.getIntValue();

    if (value == 0)
        return {};

    // Example: "3" gives "* * *", "7" and "-2" give the stored text back, and "abc" reads as 0 and
    // gives empty.
    return juce::isPositiveAndBelow (value, starTexts.size()) ? starTexts[value] : storedRating;
}

juce::String ratingValueFor (const juce::String& menuEntry)
{
    const auto stars = starTexts.indexOf (menuEntry);
    // indexOf gives -1 for an unknown entry such as "Reset" and 0 for the empty text; both write
    // 0.
    return juce::String (stars > 0 ? stars : 0);
}

juce::StringArray ratingMenuEntries()
{
    auto entries = starTexts;
    // Entry 0 becomes "Reset", which ratingValueFor turns into 0.
    entries.set (0, "Reset");
    return entries;
}
} // namespace vesk::library
