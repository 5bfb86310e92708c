/*
 * Tests the preset browser's editing paths: choice cells for rating and category, text cells for
 * name, tags and author, the bulk rewrites that reset ratings or set one author for all, and
 * deletion to a trash folder with or without the preset's IRs. Each test writes presets into a
 * bank, lists them, then acts through a cell, a menu pick or a direct browser call, answering
 * questions through the fixture's interaction. It then checks the files on disk and the rows
 * shown. Rewrites run on the browser's threads, so a test waits for the thread and moves the
 * timers on before it looks at results.
 */
#include "BrowserTestSupport.h"
#include "library/Browser.h"
#include "processor/TextLimits.h"
#include "toolkit/GroupedMenu.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
// Adds two categories to the preset table fixture, set in the constructor so every test's category
// menus start from "Hall" and "Plate". It also adds helpers that build a cell as the table would
// and drive its menu.
struct BrowserEditing : test::PresetTableFixture
{
    BrowserEditing() { browser->categoryNames = { "Hall", "Plate" }; }

    /** The cell component the table would show for the row and column. */
    template <typename Cell>
    std::unique_ptr<Cell> cell (int row, int columnId)
    {
        // Passing nullptr as the existing component makes the browser build a fresh cell, which
        // the unique_ptr then owns. The dynamic_cast gives null when the column makes another kind
        // of cell, and EXPECT_NE reports that. The size gives the cell bounds, so a simulated
        // click lands inside it.
        std::unique_ptr<Cell> component (dynamic_cast<Cell*> (browser->refreshComponentForCell (row, columnId, false, nullptr)));
        EXPECT_NE (component, nullptr);
        component->setSize (80, 22);
        return component;
    }

    /** Picks an entry of a choice cell's menu as the person would. */
    void pick (int row, int columnId, const juce::String& entry)
    {
        // Opens the menu with a left click on the cell, then chooses the entry by its shown text,
        // such as "Reset" or "* * *".
        auto choice = cell<Browser::ComboboxCustomComponent> (row, columnId);
        choice->mouseDown (test::clickOn (*choice, test::leftClick));
        interaction->choose (entry);
    }

    // Waits up to 10,000 ms for the rewrite thread to end. It then moves the fixture's timers on
    // by 250 so that work the browser leaves to a timer, such as refreshing the rows after the
    // thread ends, gets to run.
    void finishRewrite (Browser::VeskBrowserThread& thread)
    {
        ASSERT_TRUE (thread.waitForThreadToExit (10000));
        timers->advanceBy (250);
    }
};
} // namespace

TEST_F (BrowserEditing, ratingAndCategoryChoicesWriteTheirValues)
{
    const auto file = test::writePreset (bank, "a", test::presetWith ({ { "Category", "Hall" }, { "Rating", "1" } }));
    listed();

    auto rating = cell<Browser::ComboboxCustomComponent> (0, vesk::library::ratingColumn);
    rating->mouseDown (test::clickOn (*rating, test::leftClick));
    // The current value is marked with " [x]": a rating of 1 shows as "* [x]", and "Reset" comes
    // before the five star entries.
    EXPECT_EQ (interaction->menuItems(), juce::StringArray ({ "Reset", "* [x]", "* *", "* * *", "* * * *", "* * * * *" }));
    interaction->choose ("* * *");
    // Writing the rating starts a new listing, so the test waits for it before checking both the
    // file and the refreshed cell text.
    test::waitForListing (*browser);
    EXPECT_EQ (test::presetAttribute (file, "Rating"), "3");
    EXPECT_EQ (browser->getCellText (vesk::library::ratingColumn, 0), "* * *") << "refreshed";

    pick (0, vesk::library::ratingColumn, "Reset");
    test::waitForListing (*browser);
    EXPECT_EQ (test::presetAttribute (file, "Rating"), "0");
    // "Reset" writes "0" into the file, and a zero rating shows as an empty cell.
    EXPECT_EQ (browser->getCellText (vesk::library::ratingColumn, 0), "");

    auto category = cell<Browser::ComboboxCustomComponent> (0, vesk::library::categoryColumn);
    category->mouseDown (test::clickOn (*category, test::leftClick));
    // The menu holds only browser->categoryNames, and the preset's own category is the one marked.
    EXPECT_EQ (interaction->menuItems(), juce::StringArray ({ "Hall [x]", "Plate" })) << "only the bank's categories";
    interaction->choose ("Plate");
    EXPECT_EQ (test::presetAttribute (file, "Category"), "Plate");
    EXPECT_EQ (browser->table.getNumSelectedRows(), 0) << "a choice cell does not select its row";
    EXPECT_TRUE (interaction->messages.empty());
}

