/*
 * Tests deleting a preset from a bank: a PresetDeletion is planned from a catalogue row or from a
 * file, name and bank folder, and it holds the question to ask and the files to move. Its perform
 * moves them to the trash. When IRs are asked for, the plan sorts the preset's IR files into those
 * inside the bank that no other preset uses, those shared with other presets and those outside the
 * bank; only the first group is offered for the trash. The fixture writes presets into a fresh
 * bank, lists them with listNow and finds rows by name. Each test plans first, changes the bank,
 * then performs and checks the outcome against the files and the trash's record.
 */
#include "LibraryTestSupport.h"
#include "library/PresetCatalogue.h"
#include "library/PresetDeletion.h"
#include "library/PresetEdits.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace vesk;
using library::PresetDeletion;

namespace
{
// Gives each test a "Bank" folder with a "Samples" folder under the banks root, and a catalogue
// pointed at that bank.
struct DeletionFixture : test::BanksRootFixture
{
    juce::File bank = test::makeFolder (banksRoot, "Bank");
    // Members are set up in the order they are declared, so bank exists before samples is made
    // inside it.
    juce::File samples = test::makeFolder (bank, "Samples");
    library::PresetCatalogue catalogue;

    // Without this the catalogue has no folder to list, and rowOf finds nothing.
    DeletionFixture() { catalogue.bankFolder = bank; }

    // Stores the two IR paths exactly as given in the WaveFile and WaveFile2 state attributes, so
    // tests can use relative, absolute, backslashed or "~" paths; a preset with one IR gets an
    // empty second slot.
    juce::File writeWithIrs (const juce::File& folder, const juce::String& name, const juce::String& ir1, const juce::String& ir2 = {})
    {
        test::PresetFields fields;
        fields.state = { { "WaveFile", ir1 }, { "WaveFile2", ir2 } };
        return test::writePreset (folder, name, fields);
    }

    // Names in the catalogue's current row order, as the last listNow and sort left them.
    juce::StringArray listedNames() const
    {
        juce::StringArray names;

        for (int row = 0; row < catalogue.getNumRows(); ++row)
            names.add (catalogue.getRowAttribute (row, "name"));

        return names;
    }

    // Returns -1 when no row has that name, so a missing preset gives the plan an invalid row.
    int rowOf (const juce::String& name)
    {
        for (int row = 0; row < catalogue.getNumRows(); ++row)
            if (catalogue.getRowAttribute (row, "name") == name)
                return row;

        return -1;
    }
};
} // namespace

TEST_F (DeletionFixture, theAnswerTrashesThePresetThatWasAskedAbout)
{
    const auto b = test::writePreset (bank, "b");
    test::writePreset (bank, "c");
    catalogue.listNow();

    // The plan holds the file of row "b" at this moment; the rows that follow change under it.
    const auto deletion = PresetDeletion::plan (catalogue, rowOf ("b"), false);
    EXPECT_EQ (deletion.getQuestionTitle(), "Delete Preset");
    EXPECT_TRUE (deletion.getQuestionText().startsWith ("Are you sure you want to delete \"b\"?"));
    EXPECT_TRUE (deletion.getQuestionText().contains (b.getFullPathName()));

    // Meanwhile a new preset takes row 0 and the rows are re-sorted.
    test::writePreset (bank, "a");
    catalogue.listNow();
    catalogue.sortBy (library::nameColumn, false);

    // Rows are now ordered differently, yet perform still trashes b and leaves a and c, because it
    // acts on the file it planned, not on a row index.
    ASSERT_TRUE (deletion.perform().wasDone());
    EXPECT_FALSE (b.exists());
    EXPECT_TRUE (bank.getChildFile ("a.mvp").existsAsFile());
    EXPECT_TRUE (bank.getChildFile ("c.mvp").existsAsFile());
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "b.mvp" }));
    // The trash keeps each entry's original full path next to its name.
    EXPECT_EQ (trash.originalPathOf ("b.mvp"), b.getFullPathName());
}

