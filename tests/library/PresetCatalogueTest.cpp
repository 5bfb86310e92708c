/*
 * Tests how PresetCatalogue lists a bank folder. They cover which files become rows and in what
 * order, and what each row reports for attributes, mode and IR paths. They also cover how the
 * category filter, search text and sorting narrow or reorder the rows, and how broken or oversized
 * presets list by name only. BankFixture gives each test a fresh "Bank" folder inside a temporary
 * folder and points the catalogue at it. refreshed() calls listNow and returns the row names, so
 * each expectation sees the files as they are at that moment.
 */
#include "LibraryTestSupport.h"
#include "library/PresetCatalogue.h"
#include "library/PresetEdits.h"

#include <gtest/gtest.h>

using namespace vesk;
using library::PresetCatalogue;

namespace
{
// Reads the "name" attribute row by row in the catalogue's current row order, so the result
// reflects filtering and sorting.
juce::StringArray rowNames (const PresetCatalogue& catalogue)
{
    juce::StringArray names;

    for (int row = 0; row < catalogue.getNumRows(); ++row)
        names.add (catalogue.getRowAttribute (row, "name"));

    return names;
}

// Builds a preset whose attributes and state values come from the two maps; the state map is empty
// unless given.
test::PresetFields withAttributes (std::map<juce::String, juce::String> attributes, std::map<juce::String, juce::String> state = {})
{
    test::PresetFields fields;
    fields.attributes = std::move (attributes);
    fields.state = std::move (state);
    return fields;
}

struct BankFixture : ::testing::Test
{
    test::ScopedTempFolder work;
    juce::File bank = test::makeFolder (work.get(), "Bank");
    PresetCatalogue catalogue;

    // The bank folder is set before any listing, because every test lists it.
    BankFixture() { catalogue.bankFolder = bank; }

    // Lists the bank again from disk and returns the row names in the resulting order.
    juce::StringArray refreshed()
    {
        catalogue.listNow();
        return rowNames (catalogue);
    }
};
} // namespace

// Rows come out in case-insensitive natural order, so "a2" comes before "a10" and "B" comes last.
// Hidden files, an upper-case ".MVP", other extensions and a folder named like a preset are all
// left out.
TEST_F (BankFixture, listsInNaturalOrderWithoutHiddenFilesOrOtherExtensions)
{
    for (const auto& name : { "a", "B", "a10", "a2", ".hidden" })
        test::writePreset (bank, name);

    test::writeFile (bank, "x.MVP", test::presetText ({}));
    test::writeFile (bank, "notes.txt");
    test::makeFolder (bank, "folder.mvp");

    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "a2", "a10", "B" }));
    EXPECT_EQ (catalogue.getPresetPath (0), bank.getChildFile ("a.mvp").getFullPathName());
    // A row past the end, here 4 of 4, gives an empty path.
    EXPECT_EQ (catalogue.getPresetPath (4), juce::String());
}

TEST_F (BankFixture, subFolderPresetsInterleaveOnlyWithSearchSubfolders)
{
    test::writePreset (bank, "a");
    test::writePreset (bank, "c");
    test::writePreset (test::makeFolder (bank, "Sub"), "b");
    test::writePreset (test::makeFolder (bank, ".stash"), "d");

    // Without searchSubfolders only the bank's own files are listed.
    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "c" }));

    catalogue.searchSubfolders = true;
    // With it, subfolder presets sort in among the others by name. The preset inside the hidden
    // folder ".stash" is listed too, even though hidden files are not.
    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "b", "c", "d" }));
    EXPECT_EQ (catalogue.getPresetPath (1), bank.getChildFile ("Sub/b.mvp").getFullPathName());
}

// The links point back to the bank, up to its parent, to the folder holding the bank, and to
// nothing. Each preset must still be listed exactly once and the walk must end.
TEST_F (BankFixture, folderLinkLoopsNeitherHangNorRepeat)
{
    test::writePreset (bank, "a");
    const auto sub = test::makeFolder (bank, "Sub");
    test::writePreset (sub, "b");
    test::makeLink (bank.getChildFile ("loop"), ".");
    test::makeLink (sub.getChildFile ("up"), "..");
    test::makeLink (sub.getChildFile ("root"), work.get().getFullPathName());
    test::makeLink (bank.getChildFile ("dangling"), "nowhere");

    catalogue.searchSubfolders = true;
    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "b" }));
}

