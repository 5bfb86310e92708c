/*
 * Tests a bank list that reads the folders under a banks root into rows, and acts on those rows
 * through a fake interaction that records menus, questions and messages and plays back the
 * person's answers. Each test gets a fresh fixture: a banks root and trash from BanksRootFixture,
 * a list wired to the fake, and a counter of the list's broadcasts. Tests make folders, refresh,
 * then drive the list through its table, menu, cell editors and remove button. Questions stay open
 * until interaction->answer is called, so a test can change files or rows between asking and
 * answering. Mount tests skip where nothing can be mounted.
 */
#include "BrowserTestSupport.h"
#include "library/BankList.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
// Members are built in declaration order, so the counter is made after the list it watches, and
// the constructor wires the interaction and root before any refresh.
struct BankListFixture : test::BanksRootFixture
{
    // Shared with the list, so the tests read the questions and messages the list produced through
    // this pointer.
    std::shared_ptr<test::FakeInteraction> interaction = std::make_shared<test::FakeInteraction>();
    BankList list;
    // deliver() reports a running total: reading 1 and then 2 means exactly one more broadcast in
    // between.
    test::ChangeCounter changes { list };

    BankListFixture()
    {
        list.interaction = interaction;
        // A real size lets the tests check layout; with no note shown the table is 262 - 37 = 225
        // high.
        list.setSize (154, 262);
        list.banksRoot = banksRoot;
    }

    // Reads the names without refreshing, so it shows a header sort until the next refresh.
    juce::StringArray rows() const { return list.getBanks().names; }

    juce::StringArray refreshed()
    {
        list.refreshBanks();
        return rows();
    }

    juce::File bank (const juce::String& name) { return test::makeFolder (banksRoot, name); }
};
} // namespace

// Natural order ignores case and compares numbers by value, so B2 comes before b10. Dot-named
// folders and plain files are left out, while a link to a folder is listed under the link's own
// name even when its target is dot-named.
TEST_F (BankListFixture, listsVisibleBankFoldersInNaturalOrder)
{
    for (const auto& name : { "b10", "B2", ".cache", "a", "Vol.2" })
        bank (name);

    test::writeFile (banksRoot, "notes.txt");
    test::makeLink (banksRoot.getChildFile ("Linked"), bank (".real").getFullPathName());

    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "B2", "b10", "Linked", "Vol.2" }));
    // The tree holds one element per row in the same order, so its element 2 is b10.
    EXPECT_EQ (list.banksTree->getNumChildElements(), 5);
    EXPECT_EQ (list.banksTree->getChildElement (2)->getStringAttribute ("name"), "b10");
    EXPECT_EQ (list.getNumRows(), 5);

    // A root that doesn't exist gives an empty list, not an error.
    list.banksRoot = banksRoot.getChildFile ("missing");
    EXPECT_EQ (refreshed(), juce::StringArray());
}

// A banks root of more entries than a listing reads lists the banks found among those read and
// says so under the rows; a listing that reads them all takes the note away again.
TEST_F (BankListFixture, aRootBeyondTheListingsLimitSaysSoUnderTheRows)
{
    // Eight banks against a limit of five entries read: five rows and the note.
    for (int i = 0; i < 8; ++i)
        bank ("Bank " + juce::String (i));

    list.listingLimits.maxEntries = 5;
    EXPECT_EQ (refreshed().size(), 5);
    EXPECT_TRUE (list.limitLabel.isVisible());
    EXPECT_EQ (list.limitLabel.getText(), "Only the first 5 folder entries were searched: some banks may be missing.");
    // The table shrinks above the note, and the note stays inside the background.
    EXPECT_LE (list.table.getBottom(), list.limitLabel.getY()) << "the rows make room for the note";
    EXPECT_LE (list.limitLabel.getBottom(), list.background.getBottom());

    // Default limits read all eight, hide the note and give the table its full height back.
    list.listingLimits = {};
    EXPECT_EQ (refreshed().size(), 8);
    EXPECT_FALSE (list.limitLabel.isVisible());
    EXPECT_EQ (list.table.getHeight(), list.getHeight() - 37);
}

