#include "SettingsTestSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/AtomicFileWriter.h"
#include "processor/SettingsFileLock.h"
#include "processor/SettingsFileSave.h"
#include "support/RefusedCalls.h"
#include "support/StoppedHolder.h"
#include "support/TestProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Several writers of one settings file: instances in processes of their own (as hosts that run
// each plug-in apart make it), and other programs.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace globalSettingsWritersTests
{
using vesk::test::DataHome;
using vesk::test::eventually;

namespace
{
constexpr const char* dataHomeVariable = "VESK_TEST_DATA_HOME";
constexpr const char* roundsVariable = "VESK_TEST_ROUNDS";

juce::String writerKey (int index) { return "Writer" + juce::String (index); }
juce::String makerWriterKey (int index) { return "MV-Writer" + juce::String (index); }

int setAsideCount (const DataHome& home)
{
    return home.settingsFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable-*").size();
}
} // namespace

// The work of one writer process: one store for the process's life, as a plug-in instance holds
// one, saving its own keys in both files round after round. Run only by the test below.
TEST (GlobalSettingsWriterChild, DISABLED_savesItsOwnKeysRoundAfterRound)
{
    const auto index = vesk::test::childIndex();
    const auto* dataHome = std::getenv (dataHomeVariable);
    const auto* rounds = std::getenv (roundsVariable);
    ASSERT_GE (index, 0);
    ASSERT_NE (dataHome, nullptr);
    ASSERT_NE (rounds, nullptr);

    const vesk::test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome);
    kestra::GlobalSettings settings;

    for (int round = 1; round <= std::atoi (rounds); ++round)
    {
        settings.setProductInt (writerKey (index), round, true);
        settings.setMakerInt (makerWriterKey (index), round, true);
    }
}

TEST (GlobalSettingsWriters, processesSavingAtOnceLoseNoValueAndSetNothingAside)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS AutoGain=\"0\" CustomSearchPath1=\"/my/irs\"/>");

    constexpr int processes = 8, rounds = 100;
    const auto codes = vesk::test::runThisProgramInChildren ("GlobalSettingsWriterChild.*", processes,
                                                             { { dataHomeVariable, home.folder.get().getFullPathName() },
                                                               { roundsVariable, juce::String (rounds) } },
                                                             120000);

    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ (codes[i], 0) << "writer " << i;

    kestra::GlobalSettings reader;

    for (int i = 0; i < processes; ++i)
    {
        EXPECT_EQ (reader.getProductInt (writerKey (i), 0), rounds) << "writer " << i << "'s last value";
        EXPECT_EQ (reader.getMakerInt (makerWriterKey (i), 0), rounds) << "writer " << i << "'s last value";
    }

    EXPECT_EQ (reader.getProductString ("CustomSearchPath1", {}), "/my/irs");
    EXPECT_EQ (reader.getProductInt ("AutoGain", 1), 0);
    EXPECT_EQ (home.filesBesideTheLocks(), juce::StringArray ({ "Merrowvale.mvs", "VeskConvolver2.mvs" }));
}

// The lock keeps out only writers that take it. One that doesn't (a closing store that could wait
// no longer, another program) may replace the file while a holder is between its read and its
// move: the holder must then merge onto that file rather than put back what it read.
TEST (GlobalSettingsWriters, aFileReplacedUnlockedDuringALockedSaveKeepsBothChanges)
{
    struct Case
    {
        const char* name;
        std::function<void (const kestra::SettingsFileTarget&)> replaceUnlocked;
    };

    const Case cases[] {
        { "a store closing while the lock is held", [] (const kestra::SettingsFileTarget& target)
          {
              const auto theirs = kestra::writeSettingsChanges (target, { { "Theirs", { "2" } } },
                                                                kestra::SettingsLockUse::waitThenWriteUnlocked);
              EXPECT_EQ (theirs.status, kestra::SettingsFileWrite::Status::written) << theirs.problem;
          } },
        { "another program replacing the file whole", [] (const kestra::SettingsFileTarget& target)
          {
              const juce::String text ("<VeskConvolver2_GLOBAL_SETTINGS AutoGain=\"0\" Theirs=\"2\"/>");
              EXPECT_TRUE (kestra::writeWholeFile (target.file, text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DataHome home;
        home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS AutoGain=\"0\"/>");
        const kestra::SettingsFileTarget target { home.productFile(), "VeskConvolver2_GLOBAL_SETTINGS" };
        kestra::SettingsFileWrite mine;
        auto replaced = false;

        // The holder's flush of its new content, just before its move, waits while the file is
        // replaced under it.
        const auto ran = vesk::test::runWithCallsAnswered ({ SYS_fsync }, [&] (const vesk::test::PendingCall& call)
        {
            if (! replaced && ! call.descriptorIsFolder (0))
            {
                replaced = true;
                c.replaceUnlocked (target);
            }

            return 0;
        },
        [&] { mine = kestra::writeSettingsChanges (target, { { "Mine", { "1" } } }, kestra::SettingsLockUse::tryOnce); });

        if (! ran)
            GTEST_SKIP() << "this kernel refuses the filter that holds a call";

        ASSERT_TRUE (replaced);
        EXPECT_EQ (mine.status, kestra::SettingsFileWrite::Status::written) << mine.problem;
        EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "Mine"), 1);
        EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "Theirs"), 2) << "the holder put back what it had read";
        EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "AutoGain"), 0);
    }
}

