#include "BrowserPageTestSupport.h"
#include "library/PresetCatalogue.h"

#include <gtest/gtest.h>

#include <unistd.h>

// A bank of 50,000 presets current when the editor opens: the page opens without reading it,
// says it is still reading, shows the rows as they come, and once they are all there filters,
// sorts, searches, selects the current preset and takes ratings as with a small bank.

using namespace vesk;
using namespace vesk::test;

namespace
{
struct LargeBank : BrowserPageFixture
{
    static constexpr int presetCount = 50000;

    struct Kind
    {
        const char* category;
        const char* rating;
        const char* author;
        const char* tags;
    };

    static constexpr Kind kinds[] { { "Hall", "3", "Ann", "big" }, { "Plate", "5", "Bo", "bright" }, { "Room", "1", "Cy", "small" },
                                    { "Spring", "", "Di", "boing" }, { "", "2", "Ed", "plain" } };

    static juce::String nameOf (int index) { return "Preset " + juce::String (index).paddedLeft ('0', 5); }

    LargeBank()
    {
        // Each preset file is a hard link to one of five documents: the bank is made in moments
        // and takes the disk space of five presets.
        const auto sources = makeFolder (work.get(), "sources");
        std::vector<juce::File> documents;

        for (const auto& kind : kinds)
            documents.push_back (writePreset (sources, kind.author, presetWith ({ { "Category", kind.category }, { "Rating", kind.rating },
                                                                                  { "Author", kind.author }, { "Tags", kind.tags } })));

        for (int i = 0; i < presetCount; ++i)
        {
            const auto link = bank.getChildFile (nameOf (i) + ".mvp").getFullPathName();
            if (::link (documents[(size_t) i % documents.size()].getFullPathName().toRawUTF8(), link.toRawUTF8()) != 0)
            {
                ADD_FAILURE() << "could not make " << link;
                return;
            }
        }

        processor->currentPresetPath = bank.getChildFile (nameOf (31337) + ".mvp").getFullPathName();
    }

    /** The page as the editor builds it when it opens, with the test's interaction and clocks. */
    void openPage()
    {
        page = std::make_unique<BrowserWrapper> (processor.get());
        page->setInteraction (interaction);
        auto tableClock = std::make_unique<ManualTimers>();
        tableTimers = tableClock.get();
        page->setTimers (std::make_unique<ManualTimers>(), std::move (tableClock));
        page->setSize (1080, 262);
        page->layOutAtDefaultWidths();
    }
};
} // namespace

TEST_F (LargeBank, theEditorOpensWithoutReadingItAndEverythingWorksOnceItIsRead)
{
    openPage();
    auto& table = page->browser;

    // Opening read nothing of the bank on this thread: the rows come through the message loop.
    EXPECT_EQ (table.getNumRows(), 0);
    EXPECT_TRUE (table.isListing());
    EXPECT_TRUE (table.statusLabel.isVisible());
    EXPECT_TRUE (table.statusLabel.getText().startsWith ("Reading presets...")) << table.statusLabel.getText();

    waitForListing (table);
    ASSERT_EQ (table.getNumRows(), presetCount);
    EXPECT_FALSE (table.statusLabel.isVisible());
    EXPECT_EQ (table.getCatalogue().getRowAttribute (0, "name"), nameOf (0));
    EXPECT_EQ (table.getCatalogue().getRowAttribute (presetCount - 1, "name"), nameOf (presetCount - 1));

    // The current preset was selected when its row arrived, and shown.
    const auto current = table.table.getSelectedRow();
    EXPECT_EQ (table.getPresetPath (current), processor->currentPresetPath);
    EXPECT_NE (table.table.getComponentForRowNumber (current), nullptr) << "scrolled into view";

    // Category filter and search, on what was read.
    table.categoryFilter = "Plate";
    table.refreshPresetList();
    waitForListing (table);
    EXPECT_EQ (table.getNumRows(), 2 * presetCount / 5) << "Plate, and the presets without a category";

    table.categoryFilter.clear();
    table.searchBox.setText ("boing", true);
    ASSERT_TRUE (pumpUntil ([&] { return table.getNumRows() == presetCount / 5; }));
    waitForListing (table);
    EXPECT_EQ (table.getCatalogue().getRowAttribute (0, "author"), "Di");

    table.searchBox.setText ({}, true);
    ASSERT_TRUE (pumpUntil ([&] { return table.getNumRows() == presetCount; }));
    waitForListing (table);

    // Sorting, by the stored rating text: empty, then 1, 2, 3, 5.
    sortByHeader (table.table, library::ratingColumn, false);
    EXPECT_EQ (table.getCatalogue().getRowAttribute (0, "rating"), "5");
    EXPECT_EQ (table.getCatalogue().getRowAttribute (presetCount - 1, "rating"), "");

    // A rating written through the table shows once the bank is read again.
    const auto row = table.getCatalogue().findRow (processor->currentPresetPath);
    ASSERT_GE (row, 0);
    table.cellTextEdited (library::ratingColumn, row, "* * * *");
    waitForListing (table);
    EXPECT_EQ (presetAttribute (juce::File (processor->currentPresetPath), "Rating"), "4");
    EXPECT_EQ (table.getCatalogue().getRowAttribute (table.getCatalogue().findRow (processor->currentPresetPath), "rating"), "4");
    EXPECT_TRUE (interaction->messages.empty());
}

