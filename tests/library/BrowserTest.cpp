/*
 * Tests the Browser preset table, each on a PresetTableFixture: a fresh "Halls" bank folder, a
 * FakeInteraction that holds each menu until the test picks an item by its text, and table timers
 * on a ManualTimers clock that only moves when the test advances it. A test writes presets with
 * writePreset and presetWith, then calls listed() or refreshed(). Those start a listing and pump
 * the message loop until it ends, because the listing runs on its own thread. Checks read rows
 * through the catalogue's "name" attribute and count the change or action messages the browser
 * delivers.
 */
#include "BrowserTestSupport.h"
#include "library/Browser.h"
#include "support/ActionCounter.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using test::ActionCounter;

// Adds a search helper that waits on the browser's own signals rather than on a fixed delay.
struct BrowserFixture : test::PresetTableFixture
{
    /** Types into the search box as a person would (the box reports asynchronously). */
    void search (const juce::String& text)
    {
        // Passing true makes the box send a change notification. The box reports asynchronously,
        // so the wait is for the "no presets" label's text to name the new search; the text is set
        // even when the label stays hidden, as the empty search at the end of
        // categoryFilterAndSearchBox shows. The search then starts a new listing, which must also
        // end.
        browser->searchBox.setText (text, true);
        ASSERT_TRUE (test::pumpUntil ([&] { return browser->noPresetsLabel.getText() == "No presets found for: " + text; }));
        test::waitForListing (*browser);
    }
};
} // namespace

// Order is natural and ignores case: "a2" comes before "a10", and "B" comes after both. The hidden
// ".hidden" is not listed, and sub-folders are listed only when searchSubfolders is set.
TEST_F (BrowserFixture, listsNaturallyWithoutHiddenFilesAndSubFoldersOnRequest)
{
    for (const auto& name : { "a", "B", "a10", "a2", ".hidden" })
        test::writePreset (bank, name);

    // A preset whose extension is upper case is left out of every expected list, beside the
    // lower-case ".mvp" files that writePreset makes.
    test::writeFile (bank, "x.MVP", test::presetText ({}));
    test::writePreset (test::makeFolder (bank, "Sub"), "a3");

    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "a2", "a10", "B" }));
    EXPECT_EQ (browser->table.getNumRows(), 4);

    browser->searchSubfolders = true;
    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "a2", "a3", "a10", "B" }));
    // Row 2 of the natural order is "a3", and its path points into the sub-folder.
    EXPECT_EQ (browser->getPresetPath (2), bank.getChildFile ("Sub/a3.mvp").getFullPathName());

    // "loop" points at the bank itself and "Sub/up" at its parent, so a listing that followed
    // links would revisit folders. The expected rows show each preset listed once.
    test::makeLink (bank.getChildFile ("loop"), ".");
    test::makeLink (bank.getChildFile ("Sub/up"), "..");
    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "a2", "a3", "a10", "B" })) << "folder links neither hang nor repeat";

    // A bank folder that does not exist lists nothing.
    browser->bankFolder = bank.getChildFile ("missing");
    EXPECT_EQ (refreshed(), juce::StringArray());
}

TEST_F (BrowserFixture, categoryFilterAndSearchBox)
{
    // Of these, only "Pad" has a category outside "Hall|Drums". It is also the only one left out,
    // so a preset with no category or with category "all" passes any filter.
    test::writePreset (bank, "Big Hall", test::presetWith ({ { "Category", "Hall" } }));
    test::writePreset (bank, "Anything", test::presetWith ({}));
    test::writePreset (bank, "All Of It", test::presetWith ({ { "Category", "all" } }));
    test::writePreset (bank, "Pad", test::presetWith ({ { "Category", "Pad" }, { "Author", "Ann" } }));
    // "Kit" is the only preset whose fields contain "drum room": the search finds it through the
    // WaveFile path "IRs\\Drum Room.wav", ignoring case.
    test::writePreset (bank, "Kit", test::presetWith ({ { "Category", "Drums" } }, { { "WaveFile", "IRs\\Drum Room.wav" } }));

    browser->categoryFilter = "Hall|Drums";
    EXPECT_EQ (refreshed(), juce::StringArray ({ "All Of It", "Anything", "Big Hall", "Kit" }));

    browser->categoryFilter.clear();
    search ("drum room");
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Kit" }));
    EXPECT_FALSE (browser->noPresetsLabel.isVisible());

    search ("nothing like it");
    EXPECT_EQ (rowNames(), juce::StringArray());
    EXPECT_TRUE (browser->noPresetsLabel.isVisible());
    EXPECT_EQ (browser->noPresetsLabel.getText(), "No presets found for: nothing like it");

    // An empty search lists all five presets again, since the category filter was cleared above.
    search ("");
    EXPECT_EQ (rowNames().size(), 5);
    EXPECT_FALSE (browser->noPresetsLabel.isVisible());
}