TEST_F (BankFixture, readsEachPresetsAttributesModeAndIrs)
{
    const auto samples = test::makeFolder (bank, "Samples");
    const auto ir1 = test::writeFile (samples, "Room 1.wav");
    const auto ir2 = test::writeFile (samples, "Room 2.wav");

    test::writePreset (bank, "both", withAttributes ({ { "Category", "Hall" }, { "Tags", "big" }, { "Rating", "4" }, { "Author", "Ann" } },
                                                     { { "WaveFile", "Samples\\Room 1.wav" }, { "WaveFile2", ir2.getFullPathName() },
                                                       { "ConvolutionMode", "TRUE STEREO" } }));
    test::writePreset (bank, "missing irs", withAttributes ({}, { { "WaveFile", "Samples/gone.wav" }, { "WaveFile2", "/nowhere/gone.wav" } }));
    test::writePreset (bank, "second only", withAttributes ({}, { { "WaveFile2", "./Samples/../Samples/Room 2.wav" } }));
    test::writePreset (bank, "folder as ir", withAttributes ({}, { { "WaveFile", "Samples" } }));
    test::PresetFields noAttributes;
    noAttributes.hasAttributes = false;
    noAttributes.state = { { "WaveFile", "Samples/Room 1.wav" }, { "ConvolutionMode", "SERIAL" } };
    test::writePreset (bank, "no attributes", noAttributes);
    test::writeFile (bank, "broken.mvp", "<VeskConvolver2_SETTINGS><STATE");

    catalogue.listNow();
    // Rows are in name order, so row 0 is "both", 1 is "broken", and so on through 5, "second
    // only".
    ASSERT_EQ (rowNames (catalogue), juce::StringArray ({ "both", "broken", "folder as ir", "missing irs", "no attributes", "second only" }));

    struct Case { int row; const char* attribute; juce::String expected; };
    // A backslash path is resolved against the bank. Modes are shown in lower case, and "single"
    // is shown when no mode is stored or the file is broken. "ir" counts stored paths even where
    // no file is found (row 3 gives "2"), and a path that names a folder counts but does not
    // resolve (row 2). A preset without an attributes block reports no IRs at all (row 4).
    // "./Samples/../Samples" is resolved to the plain file (row 5).
    const Case cases[] {
        { 0, "category", "Hall" }, { 0, "tags", "big" }, { 0, "rating", "4" }, { 0, "author", "Ann" },
        { 0, "mode", "true stereo" }, { 0, "ir", "2" },
        { 0, "waveFile", ir1.getFullPathName() }, { 0, "waveFile2", ir2.getFullPathName() },
        { 1, "mode", "single" }, { 1, "ir", "0" }, { 1, "category", "" },
        { 2, "ir", "1" }, { 2, "waveFile", "" },
        { 3, "ir", "2" }, { 3, "waveFile", "" }, { 3, "waveFile2", "" }, { 3, "mode", "single" },
        { 4, "ir", "0" }, { 4, "mode", "single" }, { 4, "waveFile", "" },
        { 5, "ir", "1" }, { 5, "waveFile", "" }, { 5, "waveFile2", ir2.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " " + c.attribute);
        EXPECT_EQ (catalogue.getRowAttribute (c.row, c.attribute), c.expected);
    }

    // The first argument is the IR slot and the second the row. Slot 1 of row 5 is its second IR,
    // and row -1 gives an empty path.
    EXPECT_EQ (catalogue.getRowWaveFile (0, 5), juce::String());
    EXPECT_EQ (catalogue.getRowWaveFile (1, 5), ir2.getFullPathName());
    EXPECT_EQ (catalogue.getRowWaveFile (1, -1), juce::String());
}