// Sorting column 1 ascending and then descending leaves b10, B2, a. The menu for row 0 then acts
// on b10, the row shown there, and a refresh brings back natural order.
TEST_F (BankListFixture, headerSortActsOnTheRowsShownUntilTheNextRefresh)
{
    for (const auto& name : { "b10", "B2", "a" })
        bank (name);

    list.refreshBanks();
    test::sortByHeader (list.table, 1, true);
    test::sortByHeader (list.table, 1, false);
    EXPECT_EQ (rows(), juce::StringArray ({ "b10", "B2", "a" }));

    list.showRightClickMenu (0);
    EXPECT_EQ (interaction->menuItems(), juce::StringArray ({ "Show in Folder", "Delete Bank" }));
    interaction->choose ("Show in Folder");
    EXPECT_EQ (interaction->shownInFolder, juce::Array<juce::File> ({ banksRoot.getChildFile ("b10") }));

    EXPECT_EQ (refreshed(), juce::StringArray ({ "a", "B2", "b10" }));
}

// The folder name is full of shell syntax; the File handed on must equal the folder itself.
TEST_F (BankListFixture, showInFolderHandsOverTheBankFolderAsItIs)
{
    const auto odd = bank ("x$(touch pwned)`touch pwned2`");
    list.refreshBanks();

    list.showRightClickMenu (0);
    interaction->choose ("Show in Folder");
    EXPECT_EQ (interaction->shownInFolder, juce::Array<juce::File> ({ odd }));

    // Once the folder is deleted, the same menu choice records nothing more, so the count stays at
    // 1.
    odd.deleteRecursively();
    list.showRightClickMenu (0);
    interaction->choose ("Show in Folder");
    EXPECT_EQ (interaction->shownInFolder.size(), 1) << "nothing for a folder that is gone";
}

// Row 1 holds b; the name is stored as given.
TEST_F (BankListFixture, selectionByThePersonIsBroadcastButNotTheOwners)
{
    for (const auto& name : { "a", "b" })
        bank (name);

    list.refreshBanks();

    // Selecting by name matches B to the row b and sends no broadcast.
    list.selectBankByName ("B");
    EXPECT_EQ (list.table.getSelectedRow(), 1);
    EXPECT_EQ (list.selectedBankName, "B");
    EXPECT_EQ (changes.deliver(), 0);

    // A selection made in the table broadcasts once and stores the row's name.
    list.table.selectRow (0);
    EXPECT_EQ (list.selectedBankName, "a");
    EXPECT_EQ (changes.deliver(), 1);

    // Neither the deselection nor the suppressed selection changes the stored name or broadcasts.
    list.table.deselectAllRows();
    list.suppressSelectionMessages = true;
    list.table.selectRow (1);
    list.suppressSelectionMessages = false;
    EXPECT_EQ (list.selectedBankName, "a");
    EXPECT_EQ (changes.deliver(), 1) << "neither an empty nor a suppressed selection";
}

TEST_F (BankListFixture, aRightClickOpensTheMenuWithoutSelecting)
{
    bank ("a");
    list.refreshBanks();

    // The cell is made with no existing component, so the test owns and frees it.
    std::unique_ptr<juce::Component> cell (list.refreshComponentForCell (0, 1, false, nullptr));
    cell->setSize (150, 22);
    // A right-click opens the menu and leaves no row selected; a left-click then selects row 0.
    cell->mouseDown (test::clickOn (*cell, test::rightClick));

    EXPECT_TRUE (interaction->openMenu.has_value());
    EXPECT_EQ (list.table.getNumSelectedRows(), 0);

    cell->mouseDown (test::clickOn (*cell, test::leftClick));
    EXPECT_EQ (list.table.getSelectedRow(), 0);
}

