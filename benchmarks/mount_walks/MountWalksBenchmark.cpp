// Times the library's walks on a machine with many mounts (containers, build hosts): a banks root
// of 4,000 bank folders of which 0, 1,000 or all are bind mounts of sub-folders of one file
// system, each bank holding one preset. Per case: the bank list (one level of the root), the first
// one after the mounts were made and the median of later ones, a walk of every bank and its
// preset, a walk of a small bank holding a link into one of the mounted banks, and the check made
// before a bank is deleted. Runs in a mount namespace of its own, so that its mounts are seen by
// nothing else and go with the program; needs the right to mount (root).

#include "library/BankFolders.h"
#include "library/FolderWalker.h"
#include "library/MountTable.h"
#include "library/Trash.h"
#include "support/CommandLine.h"
#include "support/ProcessorBenchmarkSupport.h"
#include "support/WallClock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace
{
using vesk::benchmark::medianMs;

bool enterOwnMountNamespace()
{
    return ::unshare (CLONE_NEWNS) == 0 && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string bytesOf (const juce::File& file)
{
    return file.getFullPathName().toByteString();
}

juce::String bankName (int index)
{
    return "Bank " + juce::String (index).paddedLeft ('0', 5);
}

/** A banks root of numBanks banks, the first numMounted of them bind mounts of sub-folders of
    source (on the same file system), each bank with one preset; and a small bank holding a link
    to the first bank. Takes its mounts away again when it goes. */
struct MountedBanks
{
    MountedBanks (const juce::File& folder, int numBanks, int numMounted)
        : root (folder.getChildFile ("Banks")), source (folder.getChildFile ("Source")), linked (folder.getChildFile ("Linked"))
    {
        root.createDirectory();
        source.createDirectory();
        linked.createDirectory();

        for (int i = 0; i < numBanks; ++i)
        {
            const auto bank = root.getChildFile (bankName (i));
            bank.createDirectory();

            if (i < numMounted)
            {
                const auto shown = source.getChildFile (bankName (i));
                shown.createDirectory();
                shown.getChildFile ("Hall.mvp").replaceWithText ("preset");

                if (::mount (bytesOf (shown).c_str(), bytesOf (bank).c_str(), nullptr, MS_BIND, nullptr) != 0)
                {
                    std::perror ("mount");
                    break;
                }

                mounted.push_back (bank);
            }
            else
            {
                bank.getChildFile ("Hall.mvp").replaceWithText ("preset");
            }
        }

        ::symlink (bytesOf (root.getChildFile (bankName (0))).c_str(), bytesOf (linked.getChildFile ("First")).c_str());
        linked.getChildFile ("Own.mvp").replaceWithText ("preset");
    }

    ~MountedBanks()
    {
        for (const auto& bank : mounted)
            ::umount2 (bytesOf (bank).c_str(), MNT_DETACH);

        root.getParentDirectory().deleteRecursively();
    }

    const juce::File root, source, linked;
    std::vector<juce::File> mounted;
};

int countMounts()
{
    return (int) vesk::library::MountTable::read().getMounts().size();
}

double cpuMilliseconds()
{
    return 1.0e3 * vesk::benchmark::cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
}

/** Median CPU time of the calling thread over the runs of the operation: steadier than the wall
    clock on a machine that other work keeps busy. */
template <typename Operation>
double medianCpuMs (int runs, Operation&& operation)
{
    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = cpuMilliseconds();
        operation();
        times.push_back (cpuMilliseconds() - start);
    }

    return vesk::benchmark::median (times);
}

int walkAll (const juce::File& folder)
{
    int files = 0;
    vesk::library::FolderWalker walker;
    walker.onFile = [&files] (const vesk::library::FolderWalker::Entry&) { ++files; };
    walker.walk (folder);
    return files;
}
} // namespace

int main (int argc, char** argv)
{
    // Before anything starts a thread: a process of several threads can't leave its namespace.
    if (! enterOwnMountNamespace())
    {
        std::fprintf (stderr, "No mount namespace of its own could be made (the superuser may): nothing measured.\n");
        return 77;
    }

    const auto numBanks = vesk::benchmark::optionValue (argc, argv, "--banks", "4000").getIntValue();
    const auto numRuns = vesk::benchmark::optionValue (argc, argv, "--runs", "7").getIntValue();
    juce::StringArray mountedCounts;
    mountedCounts.addTokens (vesk::benchmark::optionValue (argc, argv, "--mounted", "0,1000,4000"), ",", {});

    const auto work = juce::File::createTempFile ("vesk-mount-walks");
    work.createDirectory();
    setenv ("HOME", bytesOf (work).c_str(), 1);
    setenv ("XDG_DATA_HOME", bytesOf (work.getChildFile ("data")).c_str(), 1);

    std::printf ("Banks root of %d banks (one preset each), some of them bind mounts of sub-folders of one file system;\n"
                 "median of %d runs, wall clock in ms (and CPU of the calling thread where said).\n\n",
                 numBanks, numRuns);
    std::printf ("| banks mounted | mounts in the table | first bank list | bank list | bank list, CPU | banks listed | walk of every bank | presets found "
                 "| walk of a bank with a link to a mounted bank | check before deleting a bank |\n"
                 "|---|---|---|---|---|---|---|---|---|---|\n");

    for (const auto& count : mountedCounts)
    {
        const MountedBanks banks (work.getChildFile ("case"), numBanks, count.getIntValue());
        int listed = 0, found = 0;

        // The first list after the mounts changed reads the mount table; the others may share it.
        const auto first = medianMs (1, [] {}, [&] { vesk::library::BankRows::list (banks.root); });
        const auto list = medianMs (numRuns, [] {}, [&] { listed = vesk::library::BankRows::list (banks.root).size(); });
        const auto listCpu = medianCpuMs (numRuns, [&] { vesk::library::BankRows::list (banks.root); });
        const auto walk = medianMs (numRuns, [] {}, [&] { found = walkAll (banks.root); });
        const auto linkWalk = medianMs (numRuns, [] {}, [&] { walkAll (banks.linked); });
        const auto check = medianMs (numRuns, [] {}, [&] { vesk::library::checkCanGoToTrash (banks.linked); });

        std::printf ("| %d | %d | %.1f | %.1f | %.1f | %d | %.1f | %d | %.2f | %.2f |\n", (int) banks.mounted.size(), countMounts(), first,
                     list, listCpu, listed, walk, found, linkWalk, check);
        std::fflush (stdout);
    }

    work.deleteRecursively();
    return 0;
}