// A search or any other refresh keeps the selection on the preset it marked, wherever that row
// now is, and drops it when the preset is no longer listed; a highlighted row always names the
// preset it shows, so a click on another row is a new pick. None of this is a pick of its own.
TEST_F (BrowserFixture, theSelectionFollowsItsPresetThroughRefreshes)
{
    for (const auto& name : { "Alpha", "Beta", "Gamma" })
        test::writePreset (bank, name);

    listed();
    // The first selection is made silently and the clock is moved past any debounce interval, so
    // the counter starts from nothing pending.
    browser->suppressSelectionMessages = true;
    browser->table.selectRow (1);
    browser->suppressSelectionMessages = false;
    timers->advanceBy (5000);
    test::ChangeCounter counter (*browser);

    // Reads the name cell of the highlighted row; it is only called while a row is highlighted.
    const auto selectedName = [&] { return browser->getCellText (vesk::library::nameColumn, browser->table.getSelectedRow()); };

    search ("gamma");
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Gamma" }));
    EXPECT_EQ (browser->table.getSelectedRow(), -1) << "Beta is not listed: no row is highlighted";

    // "a" lists Alpha, Beta and Gamma again, yet Beta stays unselected.
    search ("a");
    EXPECT_EQ (browser->table.getSelectedRow(), -1) << "a selection that went does not come back";

    browser->suppressSelectionMessages = true;
    // In the "a" listing, row 2 is Gamma.
    browser->table.selectRow (2);
    browser->suppressSelectionMessages = false;
    EXPECT_EQ (selectedName(), "Gamma");

    search ("mm");
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Gamma" }));
    EXPECT_EQ (selectedName(), "Gamma") << "row 2 became row 0";

    // "Aardvark" sorts first, so after the empty search Gamma sits at row 3.
    test::writePreset (bank, "Aardvark");
    search ("");
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Aardvark", "Alpha", "Beta", "Gamma" }));
    EXPECT_EQ (selectedName(), "Gamma") << "a new row above it moves it down";

    // deliver() returns the running total of messages delivered.
    EXPECT_EQ (counter.deliver(), 0) << "refreshes pick nothing";

    // Not suppressed, so the first selection of an interval is delivered at once.
    browser->table.selectRow (1);
    EXPECT_EQ (counter.deliver(), 1) << "a click on another row is a pick";
}

