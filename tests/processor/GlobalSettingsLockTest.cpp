#include "SettingsTestSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/SettingsFileLock.h"
#include "processor/SettingsSaveQueue.h"
#include "support/FifoGuard.h"
#include "support/RefusedCalls.h"
#include "support/StoppedHolder.h"
#include "support/TestProcesses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// The settings lock as the host's thread meets it: a holder that stopped (another instance under
// a debugger, a frozen host), lock files that can't serve as one, settings folders and files that
// can't be written.

using vesk::test::DataHome;
using vesk::test::eventually;
using vesk::test::StoppedHolder;
using vesk::test::valueOnDisk;

namespace
{
constexpr const char* dataHomeVariable = "VESK_TEST_DATA_HOME";
constexpr int roundsPerWriter = 10;

/** The settings folder replaced by a file, so that nothing can be written into it, until the
    object puts it back (or its scope ends). */
class SettingsFolderGone
{
public:
    explicit SettingsFolderGone (const juce::File& folder)
        : settingsFolder (folder), aside (folder.getSiblingFile ("Settings aside"))
    {
        made = settingsFolder.moveFileTo (aside) && settingsFolder.create().wasOk();
    }

    ~SettingsFolderGone() { putBack(); }

    bool wasMade() const noexcept { return made; }

    void putBack()
    {
        if (std::exchange (made, false))
        {
            settingsFolder.deleteFile();
            aside.moveFileTo (settingsFolder);
        }
    }

private:
    juce::File settingsFolder, aside;
    bool made = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFolderGone)
};

juce::String writerKey (int index) { return "Writer" + juce::String (index); }

/** Runs work on a thread of its own for which file permissions bind even when the tests run as
    root: it loses the capabilities that override them. False when it could not. */
bool runWithFilePermissionsBinding (const std::function<void()>& work)
{
    auto dropped = false;

    std::thread worker ([&]
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};

        if (::syscall (SYS_capget, &header, data) != 0)
            return;

        for (const auto capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            data[capability / 32].effective &= ~(1u << (capability % 32));

        // Capabilities belong to a thread: the rest of the process keeps its own.
        dropped = ::syscall (SYS_capset, &header, data) == 0;

        if (dropped)
            work();
    });

    worker.join();
    return dropped;
}

/** Sets or clears the immutable flag; false where that can't be done (not root, or a file
    system without it). */
bool setImmutable (const juce::File& item, bool immutable)
{
    const auto descriptor = ::open (item.getFullPathName().toByteString().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    if (descriptor < 0)
        return false;

    int flags = 0;
    auto done = ::ioctl (descriptor, FS_IOC_GETFLAGS, &flags) == 0;

    if (done)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl (descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }

    ::close (descriptor);
    return done;
}

/** A network share whose exclusive lock needs a file opened for writing, made here: on a thread
    of its own, every open for reading and writing is refused (EACCES, as for another user's lock
    file), and every exclusive flock fails with EBADF. False when the kernel refuses the filter. */
bool runOnShareWithoutReadOnlyExclusiveLocks (const std::function<void()>& work)
{
    const auto argumentLow = [] (int index) { return (unsigned) (offsetof (seccomp_data, args) + (size_t) index * sizeof (__u64)); };
    auto filter = vesk::test::filterStart();
    filter.insert (filter.end(), {
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 4),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, argumentLow (1)),
        BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, LOCK_EX, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EBADF),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 4),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, argumentLow (2)),
        BPF_STMT (BPF_ALU | BPF_AND | BPF_K, O_ACCMODE),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, O_RDWR, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });

    return vesk::test::runWithFilter (std::move (filter), work);
}

/** Puts a case's place right once: when told, or else as the scope ends (an assertion that
    returns early must not leave an immutable file behind that the temporary folder can't lose). */
class RepairedAtEnd
{
public:
    explicit RepairedAtEnd (std::function<void()> repairOnce) : repair (std::move (repairOnce)) {}
    ~RepairedAtEnd() { now(); }

    void now()
    {
        if (repair != nullptr)
            std::exchange (repair, nullptr)();
    }

private:
    std::function<void()> repair;

    JUCE_DECLARE_NON_COPYABLE (RepairedAtEnd)
};
} // namespace

