/*
 * Tests the bank folders of a banks root through library calls: listing them as rows, resolving a
 * stored name, creating a bank, taking a freshly made bank back, and renaming and deleting.
 * BanksFixture gives each test the banks root, the work folder and the trash that
 * test::BanksRootFixture provides. Rename and delete each have a step that checks or plans, the
 * question texts, and a perform step. The tests change the folders between those steps to show
 * that perform looks at the folders again instead of trusting the earlier check.
 */
#include "LibraryTestSupport.h"
#include "library/BankFolders.h"
#include "library/LibraryFiles.h"
#include "support/RefusedCalls.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

using namespace vesk;
using library::BankRows;

namespace
{
struct BanksFixture : test::BanksRootFixture
{
    // A reference, so root and banksRoot always name the same folder.
    juce::File& root = banksRoot;
};
} // namespace

TEST_F (BanksFixture, listsVisibleFoldersInNaturalOrder)
{
    // Natural, case-blind order puts B2 before b10 because 2 is less than 10, while the hidden
    // .cache never becomes a row.
    for (const auto& name : { "b10", "B2", ".cache", "a", "Vol.2" })
        test::makeFolder (root, name);

    // Plain files, the settings file and a link that leads nowhere are left out; only the link to
    // a real folder is listed, under its own name Linked.
    test::writeFile (root, "plain file");
    test::writeFile (root, "settings.mvs");
    test::makeLink (root.getChildFile ("Linked"), test::makeFolder (work.get(), "Elsewhere").getFullPathName());
    test::makeLink (root.getChildFile ("Broken"), "nowhere");

    auto rows = BankRows::list (root);
    EXPECT_EQ (rows.names, juce::StringArray ({ "a", "B2", "b10", "Linked", "Vol.2" }));
    EXPECT_EQ (rows.folders[2], root.getChildFile ("b10"));
    // Lookups ignore case: LINKED finds the row Linked at index 3, and a hidden folder is not
    // found even by its name without the dot.
    EXPECT_EQ (rows.indexOf ("LINKED"), 3);
    EXPECT_EQ (rows.indexOf ("cache"), -1);

    // Descending order reverses the names and carries each folder along with its name, so index 2
    // still pairs b10 with its own folder, both in the rows and in the tree's third element.
    rows.sortByName (false);
    EXPECT_EQ (rows.names, juce::StringArray ({ "Vol.2", "Linked", "b10", "B2", "a" }));
    EXPECT_EQ (rows.folders[2], root.getChildFile ("b10"));
    EXPECT_EQ (rows.createTree()->getChildElement (2)->getStringAttribute ("name"), "b10");

    // A root that does not exist lists no rows rather than failing.
    EXPECT_EQ (BankRows::list (work.get().getChildFile ("missing")).size(), 0);
}