TEST_F (BankListFixture, renameAsksThenRenamesAndSelects)
{
    const auto alpha = bank ("a");
    test::writeFile (alpha, "x.mvp");
    bank ("b");
    list.refreshBanks();

    // Committing the label edit starts the rename; nothing moves until the question is answered.
    std::unique_ptr<juce::Label> cell (dynamic_cast<juce::Label*> (list.refreshComponentForCell (0, 1, false, nullptr)));
    test::editLabel (*cell, "Alpha");

    ASSERT_EQ (interaction->questions.size(), 1u);
    EXPECT_EQ (interaction->questions[0].title, "Do you want to rename this Bank?");
    EXPECT_EQ (interaction->questions[0].text, "The Bank \n\"" + alpha.getFullPathName() + "\"\nwill be renamed and moved to:\n\""
                                                   + banksRoot.getChildFile ("Alpha").getFullPathName()
                                                   + "\"\n\nDo you wish to continue?");
    EXPECT_EQ (list.table.getNumSelectedRows(), 0) << "the folder has its old name while asking";

    // On yes the folder and its contents move, the new row is selected, one broadcast goes out and
    // no message is shown.
    interaction->answer (true);
    EXPECT_EQ (rows(), juce::StringArray ({ "Alpha", "b" }));
    EXPECT_TRUE (banksRoot.getChildFile ("Alpha/x.mvp").existsAsFile());
    EXPECT_EQ (list.table.getSelectedRow(), 0);
    EXPECT_EQ (list.selectedBankName, "Alpha");
    EXPECT_EQ (changes.deliver(), 1);
    EXPECT_TRUE (interaction->messages.empty());
}

TEST_F (BankListFixture, cancelledRenameLeavesTheFolder)
{
    bank ("a");
    list.refreshBanks();

    // setText starts the same question as an edit in the cell; answering no leaves everything as
    // it was.
    list.setText (0, "Other");
    interaction->answer (false);

    EXPECT_TRUE (banksRoot.getChildFile ("a").isDirectory());
    EXPECT_FALSE (banksRoot.getChildFile ("Other").exists());
    EXPECT_EQ (rows(), juce::StringArray ({ "a" }));
    EXPECT_EQ (list.table.getNumSelectedRows(), 0);
}

// A plain file named plain blocks that name like a bank does, and a name of blanks counts as
// empty.
TEST_F (BankListFixture, refusedNamesAskNothing)
{
    bank ("a");
    bank ("b");
    test::writeFile (banksRoot, "plain");
    list.refreshBanks();

    test::expectRefusals ({ { "b", "Another Bank with the same name already exists!" },
                            { "plain", "Another Bank with the same name already exists!" },
                            { "", "empty" },
                            { "   ", "empty" },
                            { "x/y", "/" },
                            { "..", "." },
                            { ".hidden", "." },
                            { "two\nlines", "control" } },
                          "Problem renaming Bank",
                          [&] (const juce::String& name)
                          {
                              // Messages are cleared for each name, so exactly one recorded
                              // message means that name was refused.
                              interaction->messages.clear();
                              list.setText (0, name);
                              EXPECT_TRUE (interaction->questions.empty());
                              EXPECT_EQ (rows(), juce::StringArray ({ "a", "b" }));
                              // The recorded message becomes an Outcome, which expectRefusals
                              // checks against the title and the entry listed with each name.
                              return interaction->messages.size() == 1
                                         ? library::Outcome::problem (interaction->messages[0].title, interaction->messages[0].text)
                                         : library::Outcome::done();
                          });
}