// A holder that stopped keeps the lock for as long as it stays so. The host's thread does not wait
// for it: the save returns while the holder is still stopped, and the change reaches the file as
// soon as the holder goes on.
TEST (GlobalSettingsLock, aStoppedHolderNeitherHoldsTheHostsThreadNorLosesTheChange)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    kestra::GlobalSettings settings;
    StoppedHolder holder ({ home.productFile() });
    ASSERT_TRUE (holder.isStopped());

    settings.setProductInt ("Mine", 5, false);
    EXPECT_TRUE (settings.saveProductSettings()) << "handed over, not failed";
    EXPECT_TRUE (holder.isStopped()) << "returned before the holder was let go";
    EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), -1) << "nothing is written under a held lock";
    EXPECT_EQ (settings.getProductInt ("Mine", 0), 5);

    // A later change joins the waiting one.
    settings.setProductInt ("Later", 6, true);

    holder.goOn();
    EXPECT_TRUE (eventually ([&] { return valueOnDisk (home.productFile(), "Mine") == 5 && valueOnDisk (home.productFile(), "Later") == 6; }));
    EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
    EXPECT_TRUE (kestra::takeSettingsSaveProblems().empty());
}

// Work on settings files (a bank's category edits) runs in the order it was handed over, also
// when an item has to wait for a busy lock: a rename after another must not go in first.
TEST (GlobalSettingsLock, workThatHasToWaitKeepsTheWorkAfterItWaiting)
{
    std::mutex guard;
    std::vector<std::string> ran;
    const auto note = [&] (const char* what)
    {
        const std::lock_guard<std::mutex> lock (guard);
        ran.emplace_back (what);
    };

    // Both items are handed over while the worker is busy, so that one round finds them both.
    std::promise<void> bothHandedOver;
    const auto handedOver = bothHandedOver.get_future().share();
    kestra::SettingsSaveQueue::run ({}, [handedOver] (bool)
    {
        handedOver.wait();
        return true;
    });

    auto firstTries = 0;
    kestra::SettingsSaveQueue::run ({}, [&] (bool lastTry)
    {
        note ("first");
        return lastTry || ++firstTries > 1; // the first try meets a busy lock
    });
    kestra::SettingsSaveQueue::run ({}, [&] (bool)
    {
        note ("second");
        return true;
    });
    bothHandedOver.set_value();

    ASSERT_TRUE (kestra::SettingsSaveQueue::waitUntilIdle (5000));
    const std::lock_guard<std::mutex> lock (guard);
    EXPECT_EQ (ran, (std::vector<std::string> { "first", "first", "second" }));
}

// The host's thread hands a save over and goes on: it neither flushes anything to the disk, nor
// opens a file for writing, nor takes the lock, whatever the disk is busy with; the worker writes.
// The same holds for the store's end, which hands over what it owes.
TEST (GlobalSettingsLock, theHostsThreadHandsSavesOverWithoutTouchingTheDisk)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    std::atomic<pid_t> hostThread { 0 };
    juce::StringArray hostCalls;

    const auto answer = [&] (const vesk::test::PendingCall& call)
    {
        const auto forWriting = (call.arguments[2] & (O_WRONLY | O_RDWR | O_CREAT)) != 0;

        if (call.thread == hostThread.load() && (call.number != SYS_openat || forWriting))
            hostCalls.add (call.number == SYS_openat ? "openat for writing" : "call " + juce::String (call.number));

        return 0;
    };

    if (! vesk::test::runWithCallsAnswered ({ SYS_fsync, SYS_fdatasync, SYS_sync_file_range, SYS_syncfs, SYS_flock, SYS_openat,
                                              SYS_rename, SYS_renameat, SYS_renameat2 },
                                            answer, [&]
                                            {
                                                hostThread = (pid_t) ::syscall (SYS_gettid);
                                                kestra::GlobalSettings settings;
                                                EXPECT_EQ (settings.getProductInt ("Theirs", 0), 1);
                                                settings.setProductInt ("Mine", 5, true);
                                                settings.setMakerInt ("MV-Mine", 7, true);
                                                settings.setProductInt ("Mine", 6, true);
                                            }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    EXPECT_TRUE (hostCalls.isEmpty()) << hostCalls.joinIntoString (", ");
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), 6);
    EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
    EXPECT_EQ (valueOnDisk (home.makerFile(), "MV-Mine"), 7);
}