// The table reads every preset of the bank whenever the editor opens. A file larger than any
// preset, or one whose values are floods of references the XML reader would copy for ever, lists
// as a broken file does: its name only, and it takes no edits.
TEST_F (BankFixture, presetsTooLargeOrFullOfReferencesListAsBrokenAndTakeNoEdits)
{
    // 2 MiB is taken as larger than any real preset. Each of the 20000 '&' characters is stored as
    // "&amp;", which the assertion below confirms.
    constexpr int beyondAnyPreset = 2 * 1024 * 1024;
    const auto big = withAttributes ({ { "Category", "Big" }, { "Tags", juce::String::repeatedString ("x", beyondAnyPreset) } });
    const auto flood = withAttributes ({ { "Category", "Flood" }, { "Tags", juce::String::repeatedString ("&", 20000) } });
    const auto plain = withAttributes ({ { "Category", "Hall" } }, { { "ConvolutionMode", "SERIAL" } });

    const auto bigFile = test::writePreset (bank, "big", big);
    const auto floodFile = test::writePreset (bank, "flood", flood);
    test::writePreset (bank, "plain", plain);
    const auto bigBytes = bigFile.loadFileAsString();
    const auto floodBytes = floodFile.loadFileAsString();
    ASSERT_TRUE (floodBytes.contains ("&amp;&amp;&amp;"));

    ASSERT_EQ (refreshed(), juce::StringArray ({ "big", "flood", "plain" }));

    // Rows 0 and 1 are "big" and "flood". Both show no category or tags, show mode "single", and
    // refuse edits.
    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (catalogue.getRowAttribute (row, "category"), "");
        EXPECT_EQ (catalogue.getRowAttribute (row, "tags"), "");
        EXPECT_EQ (catalogue.getRowAttribute (row, "mode"), "single");
        EXPECT_EQ (library::writePresetAttribute (juce::File (catalogue.getPresetPath (row)), "Author", "Me"),
                   library::AttributeWrite::notEditable);
    }

    EXPECT_EQ (catalogue.getRowAttribute (2, "category"), "Hall");
    EXPECT_EQ (catalogue.getRowAttribute (2, "mode"), "serial");
    // The refused edits left both files unchanged byte for byte.
    EXPECT_EQ (bigFile.loadFileAsString(), bigBytes);
    EXPECT_EQ (floodFile.loadFileAsString(), floodBytes);
}

