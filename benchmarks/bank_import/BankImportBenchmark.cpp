// What closing the editor costs while a bank import copies a large IR: the editor's page stops
// its import thread (BankImportThread::stop, which the page's destructor calls) and waits for it,
// on the host's thread. The import copies one IR of the largest size the loader takes (four
// 32-bit channels, 55 s at 192 kHz, 169 MB of noise); each trial starts a fresh import, lets it
// run for a share of a whole import's time, then stops it and times the stop. With --sparse it
// also times the import of a 19 kB IR followed by a hole of 2 GiB, which is refused from its size.

#include "library/BankImport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double targetMs = 100.0;

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

/** A WAV of four channels of 32-bit float noise at 192 kHz, written once. */
bool writeLargeIr (const juce::File& file, int seconds)
{
    juce::MemoryBlock bytes;
    constexpr int channels = 4, rate = 192000, blockFrames = 65536;
    juce::AudioBuffer<float> block (channels, blockFrames);
    juce::Random random (7);

    {
        std::unique_ptr<juce::AudioFormatWriter> wav (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                            rate, channels, 32, {}, 0));
        if (wav == nullptr)
            return false;

        for (int written = 0; written < seconds * rate; written += blockFrames)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockFrames; ++i)
                    block.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

            wav->writeFromAudioSampleBuffer (block, 0, std::min (blockFrames, seconds * rate - written));
        }
    }

    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

vesk::library::BankImportJob jobFor (const juce::File& bank)
{
    bank.createDirectory();
    vesk::library::BankImportJob job;
    job.bankFolder = bank;
    job.copySamples = true;
    job.searchForPhotos = false;
    job.soundTemplate = std::make_shared<const juce::XmlElement> ("VeskConvolver2_SETTINGS");
    return job;
}

/** A whole import of the source into a new bank; its duration in ms. */
double wholeImport (const juce::File& source, const juce::File& bank, juce::String& outcome)
{
    vesk::library::BankImportThread thread;
    const auto start = milliseconds();
    thread.start (source, false, jobFor (bank));
    thread.waitForThreadToExit (-1);
    const auto ms = milliseconds() - start;
    const auto result = thread.getResult();
    outcome = juce::String (result.presets.size()) + " preset(s)"
              + (result.problems.isEmpty() ? juce::String() : ", " + result.problems.joinIntoString ("; "));
    return ms;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    const auto trials = arguments.contains ("--trials") ? arguments[arguments.indexOf ("--trials") + 1].getIntValue() : 20;
    const auto folder = arguments.contains ("--folder") ? juce::File (arguments[arguments.indexOf ("--folder") + 1]).getNonexistentChildFile ("vesk-bank-import", "")
                                                        : juce::File::createTempFile ("vesk-bank-import");
    const auto source = folder.getChildFile ("Source");
    source.createDirectory();

    std::printf ("Writing the source IR...\n");
    std::fflush (stdout);

    if (! writeLargeIr (source.getChildFile ("Large.wav"), 55))
    {
        std::printf ("could not write the source IR\n");
        return 1;
    }

    ::sync();
    juce::String outcome;
    const auto wholeMs = wholeImport (source, folder.getChildFile ("Whole"), outcome);
    folder.getChildFile ("Whole").deleteRecursively();
    ::sync();

    std::printf ("Source: %s in one IR file; a whole import takes %.0f ms (%s).\n\n",
                 juce::File::descriptionOfSizeInBytes (source.getChildFile ("Large.wav").getSize()).toRawUTF8(), wholeMs,
                 outcome.toRawUTF8());
    std::printf ("| trial | stopped after (ms) | written by then (MiB) | stop took (ms) | within %.0f ms |\n|---|---|---|---|---|\n", targetMs);

    std::vector<double> stops;

    for (int trial = 0; trial < trials; ++trial)
    {
        const auto bank = folder.getChildFile ("Bank " + juce::String (trial));
        const auto delayMs = wholeMs * (trial + 0.5) / trials;

        vesk::library::BankImportThread thread;
        thread.start (source, false, jobFor (bank));
        juce::Thread::sleep ((int) delayMs);
        juce::int64 copiedBytes = 0;

        for (const auto& file : bank.findChildFiles (juce::File::findFiles, true, "*"))
            copiedBytes += file.getSize();

        const auto start = milliseconds();
        thread.stop();
        const auto ms = milliseconds() - start;
        stops.push_back (ms);

        std::printf ("| %d | %.0f | %.1f | %.1f | %s |\n", trial + 1, delayMs, (double) copiedBytes / (1 << 20), ms, ms < targetMs ? "yes" : "no");
        std::fflush (stdout);

        bank.deleteRecursively();
        ::sync();
    }

    std::sort (stops.begin(), stops.end());
    std::printf ("\nStop: median %.1f ms, longest %.1f ms over %d trials.\n", stops[stops.size() / 2], stops.back(), (int) stops.size());

    if (arguments.contains ("--sparse"))
    {
        const auto sparse = folder.getChildFile ("Sparse");
        sparse.createDirectory();
        const auto holey = sparse.getChildFile ("Holey.wav");
        juce::AudioBuffer<float> pulse (1, 9600);
        pulse.clear();
        pulse.setSample (0, 0, 0.5f);
        juce::MemoryBlock bytes;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (pulse, 0, pulse.getNumSamples());
        }
        holey.replaceWithData (bytes.getData(), bytes.getSize());
        ::truncate (holey.getFullPathName().toRawUTF8(), (off_t) 2 << 30);

        const auto ms = wholeImport (sparse, folder.getChildFile ("Sparse bank"), outcome);
        juce::int64 copied = 0;

        for (const auto& file : folder.getChildFile ("Sparse bank").findChildFiles (juce::File::findFiles, true, "*.wav"))
            copied += file.getSize();

        std::printf ("\n19 kB IR + 2 GiB hole: import took %.1f ms, copied %lld bytes (%s).\n", ms, (long long) copied, outcome.toRawUTF8());
    }

    folder.deleteRecursively();
    return 0;
}