// The first selection is delivered at once. Any later selections inside the interval give one more
// message, due debounceMs after the first selection however late they fall. Suppressed selections
// give none.
TEST_F (BrowserFixture, selectionMessagesAreDebounced)
{
    for (const auto& name : { "a", "b", "c", "d" })
        test::writePreset (bank, name);

    listed();

    // Selections at the given times (ms after the first) and the messages delivered right after
    // each, and at the end of the interval.
    struct Case
    {
        const char* what;
        int debounceMs;
        bool suppressed;
        // Milliseconds after the first selection, ascending; each one selects the next row, so
        // every selection is a change.
        std::vector<int> selectionTimes;
        // Running totals: right after the last selection, and once debounceMs has passed since the
        // first selection.
        int messagesAtOnce, messagesAfterInterval;
    };

    const Case cases[] {
        { "one selection", 700, false, { 0 }, 1, 1 },
        { "three within the interval", 700, false, { 0, 200, 650 }, 1, 2 },
        { "load buffering: three within 1050 ms", 1050, false, { 0, 800, 1000 }, 1, 2 },
        { "suppressed", 700, true, { 0, 200, 400 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        browser->selectionDebounceMs = c.debounceMs;
        browser->suppressSelectionMessages = c.suppressed;
        // Moves past the previous case's interval so nothing from it is still due.
        timers->advanceBy (5000);
        test::ChangeCounter counter (*browser);
        auto row = 0;
        auto now = 0;

        for (const auto time : c.selectionTimes)
        {
            timers->advanceBy (time - now);
            now = time;
            browser->table.selectRow (row++ % 4);
        }

        EXPECT_EQ (counter.deliver(), c.messagesAtOnce);

        // Brings the clock to 1 ms before the interval that began with the first selection ends.
        // Case 3 shows that selections at 800 and 1000 ms do not push the end past 1050.
        timers->advanceBy (c.debounceMs - now - 1);
        EXPECT_EQ (counter.deliver(), c.messagesAtOnce) << "before the interval ends";

        timers->advanceBy (1);
        EXPECT_EQ (counter.deliver(), c.messagesAfterInterval);

        timers->advanceBy (5000);
        EXPECT_EQ (counter.deliver(), c.messagesAfterInterval) << "nothing more";

        // Deselects silently, so the deselection sends no message into the next case.
        browser->suppressSelectionMessages = true;
        browser->table.deselectAllRows();
    }
}

// Three header edits (a column shown, a width and a sort) must come out as a single
// "UpdateBrowserLayout" action.
TEST_F (BrowserFixture, headerChangesAskForTheLayoutToBeStoredOnce)
{
    test::writePreset (bank, "a");
    listed();
    ActionCounter actions (*browser);

    auto& header = browser->table.getHeader();
    header.setColumnVisible (vesk::library::ratingColumn, true);
    header.setColumnWidth (vesk::library::tagsColumn, 120);
    header.setSortColumnId (vesk::library::categoryColumn, true);

    ASSERT_TRUE (test::pumpUntil ([&] { return ! actions.messages.isEmpty(); }));
    // Keeps the loop running after the first message so that a second one would have time to
    // arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (actions.messages, juce::StringArray ({ "UpdateBrowserLayout" }));
}

// There are seven columns, and rating is hidden until shown.
TEST_F (BrowserFixture, columnsAndTheirAutoSize)
{
    auto& header = browser->table.getHeader();
    EXPECT_EQ (header.getNumColumns (false), 7);
    EXPECT_FALSE (header.isColumnVisible (vesk::library::ratingColumn));
    EXPECT_EQ (header.getColumnName (vesk::library::irColumn), "IR");
    EXPECT_EQ (browser->getColumnAutoSizeWidth (vesk::library::nameColumn), 40) << "an empty list";

    test::writePreset (bank, "a");
    test::writePreset (bank, "A much longer preset name");
    listed();

    EXPECT_EQ (browser->getColumnAutoSizeWidth (vesk::library::ratingColumn), 70);
    EXPECT_EQ (browser->getColumnAutoSizeWidth (vesk::library::nameColumn),
               browser->cellFont.getStringWidth ("A much longer preset name") + 8);
    // A column whose texts are all empty sizes to 32 plus the same 8 of padding the name column
    // gets.
    EXPECT_EQ (browser->getColumnAutoSizeWidth (vesk::library::categoryColumn), 32 + 8) << "empty texts";
}

// Sorting by category ignores case: Hall, plate, Room gives b, c, a. Reversed, it gives a, c, b. A
// refresh goes back to name order.
TEST_F (BrowserFixture, sortingLastsUntilTheNextRefresh)
{
    test::writePreset (bank, "a", test::presetWith ({ { "Category", "Room" } }));
    test::writePreset (bank, "b", test::presetWith ({ { "Category", "Hall" } }));
    test::writePreset (bank, "c", test::presetWith ({ { "Category", "plate" } }));
    listed();

    test::sortByHeader (browser->table, vesk::library::categoryColumn, true);
    EXPECT_EQ (rowNames(), juce::StringArray ({ "b", "c", "a" }));

    test::sortByHeader (browser->table, vesk::library::categoryColumn, false);
    EXPECT_EQ (rowNames(), juce::StringArray ({ "a", "c", "b" }));

    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "b", "c" }));
}