namespace
{
/** A large maker-wide file, as another product may keep it: its value of "Theirs", then an
    element of its own of a few MB, which a save copies from the file as it is. */
std::string largeMakerFile (int theirs)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MERROWVALE_GLOBAL_SETTINGS Theirs=\"" + std::to_string (theirs)
           + "\">\n  <OTHER_PRODUCT Data=\"" + std::string (3 * 1024 * 1024, 'x') + "\"/>\n</MERROWVALE_GLOBAL_SETTINGS>\n";
}

/** One step of a save, as the system calls of its thread show it. */
enum class SaveStep { copy, flushContent, flushFolder, look, move, other };

std::ostream& operator<< (std::ostream& out, SaveStep step)
{
    const char* const names[] { "copy", "flush of the content", "flush of the folder", "look", "move", "other" };
    return out << names[(int) step];
}

/** The step the call is, for a save of the file at that path: a stat of the path that follows
    links is the look whether the file is still the one that was read (lstat, which doesn't, asks
    whether it is a regular file); a rename onto the path is the move. The call's arguments lie in
    this process: its thread waits in the call while this looks at them. */
SaveStep stepOf (const vesk::test::PendingCall& call, const std::string& path)
{
    const auto text = [&] (int index)
    {
        const auto* characters = reinterpret_cast<const char*> (call.arguments[index]);
        return characters != nullptr ? std::string (characters) : std::string();
    };

    switch (call.number)
    {
        case SYS_fsync:
        case SYS_fdatasync:
            return call.descriptorIsFolder (0) ? SaveStep::flushFolder : SaveStep::flushContent;

        case SYS_newfstatat:
            return (call.arguments[3] & AT_SYMLINK_NOFOLLOW) == 0 && text (1) == path ? SaveStep::look : SaveStep::other;

        case SYS_statx:
            return (call.arguments[2] & AT_SYMLINK_NOFOLLOW) == 0 && text (1) == path ? SaveStep::look : SaveStep::other;

        case SYS_rename:
            return text (1) == path ? SaveStep::move : SaveStep::other;

        case SYS_renameat:
        case SYS_renameat2:
            return text (3) == path ? SaveStep::move : SaveStep::other;

        default:
            return SaveStep::copy;
    }
}

/** Runs the save on a thread of its own, telling onStep each step before the call is made; false
    when the kernel refuses the filter that holds the calls. */
bool runSaveStepByStep (const kestra::SettingsFileTarget& target, kestra::SettingsFileWrite& outcome,
                        const std::function<void (SaveStep)>& onStep)
{
    const auto path = target.file.getFullPathName().toStdString();

    return vesk::test::runWithCallsAnswered ({ SYS_read, SYS_pread64, SYS_write, SYS_pwrite64, SYS_copy_file_range, SYS_sendfile,
                                               SYS_sync_file_range, SYS_fsync, SYS_fdatasync, SYS_newfstatat, SYS_statx, SYS_rename,
                                               SYS_renameat, SYS_renameat2 },
                                             [&] (const vesk::test::PendingCall& call)
                                             {
                                                 onStep (stepOf (call, path));
                                                 return 0;
                                             },
                                             [&] { outcome = kestra::writeSettingsChanges (target, { { "MV-LHMouse", { "1" } } },
                                                                                           kestra::SettingsLockUse::tryOnce); });
}
} // namespace