// A bank may hold 130,000 categories: a category cell makes its choices only when it opens, so a
// refresh of the visible rows builds no menus, and what opens holds at most a window's worth of
// items at each level while every category can still be picked.
TEST_F (BrowserEditing, categoryChoicesAreMadeWhenACellOpensAndComeInGroups)
{
    juce::StringArray names;

    // Hex numbers padded to five digits keep the names unique and in order; for example, i = 255
    // gives "c000ff".
    for (int i = 0; i < 20000; ++i)
        names.add ("c" + juce::String::toHexString (i).paddedLeft ('0', 5));

    const auto file = test::writePreset (bank, "a", test::presetWith ({ { "Category", names[5] } }));
    browser->categoryNames = names;
    listed();

    auto category = cell<Browser::ComboboxCustomComponent> (0, vesk::library::categoryColumn);
    // A cell that has not been clicked holds an empty menu, so refreshing many rows costs no menu
    // building.
    EXPECT_EQ (category->menu.getNumItems(), 0) << "no choices before the cell opens";

    category->mouseDown (test::clickOn (*category, test::leftClick));
    ASSERT_TRUE (interaction->openMenu.has_value());
    // No window of the nested menu may exceed kestra::maxItemsInOneMenu, yet the items counted
    // over all levels equal every category name.
    EXPECT_LE (test::largestMenuWindow (*interaction->openMenu), kestra::maxItemsInOneMenu);
    EXPECT_EQ (interaction->menuItems().size(), names.size());
    EXPECT_TRUE (interaction->menuItems().contains (names[5] + " [x]"));

    // names[12345] lies deep inside the groups, and the fake interaction finds it by its text.
    interaction->choose (names[12345]);
    EXPECT_EQ (test::presetAttribute (file, "Category"), names[12345]);
}

TEST_F (BrowserEditing, aChoiceActsOnThePresetItWasOpenedFor)
{
    const auto b = test::writePreset (bank, "b", test::presetWith ({ { "Rating", "1" } }));
    listed();

    auto rating = cell<Browser::ComboboxCustomComponent> (0, vesk::library::ratingColumn);
    rating->mouseDown (test::clickOn (*rating, test::leftClick));

    // Adding "a" and listing again moves "b" off row 0 while the menu is still open. The pick must
    // still rate "b", the preset the menu was opened for.
    const auto a = test::writePreset (bank, "a", test::presetWith ({ { "Rating", "1" } }));
    listed();
    interaction->choose ("* * * * *");

    EXPECT_EQ (test::presetAttribute (b, "Rating"), "5");
    EXPECT_EQ (test::presetAttribute (a, "Rating"), "1");
}

TEST_F (BrowserEditing, textCellsRenameOrSetTheirAttributeAndReportRefusals)
{
    const auto sub = test::makeFolder (bank, "Sub");
    test::writePreset (sub, "Hall A", test::presetWith ({ { "Tags", "old" } }));
    test::writePreset (sub, "Hall B", test::presetWith ({}));
    test::writePreset (bank, "Room", test::presetWith ({}));
    // With sub-folders searched, the presets in "Sub" are listed as rows, and a rename keeps the
    // file in its own folder.
    browser->searchSubfolders = true;
    listed();

    test::editLabel (*cell<Browser::EditableTextCustomComponent> (rowOf ("Hall A"), vesk::library::tagsColumn), "big, dark");
    test::waitForListing (*browser);
    EXPECT_EQ (test::presetAttribute (sub.getChildFile ("Hall A.mvp"), "Tags"), "big, dark");

    test::editLabel (*cell<Browser::EditableTextCustomComponent> (rowOf ("Hall A"), vesk::library::nameColumn), "Hall C");
    test::waitForListing (*browser);
    EXPECT_TRUE (sub.getChildFile ("Hall C.mvp").existsAsFile()) << "renamed within its sub-folder";
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Hall B", "Hall C", "Room" }));

    struct Refusal
    {
        juce::String newName, message;
    };

    // Each entry pairs a refused new name with a piece of the message expected: a name already
    // taken, a path with separators, an empty name, and a leading dot.
    const Refusal refusals[] {
        { "Hall B", "Another Preset with the same name already exists!" },
        { "up/../x", "/" },
        { "", "empty" },
        { ".hidden", "." },
    };

    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.newName.quoted());
        interaction->messages.clear();
        browser->cellTextEdited (vesk::library::nameColumn, rowOf ("Hall C"), refusal.newName);
        test::waitForListing (*browser);

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem renaming Preset");
        EXPECT_TRUE (interaction->messages[0].text.contains (refusal.message)) << interaction->messages[0].text;
        // After each refusal the rows are unchanged and the existing "Hall B" file is still there,
        // not overwritten.
        EXPECT_EQ (rowNames(), juce::StringArray ({ "Hall B", "Hall C", "Room" }));
        EXPECT_TRUE (sub.getChildFile ("Hall B.mvp").existsAsFile());
    }
}