TEST_F (BrowserFixture, cellComponentsByColumn)
{
    const auto irs = test::makeFolder (bank, "IRs");
    const auto ir1 = test::writeFile (irs, "one.wav");
    test::writePreset (bank, "a", test::presetWith ({ { "Category", "Hall" }, { "Rating", "3" }, { "Author", "Ann" } },
                                          { { "WaveFile", "IRs/one.wav" }, { "WaveFile2", "IRs/missing.wav" },
                                            { "ConvolutionMode", "TRUE STEREO" } }));
    browser->table.getHeader().setColumnVisible (vesk::library::ratingColumn, true);
    listed();

    // The caller owns each component it is handed back, hence the deletes. Column 1 is the name
    // and column 4 the rating.
    auto* name = dynamic_cast<Browser::EditableTextCustomComponent*> (browser->refreshComponentForCell (0, 1, false, nullptr));
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getText(), "a");
    delete name;

    auto* rating = dynamic_cast<Browser::ComboboxCustomComponent*> (browser->refreshComponentForCell (0, 4, false, nullptr));
    ASSERT_NE (rating, nullptr);
    // Rating "3" is shown as three stars.
    EXPECT_EQ (rating->getText(), "* * *");
    delete rating;

    // The mode column has no component; its text is the ConvolutionMode value in lower case.
    EXPECT_EQ (browser->refreshComponentForCell (0, vesk::library::modeColumn, false, nullptr), nullptr);
    EXPECT_EQ (browser->getCellText (vesk::library::modeColumn, 0), "true stereo");

    auto* ir = dynamic_cast<Browser::IRCustomComponent*> (browser->refreshComponentForCell (0, 7, false, nullptr));
    ASSERT_NE (ir, nullptr);
    // The count takes in both WaveFile entries, even though "missing.wav" does not exist.
    EXPECT_EQ (ir->countText, "2");
    EXPECT_EQ (ir->dragFiles, juce::StringArray ({ ir1.getFullPathName() })) << "only files that exist";

    // A component of another kind handed back for a column is replaced.
    auto* replaced = browser->refreshComponentForCell (0, 1, false, ir);
    EXPECT_NE (dynamic_cast<Browser::EditableTextCustomComponent*> (replaced), nullptr);
    delete replaced;
}