TEST_F (DeletionFixture, onlyIrsInsideTheBankThatNoOtherPresetUsesGo)
{
    const auto own = test::writeFile (samples, "own.wav");
    const auto shared = test::writeFile (samples, "shared.wav");
    const auto outsideFolder = test::makeFolder (work.get(), "Outside");
    const auto outside = test::writeFile (outsideFolder, "outside.wav");
    const auto otherBank = test::makeFolder (banksRoot, "Other");
    const auto inOtherBank = test::writeFile (otherBank, "other.wav");
    // Written in the real home folder and deleted at the end, so a "~/" path in a preset names a
    // file that exists.
    const auto home = juce::File ("~").getChildFile ("home-ir.wav");
    home.replaceWithText ("ir");

    // Paths are resolved against the preset's folder whatever the separator: "Samples\\own.wav"
    // and "Samples/shared.wav" both land in bank/Samples.
    const auto victim = writeWithIrs (bank, "Victim", "Samples\\own.wav", "Samples/shared.wav");
    // From bank/Sub, "../Samples/shared.wav" names the same shared.wav. This preset counts as a
    // user even though it sits in a sub-folder and its name begins with a dot.
    writeWithIrs (test::makeFolder (bank, "Sub"), ".hidden user", "../Samples/shared.wav");
    // An absolute path outside the banks and a relative path into the sibling bank "Other" both
    // count as outside this bank.
    const auto escapes = writeWithIrs (bank, "Escapes", outside.getFullPathName(), "../Other/other.wav");
    // "Samples/../../../Outside/outside.wav" climbs out of the bank before naming the file, so it
    // counts as outside, as does the "~/" path.
    const auto home1 = writeWithIrs (bank, "Home", "~/home-ir.wav", "Samples/../../../Outside/outside.wav");
    catalogue.listNow();

    const auto victimPlan = PresetDeletion::plan (catalogue, rowOf ("Victim"), true);
    EXPECT_EQ (victimPlan.irsToTrash, juce::Array<juce::File> ({ own }));
    EXPECT_EQ (victimPlan.irsShared, juce::Array<juce::File> ({ shared }));
    const auto question = victimPlan.getQuestionText();
    EXPECT_TRUE (question.startsWith ("Are you sure you want to delete \"Victim\" and its IRs?")) << question;
    EXPECT_TRUE (question.contains (own.getFullPathName()));
    EXPECT_TRUE (question.contains ("other presets of the bank use them:\n" + shared.getFullPathName()));

    ASSERT_TRUE (victimPlan.perform().wasDone());
    EXPECT_FALSE (victim.exists());
    EXPECT_FALSE (own.exists());
    EXPECT_TRUE (shared.existsAsFile());

    for (const auto& name : { "Escapes", "Home" })
    {
        SCOPED_TRACE (name);
        // Lists again, because Victim was deleted and the rows have moved.
        catalogue.listNow();
        const auto plan = PresetDeletion::plan (catalogue, rowOf (name), true);
        EXPECT_TRUE (plan.irsToTrash.isEmpty());
        EXPECT_EQ (plan.irsOutside.size(), 2);
        EXPECT_TRUE (plan.getQuestionText().contains ("outside the bank folder"));
        ASSERT_TRUE (plan.perform().wasDone());
    }

    EXPECT_FALSE (escapes.exists());
    EXPECT_FALSE (home1.exists());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (inOtherBank.existsAsFile());
    EXPECT_TRUE (home.existsAsFile());
    // Names are listed in name order rather than the order they were trashed (Victim and own.wav
    // went first). The files outside the bank and in the other bank never reach the trash.
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "Escapes.mvp", "Home.mvp", "Victim.mvp", "own.wav" }));
    home.deleteFile();
}

TEST_F (DeletionFixture, anIrThatAnotherPresetTakesUpMeanwhileStays)
{
    const auto ir = test::writeFile (samples, "ir.wav");
    // Naming the same IR in both slots still yields a single entry to trash.
    writeWithIrs (bank, "First", "Samples/ir.wav", "Samples/ir.wav");
    catalogue.listNow();

    const auto plan = PresetDeletion::plan (catalogue, 0, true);
    ASSERT_EQ (plan.irsToTrash, juce::Array<juce::File> ({ ir }));

    // Another preset now refers to the IR by its absolute path. perform looks through the bank
    // again, sees the new user and keeps the IR, while the preset itself still goes.
    writeWithIrs (bank, "Saved meanwhile", ir.getFullPathName());
    ASSERT_TRUE (plan.perform().wasDone());
    EXPECT_TRUE (ir.existsAsFile());
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "First.mvp" }));
}