// The name is free when asked but taken before the answer, so it is checked again after OK.
TEST_F (BankListFixture, aNameTakenWhileAskingIsRefusedAfterOk)
{
    const auto a = bank ("a");
    test::writeFile (a, "mine.mvp");
    list.refreshBanks();

    list.setText (0, "New");
    const auto intruder = bank ("New");
    test::writeFile (intruder, "theirs.mvp");
    interaction->answer (true);

    EXPECT_EQ (interaction->messageTitles(), juce::StringArray ({ "Problem renaming Bank" }));
    EXPECT_EQ (interaction->messages[0].text, "Another Bank with the same name already exists!");
    // Both folders keep their own files, and a is not moved inside New.
    EXPECT_TRUE (a.getChildFile ("mine.mvp").existsAsFile());
    EXPECT_TRUE (intruder.getChildFile ("theirs.mvp").existsAsFile());
    EXPECT_FALSE (intruder.getChildFile ("a").exists());
}

TEST_F (BankListFixture, deleteAsksTwiceAndTrashesTheBankItNamed)
{
    // The dot-named folder is no row, so rows are a, b, c and row 1 is b.
    for (const auto& name : { ".hidden", "a", "b", "c" })
        bank (name);

    list.refreshBanks();
    list.table.selectRow (1);
    EXPECT_EQ (changes.deliver(), 1);

    list.buttonClicked (&list.removeButton);
    ASSERT_EQ (interaction->questions.size(), 1u);
    EXPECT_EQ (interaction->questions[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (interaction->questions[0].text, "Are you sure you want to delete b?\n\nThis action will move the entire folder into the trash bin!");

    // The rows change between the questions: the answers still act on b.
    test::sortByHeader (list.table, 1, false);
    // The first yes leads to a second, stronger question; only the second yes trashes.
    interaction->answer (true);
    EXPECT_EQ (interaction->questions[0].text, "Are you REALLY sure you want to move b into the trash bin?");
    interaction->answer (true);

    // The trash records b and its original path; the rows are refreshed, the selection cleared and
    // one more broadcast sent.
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "b" }));
    EXPECT_EQ (trash.originalPathOf ("b"), banksRoot.getChildFile ("b").getFullPathName());
    EXPECT_EQ (rows(), juce::StringArray ({ "a", "c" }));
    EXPECT_EQ (list.table.getNumSelectedRows(), 0);
    EXPECT_EQ (changes.deliver(), 2) << "exactly one more message";

    // Row 0 is now a; a no to the second question keeps it.
    list.deleteSelectedBank (0);
    interaction->answer (true);
    interaction->answer (false);
    EXPECT_TRUE (banksRoot.getChildFile ("a").isDirectory()) << "cancelled at the second question";

    // With no row selected the remove button asks nothing.
    list.buttonClicked (&list.removeButton);
    EXPECT_TRUE (interaction->questions.empty()) << "no row selected";
}

// A bank whose folder is the top of a drive (a stick mounted where a bank lives) can't leave its
// place: the person is told why in plain words before being asked anything, the title said once,
// and nothing is moved or made.
TEST_F (BankListFixture, aBankThatIsTheTopFolderOfADriveIsRefusedWithAPlainMessage)
{
    const auto stick = bank ("Stick");
    // A tmpfs mounted over the bank folder makes it the top folder of a drive.
    const auto mount = test::ScopedMount::tmpfs (stick, "size=1m");

    // The test is skipped, not failed, where mounting is refused.
    if (! mount.isMounted())
        GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

    const auto preset = test::writePreset (stick, "Hall");
    bank ("Other");

    list.refreshBanks();
    list.deleteSelectedBank (rows().indexOf ("Stick"));

    EXPECT_TRUE (interaction->questions.empty()) << "refused before the questions";
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (interaction->messages[0].title, "Problem deleting Bank");
    EXPECT_EQ (interaction->messages[0].text, "\"" + stick.getFullPathName()
                                                  + "\" is the top folder of a drive (a drive is mounted there), so it can't be moved "
                                                    "into the trash. Nothing was deleted.");

    // The bank stays listed after the refusal.
    EXPECT_EQ (refreshed(), juce::StringArray ({ "Other", "Stick" }));
    // The drive holds only the preset, so nothing was written there.
    EXPECT_EQ (stick.findChildFiles (juce::File::findFilesAndDirectories, true), juce::Array<juce::File> ({ preset }))
        << "nothing made on the drive";
    EXPECT_FALSE (trash.folder().exists()) << "nor a trash at home";
}

