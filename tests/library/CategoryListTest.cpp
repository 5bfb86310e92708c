/*
 * Tests a bank's category list. It covers reading names from the bank's settings.mvs, ordering,
 * renaming and removing them with the rewritten file checked on disk, and the selection text built
 * from clicks or restored by name. It also checks that bank names leading outside the banks root,
 * or to missing folders, are neither read nor given a settings file, and how the list behaves at
 * 130000 rows. Edits to the file go through a settings worker, so tests settle it before reading
 * the file back.
 */
#include "BrowserTestSupport.h"
#include "library/CategoryList.h"
#include "library/LibraryFiles.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
// The document carries a Theme attribute and a CATEGORIES child. extra goes before the closing
// tag, so a test can check that content the list does not own survives a rewrite.
juce::String settingsText (const juce::String& root, const juce::String& catNames, const juce::String& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " Theme=\"dark\">\n  <CATEGORIES CatNames=\"" + catNames + "\"/>\n"
           + extra + "</" + root + ">\n";
}

struct CategoryListFixture : test::BanksRootFixture
{
    // The fake records messages, questions and menus, and answers or chooses only when the test
    // tells it to.
    std::shared_ptr<test::FakeInteraction> interaction = std::make_shared<test::FakeInteraction>();
    juce::File bank = test::makeFolder (banksRoot, "Halls");
    juce::File settings = bank.getChildFile ("settings.mvs");
    CategoryList list;
    // Members are built in order, so the counter is attached only once list exists.
    test::ChangeCounter changes { list };

    CategoryListFixture()
    {
        list.interaction = interaction;
        // The list is given a size so that its table lays out rows for the cells and clicks below.
        list.setSize (154, 262);
        list.banksRoot = banksRoot;
    }

    void show (const juce::String& catNames)
    {
        test::writeFile (bank, "settings.mvs", settingsText ("VeskConvolver_GENERAL_SETTINGS", catNames));
        list.showBank ("Halls");
    }

    juce::StringArray rows()
    {
        juce::StringArray names;

        for (int row = 0; row < list.getNumRows(); ++row)
            names.add (list.getRowName (row));

        return names;
    }

    std::unique_ptr<juce::Label> cell (int row)
    {
        // With no component to reuse, the list makes a new Label for the cell. The caller owns it,
        // and it is sized so that clicks fall inside it.
        std::unique_ptr<juce::Label> label (dynamic_cast<juce::Label*> (list.refreshComponentForCell (row, 1, false, nullptr)));
        label->setSize (150, 22);
        return label;
    }
};
} // namespace

TEST_F (CategoryListFixture, readsTheSettingsFileWithoutRewritingIt)
{
    // The empty and blank names are dropped, and so is "hall", the same name as Hall with case
    // ignored. Reading leaves the file's bytes unchanged.
    show ("Hall|Plate||hall| |Room");
    const auto bytes = settings.loadFileAsString();

    EXPECT_EQ (rows(), juce::StringArray ({ "Hall", "Plate", "Room" }));
    EXPECT_EQ (list.categoriesTree->getNumChildElements(), 3);
    EXPECT_EQ (settings.loadFileAsString(), bytes);
}

TEST_F (CategoryListFixture, orderByNameKeepsTheRestOfTheFile)
{
    test::writeFile (bank, "settings.mvs",
                     settingsText ("VeskConvolver2_GENERAL_SETTINGS", "b10|B2|a", "  <EXTRA Keep=\"me\"/>\n"));
    list.showBank ("Halls");

    list.showRightClickMenu (0);
    // The menu on a row offers exactly these two items.
    EXPECT_EQ (interaction->menuItems(), juce::StringArray ({ "Order By Name", "Delete Category" }));
    interaction->choose ("Order By Name");
    test::settleSettingsWorker();

    // The order is natural with case ignored, so B2 comes before b10 because 2 is less than 10.
    // The root tag, Theme and EXTRA are written back unchanged.
    EXPECT_EQ (rows(), juce::StringArray ({ "a", "B2", "b10" }));
    const auto root = juce::parseXML (settings.loadFileAsString());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VeskConvolver2_GENERAL_SETTINGS");
    EXPECT_EQ (root->getStringAttribute ("Theme"), "dark");
    EXPECT_EQ (root->getChildByName ("CATEGORIES")->getStringAttribute ("CatNames"), "a|B2|b10");
    ASSERT_NE (root->getChildByName ("EXTRA"), nullptr);
    EXPECT_EQ (root->getChildByName ("EXTRA")->getStringAttribute ("Keep"), "me");
}