TEST_F (DeletionFixture, withIrsOnAPresetWithoutIrsIsAPlainDelete)
{
    const auto preset = test::writePreset (bank, "Dry");
    catalogue.listNow();
    const auto plan = PresetDeletion::plan (catalogue, 0, true);
    // Asking for IRs when the preset names none leaves all three lists empty, and the delete
    // trashes only the preset.
    EXPECT_TRUE (plan.irsToTrash.isEmpty() && plan.irsOutside.isEmpty() && plan.irsShared.isEmpty());
    ASSERT_TRUE (plan.perform().wasDone());
    EXPECT_EQ (trash.trashedNames(), juce::StringArray ({ "Dry.mvp" }));
}

TEST_F (DeletionFixture, aFailedMoveIsReportedAndWhatMovedStaysInTheTrash)
{
    const auto ir1 = test::writeFile (samples, "one.wav");
    // Too long a name for its trash entry: this one can't go to the trash.
    const auto ir2 = test::writeFile (samples, juce::String::repeatedString ("x", 248) + ".wav");
    const auto preset = writeWithIrs (bank, "Pair", "Samples/one.wav", "Samples/" + ir2.getFileName());
    catalogue.listNow();

    // The preset and one.wav are moved before the failure and stay in the trash; the outcome names
    // the one file that failed.
    const auto outcome = PresetDeletion::plan (catalogue, 0, true).perform();
    EXPECT_EQ (outcome.title, "Problem deleting Preset");
    EXPECT_TRUE (outcome.message.startsWith ("\"" + ir2.getFullPathName() + "\" can't be moved into the trash")) << outcome.message;
    EXPECT_FALSE (preset.exists());
    EXPECT_FALSE (ir1.exists());
    EXPECT_TRUE (ir2.existsAsFile());
}

TEST_F (DeletionFixture, aPresetGoneBeforeTheAnswerMakesItDoNothing)
{
    const auto ir = test::writeFile (samples, "ir.wav");
    const auto preset = writeWithIrs (bank, "Gone", "Samples/ir.wav");
    catalogue.listNow();
    const auto plan = PresetDeletion::plan (catalogue, 0, true);

    // The preset vanishes between the question and the answer: perform reports done, and the IR
    // stays, because the preset it belonged to was not trashed.
    preset.deleteFile();
    EXPECT_TRUE (plan.perform().wasDone());
    EXPECT_TRUE (ir.existsAsFile());
    EXPECT_TRUE (trash.trashedNames().isEmpty());

    // Row 7 is beyond the one listed row, so the plan holds no file, and performing it does
    // nothing but still reports done.
    EXPECT_EQ (PresetDeletion::plan (catalogue, 7, true).presetFile, juce::File());
    EXPECT_TRUE (PresetDeletion::plan (catalogue, 7, true).perform().wasDone());
}

// Which IRs other presets use is known only from a walk of the whole bank: when the walk stops
// at a limit, a preset deeper down may use any of them, so the delete keeps them all and says why.
TEST_F (DeletionFixture, aBankDeeperThanAWalkGoesKeepsEveryIr)
{
    const auto own = test::writeFile (samples, "own.wav");
    const auto victim = writeWithIrs (bank, "Victim", "Samples/own.wav");
    auto level = bank;

    // Makes maxDepth + 1 nested folders, so "Deep" lies one level past where the walk stops.
    for (int depth = 1; depth <= library::WalkLimits().maxDepth + 1; ++depth)
        level = test::makeFolder (level, "d" + juce::String (depth));

    writeWithIrs (level, "Deep", "../Samples/own.wav");

    // This overload plans straight from a file, name and bank, without a catalogue.
    const auto plan = PresetDeletion::plan (victim, "Victim", bank, true);
    EXPECT_TRUE (plan.irsToTrash.isEmpty());
    EXPECT_EQ (plan.irsShared, juce::Array<juce::File> ({ own }));
    EXPECT_FALSE (plan.bankSearchedWhole);
    EXPECT_TRUE (plan.getQuestionText().contains ("the bank is too large to tell whether other presets use them:\n" + own.getFullPathName()));

    ASSERT_TRUE (plan.perform().wasDone());
    EXPECT_FALSE (victim.exists());
    EXPECT_TRUE (own.existsAsFile());
}