// A drive mounted anywhere inside a bank (a stick mounted in its Samples, a folder of elsewhere
// mounted again there) would go into the trash with the bank, and emptying the trash would then
// erase that drive's files: such a bank is refused in plain words before anything is asked, and
// nothing moves. Names may hold whatever bytes Linux allows, including those the system's table
// of mounts writes as escapes (a space, a tab, a line feed, a backslash) and bytes that are no
// UTF-8.
TEST_F (BankListFixture, aBankWithADriveMountedInsideItIsRefusedBeforeAnyQuestion)
{
    // One case per kind of mount, each under its own bank.
    struct Case
    {
        const char* what;
        juce::String bankName;
        juce::String mountedAt;     // two folders down in the bank
        bool drive;                 // a drive of its own (tmpfs); else a folder mounted again
    };

    const auto odd = juce::String::fromUTF8 ("Odd\tBank \\ \n \xff");
    const Case cases[] {
        { "a drive", "Hall", "Samples/Stick", true },
        { "a folder mounted again", "Plate", "Samples/Shared", false },
        { "names the mount table escapes", odd, juce::String::fromUTF8 ("Sub\\040 dir/Mount\tpoint \xfe\n"), true },
    };

    // A folder outside the banks root, mounted again inside a bank for the case that is not a
    // drive.
    const auto elsewhere = test::makeFolder (work.get(), "Elsewhere");
    const auto shared = test::writeFile (elsewhere, "shared.wav", "shared");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = bank (c.bankName);
        const auto preset = test::writePreset (folder, "Hall");
        // mountedAt is split at its first slash into two nested folders, e.g. Samples/Stick gives
        // Samples and then Stick inside it.
        const auto mountPoint = test::makeFolder (test::makeFolder (folder, c.mountedAt.upToFirstOccurrenceOf ("/", false, false)),
                                                  c.mountedAt.fromFirstOccurrenceOf ("/", false, false));
        ASSERT_TRUE (mountPoint.isDirectory());

        const auto mount = c.drive ? test::ScopedMount::tmpfs (mountPoint, "size=1m") : test::ScopedMount::bind (elsewhere, mountPoint, false);

        // A skip here ends the whole test, including any cases not yet run.
        if (! mount.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        // The file whose survival shows the mounted files are untouched: new on the tmpfs, or the
        // shared file seen through the second mount.
        const auto onDrive = c.drive ? test::writeFile (mountPoint, "ir.wav", "on the drive") : shared;
        // Banks from earlier cases stay, so the messages are cleared before each case.
        interaction->messages.clear();

        list.refreshBanks();
        list.deleteSelectedBank (rows().indexOf (c.bankName));

        EXPECT_TRUE (interaction->questions.empty()) << "refused before the questions";
        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (interaction->messages[0].title, "Problem deleting Bank");
        // The message names the inner mount point, not just the bank.
        EXPECT_EQ (interaction->messages[0].text, "\"" + folder.getFullPathName() + "\" holds a drive mounted inside it, at \""
                                                      + mountPoint.getFullPathName()
                                                      + "\", so it can't be moved into the trash. Nothing was deleted.");

        EXPECT_TRUE (refreshed().contains (c.bankName));
        EXPECT_TRUE (preset.existsAsFile());
        EXPECT_EQ (onDrive.loadFileAsString(), c.drive ? "on the drive" : "shared");
        EXPECT_FALSE (trash.folder().exists()) << "nothing in the trash, nor a trash made";
        // Cleared so the next case starts with no recorded questions.
        interaction->questions.clear();
    }
}
