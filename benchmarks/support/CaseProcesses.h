#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

/** What the benchmark process holds in memory, for the rows that measure what one step adds,
    and running each case in a process of its own so that no case's peak hides another's. */
namespace vesk::benchmark
{
/** A line of /proc/self/status ("VmRSS", "VmHWM") in MB. */
inline double statusMegabytes (const char* key)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf (juce::String (key) + ":", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getDoubleValue() / 1024.0;
}

/** Makes the peak the process has held its present memory, so that a later peak is that of
    what ran since. */
inline bool resetPeak()
{
    const auto file = open ("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);

    if (file < 0)
        return false;

    const auto written = write (file, "5", 1) == 1;
    close (file);
    return written;
}

/** A new temporary folder for the run, which also holds the user folders (HOME, XDG_DATA_HOME
    and TMPDIR point into it, for this process and the cases it starts), so that nothing the
    processor writes reaches the real ones. */
inline juce::File makeRunFolder (const char* name)
{
    const auto folder = juce::File::createTempFile (name);
    folder.createDirectory();
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}

/** When this process was started as one case ("<program> --case <index> <folder>", see
    printCaseRunOnItsOwn), the case's index (limited to the numCases there are) and folder. */
inline std::optional<std::pair<int, juce::File>> caseToRun (int argc, char** argv, int numCases)
{
    if (argc != 4 || juce::String (argv[1]) != "--case")
        return std::nullopt;

    return std::make_pair (juce::jlimit (0, numCases - 1, juce::String (argv[2]).getIntValue()), juce::File (argv[3]));
}

/** The start of a benchmark whose cases each run in a process of their own on an X display:
    when this process was started as one case, runs it (runCase (index, folder)) and gives its exit
    code; without a display says so and gives 1; otherwise nothing, and the table is printed. */
template <typename RunCase>
std::optional<int> runTheCaseOrNeedADisplay (int argc, char** argv, int numCases, RunCase&& runCase)
{
    if (const auto chosen = caseToRun (argc, argv, numCases))
        return runCase (chosen->first, chosen->second);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("needs an X display\n");
        return 1;
    }

    return std::nullopt;
}

/** Runs this program again as "<program> --case <index> <folder>" (a fresh folder per case) and
    prints what that prints: one table row, or a row saying it gave none. */
inline void printCaseRunOnItsOwn (int index, const char* name, const juce::File& folder)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto caseFolder = folder.getChildFile ("case " + juce::String (index));
    caseFolder.createDirectory();

    juce::ChildProcess child;

    if (! child.start (juce::StringArray { self, "--case", juce::String (index), caseFolder.getFullPathName() }))
    {
        std::printf ("| %s | the case could not be started |\n", name);
        return;
    }

    const auto output = child.readAllProcessOutput();
    std::printf ("%s", output.isNotEmpty() ? output.toRawUTF8() : (juce::String ("| ") + name + " | no figures |\n").toRawUTF8());
    std::fflush (stdout);
}
} // namespace vesk::benchmark