// A cell shows a byte of a file name that is no UTF-8, or a control character, as a mark; what
// the person types into it changes only what they typed, and the rest goes on byte for byte.
TEST_F (BrowserEditing, anEditedCellKeepsTheBytesItShowsAsMarks)
{
    // The \xe9 and \xff bytes are not valid UTF-8, and the tab is a control character. All of
    // these show as marks in the cells.
    const auto name = juce::String::fromUTF8 ("Caf\xe9 Hall");
    const auto author = juce::String::fromUTF8 ("A\tB\xff");
    test::writePreset (bank, name, test::presetWith ({ { "Author", author } }));
    listed();

    // Types at the end of the current text, then closes the editor without discarding it, so the
    // edit is committed. The new listing is awaited before anything is checked.
    const auto typeAtTheEnd = [this, &name] (int column, const juce::String& typed)
    {
        ASSERT_GE (rowOf (name), 0) << rowNames().joinIntoString (", ");
        const auto label = cell<Browser::EditableTextCustomComponent> (rowOf (name), column);
        ASSERT_NE (label, nullptr);
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->moveCaretToEnd();
        editor->insertTextAtCaret (typed);
        label->hideEditor (false);
        test::waitForListing (*browser);
    };

    typeAtTheEnd (vesk::library::authorColumn, "x");
    // Comparing byte strings checks that the bytes shown as marks went back into the file exactly,
    // not in their shown form.
    EXPECT_EQ (test::presetAttribute (bank.getChildFile (name + ".mvp"), "Author").toByteString(), (author + "x").toByteString());

    typeAtTheEnd (vesk::library::nameColumn, " 2");
    EXPECT_TRUE (bank.getChildFile (name + " 2.mvp").existsAsFile()) << "renamed byte for byte";
    EXPECT_FALSE (bank.getChildFile (name + ".mvp").existsAsFile());
}

// A preset written without attributes, holding only state, must refuse every attribute edit.
TEST_F (BrowserEditing, aFileWithoutAttributesKeepsEveryByteAndSaysSo)
{
    test::PresetFields fields;
    fields.hasAttributes = false;
    fields.state = { { "WaveFile", "x.wav" } };
    const auto file = test::writePreset (bank, "bare", fields);
    const auto bytes = file.loadFileAsString();
    listed();

    for (const auto column : { vesk::library::categoryColumn, vesk::library::tagsColumn, vesk::library::ratingColumn,
                               vesk::library::authorColumn })
    {
        SCOPED_TRACE (column);
        interaction->messages.clear();
        // Even "* *" typed into the rating column is refused with "Problem editing Preset", and
        // the file text stays identical for every column.
        browser->cellTextEdited (column, 0, "* *");
        EXPECT_EQ (interaction->messageTitles(), juce::StringArray ({ "Problem editing Preset" }));
        EXPECT_EQ (file.loadFileAsString(), bytes);
    }

    // Resetting all ratings asks first, and the rewrite thread then leaves this file untouched as
    // well.
    browser->resetAllRating();
    interaction->answer (true);
    finishRewrite (browser->ratingThread);
    EXPECT_EQ (file.loadFileAsString(), bytes);
}

TEST_F (BrowserEditing, resetAllRatingsClearsTheListedPresetsOnly)
{
    for (const auto& name : { "Hall 1", "Hall 2", "Room" })
        test::writePreset (bank, name, test::presetWith ({ { "Rating", "4" }, { "Author", "Ann" } }));

    // The search "hall" lists only "Hall 1" and "Hall 2", so "Room" is outside the rewrite.
    browser->searchBox.setText ("hall", false);
    listed();
    ASSERT_EQ (browser->getNumRows(), 2);

    browser->showRightClickMenu (0);
    interaction->choose ("Reset all Ratings");
    ASSERT_EQ (interaction->questions.size(), 1u);
    EXPECT_EQ (interaction->questions[0].title, "Reset Ratings");
    EXPECT_EQ (interaction->questions[0].text, "Are you sure you want to reset all ratings?");
    interaction->answer (true);

    finishRewrite (browser->ratingThread);
    test::waitForListing (*browser);
    EXPECT_EQ (test::presetAttribute (bank.getChildFile ("Hall 1.mvp"), "Rating"), "");
    EXPECT_EQ (test::presetAttribute (bank.getChildFile ("Hall 2.mvp"), "Rating"), "");
    EXPECT_EQ (test::presetAttribute (bank.getChildFile ("Room.mvp"), "Rating"), "4") << "not listed";
    // The catalogue's rating is read after the thread ends and the timers have run, which shows
    // the rows were refreshed.
    EXPECT_EQ (browser->getCatalogue().getRowAttribute (0, "rating"), "") << "refreshed after the thread ended";
    EXPECT_TRUE (interaction->messages.empty());
}

