#include <gtest/gtest.h>

#include "engine/ConvolverEngine.h"
#include "engine/DoubleConvolver.h"
#include "engine/IrRebuildSteps.h"
#include "support/TestHelpers.h"

#include <functional>

// A host may destroy an instance while its longest IR is still being read and built: every long
// step of a build looks for cancellation between pieces of about a millisecond, so that the
// loader gives up at once instead of finishing work nobody will hear.

using namespace kestra;

namespace
{
/** Gives up at its answer number giveUpAt (1 = at the first look) and counts the looks. */
struct CountingAbandon
{
    explicit CountingAbandon (int giveUpAtLook) : giveUpAt (giveUpAtLook) {}

    ShouldAbandon asked()
    {
        return [this] { return ++looks >= giveUpAt; };
    }

    int giveUpAt;
    int looks = 0;
};

/** Runs the work on a thread of its own that has been asked to exit, as a loader is when its
    processor goes. */
void onAThreadAskedToExit (const std::function<void()>& work)
{
    struct Worker : juce::Thread
    {
        explicit Worker (const std::function<void()>& w) : juce::Thread ("exiting loader"), work (w) {}

        void run() override
        {
            signalThreadShouldExit();
            work();
        }

        const std::function<void()>& work;
    };

    Worker worker (work);
    worker.startThread();
    worker.waitForThreadToExit (-1);
}

juce::File writeLongWav (const juce::File& folder, int channels, int length)
{
    const auto file = folder.getChildFile ("long.wav");
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0,
                                                                             (unsigned int) channels, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (vesk::test::makeNoise (channels, length, 5), 0, length);
    return file;
}
} // namespace

// Each long step stops at the look that abandons it, and looks often enough: a 1,000,000-sample
// IR is never worked on for more than one piece between looks.
TEST (Cancellation, everyLongStepStopsAtTheLookThatAbandonsIt)
{
    constexpr int length = 1000000;
    auto ir = vesk::test::makeNoise (2, length, 3);
    const auto piecesOf = [] (int samples) { return (samples + abandonCheckInterval - 1) / abandonCheckInterval; };

    struct Case
    {
        const char* name;
        std::function<bool (const ShouldAbandon&)> run; // false when abandoned
        int looksWhenWhole;                             // looks it takes when nothing abandons it
    };

    const Case cases[] {
        { "pieces of work", [&] (const ShouldAbandon& a) { return workInChunks (length, a, [] (int, int) {}); }, piecesOf (length) },
        { "the IR filter", [&] (const ShouldAbandon& a)
          { return applyIrFilter (ir.getWritePointer (0), ir.getWritePointer (1), length, 48000.0, 1, 1000.0f, 0.7f, a); },
          2 * piecesOf (length) },
        { "partitioning", [&] (const ShouldAbandon& a)
          { DoubleConvolver convolver; return convolver.init (512, 8192, ir.getReadPointer (0), length, a); },
          // Each stage clears its ring of input spectra (its partitions, and for the head stage the
          // three blocks the first tail reads besides), then transforms its partitions: the head
          // stage, the first tail, the long tail.
          (8192 / 512 + 3) + 8192 / 512 + 2 * (8192 / 512) + 2 * ((length - 2 * 8192 + 8191) / 8192) },
        // The conversion to another rate looks once per chunk it hands the resampler, a number
        // that depends on how the library buffers: whatever it takes when nothing abandons it.
        { "resampling", [&] (const ShouldAbandon& a)
          { juce::AudioBuffer<float> out; return resampleBuffer (ir, out, 2, 48000.0, 44100.0, a); },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        CountingAbandon never (std::numeric_limits<int>::max());
        EXPECT_TRUE (c.run (never.asked()));
        const auto looksWhenWhole = c.looksWhenWhole > 0 ? c.looksWhenWhole : never.looks;
        EXPECT_EQ (never.looks, looksWhenWhole);
        EXPECT_GT (looksWhenWhole, 2);

        for (const auto giveUpAt : { 1, 2, looksWhenWhole / 2 })
        {
            CountingAbandon abandon (giveUpAt);
            EXPECT_FALSE (c.run (abandon.asked()));
            EXPECT_EQ (abandon.looks, giveUpAt) << "it went on after it was abandoned";
        }
    }
}

// A loader asked to stop gives up reading a file and loading an engine, saying why.
TEST (Cancellation, aLoaderAskedToStopGivesUpTheFileAndTheLoad)
{
    vesk::test::ScopedTempFolder folder;
    const auto file = writeLongWav (folder.get(), 2, 200000);
    ConvolverEngine engine;

    juce::Result read = juce::Result::ok(), load = juce::Result::ok();
    onAThreadAskedToExit ([&]
    {
        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        read = engine.readImpulseResponseFile (file, samples, rate, 48000.0);
        load = engine.loadImpulseResponse (vesk::test::makeNoise (2, 200000, 4), 48000.0, 48000.0, 512.0, -1.0f, {});
    });

    EXPECT_TRUE (read.failed());
    EXPECT_TRUE (read.getErrorMessage().isNotEmpty());
    EXPECT_TRUE (load.failed());
    EXPECT_FALSE (engine.isReady());
    EXPECT_FALSE (engine.isBusy());

    // The same on a thread that goes on: both succeed.
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    EXPECT_TRUE (engine.readImpulseResponseFile (file, samples, rate, 48000.0).wasOk());
    EXPECT_EQ (samples.getNumSamples(), 200000);
}