// A store that closes (an instance's end, an editor's) while the holder stays stopped writes what
// it owes without the lock, after a short wait: a merge missed is better than a change lost.
TEST (GlobalSettingsLock, aStoreClosingWhileTheHolderStaysStoppedWritesWithoutTheLock)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    StoppedHolder holder ({ home.productFile(), home.makerFile() });
    ASSERT_TRUE (holder.isStopped());

    {
        kestra::GlobalSettings settings;
        settings.setProductInt ("Mine", 5, true);
        settings.setMakerInt ("MV-Mine", 7, true);
        EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), -1);
    }

    // The store waited a short while for its write; the worker went on with it, unlocked.
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_TRUE (holder.isStopped());
    EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), 5);
    EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
    EXPECT_EQ (valueOnDisk (home.makerFile(), "MV-Mine"), 7);
}

// Changes that waited for the lock never land after a later change of the same key, whichever
// store of the process made either.
TEST (GlobalSettingsLock, aChangeThatWaitedNeverOvertakesALaterOne)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Size=\"0\"/>");
    auto earlier = std::make_unique<kestra::GlobalSettings>();
    auto later = std::make_unique<kestra::GlobalSettings>();
    EXPECT_EQ (later->getProductInt ("Size", -1), 0);

    {
        const kestra::SettingsFileLock otherWriter (home.productFile());
        ASSERT_TRUE (otherWriter.isLocked());
        earlier->setProductInt ("Size", 1, true);
    }

    later->setProductInt ("Size", 2, true);
    earlier.reset();
    later.reset();
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_EQ (valueOnDisk (home.productFile(), "Size"), 2);

    // The same within one store, many times over, while the worker may be writing the earlier one.
    kestra::GlobalSettings store;

    for (int round = 0; round < 50; ++round)
    {
        {
            const kestra::SettingsFileLock otherWriter (home.productFile());
            store.setProductInt ("Size", 2 * round + 1, true);
        }

        store.setProductInt ("Size", 2 * round + 2, true);
    }

    EXPECT_TRUE (eventually ([&] { return valueOnDisk (home.productFile(), "Size") == 100; }));
    EXPECT_TRUE (eventually ([&] { return kestra::SettingsSaveQueue::waitingFor (home.productFile()).empty(); }));
    EXPECT_EQ (valueOnDisk (home.productFile(), "Size"), 100);
}

// The work of one writer process: one store, saving its own key round after round. Run only by
// the test below.
TEST (GlobalSettingsLockWriterChild, DISABLED_savesRoundAfterRound)
{
    const auto index = vesk::test::childIndex();
    const auto* dataHome = std::getenv (dataHomeVariable);
    ASSERT_GE (index, 0);
    ASSERT_NE (dataHome, nullptr);

    const vesk::test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome);
    kestra::GlobalSettings settings;

    for (int round = 1; round <= roundsPerWriter; ++round)
    {
        settings.setProductInt (writerKey (index), round, false);
        ASSERT_TRUE (settings.saveProductSettings());
    }
}

// Eight processes save while a ninth holds the lock and stays stopped: each ends with its value
// in the file, and the closing writers, unlocked, still merge in turn.
TEST (GlobalSettingsLock, eightProcessesSavingWhileANinthHoldsTheLockLoseNoValue)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    StoppedHolder holder ({ home.productFile() });
    ASSERT_TRUE (holder.isStopped());

    constexpr int processes = 8;
    const auto codes = vesk::test::runThisProgramInChildren ("GlobalSettingsLockWriterChild.*", processes,
                                                             { { dataHomeVariable, home.folder.get().getFullPathName() } }, 120000);

    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ (codes[i], 0) << "writer " << i;

    EXPECT_TRUE (holder.isStopped());

    for (int i = 0; i < processes; ++i)
        EXPECT_EQ (valueOnDisk (home.productFile(), writerKey (i)), roundsPerWriter) << "writer " << i << "'s last value";

    EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
}

// A write that failed keeps its changes waiting for one that can succeed, also once the store
// that made them has gone: the next save of any settings file of the process tries them again, and
// so does the process's end. Run as the second half of the test below, in a process of its own.
TEST (GlobalSettingsLockFailedWriteChild, DISABLED_endsWithAChangeWhoseWritesFailed)
{
    const auto* dataHome = std::getenv (dataHomeVariable);
    ASSERT_NE (dataHome, nullptr);
    const vesk::test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome);
    SettingsFolderGone gone (kestra::getSettingsFolder (kestra::GlobalSettings()));
    ASSERT_TRUE (gone.wasMade());

    {
        kestra::GlobalSettings settings;
        settings.setProductInt ("AtTheEnd", 3, true);
    }

    gone.putBack();
}