TEST_F (BrowserEditing, setAuthorForAllTakesTheRowsAuthor)
{
    test::writePreset (bank, "a", test::presetWith ({ { "Author", "Ann" } }));
    test::writePreset (bank, "b", test::presetWith ({ { "Author", "Bo" } }));
    test::writePreset (bank, "c", test::presetWith ({}));
    listed();

    // The author is taken from the given row: row 1 is "b", so the question names "Bo".
    browser->showRightClickMenu (1);
    interaction->choose ("Set Author for all");
    EXPECT_EQ (interaction->questions[0].text, "Are you sure you want to set Bo as author for all presets?");

    // Answering no starts no thread and changes no file.
    interaction->answer (false);
    EXPECT_FALSE (browser->authorThread.isThreadRunning());
    EXPECT_EQ (test::presetAttribute (bank.getChildFile ("a.mvp"), "Author"), "Ann");

    browser->setAuthorForAll (1);
    interaction->answer (true);
    finishRewrite (browser->authorThread);

    // Presets that had no author, such as "c", receive the author too.
    for (const auto& name : { "a", "b", "c" })
        EXPECT_EQ (test::presetAttribute (bank.getChildFile (name + juce::String (".mvp")), "Author"), "Bo") << name;

    test::writePreset (bank, "d", test::presetWith ({}));
    listed();
    browser->setAuthorForAll (3);
    // Row 3 is "d", which has no author, so the question is built with an empty name, leaving two
    // spaces.
    EXPECT_EQ (interaction->questions[0].text, "Are you sure you want to set  as author for all presets?");
}

// An author read from a preset file may be of any length: one longer than a preset keeps is
// refused before anything is asked or written.
TEST_F (BrowserEditing, setAuthorForAllRefusesAnAuthorLongerThanAPresetKeeps)
{
    // An author one character over the limit is read from the file as it stands. The refusal comes
    // before any question or thread, so both files keep their text.
    const auto tooLong = juce::String::repeatedString ("W", TextLimits::maximumTextChars + 1);
    const auto a = test::writePreset (bank, "a", test::presetWith ({ { "Author", tooLong } }));
    const auto b = test::writePreset (bank, "b", test::presetWith ({ { "Author", "Bo" } }));
    const auto aBefore = a.loadFileAsString(), bBefore = b.loadFileAsString();
    listed();

    browser->setAuthorForAll (0);

    EXPECT_TRUE (interaction->questions.empty());
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem setting Author");
    EXPECT_TRUE (interaction->messages[0].text.contains ("4096 characters")) << interaction->messages[0].text;
    EXPECT_FALSE (browser->authorThread.isThreadRunning());
    EXPECT_EQ (a.loadFileAsString(), aBefore);
    EXPECT_EQ (b.loadFileAsString(), bBefore);
}

TEST_F (BrowserEditing, deleteTrashesThePresetTheQuestionNamed)
{
    test::writePreset (bank, "b");
    test::writePreset (bank, "c");
    listed();

    browser->showRightClickMenu (rowOf ("b"));
    interaction->choose ("Delete Preset");
    ASSERT_EQ (interaction->questions.size(), 1u);
    EXPECT_EQ (interaction->questions[0].title, "Delete Preset");
    EXPECT_TRUE (interaction->questions[0].text.startsWith ("Are you sure you want to delete \"b\"?"));
    EXPECT_TRUE (interaction->questions[0].text.contains (bank.getChildFile ("b.mvp").getFullPathName()));

    // Between question and answer the list changes: a new preset comes first, then a re-sort.
    test::writePreset (bank, "a");
    listed();
    test::sortByHeader (browser->table, vesk::library::nameColumn, false);
    ASSERT_EQ (rowNames(), juce::StringArray ({ "c", "b", "a" }));

    interaction->answer (true);
    test::waitForListing (*browser);

    // Alongside the trashed file, the trash keeps a .trashinfo entry that records the preset's
    // original full path.
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "b.mvp" }));
    EXPECT_TRUE (trash.infoFolder().getChildFile ("b.mvp.trashinfo").existsAsFile());
    EXPECT_EQ (trash.originalPathOf ("b.mvp"), bank.getChildFile ("b.mvp").getFullPathName());
    EXPECT_EQ (rowNames(), juce::StringArray ({ "a", "c" }));
    EXPECT_TRUE (interaction->messages.empty());
}