// The look whether the file is still the one that was read comes once the new content is copied
// and on the disk, right before the move, with nothing slow between them: copy, flush, look, move,
// then the folder's flush.
TEST (GlobalSettingsWriters, theLookAtTheFileComesRightBeforeTheMove)
{
    DataHome home;
    home.settingsFolder().createDirectory();
    const auto before = largeMakerFile (1);
    ASSERT_TRUE (home.makerFile().replaceWithData (before.data(), before.size()));
    const kestra::SettingsFileTarget target { home.makerFile(), "MERROWVALE_GLOBAL_SETTINGS", kestra::SettingsFileTarget::Update::inPlace };

    kestra::SettingsFileWrite mine;
    std::vector<SaveStep> steps;

    if (! runSaveStepByStep (target, mine, [&] (SaveStep step) { if (step != SaveStep::other) steps.push_back (step); }))
        GTEST_SKIP() << "this kernel refuses the filter that holds a call";

    EXPECT_EQ (mine.status, kestra::SettingsFileWrite::Status::written) << mine.problem;
    const auto move = std::find (steps.begin(), steps.end(), SaveStep::move);
    ASSERT_NE (move, steps.end());
    ASSERT_GE (move - steps.begin(), 2);
    ASSERT_NE (move + 1, steps.end());

    EXPECT_EQ (std::count (steps.begin(), steps.end(), SaveStep::move), 1);
    EXPECT_GT (std::count (steps.begin(), move, SaveStep::copy), 0) << "the content was not copied";
    EXPECT_EQ (*(move - 2), SaveStep::flushContent) << "the content is not on the disk before the look";
    EXPECT_EQ (*(move - 1), SaveStep::look) << "something lies between the look and the move";
    EXPECT_EQ (*(move + 1), SaveStep::flushFolder);
}

// Another program that takes no lock renames its own file over the settings file at the last
// moment before the save looks: the look sees it, and the save merges its change again onto the
// other program's file, which it keeps.
TEST (GlobalSettingsWriters, aReplaceAtTheLastMomentBeforeTheLookIsKept)
{
    DataHome home;
    home.settingsFolder().createDirectory();
    const auto before = largeMakerFile (1), theirs = largeMakerFile (2);
    ASSERT_TRUE (home.makerFile().replaceWithData (before.data(), before.size()));
    const kestra::SettingsFileTarget target { home.makerFile(), "MERROWVALE_GLOBAL_SETTINGS", kestra::SettingsFileTarget::Update::inPlace };

    kestra::SettingsFileWrite mine;
    auto flushed = false, replaced = false;

    const auto ran = runSaveStepByStep (target, mine, [&] (SaveStep step)
    {
        flushed = flushed || step == SaveStep::flushContent;

        if (step == SaveStep::look && flushed && ! replaced)
        {
            replaced = true;
            EXPECT_TRUE (kestra::writeWholeFile (target.file, theirs.data(), theirs.size()).wasOk());
        }
    });

    if (! ran)
        GTEST_SKIP() << "this kernel refuses the filter that holds a call";

    ASSERT_TRUE (replaced) << "no look at the file came after the new content was on the disk";
    EXPECT_EQ (mine.status, kestra::SettingsFileWrite::Status::written) << mine.problem;

    auto expected = theirs;
    expected.insert (expected.find ("\">\n  <OTHER_PRODUCT") + 1, " MV-LHMouse=\"1\"");
    EXPECT_TRUE (vesk::test::bytesOf (home.makerFile()) == expected) << "the other program's file was not kept";
}

