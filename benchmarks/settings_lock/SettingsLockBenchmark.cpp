// What a holder of the settings lock that stopped (another instance under a debugger, a frozen
// host) costs the others: how long a save and a store's close hold the host's thread, how soon a
// change that waited reaches the file once the holder goes on, and how many saves of eight
// processes, each saving ten times while a ninth holds the lock, never reach the file. The holder
// is a child process that takes the lock and stops itself; the writers are this program run
// again ("writer N FOLDER").

#include "benchmarks/support/WallClock.h"
#include "processor/GlobalSettings.h"
#include "tests/support/StoppedHolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using vesk::benchmark::median;
using vesk::benchmark::milliseconds;
using vesk::test::StoppedHolder;
using vesk::test::valueOnDisk;

constexpr int writers = 8;
constexpr int roundsPerWriter = 10;
constexpr int timedSaves = 10;

juce::String writerKey (int index) { return "Writer" + juce::String (index); }

/** One writer process: saves its key roundsPerWriter times; the exit code is the number of saves
    that said they failed. */
int runWriter (int index)
{
    int failed = 0;

    {
        kestra::GlobalSettings settings;

        for (int round = 1; round <= roundsPerWriter; ++round)
        {
            settings.setProductInt (writerKey (index), round, false);

            if (! settings.saveProductSettings())
                ++failed;
        }
    }

    return failed;
}

void hostThreadWaits (const juce::File& productFile)
{
    StoppedHolder holder ({ productFile });

    if (! holder.isStopped())
    {
        std::printf ("the holder could not be started\n");
        return;
    }

    std::vector<double> saveMs;
    auto failed = 0;
    double closeMs = 0.0;

    auto settings = std::make_unique<kestra::GlobalSettings>();

    for (int i = 0; i < timedSaves; ++i)
    {
        settings->setProductInt ("Timed", i, false);
        const auto start = milliseconds();

        if (! settings->saveProductSettings())
            ++failed;

        saveMs.push_back (milliseconds() - start);
    }

    const auto start = milliseconds();
    settings.reset();
    closeMs = milliseconds() - start;

    // The store waits for its last write a short while at most; the settings worker goes on with
    // it, without the lock.
    constexpr int longestFollowMs = 2000;
    const auto closed = milliseconds();
    auto inFile = false;

    while (! (inFile = valueOnDisk (productFile, "Timed") == timedSaves - 1) && milliseconds() - closed < longestFollowMs)
        ::usleep (1000);

    const auto followedMs = milliseconds() - closed;

    std::printf ("### The host's thread with a stopped holder of the lock\n\n"
                 "| step | runs | median (ms) | longest (ms) |\n|---|---|---|---|\n"
                 "| a save | %d | %.2f | %.2f |\n"
                 "| a store's close (its end) | 1 | %.2f | %.2f |\n\n"
                 "Saves that said they failed: %d of %d. The last value, the holder still stopped: %s %.1f ms after the close "
                 "returned.\n\n",
                 timedSaves, median (saveMs), *std::max_element (saveMs.begin(), saveMs.end()), closeMs, closeMs, failed, timedSaves,
                 inFile ? "in the file" : "not in the file", followedMs);
}

/** A save while the holder is stopped, the holder let go on half a second later: how long the
    change then takes to reach the file (the store stays open; nothing else saves). */
void reachesTheFileAfterTheHolderGoesOn (const juce::File& productFile)
{
    StoppedHolder holder ({ productFile });

    if (! holder.isStopped())
    {
        std::printf ("the holder could not be started\n");
        return;
    }

    constexpr int heldMs = 500;
    constexpr int longestWaitMs = 5000;
    kestra::GlobalSettings settings;
    settings.setProductInt ("Follows", 1, false);
    const auto saved = settings.saveProductSettings();
    ::usleep (heldMs * 1000);

    holder.goOn();
    const auto start = milliseconds();
    auto inFile = false;

    while (! (inFile = valueOnDisk (productFile, "Follows") == 1) && milliseconds() - start < longestWaitMs)
        ::usleep (1000);

    const auto followedMs = milliseconds() - start;

    std::printf ("### A save while the holder is stopped, the holder going on %d ms later\n\n"
                 "The save said it %s. ", heldMs, saved ? "succeeded" : "failed");

    if (inFile)
        std::printf ("The change was in the file %.1f ms after the holder went on.\n\n", followedMs);
    else
        std::printf ("The change was not in the file %d ms after the holder went on (the store still open).\n\n", longestWaitMs);
}

void savesLost (const juce::File& folder, const juce::File& productFile)
{
    StoppedHolder holder ({ productFile });

    if (! holder.isStopped())
    {
        std::printf ("the holder could not be started\n");
        return;
    }

    const auto program = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName().toStdString();
    const auto folderText = folder.getFullPathName().toStdString();
    std::vector<pid_t> children;
    const auto start = milliseconds();

    for (int i = 0; i < writers; ++i)
    {
        const auto index = std::to_string (i);
        const auto pid = ::fork();

        if (pid == 0)
        {
            ::execl (program.c_str(), program.c_str(), "writer", index.c_str(), folderText.c_str(), (char*) nullptr);
            ::_exit (127);
        }

        children.push_back (pid);
    }

    auto failedSaves = 0;

    for (const auto pid : children)
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        failedSaves += WIFEXITED (status) ? WEXITSTATUS (status) : roundsPerWriter;
    }

    const auto wallMs = milliseconds() - start;
    auto lostValues = 0;

    for (int i = 0; i < writers; ++i)
        if (valueOnDisk (productFile, writerKey (i)) != roundsPerWriter)
            ++lostValues;

    std::printf ("### %d processes saving %d times each while a ninth holds the lock, stopped\n\n"
                 "| figure | value |\n|---|---|\n"
                 "| saves that said they failed | %d of %d |\n"
                 "| saves whose change is not in the file once all have ended (a writer's last value missing: all its saves) | %d of %d |\n"
                 "| writers' last values missing | %d of %d |\n"
                 "| wall clock of all writers (ms) | %.0f |\n\n",
                 writers, roundsPerWriter, failedSaves, writers * roundsPerWriter, lostValues * roundsPerWriter, writers * roundsPerWriter,
                 lostValues, writers, wallMs);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::string (argv[1]) == "writer")
    {
        ::setenv ("XDG_DATA_HOME", argv[3], 1);
        return runWriter (std::atoi (argv[2]));
    }

    const auto folder = juce::File::createTempFile ("vesk-settings-lock-benchmark");
    folder.createDirectory();
    ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);

    const kestra::GlobalSettings probe;
    const juce::File productFile (kestra::getProductSettingsFile (probe));
    productFile.replaceWithText ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");

    hostThreadWaits (productFile);
    productFile.replaceWithText ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    reachesTheFileAfterTheHolderGoesOn (productFile);
    productFile.replaceWithText ("<VeskConvolver2_GLOBAL_SETTINGS Theirs=\"1\"/>");
    savesLost (folder, productFile);

    folder.deleteRecursively();
    return 0;
}