TEST_F (BrowserEditing, deleteWithIrsLeavesOutsideAndSharedFilesAlone)
{
    const auto outside = test::writeFile (work.get(), "outside.wav");
    const auto samples = test::makeFolder (bank, "Samples");
    const auto own = test::writeFile (samples, "own.wav");
    const auto shared = test::writeFile (samples, "shared.wav");
    test::writePreset (bank, "Doomed", test::presetWith ({}, { { "WaveFile", "Samples/own.wav" }, { "WaveFile2", outside.getFullPathName() } }));
    test::writePreset (bank, "Keeper", test::presetWith ({}, { { "WaveFile", "Samples/shared.wav" } }));
    test::writePreset (bank, "Sharer", test::presetWith ({}, { { "WaveFile", "../Halls/Samples/shared.wav" }, { "WaveFile2", "Samples/shared.wav" } }));
    listed();

    browser->showRightClickMenu (rowOf ("Doomed"));
    interaction->choose ("Delete Preset + IRs");
    // The question comes only after the bank has been looked through for other users of the IRs,
    // so the test pumps until it appears.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! interaction->questions.empty(); })) << "asked once the bank was looked through";
    const auto question = interaction->questions[0].text;
    EXPECT_TRUE (question.startsWith ("Are you sure you want to delete \"Doomed\" and its IRs?")) << question;
    EXPECT_TRUE (question.contains (own.getFullPathName()));
    // An IR outside the bank is named in the question, but the later check shows that it stays on
    // disk.
    EXPECT_TRUE (question.contains (outside.getFullPathName()));
    interaction->answer (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return trash.trashedNames().size() == 2; }));
    test::waitForListing (*browser);

    // Only the preset and the IR that no other preset uses are trashed; "shared.wav" is kept
    // because "Keeper" refers to it.
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "Doomed.mvp", "own.wav" }));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (shared.existsAsFile());

    // Sharer's own IR is used by Keeper as well.
    browser->deleteSelectedPreset (rowOf ("Sharer"), true);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! interaction->questions.empty(); }));
    interaction->answer (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return trash.trashedNames().contains ("Sharer.mvp"); }));
    EXPECT_TRUE (shared.existsAsFile());
}

TEST_F (BrowserEditing, aFailedDeleteIsReportedAndTheRowStays)
{
    test::writePreset (bank, "a");
    listed();
    // A plain file named "Trash" written into the trash folder's parent makes the move to the
    // trash fail.
    test::writeFile (trash.folder().getParentDirectory(), "Trash", "not a folder");

    browser->deleteSelectedPreset (0, false);
    interaction->answer (true);

    // A failed delete shows a single message, and both the file and its row remain.
    EXPECT_EQ (interaction->messageTitles(), juce::StringArray ({ "Problem deleting Preset" }));
    EXPECT_TRUE (bank.getChildFile ("a.mvp").existsAsFile());
    EXPECT_EQ (rowNames(), juce::StringArray ({ "a" }));
}

TEST_F (BrowserEditing, closingTheBrowserWaitsForItsRewritesToFinishAFile)
{
    juce::StringArray paths;

    for (int i = 0; i < 100; ++i)
        paths.add (test::writePreset (bank, "p" + juce::String (i), test::presetWith ({ { "Rating", "5" }, { "Author", i == 0 ? "Zed" : "Ann" } }))
                       .getFullPathName());

    listed();
    browser->resetAllRating();
    browser->setAuthorForAll (0);
    interaction->answer (true);
    interaction->answer (true);

    // The browser is destroyed while both rewrite threads may still be working through the 100
    // files.
    browser.reset();

    // Whichever file a rewrite was at when asked to stop, it was written whole.
    for (const auto& path : paths)
    {
        const juce::File file (path);
        SCOPED_TRACE (path);
        // Every file must still parse, and each attribute holds either its old value or its new
        // one, never part of a write.
        ASSERT_NE (juce::parseXML (file.loadFileAsString()), nullptr);
        EXPECT_TRUE (juce::StringArray ({ "5", "" }).contains (test::presetAttribute (file, "Rating")));
        EXPECT_TRUE (juce::StringArray ({ "Ann", "Zed" }).contains (test::presetAttribute (file, "Author")));
    }
}