TEST_F (BanksFixture, aStoredBankNameOnlyEverNamesABankFolderOfTheRoot)
{
    test::makeFolder (root, "Hall");
    test::makeFolder (root, ".cache");
    test::writeFile (root, "file");
    test::makeFolder (work.get(), "Outside");

    struct Case { juce::String name; juce::File expected; };
    // Only two kinds of name resolve: the empty name, which means the root itself, and the name of
    // a visible folder directly in the root. Files, hidden folders, dot names, paths that climb
    // out, an absolute path and names starting with a tilde all give an empty File.
    const Case cases[] {
        { "Hall", root.getChildFile ("Hall") },
        { "", root },
        { "Missing", {} },
        { "file", {} },
        { ".cache", {} },
        { "..", {} },
        { ".", {} },
        { "../Outside", {} },
        { "Hall/../../Outside", {} },
        { work.get().getChildFile ("Outside").getFullPathName(), {} },
        { "~", {} },
        { "~root", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (library::findBankFolder (root, c.name), c.expected) << c.name;

    // With a missing root even the empty name resolves to nothing.
    EXPECT_EQ (library::findBankFolder (work.get().getChildFile ("missing"), ""), juce::File());
}

TEST_F (BanksFixture, createsBanksAndRefusesBadOrTakenNames)
{
    ASSERT_TRUE (library::createBank (root, "New Bank").wasDone());
    EXPECT_TRUE (root.getChildFile ("New Bank").isDirectory());

    // A file of the wanted name counts as taken just like a folder, as the second refusal below
    // shows.
    test::writeFile (root, "File");

    // Each pair is a refused name and text its message must contain: blank and space-only names
    // are empty, a slash or a leading dot is refused, a tab is a control character, and 256 bytes
    // is too long.
    test::expectRefusals ({ { "New Bank", "Another Bank with the same name already exists!" },
                            { "File", "Another Bank with the same name already exists!" },
                            { "", "empty" },
                            { "  ", "empty" },
                            { "a/b", "\"/\"" },
                            { "..", "begin with \".\"" },
                            { ".hidden", "begin with \".\"" },
                            { "a\tb", "control characters" },
                            { juce::String::repeatedString ("b", 256), "too long" } },
                          "Problem creating Bank",
                          [&] (const juce::String& name) { return library::createBank (root, name); });

    // The refused names made nothing: the list still holds only New Bank, and a/b left no folder a
    // behind.
    EXPECT_EQ (BankRows::list (root).names, juce::StringArray ({ "New Bank" }));
    EXPECT_FALSE (root.getChildFile ("a").exists());

    // A leading "~" is part of the name, not the home folder.
    ASSERT_TRUE (library::createBank (root, "~Home").wasDone());
    EXPECT_TRUE (library::childOf (root, "~Home").isDirectory());
    EXPECT_EQ (library::findBankFolder (root, "~Home"), library::childOf (root, "~Home"));

    // A banks root that does not exist yet, two levels deep, is made on the way to its first bank.
    const auto newRoot = work.get().getChildFile ("Fresh/Banks");
    ASSERT_TRUE (library::createBank (newRoot, "First").wasDone());
    EXPECT_TRUE (newRoot.getChildFile ("First").isDirectory());
}

// A bank folder that can't be made: the message keeps its words and adds which folder could not
// be made and the system's reason (a full drive, a read-only one, a name the drive refuses), and
// nothing made on the way stays.
TEST_F (BanksFixture, aBankThatCanNotBeMadeSaysWhichFolderAndWhyAndLeavesNothing)
{
    struct Case
    {
        const char* what;
        juce::String mountOptions;              // the drive the banks root lies on; none: the work folder's
        juce::String rootBelowDrive;            // the banks root, below the drive
        std::function<void (const juce::File& drive)> prepare;
        juce::String failedBelowDrive, reason;  // the folder named as not made
    };

    // The drive's own root takes one inode, so nr_inodes=1 leaves no entry for New. With
    // nr_inodes=2 the missing Banks root can be made but not New inside it, so Banks must be
    // removed again. A file called Banks makes the root itself the folder that fails.
    const Case cases[] {
        { "a read-only drive", "ro", "", {}, "New", "Read-only file system" },
        { "a drive without a free file entry", "size=1m,nr_inodes=1", "", {}, "New", "No space left on device" },
        { "a missing banks root on a drive with room for one folder", "size=1m,nr_inodes=2", "Banks", {}, "Banks/New",
          "No space left on device" },
        { "a file where the banks root should be", "size=1m", "Banks",
          [] (const juce::File& drive) { test::writeFile (drive, "Banks"); }, "Banks", "Not a directory (a file of that name is in the way)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto drive = test::makeFolder (work.get(), "Drive");
        // Each case mounts a fresh tmpfs with its options over the Drive folder; where mounting is
        // not allowed the test is skipped rather than failed.
        const auto mount = test::ScopedMount::tmpfs (drive, c.mountOptions);

        if (! mount.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        if (c.prepare)
            c.prepare (drive);

        const auto banks = c.rootBelowDrive.isEmpty() ? drive : drive.getChildFile (c.rootBelowDrive);
        // A recursive listing taken before the call is compared with one taken after it, which
        // shows that folders made on the way, such as Banks, were removed again.
        const auto before = drive.findChildFiles (juce::File::findFilesAndDirectories, true);
        const auto outcome = library::createBank (banks, "New");

        EXPECT_EQ (outcome.title, "Problem creating Bank");
        EXPECT_EQ (outcome.message, "Make sure you have the permissions to create the folder: " + banks.getChildFile ("New").getFullPathName()
                                        + "\n\nThe folder \"" + drive.getChildFile (c.failedBelowDrive).getFullPathName()
                                        + "\" could not be made: " + c.reason + ".");
        EXPECT_EQ (drive.findChildFiles (juce::File::findFilesAndDirectories, true), before) << "nothing made stays";
    }

    // A name the drive refuses (as a FAT drive refuses "?"): the system says so.
    std::optional<library::Outcome> refused;

    // A seccomp filter makes mkdir and mkdirat fail with EINVAL, the error a drive gives for a
    // name it does not take, and createBank adds its own explanation to that reason.
    if (! test::runWithCallsRefused ({ SYS_mkdir, SYS_mkdirat }, EINVAL, [&] { refused = library::createBank (root, "Hall?"); }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    ASSERT_TRUE (refused.has_value());
    EXPECT_TRUE (refused->message.endsWith ("could not be made: Invalid argument (the drive does not take this name).")) << refused->message;
}

// What an import that made no preset leaves of its new bank is taken back, and only that: a file
// anyone else put into the bank meanwhile keeps the whole bank as it is.
TEST_F (BanksFixture, aNewBankIsTakenBackOnlyWhileItHoldsNothingButWhatTheImportMade)
{
    // Each case adds something different to the bank after the import's own files, and says
    // whether takeBackNewBank may still remove the bank.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& bank)> addMeanwhile;
        bool takenBack;
    };

    const Case cases[] {
        { "settings, lock and empty folders only", [] (const juce::File&) {}, true },
        { "a preset saved into it meanwhile", [] (const juce::File& bank) { test::writePreset (bank, "Saved"); }, false },
        { "a file in its Samples", [] (const juce::File& bank) { test::writeFile (bank.getChildFile ("Samples/Halls"), "ir.wav"); }, false },
        { "a link in its Photos", [] (const juce::File& bank) { test::makeLink (bank.getChildFile ("Photos/link"), "/"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // New Root does not exist before createBank, so made records both the root and the bank,
        // in the order they were made.
        const auto banks = work.get().getChildFile ("New Root");
        juce::Array<juce::File> made;
        ASSERT_TRUE (library::createBank (banks, "Imported", &made).wasDone());
        EXPECT_EQ (made, juce::Array<juce::File> ({ banks, banks.getChildFile ("Imported") }));

        const auto bank = banks.getChildFile ("Imported");
        // Samples/Halls, Photos, settings.mvs and its lock are what an import itself leaves, and
        // none of them keeps the bank.
        test::makeFolder (test::makeFolder (bank, "Samples"), "Halls");
        test::makeFolder (bank, "Photos");
        test::writeFile (bank, "settings.mvs", "<x/>");
        test::writeFile (bank, "settings.mvs.lock", "");
        c.addMeanwhile (bank);

        library::takeBackNewBank (bank, made);

        // When the bank is taken back the new root goes too, since it is in made; when the bank is
        // kept, its own files and folders are still there.
        EXPECT_EQ (banks.exists(), ! c.takenBack);

        if (! c.takenBack)
        {
            EXPECT_TRUE (bank.getChildFile ("settings.mvs").existsAsFile());
            EXPECT_TRUE (bank.getChildFile ("Samples/Halls").isDirectory());
            // Removed here so that the next case starts again from a root that does not exist.
            banks.deleteRecursively();
        }
    }

    // A root that was there before stays.
    juce::Array<juce::File> made;
    // The fixture's root existed already, so made holds only the bank, and only the bank is
    // removed.
    ASSERT_TRUE (library::createBank (root, "Imported", &made).wasDone());
    library::takeBackNewBank (root.getChildFile ("Imported"), made);
    EXPECT_FALSE (root.getChildFile ("Imported").exists());
    EXPECT_TRUE (root.isDirectory());
}

TEST_F (BanksFixture, renameAsksThenChecksAgainAndNeverReplaces)
{
    const auto a = test::makeFolder (root, "a");
    test::writeFile (a, "p.mvp", "preset");
    test::makeFolder (root, "Taken");

    // Filled by each prepare that succeeds, and reused for every later prepare in this test.
    library::BankRename rename;
    // prepare refuses a name another folder already has, before any question is asked.
    auto outcome = library::BankRename::prepare (a, "Taken", rename);
    EXPECT_EQ (outcome.title, "Problem renaming Bank");
    EXPECT_EQ (outcome.message, "Another Bank with the same name already exists!");

    for (const auto& bad : { "", "x/y", ".x" })
        EXPECT_EQ (library::BankRename::prepare (a, bad, rename).title, "Problem renaming Bank") << bad;

    // Case only, then OK.
    ASSERT_TRUE (library::BankRename::prepare (a, "A", rename).wasDone());
    EXPECT_EQ (rename.getQuestionTitle(), "Do you want to rename this Bank?");
    EXPECT_EQ (rename.getQuestionText(), "The Bank \n\"" + a.getFullPathName() + "\"\nwill be renamed and moved to:\n\""
                                             + root.getChildFile ("A").getFullPathName() + "\"\n\nDo you wish to continue?");
    ASSERT_TRUE (rename.perform().wasDone());
    EXPECT_EQ (BankRows::list (root).names, juce::StringArray ({ "A", "Taken" }));
    EXPECT_EQ (root.getChildFile ("A/p.mvp").loadFileAsString(), "preset");

    // Asked, then something of the new name appears before OK: refused, both kept.
    const auto bankA = root.getChildFile ("A");
    ASSERT_TRUE (library::BankRename::prepare (bankA, "Fresh", rename).wasDone());
    // The folder appears after prepare's check, so perform must check again and refuse, leaving
    // both the new folder and the bank untouched.
    const auto appeared = test::makeFolder (root, "Fresh");
    test::writeFile (appeared, "new.mvp", "new");
    outcome = rename.perform();
    EXPECT_EQ (outcome.message, "Another Bank with the same name already exists!");
    EXPECT_EQ (appeared.getChildFile ("new.mvp").loadFileAsString(), "new");
    EXPECT_EQ (bankA.getChildFile ("p.mvp").loadFileAsString(), "preset");

    // Asked and cancelled: the answer is never performed, so nothing moves.
    ASSERT_TRUE (library::BankRename::prepare (bankA, "Unused", rename).wasDone());
    // Fresh stays listed because the test made it, and A was not moved to Unused.
    EXPECT_EQ (BankRows::list (root).names, juce::StringArray ({ "A", "Fresh", "Taken" }));
}

TEST_F (BanksFixture, deleteTrashesTheBankOfTheFirstQuestion)
{
    for (const auto& name : { "a", "b", ".hidden" })
        test::writeFile (test::makeFolder (root, name), "p.mvp");

    const auto rows = BankRows::list (root);
    // The plan takes the folder at that row index now, while the list is the one the user saw.
    const auto deletion = library::BankDeletion::plan (rows, rows.indexOf ("a"));
    EXPECT_EQ (deletion.getQuestionTitle(), "Delete Bank");
    EXPECT_EQ (deletion.getFirstQuestionText(), "Are you sure you want to delete a?\n\nThis action will move the entire folder into the trash bin!");
    EXPECT_EQ (deletion.getSecondQuestionText(), "Are you REALLY sure you want to move a into the trash bin?");

    // A new bank sorts in before the answers arrive.
    test::makeFolder (root, "0 first");

    // 0 first now sorts before a and shifts every index, yet perform still trashes a, because the
    // plan holds the folder and not the index; the hidden folder is not touched.
    ASSERT_TRUE (deletion.perform().wasDone());
    EXPECT_EQ (BankRows::list (root).names, juce::StringArray ({ "0 first", "b" }));
    EXPECT_TRUE (root.getChildFile (".hidden/p.mvp").existsAsFile());
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "a" }));
    EXPECT_TRUE (trash.filesFolder().getChildFile ("a/p.mvp").existsAsFile());

    // Gone already: nothing happens.
    EXPECT_TRUE (deletion.perform().wasDone());
    // An index past the rows plans no folder at all.
    EXPECT_EQ (library::BankDeletion::plan (rows, 9).folder, juce::File());
}

TEST_F (BanksFixture, aBankThatCanNotBeTrashedIsReportedAndStays)
{
    const auto bank = test::makeFolder (root, "Bank");
    // A file named Trash beside the trash folder keeps the trash from being made.
    test::writeFile (trash.folder().getParentDirectory(), "Trash", "blocks the trash folder");

    const auto rows = BankRows::list (root);
    const auto deletion = library::BankDeletion::plan (rows, 0);
    EXPECT_TRUE (deletion.checkBeforeAsking().wasDone()) << "only the move meets a trash it can't make";

    const auto outcome = deletion.perform();
    EXPECT_EQ (outcome.title, "Problem deleting Bank");
    // The failure carries the delete title and the bank's path, and the bank is still a folder
    // afterwards.
    EXPECT_TRUE (outcome.message.startsWith ("\"" + bank.getFullPathName() + "\" can't be moved into the trash")) << outcome.message;
    EXPECT_TRUE (bank.isDirectory());
}