TEST_F (BrowserFixture, contextMenuOffersWhatTheRowsFilesAllow)
{
    const auto irs = test::makeFolder (bank, "IRs");
    const auto one = test::writeFile (irs, "one.wav");
    const auto two = test::writeFile (irs, "two.wav");
    test::writePreset (bank, "both", test::presetWith ({}, { { "WaveFile", "IRs/one.wav" }, { "WaveFile2", "IRs/two.wav" } }));
    test::writePreset (bank, "missing", test::presetWith ({}, { { "WaveFile", "IRs/gone.wav" }, { "WaveFile2", "IRs/gone2.wav" } }));
    test::writePreset (bank, "second", test::presetWith ({}, { { "WaveFile2", "IRs/two.wav" } }));
    listed();

    // These items follow the row's own items in every menu, unless the row's items already hold
    // them.
    const juce::StringArray always { "Show Preset in Folder", "Delete Preset", "Delete Preset + IRs", "Reset all Ratings", "Set Author for all" };

    struct Case
    {
        const char* presetName;
        juce::StringArray items;
    };

    // Only IR files that exist bring their load and show items: "missing" gets none, and "second"
    // gets those of IR 2 alone.
    const Case cases[] {
        { "both", { "Load IR 1 in IR 1", "Load IR 1 in IR 2", "Load IR 2 in IR 1", "Load IR 2 in IR 2", "Show Preset in Folder",
                    "Show IR 1 in Folder", "Show IR 2 in Folder" } },
        { "missing", { "Show Preset in Folder" } },
        { "second", { "Load IR 2 in IR 1", "Load IR 2 in IR 2", "Show Preset in Folder", "Show IR 2 in Folder" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetName);
        // Finds the row by the preset's full path, since rows are sorted by name.
        browser->showRightClickMenu (browser->getCatalogue().findRow (bank.getChildFile (c.presetName + juce::String (".mvp")).getFullPathName()));

        auto expected = c.items;
        for (const auto& item : always)
            expected.addIfNotAlreadyThere (item);

        EXPECT_EQ (interaction->menuItems(), expected);
        // An empty text dismisses the menu so the next showRightClickMenu opens a fresh one.
        interaction->choose ({});
    }

    std::vector<std::pair<int, juce::File>> loads;
    // Row 0 is "both", the first name in order.
    browser->showRightClickMenu (0);
    interaction->choose ("Load IR 2 in IR 1");
    // With no onLoadIr set, choosing a load item does nothing.
    EXPECT_TRUE (loads.empty()) << "no load without a callback";

    browser->onLoadIr = [&] (int slot, const juce::File& file) { loads.emplace_back (slot, file); };

    for (const auto& item : { "Load IR 1 in IR 2", "Load IR 2 in IR 1" })
    {
        browser->showRightClickMenu (0);
        interaction->choose (item);
    }

    ASSERT_EQ (loads.size(), 2u);
    // Slots count from zero: "Load IR 1 in IR 2" hands slot 1 the first IR file.
    EXPECT_EQ (loads[0], std::make_pair (1, one));
    EXPECT_EQ (loads[1], std::make_pair (0, two));

    browser->showRightClickMenu (0);
    interaction->choose ("Show IR 2 in Folder");
    browser->showRightClickMenu (0);
    interaction->choose ("Show Preset in Folder");
    EXPECT_EQ (interaction->shownInFolder, juce::Array<juce::File> ({ two, bank.getChildFile ("both.mvp") }));
}

// Right clicks on the name, category and IR cells each open the row's menu without selecting it. A
// left click on the name does select the row.
TEST_F (BrowserFixture, rightClicksOnCellsOpenTheRowsMenuWithoutSelectingIt)
{
    test::writePreset (bank, "a", test::presetWith ({ { "Category", "Hall" } }));
    test::writePreset (bank, "b", test::presetWith ({ { "Category", "Hall" } }));
    listed();

    std::unique_ptr<juce::Component> name (browser->refreshComponentForCell (1, vesk::library::nameColumn, false, nullptr));
    std::unique_ptr<juce::Component> category (browser->refreshComponentForCell (1, vesk::library::categoryColumn, false, nullptr));
    std::unique_ptr<juce::Component> ir (browser->refreshComponentForCell (1, vesk::library::irColumn, false, nullptr));

    for (auto* cell : { name.get(), category.get(), ir.get() })
    {
        // Sized so the click's centre falls inside the cell.
        cell->setSize (80, 22);
        cell->mouseDown (test::clickOn (*cell, test::rightClick));
        EXPECT_TRUE (interaction->menuItems().contains ("Delete Preset"));
        interaction->choose ({});
    }

    EXPECT_EQ (browser->table.getNumSelectedRows(), 0);

    name->mouseDown (test::clickOn (*name, test::leftClick));
    EXPECT_EQ (browser->table.getSelectedRow(), 1) << "a click on a name selects its row";
}

TEST_F (BrowserFixture, paintsTheSelectedRowAndColumnSeparatorsWhereTheHeaderPutsThem)
{
    for (const auto& name : { "a", "b", "c" })
        test::writePreset (bank, name, test::presetWith ({ { "Category", "Hall" } }));

    ListLookAndFeel style;
    browser->setLookAndFeel (&style);
    listed();
    // The selection is made silently so painting is the only effect checked.
    browser->suppressSelectionMessages = true;
    browser->table.selectRow (1);

    const auto image = test::snapshot (*browser);
    const auto tableOrigin = browser->table.getPosition();
    const auto nameColumn = browser->table.getHeader().getColumnPosition (0);
    auto pixelAt = [&] (int x, int row)
    {
        const auto rowArea = browser->table.getRowPosition (row, true);
        return image.getPixelAt (tableOrigin.x + x, tableOrigin.y + rowArea.getY() + rowArea.getHeight() / 2);
    };

    // Taken 20 px inside the name column's right edge, away from the separator. The selected row
    // must be clearly brighter than the even row 0.
    const auto selected = pixelAt (nameColumn.getRight() - 20, 1);
    const auto even = pixelAt (nameColumn.getRight() - 20, 0);
    EXPECT_GT (selected.getBrightness(), even.getBrightness() + 0.1f);

    // The name column's last pixel in every row is the black separator, drawn where the header
    // puts the column's edge.
    for (const auto row : { 0, 1, 2 })
        EXPECT_EQ (pixelAt (nameColumn.getRight() - 1, row).getPerceivedBrightness(), 0.0f) << "row " << row;

    // The style is destroyed at the end of the test body while the browser lives on in the
    // fixture, so it is detached first.
    browser->setLookAndFeel (nullptr);
}
