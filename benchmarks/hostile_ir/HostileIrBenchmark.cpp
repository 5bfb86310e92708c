// Times the refusal of damaged IR files by the slot's file read (ConvolverEngine::
// readImpulseResponseFile, which the IR loader threads, a state load and a preset load all run):
// a 19 kB WAV whose "bext" chunk claims 0x7FFFFFFF bytes, the same with a "LIST" sub-chunk that
// claims as much, and, beside them, the same WAV without the lie, which loads. Each case runs in
// a process of its own, so that the peak memory it reports is its own. With
// --with-framework-reader it also times the framework's WAV reader alone on the lying file, as
// the read was before the chunk walk (it takes about 4 GB for a moment).

#include "engine/ConvolverEngine.h"
#include "support/AudioFileBytes.h"
#include "../support/CaseProcesses.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
using namespace vesk::test::AudioFileBytes;

enum class Reader { slot, frameworkAlone };

struct Case
{
    const char* name;
    const char* lie; // "bext", "LIST" or none
    Reader reader;
};

const Case cases[] {
    { "19 kB WAV, \"bext\" claiming 0x7FFFFFFF bytes", "bext", Reader::slot },
    { "19 kB WAV, LIST sub-chunk claiming 0x7FFFFFFF bytes", "LIST", Reader::slot },
    { "the same 19 kB WAV without a lie", nullptr, Reader::slot },
    { "19 kB WAV, \"bext\" claiming 0x7FFFFFFF bytes, framework's reader alone", "bext", Reader::frameworkAlone },
};

constexpr double targetMs = 50.0;
constexpr double targetMegabytes = 20.0;

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

juce::MemoryBlock caseFile (const char* lie)
{
    const auto fmt = format (1, 2, 48000, 16);
    const auto samples = int16Samples (2, 4800, 12000); // 19.2 kB

    if (lie == nullptr)
        return wave ({ fmt, samples });

    if (juce::String (lie) == "bext")
        return wave ({ fmt, chunk ("bext", juce::MemoryBlock ("Merrowvale", 10), 0x7fffffffu), samples });

    juce::MemoryOutputStream list;
    list.write ("INFO", 4);
    list.write ("ICMT", 4);
    list.writeInt (0x7fffffff);
    list.write ("a comment", 9);
    return wave ({ fmt, chunk ("LIST", list.getMemoryBlock()), samples });
}

/** Runs one case and prints its table row. */
int runCase (const Case& c, const juce::File& folder)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto file = folder.getChildFile ("ir.wav");
    const auto bytes = caseFile (c.lie);
    file.replaceWithData (bytes.getData(), bytes.getSize());

    kestra::ConvolverEngine engine;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto residentBefore = vesk::benchmark::statusMegabytes ("VmRSS");
    const auto peakWasReset = vesk::benchmark::resetPeak();
    std::vector<double> wall;
    juce::String outcome;

    // A slow read runs once; a fast one is repeated for a steadier figure.
    for (int run = 0; run < 5 && (run == 0 || wall.front() < 1000.0); ++run)
    {
        const auto start = milliseconds();

        if (c.reader == Reader::slot)
        {
            juce::AudioBuffer<float> ir;
            double rate = 0.0;
            const auto result = engine.readImpulseResponseFile (file, ir, rate, 48000.0);
            outcome = result.wasOk() ? juce::String ("loaded") : "refused: " + result.getErrorMessage();
        }
        else
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            juce::AudioBuffer<float> ir (2, reader != nullptr ? (int) reader->lengthInSamples : 0);

            if (reader != nullptr)
                reader->read (&ir, 0, ir.getNumSamples(), 0, true, true);

            outcome = reader != nullptr ? "read" : "no reader";
        }

        wall.push_back (milliseconds() - start);
    }

    std::sort (wall.begin(), wall.end());
    const auto ms = wall[wall.size() / 2];
    const auto added = peakWasReset ? juce::jmax (0.0, vesk::benchmark::statusMegabytes ("VmHWM") - residentBefore) : -1.0;
    const auto met = ms < targetMs && added >= 0.0 && added < targetMegabytes;

    std::printf ("| %s | %.1f | %.2f | %s | %s | %s |\n", c.name, (double) bytes.getSize() / 1024.0, ms,
                 added >= 0.0 ? juce::String (added, 1).toRawUTF8() : "?", met ? "yes" : "no", outcome.toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--case")
        return runCase (cases[juce::jlimit (0, (int) std::size (cases) - 1, juce::String (argv[2]).getIntValue())], juce::File (argv[3]));

    const auto withFrameworkReader = argc == 2 && juce::String (argv[1]) == "--with-framework-reader";
    const auto folder = juce::File::createTempFile ("vesk-hostile-ir-benchmark");
    folder.createDirectory();

    std::printf ("Damaged IR files through the slot's file read; wall clock (median of 5 runs when a run takes less\n"
                 "than a second) and the memory the read added at its peak. Targets: refused in < %.0f ms and\n"
                 "< %.0f MB.\n\n"
                 "| file | size (kB) | wall clock (ms) | peak memory added (MB) | within the targets | outcome |\n"
                 "|---|---|---|---|---|---|\n", targetMs, targetMegabytes);
    std::fflush (stdout);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        if (cases[i].reader == Reader::frameworkAlone && ! withFrameworkReader)
            continue;

        vesk::benchmark::printCaseRunOnItsOwn (i, cases[i].name, folder);
    }

    folder.deleteRecursively();
    return 0;
}
