// What each write into a large folder costs when the folder holds a young temporary of the atomic
// writer (one a writer that takes no lock is at, or one a write killed a moment ago left), as an
// import into a bank of 50,000 presets meets it: the writer looks for stale temporaries in its
// folder, and a listing of 50,000 entries per write makes an import quadratic. Each case writes
// small files into the folder one after another, timed one by one; for reference, the same with
// no temporary there.
//
//     writer_listing                         # 50,000 files, 200 writes per case, in a temporary folder
//     writer_listing --files N --writes W --folder DIR
//
// DIR decides the file system: on a tmpfs the flushes cost nothing and the listing stands out.

#include "processor/AtomicFileWriter.h"
#include "processor/WriterTemporaries.h"
#include "../support/CommandLine.h"
#include "../support/WallClock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using vesk::benchmark::milliseconds;

struct Figures
{
    double medianMs = 0.0, meanMs = 0.0, longestMs = 0.0;
};

Figures timeWrites (const juce::File& folder, int writes, const juce::String& prefix)
{
    std::vector<double> ms;
    double total = 0.0;

    for (int i = 0; i < writes; ++i)
    {
        const auto start = milliseconds();
        const auto written = kestra::writeWholeFile (folder.getChildFile (prefix + juce::String (i) + ".mvp"), juce::MemoryBlock ("preset", 6));
        const auto took = milliseconds() - start;

        if (written.failed())
            std::printf ("a write failed: %s\n", written.getErrorMessage().toRawUTF8());

        ms.push_back (took);
        total += took;
    }

    Figures figures;
    figures.medianMs = vesk::benchmark::median (ms);
    figures.meanMs = total / writes;
    figures.longestMs = *std::max_element (ms.begin(), ms.end());
    return figures;
}

/** Fills a fresh folder with empty files, as names of a bank. */
juce::File folderOfFiles (const juce::File& parent, const juce::String& name, int files)
{
    const auto folder = parent.getChildFile (name);
    folder.createDirectory();

    for (int i = 0; i < files; ++i)
    {
        const auto path = folder.getChildFile ("Preset " + juce::String (i) + ".mvp").getFullPathName().toByteString();
        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);

        if (descriptor >= 0)
            ::close (descriptor);
    }

    return folder;
}
} // namespace

int main (int argc, char** argv)
{
    using vesk::benchmark::optionValue;
    const auto files = juce::jmax (0, optionValue (argc, argv, "--files", "50000").getIntValue());
    const auto writes = juce::jmax (1, optionValue (argc, argv, "--writes", "200").getIntValue());
    const auto parent = vesk::benchmark::folderOption (argc, argv, "--folder");

    const auto runFolder = (parent == juce::File() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : parent)
                               .getNonexistentChildFile ("vesk-writer-listing", {}, false);
    runFolder.createDirectory();

    std::printf ("### %d writes into a folder of %d files (ms per write)\n\n"
                 "| folder holds | median | mean | longest | all writes (s) |\n|---|---|---|---|---|\n", writes, files);

    for (const auto young : { false, true })
    {
        const auto folder = folderOfFiles (runFolder, young ? "with a young temporary" : "no temporary", files);

        // Five minutes old: young for the whole run, as a writer at it or one killed a moment ago leaves it.
        if (young)
        {
            const auto temporary = folder.getChildFile (".write-0123456789abcdef.tmp");
            temporary.replaceWithText ("left by a write");
            const timespec then { std::time (nullptr) - kestra::WriterTemporaries::staleAfterSeconds / 2, 0 };
            const timespec times[] { then, then };
            ::utimensat (AT_FDCWD, temporary.getFullPathName().toByteString().c_str(), times, 0);
        }

        const auto figures = timeWrites (folder, writes, "Imported ");
        std::printf ("| %s | %.3f | %.3f | %.2f | %.2f |\n", young ? "a young \".write-*.tmp\"" : "no temporary", figures.medianMs,
                     figures.meanMs, figures.longestMs, figures.meanMs * writes / 1000.0);
        std::fflush (stdout);
    }

    runFolder.deleteRecursively();
    return 0;
}