TEST_F (BankFixture, categoryFilterLetsEmptyAndContainedCategoriesPass)
{
    for (const auto& [name, category] : std::map<juce::String, juce::String> { { "p1", "Bass" }, { "p2", "bass" }, { "p3", "Dru" },
                                                                                { "p4", "" }, { "p5", "Pad" }, { "p6", "all" } })
        test::writePreset (bank, name, withAttributes ({ { "Category", category } }));

    struct Case { juce::String filter; juce::StringArray expected; };
    // A category passes when it is empty or contained, ignoring case, in the filter text. So for
    // "Drums|Bass", "Dru" passes because it is inside "Drums", and "bass" passes too. For "Hall",
    // "all" passes.
    const Case cases[] {
        { "", { "p1", "p2", "p3", "p4", "p5", "p6" } },
        { "Drums|Bass", { "p1", "p2", "p3", "p4" } },
        { "Hall", { "p4", "p6" } },
        { "Pad", { "p4", "p5" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter);
        catalogue.categoryFilter = c.filter;
        EXPECT_EQ (refreshed(), c.expected);
    }
}

// A host state may bring a selection text of megabytes, and a bank may give each preset a
// category of its own: the listing is filtered with one read of the text for the categories of
// each batch, where asking for each preset read the whole text again (minutes for this bank).
TEST_F (BankFixture, aSelectionTextOfMegabytesFiltersABankOfManyCategories)
{
    constexpr int presets = 3000;
    // Each preset gets a category of its own: "Cat " followed by its index in five hex digits.
    const auto category = [] (int index) { return "Cat " + juce::String::toHexString (index).paddedLeft ('0', 5); };

    for (int i = 0; i < presets; ++i)
        test::writePreset (bank, "P" + juce::String (i).paddedLeft ('0', 4), withAttributes ({ { "Category", category (i) } }));

    juce::MemoryOutputStream selection;
    juce::StringArray expected;

    // This writes filler entries until the text reaches 12 MiB. Every 1000th entry below 30000
    // also adds a real category in lower case: i = 0, 1000, ... 29000 picks presets 0, 100, ...
    // 2900, so 30 rows are expected.
    for (int i = 0; selection.getDataSize() < (size_t) 12 << 20; ++i)
    {
        if (i % 1000 == 0 && i / 10 < presets)
        {
            selection << category (i / 10).toLowerCase() << "|";
            expected.add ("P" + juce::String (i / 10).paddedLeft ('0', 4));
        }

        selection << "Other " << i << "|";
    }

    catalogue.categoryFilter = selection.toString();
    test::finishWithin (120.0, "filtering by a selection of megabytes", [this] { refreshed(); });
    EXPECT_EQ (rowNames (catalogue), expected);

    // Another text is read again.
    catalogue.categoryFilter = "Cat 0000|CAT 00007";
    // applyFilters filters the listed rows again without reading the folder. "Cat 0000" is only
    // four digits and matches no five-digit category; "CAT 00007" matches preset 7 regardless of
    // case.
    catalogue.applyFilters();
    EXPECT_EQ (rowNames (catalogue), juce::StringArray ({ "P0007" }));
}

TEST_F (BankFixture, searchLooksAtNameCategoryTagsAuthorAndStoredIrPaths)
{
    test::writePreset (bank, "Plate A", withAttributes ({ { "Category", "Plates" }, { "Rating", "5" } }));
    test::writePreset (bank, "Big", withAttributes ({ { "Tags", "dark, wide" }, { "Author", "Nils" } }));
    test::writePreset (bank, "Kit", withAttributes ({}, { { "WaveFile", "C:\\IRs\\Drum Room.wav" }, { "ConvolutionMode", "SERIAL" } }));
    test::writePreset (bank, "Other", withAttributes ({}, { { "WaveFile2", "../shared/Spring.wav" } }));

    struct Case { juce::String search; juce::StringArray expected; };
    // Search matches case-insensitive substrings of the name, category, tags, author and stored IR
    // text. It does not match rating or mode.
    const Case cases[] {
        { "plate", { "Plate A" } },
        { "WIDE", { "Big" } },
        { "nils", { "Big" } },
        { "drum", { "Kit" } },
        { "irs/drum", { "Kit" } },      // after the backslash replacement
        { "shared/spr", { "Other" } },  // the stored text, not the resolved path
        { "5", {} },                    // ratings are not searched
        { "serial", {} },               // nor modes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.search);
        catalogue.searchText = c.search;
        EXPECT_EQ (refreshed(), c.expected);
        // foundNothingForSearch is true exactly when a search left no rows.
        EXPECT_EQ (catalogue.foundNothingForSearch(), c.expected.isEmpty());
    }

    catalogue.searchText = {};
    EXPECT_EQ (refreshed().size(), 4);
    EXPECT_FALSE (catalogue.foundNothingForSearch());
}

TEST_F (BankFixture, everyRefreshShowsWhatTheFilesHoldNow)
{
    // Each step below changes the disk and lists again to show nothing stale is kept.
    const auto preset = test::writePreset (bank, "p", withAttributes ({ { "Author", "Ann" } }));
    catalogue.listNow();
    ASSERT_EQ (catalogue.getRowAttribute (0, "author"), "Ann");

    // Rewritten in place by another program.
    test::writeFile (bank, "p.mvp", test::presetText (withAttributes ({ { "Author", "Bobby" } })));
    catalogue.listNow();
    EXPECT_EQ (catalogue.getRowAttribute (0, "author"), "Bobby");

    // Replaced by another file of the same size.
    const auto replacement = test::writePreset (work.get(), "q", withAttributes ({ { "Author", "Carla" } }));
    // "Carla" has the same length as "Bobby", so the new file has the same size as the one it
    // replaces.
    ASSERT_TRUE (replacement.moveFileTo (preset));
    catalogue.listNow();
    EXPECT_EQ (catalogue.getRowAttribute (0, "author"), "Carla");

    // An IR that appears is found without the preset changing.
    test::writePreset (bank, "p", withAttributes ({}, { { "WaveFile", "ir.wav" } }));
    catalogue.listNow();
    // The stored IR path resolves only once the file exists.
    EXPECT_EQ (catalogue.getRowWaveFile (0, 0), "");
    test::writeFile (bank, "ir.wav");
    catalogue.listNow();
    EXPECT_EQ (catalogue.getRowWaveFile (0, 0), bank.getChildFile ("ir.wav").getFullPathName());
}

TEST_F (BankFixture, aMissingBankFolderListsNothing)
{
    test::writePreset (bank, "a");
    catalogue.listNow();
    ASSERT_EQ (catalogue.getNumRows(), 1);

    catalogue.bankFolder = work.get().getChildFile ("gone");
    // A missing folder makes listNow return false, clears the rows and records the cause in the
    // report.
    EXPECT_FALSE (catalogue.listNow());
    EXPECT_EQ (catalogue.getNumRows(), 0);
    EXPECT_TRUE (catalogue.getLastReport().folderMissing);
}

TEST_F (BankFixture, sortingOrdersRowsByColumnTextUntilTheNextRefresh)
{
    const std::map<juce::String, juce::String> ratings { { "a", "9" }, { "b", "10" }, { "c", "" }, { "d", "0" } };

    for (const auto& [name, rating] : ratings)
        test::writePreset (bank, name, withAttributes ({ { "Rating", rating }, { "Category", name == "a" ? "Zed" : "Alpha" + name } }));

    catalogue.listNow();
    // Ascending rating puts an empty rating first, then 0, and compares numbers by value, so 9
    // comes before 10.
    catalogue.sortBy (library::ratingColumn, true);
    EXPECT_EQ (rowNames (catalogue), juce::StringArray ({ "c", "d", "a", "b" }));

    catalogue.sortBy (library::categoryColumn, false);
    // Descending category gives "Zed", then "Alphad", "Alphac", "Alphab". findRow and the listed
    // paths follow that sorted order.
    EXPECT_EQ (rowNames (catalogue), juce::StringArray ({ "a", "d", "c", "b" }));
    EXPECT_EQ (catalogue.findRow (bank.getChildFile ("c.mvp").getFullPathName()), 2);
    EXPECT_EQ (catalogue.getListedPresetPaths()[0], bank.getChildFile ("a.mvp").getFullPathName());

    // A refresh puts the rows back in name order.
    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "b", "c", "d" }));
}