// The answer's second look through the bank can be stopped (the editor closes): the preset goes,
// its IRs stay and the outcome says so. The look holds no lock the person's edits of other
// presets wait for.
TEST_F (DeletionFixture, aStoppedLookThroughTheBankKeepsTheIrsAndHoldsNoLock)
{
    const auto ir = test::writeFile (samples, "ir.wav");
    const auto preset = writeWithIrs (bank, "First", "Samples/ir.wav");
    // The preset is not listed; the plan is made from its file.
    const auto plan = PresetDeletion::plan (preset, "First", bank, true);
    ASSERT_EQ (plan.irsToTrash, juce::Array<juce::File> ({ ir }));

    auto asked = 0;
    auto lockFreeWhileAsked = true;
    // The callback is asked during perform's second look through the bank; returning true stops
    // that look.
    const auto outcome = plan.perform ([&]
    {
        ++asked;
        auto free = false;
        // The lock is tried from another thread because a JUCE CriticalSection can be re-entered
        // by the thread that holds it, so a try from this thread would succeed even while perform
        // held it.
        std::thread edit ([&free]
        {
            const juce::ScopedTryLock scope (library::presetFileLock());
            free = scope.isLocked();
        });
        edit.join();
        lockFreeWhileAsked = lockFreeWhileAsked && free;
        return true;
    });

    // Proves the callback ran at all, so lockFreeWhileAsked was really tested.
    EXPECT_GT (asked, 0);
    EXPECT_TRUE (lockFreeWhileAsked);
    EXPECT_EQ (outcome.title, "Problem deleting Preset");
    EXPECT_TRUE (outcome.message.contains ("IR files were kept")) << outcome.message;
    EXPECT_FALSE (preset.exists());
    EXPECT_TRUE (ir.existsAsFile());
}

// A bank whose folder is the top of its drive (a stick mounted where a bank lives) holds that
// drive's trash, so what is deleted from it lands inside it. It is never listed again, sub-folders
// searched or not, and a preset in there keeps no IR from going with the last preset that used it.
TEST_F (DeletionFixture, aBankAtItsDrivesTopNeitherListsNorCountsWhatItsTrashHolds)
{
    // Both passes expect the same result, whether or not the catalogue searches sub-folders.
    for (const auto searchSubfolders : { false, true })
    {
        SCOPED_TRACE (searchSubfolders ? "sub-folders searched" : "sub-folders not searched");
        // Each pass gets its own folder, so the second starts with no presets or trash from the
        // first.
        const auto stick = test::makeFolder (banksRoot, searchSubfolders ? "Stick 2" : "Stick 1");
        const auto mount = test::ScopedMount::tmpfs (stick, "size=1m");

        // Mounting needs rights the test may lack; the test is then skipped, not failed.
        if (! mount.isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        // Stored whole, so that the IR path still names the IR from inside the trash.
        const auto ir = test::writeFile (test::makeFolder (stick, "Samples"), "ir.wav");
        writeWithIrs (stick, "First", ir.getFullPathName());
        writeWithIrs (stick, "Second", ir.getFullPathName());
        catalogue.bankFolder = stick;
        catalogue.searchSubfolders = searchSubfolders;
        catalogue.listNow();

        ASSERT_TRUE (PresetDeletion::plan (catalogue, rowOf ("Second"), false).perform().wasDone());
        // A drive's top folder holds its own trash under ".Trash-<uid>/files", so here the trash
        // lies inside the bank.
        const auto driveTrash = stick.getChildFile (".Trash-" + juce::String ((juce::int64) ::getuid()) + "/files");
        ASSERT_TRUE (driveTrash.getChildFile ("Second.mvp").existsAsFile()) << "in the drive's own trash, inside the bank";

        catalogue.listNow();
        // Second.mvp now sits under the bank's folder, but it is not listed.
        EXPECT_EQ (listedNames(), juce::StringArray ({ "First" }));

        const auto plan = PresetDeletion::plan (catalogue, rowOf ("First"), true);
        // The trashed Second.mvp still names the IR by its full path, but it does not count as a
        // user, so the IR goes with First.
        EXPECT_EQ (plan.irsToTrash, juce::Array<juce::File> ({ ir }));
        EXPECT_TRUE (plan.irsShared.isEmpty());
        ASSERT_TRUE (plan.perform().wasDone());
        EXPECT_FALSE (ir.exists());
        EXPECT_TRUE (driveTrash.getChildFile ("ir.wav").existsAsFile());

        catalogue.listNow();
        // Nothing is listed, though the bank's tree now holds two presets and the IR in its trash.
        EXPECT_EQ (listedNames(), juce::StringArray());
    }
}