// Closing the editor, or showing another bank, while the rows still come: the listing stops and
// nothing of it arrives afterwards.
TEST_F (LargeBank, anotherBankOrClosingTheEditorStopsTheListing)
{
    openPage();
    const auto small = makeFolder (banksRoot, "Small");
    writePreset (small, "Only");

    processor->bankName = "Small";
    page->syncWithProcessor();
    waitForListing (page->browser);
    EXPECT_EQ (page->browser.getNumRows(), 1);
    EXPECT_EQ (page->browser.getCatalogue().getRowAttribute (0, "name"), "Only");

    processor->bankName = "Halls";
    page->syncWithProcessor();
    EXPECT_TRUE (page->browser.isListing());
    page = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

//==============================================================================
namespace
{
library::PresetRecords recordsNamed (const juce::StringArray& names)
{
    library::PresetRecords records;

    for (const auto& name : names)
        records.push_back ({ "/bank/" + name + ".mvp", name, {}, {}, {}, {} });

    return records;
}

juce::StringArray rowNamesOf (const library::PresetCatalogue& catalogue)
{
    juce::StringArray names;

    for (int row = 0; row < catalogue.getNumRows(); ++row)
        names.add (catalogue.getRowAttribute (row, "name"));

    return names;
}
} // namespace

// Another bank's records show as they arrive; a bank listed whole shows its records until its next
// listing has ended, then that listing's records at once.
TEST (ListingArrival, anotherFolderShowsAsItArrivesTheSameFolderOnceItEnds)
{
    library::PresetCatalogue catalogue;
    catalogue.bankFolder = juce::File ("/bank");

    EXPECT_FALSE (catalogue.beginListing());
    catalogue.addRecords (recordsNamed ({ "a", "b" }));
    EXPECT_EQ (rowNamesOf (catalogue), juce::StringArray ({ "a", "b" }));
    EXPECT_FALSE (catalogue.isComplete());

    catalogue.searchText = "c";
    catalogue.applyFilters();
    catalogue.addRecords (recordsNamed ({ "c", "ac" }));
    EXPECT_EQ (rowNamesOf (catalogue), juce::StringArray ({ "c", "ac" })) << "the search applies to what arrives";
    catalogue.sortBy (library::nameColumn, false);
    catalogue.addRecords (recordsNamed ({ "cc" }));
    catalogue.finishListing ({});
    EXPECT_EQ (rowNamesOf (catalogue), juce::StringArray ({ "cc", "c", "ac" })) << "a sort asked for meanwhile takes in every row";
    EXPECT_TRUE (catalogue.isComplete());

    catalogue.searchText.clear();
    catalogue.applyFilters();
    EXPECT_TRUE (catalogue.beginListing());
    catalogue.addRecords (recordsNamed ({ "x" }));
    EXPECT_EQ (rowNamesOf (catalogue).size(), 5) << "the whole earlier listing stays";
    catalogue.finishListing ({});
    EXPECT_EQ (rowNamesOf (catalogue), juce::StringArray ("x"));

    catalogue.bankFolder = juce::File ("/other");
    EXPECT_FALSE (catalogue.beginListing());
    EXPECT_EQ (catalogue.getNumRows(), 0);
}