TEST_F (CategoryListFixture, onlyAnExistingBankFolderIsReadOrGivenASettingsFile)
{
    // Halls exists but has no settings file, so once the worker settles it has an empty one.
    list.showBank ("Halls");
    test::settleSettingsWorker();
    EXPECT_TRUE (settings.existsAsFile()) << "a bank without one gets an empty settings file";
    EXPECT_EQ (rows(), juce::StringArray());

    test::writeFile (banksRoot, "settings.mvs", settingsText ("VeskConvolver_GENERAL_SETTINGS", "Root"));
    list.showBank ("");
    EXPECT_EQ (rows(), juce::StringArray ({ "Root" })) << "an empty bank name reads the banks root";

    const auto outside = test::makeFolder (work.get(), "Outside");

    // Names leading out through "..", an absolute path or "~", a missing folder, and "." give no
    // rows, and no save is done for them.
    for (const auto& name : { juce::String ("../Outside"), outside.getFullPathName(), juce::String ("~"), juce::String ("Missing"), juce::String (".") })
    {
        SCOPED_TRACE (name);
        list.showBank (name);
        EXPECT_EQ (rows(), juce::StringArray());
        EXPECT_FALSE (list.categories.save().wasDone());
    }

    test::settleSettingsWorker();

    EXPECT_FALSE (outside.getChildFile ("settings.mvs").exists());
    EXPECT_FALSE (banksRoot.getChildFile ("Missing").exists());
    EXPECT_FALSE (juce::File ("~/settings.mvs").exists());
}

TEST_F (CategoryListFixture, selectionTextFollowsClicksAndTheDeselectButton)
{
    show ("A|B|C");

    // A plain click selects A alone. A command-click adds C, giving "A|C", and each change sends
    // one message.
    cell (0)->mouseDown (test::clickOn (*cell (0), test::leftClick));
    EXPECT_EQ (list.selectedCategories, "A");
    EXPECT_EQ (changes.deliver(), 1);

    auto third = cell (2);
    third->mouseDown (test::clickOn (*third, juce::ModifierKeys::Flags (test::leftClick | juce::ModifierKeys::commandModifier)));
    EXPECT_EQ (list.selectedCategories, "A|C");
    EXPECT_EQ (changes.deliver(), 2);

    // The button clears the selection later, hence the pump. A second click with nothing selected
    // sends nothing.
    list.deselectButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return list.selectedCategories.isEmpty(); }));
    EXPECT_EQ (changes.deliver(), 3);

    list.deselectButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (changes.deliver(), 3) << "nothing was selected";
}

TEST_F (CategoryListFixture, restoringASelectionMatchesSubstringsQuietly)
{
    show ("Small Room|Plate|ROOM|Hall");

    // Each row whose name occurs in the text, case ignored, is selected, so ROOM is picked up
    // through "Small Room". The text is kept as given, and no change message is sent.
    list.selectCategoriesByName ("Small Room|Plate");
    EXPECT_EQ (list.selectedCategories, "Small Room|Plate");
    EXPECT_TRUE (list.table.isRowSelected (0));
    EXPECT_TRUE (list.table.isRowSelected (1));
    EXPECT_TRUE (list.table.isRowSelected (2));
    EXPECT_FALSE (list.table.isRowSelected (3));
    EXPECT_EQ (changes.deliver(), 0);
}

TEST_F (CategoryListFixture, renameIsCheckedAndSelectsTheNewName)
{
    show ("Hall|Plate|Room");

    // Renaming row 1 rewrites the file and makes the new name the selection.
    test::editLabel (*cell (1), "Plates");
    test::settleSettingsWorker();
    EXPECT_EQ (rows(), juce::StringArray ({ "Hall", "Plates", "Room" }));
    EXPECT_EQ (list.selectedCategories, "Plates");
    EXPECT_EQ (list.categories.readNames (settings), juce::StringArray ({ "Hall", "Plates", "Room" }));

    struct Refusal
    {
        juce::String newName, message;
    };

    // The refused names are one holding the pipe separator, a case-ignored duplicate of Hall, and
    // a blank one. Each is refused with a message containing the fragment, and neither the rows
    // nor the file change.
    const Refusal refusals[] { { "A|B", "|" }, { "hall", "Another Category with the same name already exists!" }, { "  ", "empty" } };

    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.newName.quoted());
        interaction->messages.clear();
        test::editLabel (*cell (2), refusal.newName);
        test::settleSettingsWorker();

        ASSERT_EQ (interaction->messageTitles(), juce::StringArray ({ "Problem renaming Category" }));
        EXPECT_TRUE (interaction->messages[0].text.contains (refusal.message)) << interaction->messages[0].text;
        EXPECT_EQ (rows(), juce::StringArray ({ "Hall", "Plates", "Room" }));
        EXPECT_EQ (list.categories.readNames (settings), juce::StringArray ({ "Hall", "Plates", "Room" }));
    }
}