// A closing store waits for the lock only briefly, since its holder may be stopped for good. One
// that keeps changing the file is not stopped: it stands for the writers queued before the store
// (many instances closing at once on a busy machine), and the store waits for its turn instead
// of writing unlocked over them.
TEST (GlobalSettingsWriters, aClosingStoreWaitsForAHolderThatKeepsChangingTheFile)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Holder=\"0\"/>");
    const kestra::SettingsFileTarget target { home.productFile(), "VeskConvolver2_GLOBAL_SETTINGS" };
    kestra::SettingsFileWrite closing;
    std::atomic<bool> storeDone { false };
    constexpr int changes = 15;

    std::optional<kestra::SettingsFileLock> holder;
    holder.emplace (target.file);
    ASSERT_TRUE (holder->isLocked());

    std::thread store ([&]
    {
        closing = kestra::writeSettingsChanges (target, { { "Closing", { "1" } } }, kestra::SettingsLockUse::waitThenWriteUnlocked);
        storeDone = true;
    });

    // Longer in all than the store's first wait, with a change well within each of them; each
    // change, made under the lock, writes what the holder read before the store's.
    for (int change = 1; change <= changes; ++change)
    {
        const auto text = "<VeskConvolver2_GLOBAL_SETTINGS Holder=\"" + juce::String (change) + "\"/>";
        EXPECT_TRUE (kestra::writeWholeFile (target.file, text.toRawUTF8(), text.getNumBytesAsUTF8()).wasOk());
        juce::Thread::sleep (20);
    }

    EXPECT_FALSE (storeDone.load()) << "the store wrote while the lock was held";
    holder.reset();
    store.join();

    EXPECT_EQ (closing.status, kestra::SettingsFileWrite::Status::written) << closing.problem;
    EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "Closing"), 1);
    EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "Holder"), changes);
}

// Another program that writes the file in place (cut to nothing, then written) takes no lock of
// ours: a save that reads it half-written must wait for the whole, not keep the half aside as
// damaged, again and again.
TEST (GlobalSettingsWriters, aFileAnotherProgramRewritesInPlaceIsNotSetAside)
{
    DataHome home;
    const juce::String theirs ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskConvolver2_GLOBAL_SETTINGS Theirs=\""
                               + juce::String::repeatedString ("x", 400) + "\" AutoGain=\"0\"/>\n");
    home.writeProductFile (theirs);
    kestra::takeSetAsideSettingsFiles();

    // A writer that a busy machine stalls between its halves for about as long as a save waits
    // for the file to settle leaves a half that really reads the same twice: such a half may be
    // set aside, and the test allows one for each such stall (a loaded two-core machine makes a
    // few at most; the fault made dozens).
    constexpr auto stallMs = 10.0;
    std::atomic<int> stalls { 0 };
    std::atomic<bool> stop { false };
    std::thread otherProgram ([&]
    {
        const auto path = home.productFile().getFullPathName().toStdString();
        const auto* bytes = theirs.toRawUTF8();
        const auto size = theirs.getNumBytesAsUTF8();

        while (! stop.load())
        {
            const auto file = ::open (path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);

            if (file >= 0)
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                [[maybe_unused]] const auto first = ::write (file, bytes, size / 2);
                ::usleep (500);
                [[maybe_unused]] const auto second = ::write (file, bytes + size / 2, size - size / 2);
                ::close (file);

                if (juce::Time::getMillisecondCounterHiRes() - start >= stallMs)
                    ++stalls;
            }

            ::usleep (500);
        }
    });

    kestra::GlobalSettings settings;

    for (int round = 1; round <= 40; ++round)
        settings.setProductInt ("Mine", round, true);

    stop = true;
    otherProgram.join();
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());

    EXPECT_LE (setAsideCount (home), stalls.load());
    EXPECT_LE ((int) kestra::takeSetAsideSettingsFiles().size(), stalls.load());
    EXPECT_NE (juce::parseXML (home.productFile()), nullptr);

    // Once the other program is done, a save goes in whole.
    settings.setProductInt ("Mine", 41, true);
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    kestra::GlobalSettings reader;
    EXPECT_EQ (reader.getProductInt ("Mine", 0), 41);
    EXPECT_EQ (reader.getProductInt ("AutoGain", 1), 0);
}

// A file damaged again and again in the same way is kept aside once; each other damaged content
// is kept too.
TEST (GlobalSettingsWriters, eachDamagedContentIsSetAsideOnce)
{
    DataHome home;
    kestra::takeSetAsideSettingsFiles();
    kestra::GlobalSettings settings;

    struct Case { const char* contents; int keptSoFar; };
    const Case cases[] { { "<VeskConvolver2_GLOBAL_SETTINGS Custom=\"1", 1 },
                         { "<VeskConvolver2_GLOBAL_SETTINGS Custom=\"1", 1 },
                         { "not xml at all", 2 },
                         { "<VeskConvolver2_GLOBAL_SETTINGS Custom=\"1", 2 },
                         { "not xml at all", 2 } };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].contents);
        home.writeProductFile (cases[i].contents);
        settings.setProductInt ("Mine", i, false);
        ASSERT_TRUE (settings.saveProductSettings());
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        EXPECT_EQ (setAsideCount (home), cases[i].keptSoFar);

        auto written = juce::parseXML (home.productFile());
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->getIntAttribute ("Mine", -1), i);
    }

    EXPECT_EQ (kestra::takeSetAsideSettingsFiles().size(), 2u) << "the person is told of each kept file once";
}