TEST (GlobalSettingsLock, aWriteThatFailedIsTriedAgainByTheNextSaveAndAtTheEnd)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");

    {
        SettingsFolderGone gone (home.settingsFolder());
        ASSERT_TRUE (gone.wasMade());

        kestra::GlobalSettings settings;
        settings.setProductInt ("Mine", 5, true);
        EXPECT_TRUE (vesk::test::settingsWorkerIdle());
    }

    EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), -1);
    kestra::takeSettingsSaveProblems();

    {
        kestra::GlobalSettings another;
        another.setMakerInt ("MV-Other", 1, true);
    }

    // The worker writes the retried change and the new one in its own time, one file after the
    // other: both are in once it is idle.
    EXPECT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), 5) << "tried again by the next save";
    EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
    EXPECT_EQ (valueOnDisk (home.makerFile(), "MV-Other"), 1);

    // The same change, left by a process that ends: its end writes it.
    const auto codes = vesk::test::runThisProgramInChildren ("GlobalSettingsLockFailedWriteChild.*", 1,
                                                             { { dataHomeVariable, home.folder.get().getFullPathName() } }, 60000);
    ASSERT_EQ (codes.size(), 1u);
    EXPECT_EQ (codes[0], 0);
    EXPECT_EQ (valueOnDisk (home.productFile(), "AtTheEnd"), 3) << "written at the process's end";
    EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), 5);
}

// The worker is made by the first save that needs it; when the system can't make a thread then,
// the changes wait, and the next save makes it. Run by the test below, in a fresh process, so that
// no worker is running yet.
TEST (GlobalSettingsLockWorkerChild, DISABLED_savesOnceAThreadCanBeMade)
{
    const auto* dataHome = std::getenv (dataHomeVariable);
    ASSERT_NE (dataHome, nullptr);
    const vesk::test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome);
    const auto productFile = juce::File (kestra::getProductSettingsFile (kestra::GlobalSettings()));

    // Held, so that a save needs the worker whichever thread writes.
    StoppedHolder holder ({ productFile });
    ASSERT_TRUE (holder.isStopped());

    kestra::GlobalSettings settings;
    auto threadsRefused = 0;
    auto threw = false, written = false;

    if (! vesk::test::runWithCallsAnswered ({ SYS_clone3, SYS_clone },
                                            [&] (const vesk::test::PendingCall&) { return threadsRefused++ == 0 ? EAGAIN : 0; },
                                            [&]
                                            {
                                                for (const auto* key : { "First", "Second" })
                                                {
                                                    settings.setProductInt (key, 1, false);

                                                    try
                                                    {
                                                        settings.saveProductSettings();
                                                    }
                                                    catch (...)
                                                    {
                                                        threw = true;
                                                    }
                                                }

                                                holder.goOn();
                                                written = eventually ([&]
                                                {
                                                    return valueOnDisk (productFile, "First") == 1 && valueOnDisk (productFile, "Second") == 1;
                                                }, 5000);
                                            }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    EXPECT_GE (threadsRefused, 1) << "no thread was made";
    EXPECT_FALSE (threw) << "a save passed on the failure to make a thread";
    EXPECT_TRUE (written);
}

TEST (GlobalSettingsLock, aWorkerThatCouldNotBeMadeIsMadeByTheNextSave)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS/>");
    const auto codes = vesk::test::runThisProgramInChildren ("GlobalSettingsLockWorkerChild.*", 1,
                                                             { { dataHomeVariable, home.folder.get().getFullPathName() } }, 60000);
    ASSERT_EQ (codes.size(), 1u);
    EXPECT_EQ (codes[0], 0);
    EXPECT_EQ (valueOnDisk (home.productFile(), "Second"), 1);
}