TEST_F (CategoryListFixture, aRenameAfterAHeaderSortRenamesTheRowShown)
{
    show ("a|b|c");
    // The sort is descending, so row 0 shows c. Renaming it changes c in the file and keeps the
    // file's own order.
    test::sortByHeader (list.table, 1, false);
    ASSERT_EQ (rows(), juce::StringArray ({ "c", "b", "a" }));

    test::editLabel (*cell (0), "z");
    test::settleSettingsWorker();
    EXPECT_EQ (list.categories.readNames (settings), juce::StringArray ({ "a", "b", "z" }));
}

TEST_F (CategoryListFixture, removingTwoSelectedCategoriesAsksForEach)
{
    show ("Hall|Plate|Room");
    // Hall and Room are selected. One question is asked for each, Room first.
    list.table.selectRow (0);
    list.table.selectRow (2, false, false);

    list.buttonClicked (&list.removeButton);
    ASSERT_EQ (interaction->questions.size(), 2u);
    EXPECT_EQ (interaction->questions[0].title, "Delete Category");
    EXPECT_EQ (interaction->questions[0].text, "Are you sure you want to delete Room?");
    EXPECT_EQ (interaction->questions[1].text, "Are you sure you want to delete Hall?");

    // Answered in the other order: each removes the category it named.
    std::swap (interaction->questions[0], interaction->questions[1]);
    interaction->answer (true);
    test::settleSettingsWorker();
    EXPECT_EQ (rows(), juce::StringArray ({ "Plate", "Room" }));
    interaction->answer (true);
    test::settleSettingsWorker();
    EXPECT_EQ (rows(), juce::StringArray ({ "Plate" }));
    EXPECT_EQ (list.categories.readNames (settings), juce::StringArray ({ "Plate" }));

    // Answering no to the menu's delete leaves Plate in place.
    list.showRightClickMenu (0);
    interaction->choose ("Delete Category");
    interaction->answer (false);
    test::settleSettingsWorker();
    EXPECT_EQ (rows(), juce::StringArray ({ "Plate" }));
}

// As many categories as a bank's settings file has room for: the list reads and shows them, and
// restores a selection of all of them, without work per row that grows with the rows. The
// table makes components only for the rows in view.
TEST_F (CategoryListFixture, aHundredThousandCategoriesAreShownAndASelectionRestored)
{
    // Hex names padded to five digits run from 00000 to 1fbcf, since 0x1fbcf is 129999. The
    // even-numbered ones go into everyOther.
    constexpr int count = 130000;
    juce::StringArray names, everyOther;

    for (int i = 0; i < count; ++i)
    {
        // One width for all, so that no name occurs inside another; short, so that the file
        // stays below the size of the largest settings file.
        names.add (juce::String::toHexString (i).paddedLeft ('0', 5));

        if (i % 2 == 0)
            everyOther.add (names[i]);
    }

    show (names.joinIntoString ("|"));
    ASSERT_EQ (list.getNumRows(), count);
    EXPECT_EQ (list.getRowName (0), "00000");
    EXPECT_EQ (list.getRowName (count - 1), "1fbcf");
    // Fewer than 40 child components shows that only the rows in view have components.
    EXPECT_LT (list.table.getViewport()->getViewedComponent()->getNumChildComponents(), 40);

    // Selecting every name restores a single range of rows ending at the last one.
    list.selectCategoriesByName (names.joinIntoString ("|"));
    EXPECT_EQ (list.table.getNumSelectedRows(), count);
    EXPECT_EQ (list.table.getSelectedRows().getNumRanges(), 1);
    EXPECT_EQ (list.table.getLastRowSelected(), count - 1);

    // A selection of separate rows is restored as far as its first runs go.
    list.selectCategoriesByName (everyOther.joinIntoString ("|"));
    // The text keeps every name, while the table keeps only maximumRestoredRuns single-row ranges.
    // So row 2 × (maximumRestoredRuns − 1) is selected and the next even row is not.
    EXPECT_TRUE (list.selectedCategories == everyOther.joinIntoString ("|"));
    EXPECT_EQ (list.table.getSelectedRows().getNumRanges(), CategoryList::maximumRestoredRuns);
    EXPECT_TRUE (list.table.isRowSelected (2 * (CategoryList::maximumRestoredRuns - 1)));
    EXPECT_FALSE (list.table.isRowSelected (1));
    EXPECT_FALSE (list.table.isRowSelected (2 * CategoryList::maximumRestoredRuns));
    EXPECT_EQ (changes.deliver(), 0);

    // Sorting backwards reorders the rows by name.
    list.sortOrderChanged (1, false);
    auto sorted = true;

    for (int row = 1; row < count; ++row)
        sorted = sorted && library::compareNamesNaturally (list.getRowName (row - 1), list.getRowName (row)) >= 0;

    EXPECT_TRUE (sorted);
}