// While another writer holds the lock, a save writes nothing at once and returns: the changes
// wait for the lock, in the store meanwhile, and go into the file once it is free.
TEST (GlobalSettingsWriters, aSaveWhileAnotherWriterHoldsTheLockIsWrittenOnceItIsFree)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    kestra::GlobalSettings settings;

    {
        const kestra::SettingsFileLock held (home.productFile());
        ASSERT_TRUE (held.isLocked());

        settings.setProductInt ("Mine", 5, false);
        EXPECT_TRUE (settings.saveProductSettings());
        EXPECT_FALSE (home.productFile().loadFileAsString().contains ("Mine"));
        EXPECT_EQ (settings.getProductInt ("Mine", 0), 5);
        EXPECT_EQ (settings.loadProductSettings (true)->getIntAttribute ("Mine"), 5) << "a reload keeps what waits";
    }

    EXPECT_TRUE (eventually ([&] { return home.productFile().loadFileAsString().contains ("Mine"); }));
    kestra::GlobalSettings reader;
    EXPECT_EQ (reader.getProductInt ("Mine", 0), 5);
    EXPECT_EQ (reader.getProductInt ("Theirs", 0), 1);
}

// A file system with no locks to take (a network share without a lock service, or one whose
// lock needs what it can't have) still gets the person's settings: written unlocked, not never.
// The worker's write is made here on a thread where the lock fails so.
TEST (GlobalSettingsWriters, aFileSystemWithoutLocksIsWrittenUnlocked)
{
    for (const auto error : { ENOLCK, EBADF, EOPNOTSUPP })
    {
        SCOPED_TRACE (error);
        DataHome home;
        home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
        kestra::SettingsFileWrite written;

        if (! vesk::test::runWithCallsRefused ({ SYS_flock }, error, [&]
                                               {
                                                   written = kestra::writeSettingsChanges ({ home.productFile(), "VeskConvolver2_GLOBAL_SETTINGS" },
                                                                                           { { "Mine", { "5" } } }, kestra::SettingsLockUse::tryOnce);
                                               }))
            GTEST_SKIP() << "the kernel refuses seccomp filters";

        EXPECT_EQ (written.status, kestra::SettingsFileWrite::Status::written) << written.problem;
        EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "Mine"), 5);
        EXPECT_EQ (vesk::test::valueOnDisk (home.productFile(), "Theirs"), 1);
    }
}

// A value that only completes or repairs the file gives way to one another store saved there
// since this store read it; a change of the person's does not.
TEST (GlobalSettingsWriters, aValueThatOnlyCompletesTheFileYieldsToOneSavedMeanwhile)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Repaired=\"oddly written\"/>");
    kestra::GlobalSettings mine, theirs;

    EXPECT_EQ (mine.getProductString ("Missing", "none"), "none");
    theirs.setProductString ("Missing", "theirs", false);
    theirs.setProductString ("Repaired", "theirs", true);

    mine.setProductStringIfUnchanged ("Missing", "default", std::nullopt);
    mine.setProductStringIfUnchanged ("Repaired", "repaired", juce::String ("oddly written"));
    mine.setProductStringIfUnchanged ("Absent", "default", std::nullopt);
    mine.setProductString ("Changed", "mine", false);
    mine.setProductStringIfUnchanged ("Changed", "not a change", std::nullopt);
    ASSERT_TRUE (mine.saveProductSettings());
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());

    kestra::GlobalSettings reader;
    EXPECT_EQ (reader.getProductString ("Missing", {}), "theirs");
    EXPECT_EQ (reader.getProductString ("Repaired", {}), "theirs");
    EXPECT_EQ (reader.getProductString ("Absent", {}), "default");
    EXPECT_EQ (reader.getProductString ("Changed", {}), "not a change") << "still written as a change";
}
} // namespace globalSettingsWritersTests
