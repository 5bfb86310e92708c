// Times the search for a photo inside an IR file, as a state load runs it on the host's main
// thread: a WAV whose LIST/INFO chunk holds one, six or twelve one-bit PNGs of 8192 x 8192
// pixels (about 8 kB each), with a JPEG beside the IR; and the same twelve followed by a real
// cover in a chunk of its own. Then the search beside an IR without pictures that lies among
// 200,000 other files. Each case runs in a process of its own, so that its peak memory is its
// own.

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/PictureFiles.h"
#include "../support/CaseProcesses.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    int pictures;
    bool cover;
    int neighbours;     // other files in the IR's folder, and no picture beside it
};

const Case cases[] {
    { "1 PNG of 8192 x 8192", 1, false, 0 },
    { "6 PNGs of 8192 x 8192", 6, false, 0 },
    { "12 PNGs of 8192 x 8192", 12, false, 0 },
    { "12 PNGs of 8192 x 8192, then a 1024 x 768 JPEG", 12, true, 0 },
    { "no picture, among 200,000 files", 0, false, 200000 },
};

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

double cpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

juce::MemoryBlock jpegCover()
{
    juce::Image image (juce::Image::RGB, 1024, 768, true);
    juce::Graphics (image).fillAll (juce::Colours::darkolivegreen);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Runs one case and prints its table row. */
int runCase (const Case& c, const juce::File& folder)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto ir = folder.getChildFile ("Bomb.wav");
    const auto beside = folder.getChildFile ("Bomb.jpg");
    const auto file = vesk::test::wavWithListedPictures (vesk::test::blankPng (8192, 8192), c.pictures,
                                                         c.cover ? vesk::test::riffChunk ("PICT", jpegCover()) : juce::MemoryBlock());
    ir.replaceWithData (file.getData(), file.getSize());

    if (c.neighbours == 0)
        beside.replaceWithText ("a picture beside the IR");

    for (int i = 0; i < c.neighbours; ++i)
        juce::FileOutputStream (folder.getChildFile ("Neighbour " + juce::String (i) + ".wav"));

    VeskConvolver2AudioProcessor processor;
    processor.searchForPhotos = true;

    const auto residentBefore = vesk::benchmark::statusMegabytes ("VmRSS");
    const auto peakWasReset = vesk::benchmark::resetPeak();
    std::vector<double> wall, cpu;
    juce::String photo;

    // A slow search runs once; a fast one is repeated for a steadier figure.
    for (int run = 0; run < 5 && (run == 0 || wall.front() < 1000.0); ++run)
    {
        const auto wallStart = milliseconds();
        const auto cpuStart = cpuMilliseconds();
        photo = processor.extractEmbeddedPicture (ir, true);
        wall.push_back (milliseconds() - wallStart);
        cpu.push_back (cpuMilliseconds() - cpuStart);
    }

    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());

    const auto found = photo == beside.getFullPathName() ? "the JPEG beside the IR"
                       : photo.isNotEmpty()              ? "an extracted picture"
                                                         : "none";

    const auto added = peakWasReset ? juce::String (juce::jmax (0.0, vesk::benchmark::statusMegabytes ("VmHWM") - residentBefore), 1) : juce::String ("?");

    std::printf ("| %s | %.1f | %.1f | %.1f | %s | %s |\n", c.name, (double) file.getSize() / 1024.0, wall[wall.size() / 2],
                 cpu[cpu.size() / 2], added.toRawUTF8(), found);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (const auto chosen = vesk::benchmark::caseToRun (argc, argv, (int) std::size (cases)))
        return runCase (cases[chosen->first], chosen->second);

    // The processor writes its settings and the extracted picture under the user folders.
    const auto folder = vesk::benchmark::makeRunFolder ("vesk-picture-benchmark");

    std::printf ("Photo search inside an IR file (extractEmbeddedPicture, search inside on); wall clock and CPU of\n"
                 "the calling thread (median of 5 runs when a run takes less than a second), and the memory the\n"
                 "search added at its peak.\n\n"
                 "| file | size (kB) | wall clock (ms) | CPU (ms) | peak memory added (MB) | photo found |\n"
                 "|---|---|---|---|---|---|\n");
    std::fflush (stdout);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        vesk::benchmark::printCaseRunOnItsOwn (i, cases[i].name, folder);
    }

    folder.deleteRecursively();
    return 0;
}
