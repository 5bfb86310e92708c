#include <gtest/gtest.h>

#include "processor/GlobalSettings.h"
#include "processor/SettingsSaveQueue.h"
#include "SettingsTestSupport.h"
#include "support/TestHelpers.h"
#include "support/ThrownFailures.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using vesk::test::bytesOf;
using vesk::test::DataHome;

// Whatever the settings worker's work throws, the worker and the process live on, and the work
// is a failed write like any other: told, kept, and done by the next save.

// Work on a settings file (a bank's category edit) that throws: the failure is listed with the
// file and why, the work and what was handed over after it wait (not tried again and again), and
// the next save runs both, in their order.
TEST (SettingsSaveQueue, workThatThrowsIsToldKeptAndDoneByTheNextSave)
{
    for (const auto& c : vesk::test::thrownFailures())
    {
        SCOPED_TRACE (c.what);
        DataHome home;
        home.settingsFolder().createDirectory();
        const auto bankFile = home.settingsFolder().getChildFile ("settings.mvs");
        std::atomic<int> tries { 0 }, laterRuns { 0 }, laterRanFirst { 0 };

        kestra::SettingsSaveQueue::run (bankFile, [&] (bool)
        {
            if (++tries == 1)
                c.fail();

            return bankFile.replaceWithText ("<BANK/>");
        });

        kestra::SettingsSaveQueue::run (bankFile, [&] (bool)
        {
            laterRanFirst += tries.load() < 2 ? 1 : 0;
            ++laterRuns;
            return true;
        });

        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        EXPECT_EQ (tries.load(), 1) << "tried again and again";
        EXPECT_EQ (laterRuns.load(), 0) << "the work after it went first";
        EXPECT_FALSE (bankFile.exists());

        const auto problems = kestra::takeSettingsSaveProblems();
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].file, bankFile);
        EXPECT_TRUE (problems[0].reason.contains (c.reason)) << problems[0].reason;

        // Any save of the settings runs it again, and the worker writes that save too.
        {
            kestra::GlobalSettings settings;
            settings.setProductInt ("Mine", 1, true);
        }

        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        EXPECT_EQ (tries.load(), 2);
        EXPECT_EQ (laterRuns.load(), 1);
        EXPECT_EQ (laterRanFirst.load(), 0);
        EXPECT_EQ (bytesOf (bankFile), "<BANK/>");
        EXPECT_EQ (kestra::GlobalSettings().getProductInt ("Mine", 0), 1);
        EXPECT_TRUE (kestra::takeSettingsSaveProblems().empty());
    }
}

// A save that runs out of memory on the worker (a value of 8 MB written as 40 MB, in a process
// that has less left): the process lives, the person is told, the change waits. With memory back,
// the next save still writes nothing while that value waits, since the file's settings would then
// end past what is read of it; once the value is one the file can hold, the next save writes it
// with the rest. In a process of its own, whose memory can be limited. Sanitizers end the process
// themselves when memory runs out: there it can't be shown.
TEST (SettingsSaveQueue, aSaveThatRunsOutOfMemoryIsToldAndWrittenByTheNextSave)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process when memory runs out";
   #else
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The process's address space now, in bytes.
    const auto addressSpaceInUse = []
    {
        std::ifstream statm ("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        return (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE);
    };

    EXPECT_EXIT (
        {
            DataHome home;
            home.settingsFolder().createDirectory();
            home.makerFile().replaceWithText ("<MERROWVALE_GLOBAL_SETTINGS Other=\"1\"/>");

            kestra::GlobalSettings settings;
            settings.loadMakerSettings (true);
            settings.setMakerString ("MV-Large", juce::String::repeatedString ("&", 8 * 1024 * 1024), false);

            rlimit original {};
            ::getrlimit (RLIMIT_AS, &original);
            auto limited = original;
            limited.rlim_cur = addressSpaceInUse() + 24 * 1024 * 1024;
            const auto limitSet = ::setrlimit (RLIMIT_AS, &limited) == 0;

            settings.saveMakerSettings();
            const auto idle = vesk::test::settingsWorkerIdle();
            const auto problems = kestra::takeSettingsSaveProblems();
            const auto waiting = kestra::SettingsSaveQueue::waitingFor (home.makerFile()).count ("MV-Large") == 1;
            ::setrlimit (RLIMIT_AS, &original);

            const auto before = bytesOf (home.makerFile());
            settings.setMakerInt ("MV-LHMouse", 1, true);
            const auto idleAgain = vesk::test::settingsWorkerIdle();
            const auto keptOut = bytesOf (home.makerFile()) == before;

            settings.setMakerString ("MV-Large", "fits", true);
            const auto idleOnceMore = vesk::test::settingsWorkerIdle();
            const auto bytes = bytesOf (home.makerFile());
            const auto written = bytes.find ("Other=\"1\"") != std::string::npos && bytes.find (" MV-LHMouse=\"1\"") != std::string::npos
                                 && bytes.find (" MV-Large=\"fits\"") != std::string::npos;

            std::fprintf (stderr, "limit set: %d, idle: %d, problems: %d (%s), waiting: %d, kept out: %d, written by the next save: %d\n",
                          limitSet ? 1 : 0, idle && idleAgain && idleOnceMore ? 1 : 0, (int) problems.size(),
                          problems.empty() ? "" : problems[0].reason.toRawUTF8(), waiting ? 1 : 0, keptOut ? 1 : 0, written ? 1 : 0);
            vesk::test::exitFreshProcess (limitSet && idle && idleAgain && idleOnceMore && problems.size() == 1 && waiting && keptOut && written ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "problems: 1 \\(The write stopped: not enough memory.\\), waiting: 1, kept out: 1, written by the next save: 1");
   #endif
}