// A lock file that can't serve as one means writing unlocked; a settings folder or file that can't
// take the write makes the write fail with the system's reason. A store's save is told once, with
// the file's path and that reason, and the change waits: once the place is put right, the store's
// end writes it. The writer is tried where file permissions bind, as they do for the user a host
// runs as; the worker that writes for the store has whatever rights the process has.
TEST (GlobalSettingsLock, placesThatCannotServeAsALockOrTakeTheFile)
{
    enum class Needs { nothing, root, immutableFlag };

    struct Case
    {
        const char* name;
        Needs needs;
        std::function<bool (const DataHome&)> make;
        std::function<void (const DataHome&)> repair;
        const char* reason;     // nothing: the save succeeds; "": any reason
        bool failsForRoot = true;
    };

    const auto lockFile = [] (const DataHome& home) { return kestra::SettingsFileLock::lockFileFor (home.productFile()); };
    const auto path = [] (const juce::File& file) { return file.getFullPathName().toByteString(); };
    const auto aside = [] (const DataHome& home) { return home.settingsFolder().getSiblingFile ("Settings aside"); };
    const auto putFolderBack = [aside] (const DataHome& home)
    {
        home.settingsFolder().deleteFile();
        aside (home).moveFileTo (home.settingsFolder());
    };

    const Case cases[] {
        { "lock file is a folder", Needs::nothing, [&] (const DataHome& h) { return lockFile (h).createDirectory().wasOk(); },
          [&] (const DataHome& h) { lockFile (h).deleteRecursively(); }, nullptr },
        { "lock file is a FIFO", Needs::nothing, [&] (const DataHome& h) { return vesk::test::makeFifo (path (lockFile (h))); },
          [&] (const DataHome& h) { lockFile (h).deleteFile(); }, nullptr },
        { "lock file is a dangling link", Needs::nothing, [&] (const DataHome& h) { return ::symlink ("nowhere", path (lockFile (h)).c_str()) == 0; },
          [&] (const DataHome& h) { lockFile (h).deleteFile(); }, nullptr },
        { "lock file is a link to a file", Needs::nothing,
          [&] (const DataHome& h)
          {
              const auto target = h.folder.get().getChildFile ("elsewhere");
              return target.create().wasOk() && ::symlink (path (target).c_str(), path (lockFile (h)).c_str()) == 0;
          },
          [&] (const DataHome& h) { lockFile (h).deleteFile(); }, nullptr },
        { "lock file is another user's, mode 000", Needs::root,
          [&] (const DataHome& h)
          {
              return lockFile (h).create().wasOk() && ::chown (path (lockFile (h)).c_str(), 65534, 65534) == 0
                     && ::chmod (path (lockFile (h)).c_str(), 0) == 0;
          },
          [&] (const DataHome& h) { lockFile (h).deleteFile(); }, nullptr },
        { "lock file is immutable", Needs::immutableFlag, [&] (const DataHome& h) { return lockFile (h).create().wasOk() && setImmutable (lockFile (h), true); },
          [&] (const DataHome& h) { setImmutable (lockFile (h), false); }, nullptr },
        { "settings folder is read-only", Needs::nothing, [&] (const DataHome& h) { return ::chmod (path (h.settingsFolder()).c_str(), 0555) == 0; },
          [&] (const DataHome& h) { ::chmod (path (h.settingsFolder()).c_str(), 0755); }, "Permission denied", false },
        { "settings folder is immutable", Needs::immutableFlag, [&] (const DataHome& h) { return setImmutable (h.settingsFolder(), true); },
          [&] (const DataHome& h) { setImmutable (h.settingsFolder(), false); }, "Operation not permitted" },
        { "settings folder is a file", Needs::nothing,
          [&] (const DataHome& h) { return h.settingsFolder().moveFileTo (aside (h)) && h.settingsFolder().create().wasOk(); },
          putFolderBack, "Not a directory" },
        { "settings folder is a link loop", Needs::nothing,
          [&] (const DataHome& h) { return h.settingsFolder().moveFileTo (aside (h)) && ::symlink ("Settings", path (h.settingsFolder()).c_str()) == 0; },
          putFolderBack, "Too many levels of symbolic links" },
        { "settings file is a folder", Needs::nothing,
          [&] (const DataHome& h)
          {
              return h.productFile().moveFileTo (h.folder.get().getChildFile ("kept.mvs")) && h.productFile().getChildFile ("inside").create().wasOk();
          },
          [&] (const DataHome& h)
          {
              h.productFile().deleteRecursively();
              h.folder.get().getChildFile ("kept.mvs").moveFileTo (h.productFile());
          },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.needs == Needs::root && ::geteuid() != 0)
        {
            std::cout << "[  SKIPPED ] " << c.name << ": only root can make another user's file" << std::endl;
            continue;
        }

        DataHome home;
        home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
        kestra::takeSettingsSaveProblems();

        {
            kestra::GlobalSettings settings;
            ASSERT_EQ (settings.getProductInt ("Theirs", 0), 1);

            if (! c.make (home))
            {
                ASSERT_EQ (c.needs, Needs::immutableFlag) << "the case could not be made";
                std::cout << "[  SKIPPED ] " << c.name << ": the immutable flag needs root and a file system that has it" << std::endl;
                c.repair (home);
                continue;
            }

            // Put right however the case ends, so that nothing immutable outlives it.
            RepairedAtEnd repaired { [&] { c.repair (home); } };

            bool firstSaved = false, secondSaved = false, withoutCapabilities = false, idle = false;
            kestra::SettingsFileWrite direct;
            std::vector<kestra::SettingsSaveProblem> afterFirst, afterSecond;

            // A lock file that is a FIFO, opened for reading, would wait for a writer for good.
            EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (path (lockFile (home)), [&]
            {
                withoutCapabilities = runWithFilePermissionsBinding ([&]
                {
                    direct = kestra::writeSettingsChanges ({ home.productFile(), "VeskConvolver2_GLOBAL_SETTINGS" }, { { "Mine", { "5" } } },
                                                           kestra::SettingsLockUse::tryOnce);
                });

                settings.setProductInt ("Mine", 5, false);
                firstSaved = settings.saveProductSettings();
                idle = vesk::test::settingsWorkerIdle();
                afterFirst = kestra::takeSettingsSaveProblems();

                settings.setProductInt ("Mine", 6, false);
                secondSaved = settings.saveProductSettings();
                idle = idle && vesk::test::settingsWorkerIdle();
                afterSecond = kestra::takeSettingsSaveProblems();
            })) << "a save waited on the lock file";

            ASSERT_TRUE (withoutCapabilities);
            ASSERT_TRUE (idle);
            EXPECT_TRUE (firstSaved) << "handed over";

            if (c.reason == nullptr)
                EXPECT_EQ (direct.status, kestra::SettingsFileWrite::Status::written) << direct.problem;
            else
                EXPECT_TRUE (direct.status == kestra::SettingsFileWrite::Status::failed && direct.problem.contains (c.reason)) << direct.problem;

            if (c.reason == nullptr || (! c.failsForRoot && ::geteuid() == 0))
            {
                EXPECT_TRUE (secondSaved);
                EXPECT_TRUE (afterFirst.empty());
                EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), 6);
                EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
            }
            else
            {
                EXPECT_FALSE (secondSaved) << "the file's writes fail";
                EXPECT_EQ (afterFirst.size(), 1u) << "the failure is told";

                if (! afterFirst.empty())
                {
                    EXPECT_EQ (afterFirst[0].file, home.productFile());
                    EXPECT_TRUE (afterFirst[0].reason.contains (c.reason)) << afterFirst[0].reason;
                    EXPECT_TRUE (afterFirst[0].reason.isNotEmpty());
                }

                EXPECT_TRUE (afterSecond.empty()) << "the same failure is told once";
                EXPECT_EQ (settings.getProductInt ("Mine", 0), 6) << "the change holds meanwhile";
            }

            repaired.now();
        }

        // Nothing is lost: what the store could not write, its end wrote once the place was right.
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        EXPECT_EQ (valueOnDisk (home.productFile(), "Mine"), 6);
        EXPECT_EQ (valueOnDisk (home.productFile(), "Theirs"), 1);
        EXPECT_TRUE (kestra::takeSettingsSaveProblems().empty());
    }
}