TEST (PresetCells, ratingsShowAsStarsAndMenuEntriesWriteNumbers)
{
    struct Case { juce::String stored, shown; };
    // Ratings 1 to 5 show as that many spaced stars. Zero, empty or non-numeric text shows
    // nothing, and other numbers show as they are.
    const Case shown[] { { "", "" }, { "0", "" }, { "x", "" }, { "1", "*" }, { "3", "* * *" }, { "5", "* * * * *" },
                         { "7", "7" }, { "-2", "-2" } };

    for (const auto& c : shown)
        EXPECT_EQ (library::ratingStars (c.stored), c.shown) << c.stored;

    struct Entry { juce::String entry, written; };
    // Any text that is not a menu entry, such as "***" without spaces or an empty string, writes
    // "0".
    const Entry written[] { { "Reset", "0" }, { "*", "1" }, { "* *", "2" }, { "* * *", "3" }, { "* * * *", "4" },
                            { "* * * * *", "5" }, { "***", "0" }, { "", "0" } };

    for (const auto& e : written)
        EXPECT_EQ (library::ratingValueFor (e.entry), e.written) << e.entry;

    EXPECT_EQ (library::ratingMenuEntries(), juce::StringArray ({ "Reset", "*", "* *", "* * *", "* * * *", "* * * * *" }));
    // Column 7 holds the IR count; column 8 has no property.
    EXPECT_EQ (PresetCatalogue::getColumnPropertyName (7), "ir");
    EXPECT_EQ (PresetCatalogue::getColumnPropertyName (8), "");
}