// A lock file that can only be opened for reading, on a share where an exclusive lock needs one
// opened for writing (EBADF): the lock is taken shared, which still waits for an exclusive
// holder, rather than given up for no lock at all.
TEST (SettingsFileLock, aLockFileOpenOnlyForReadingIsLockedSharedWhereExclusiveFails)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS/>");
    bool busyWhileHeld = false, lockedWhenFree = false;

    std::optional<kestra::SettingsFileLock> otherWriter;
    otherWriter.emplace (home.productFile());
    ASSERT_TRUE (otherWriter->isLocked());

    if (! runOnShareWithoutReadOnlyExclusiveLocks ([&]
                                                   {
                                                       const kestra::SettingsFileLock whileHeld (home.productFile(), 0);
                                                       busyWhileHeld = ! whileHeld.mayWrite();
                                                   }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    otherWriter.reset();

    ASSERT_TRUE (runOnShareWithoutReadOnlyExclusiveLocks ([&]
                                                          {
                                                              const kestra::SettingsFileLock whenFree (home.productFile(), 0);
                                                              lockedWhenFree = whenFree.isLocked();
                                                          }));

    EXPECT_TRUE (busyWhileHeld) << "an exclusive holder keeps it out";
    EXPECT_TRUE (lockedWhenFree) << "not taken for a file system without locks";
}
