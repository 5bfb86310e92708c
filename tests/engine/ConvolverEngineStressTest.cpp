#include <gtest/gtest.h>

#include "engine/ConvolverEngine.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace kestra;

namespace
{
IrEditParameters randomSet (juce::Random& random)
{
    IrEditParameters p;
    p.reverse = random.nextBool();
    p.invertPhase = random.nextBool();
    p.filterOn = random.nextInt (3) == 0;
    p.filterType = random.nextInt (8);
    p.gain = random.nextFloat() * 2.0f;
    p.pitch = 0.3f + 0.4f * random.nextFloat();
    p.start = random.nextFloat() < 0.2f ? 0.9999f + 0.0001f * random.nextFloat() : 0.3f * random.nextFloat();
    p.end = random.nextFloat() < 0.2f ? random.nextFloat() : 1.0f;
    p.fadeInLength = 0.2f * random.nextFloat();
    p.fadeInCurve = random.nextFloat();
    p.fadeOutStart = 0.5f + 0.5f * random.nextFloat();
    p.fadeOutCurve = random.nextFloat();
    p.filterCutoff = 100.0f + 10000.0f * random.nextFloat();
    p.filterResonance = 0.9f * random.nextFloat();
    return p;
}
} // namespace

// The audio thread's side of the protocol (adoption, reset requests, the rebuild cycle, the
// swap's convolver reset, convolution) against loads and unloads from a loader thread, edits from
// the parameter push and snapshot reads from an editor, all at once.
TEST (ConvolverEngineStress, audioThreadAgainstLoadsEditsAndRebuilds)
{
    constexpr int blockSize = 128;
    constexpr int numLoads = 16;

    auto engine = std::make_unique<ConvolverEngine>();
    std::atomic<bool> loaderDone { false };
    std::atomic<int> nonFiniteSamples { 0 };
    std::atomic<int> convolvedBlocks { 0 };
    std::atomic<int> succeededLoads { 0 };
    std::atomic<int> rebuildStarts { 0 };

    std::thread audio ([&]
    {
        juce::ScopedNoDenormals noDenormals;
        juce::Random random (101);
        juce::AudioBuffer<float> block (2, blockSize * 3);

        while (! loaderDone.load())
        {
            // Blocks of varying length, some longer than the work buffer of any load.
            const auto numSamples = 1 + random.nextInt (blockSize * 3);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            if (! engine->serveResetRequest())
            {
                const auto stateBefore = engine->getEditState();
                engine->advanceRebuildCycle();

                if (stateBefore == 1 && engine->getEditState() == 2)
                    rebuildStarts.fetch_add (1);

                if (engine->convolve (block.getWritePointer (0), block.getWritePointer (1), numSamples, nullptr))
                    convolvedBlocks.fetch_add (1);

                engine->applyRebuildFade (block.getArrayOfWritePointers(), 2, numSamples);
                engine->countDownRebuild (numSamples);
            }

            if (random.nextInt (50) == 0)
                engine->resetConvolvers();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        nonFiniteSamples.fetch_add (1);

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Two loaders, as a slot's loader thread and the message thread's periodic check may load at
    // once; they must never run together inside the engine.
    std::atomic<int> loadersRunning { 2 };

    // Each loader makes its loads, and goes on while the audio thread has not yet convolved a
    // block or seen a rebuild start: on a machine shared by many programs the audio thread may
    // get no turn at those within the first loads. The cap ends a run whose audio side never
    // gets there, which the checks below then report.
    const auto audioSideSeenAtWork = [&] { return convolvedBlocks.load() > 0 && rebuildStarts.load() > 0; };

    const auto runLoader = [&] (int seed)
    {
        juce::Random random (seed);

        for (int i = 0; i < numLoads || (! audioSideSeenAtWork() && i < 50 * numLoads); ++i)
        {
            const auto channels = 1 + random.nextInt (2);
            const auto length = 100 + random.nextInt (12000);
            const auto ir = vesk::test::makeNoise (channels, length, seed + i);
            const auto fileRate = random.nextBool() ? 48000.0 : 44100.0;
            const auto hostBlock = (double) (16 << random.nextInt (4));

            if (engine->loadImpulseResponse (ir, fileRate, 48000.0, hostBlock, random.nextBool() ? -1.0f : 1.0f, randomSet (random)).wasOk())
                succeededLoads.fetch_add (1);

            if (random.nextInt (4) == 0)
                engine->unloadImpulseResponse();

            std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (30)));
        }

        if (loadersRunning.fetch_sub (1) == 1)
            loaderDone.store (true);
    };

    std::thread loader ([&] { runLoader (202); });
    std::thread secondLoader ([&] { runLoader (909); });

    std::thread editor ([&]
    {
        while (! loaderDone.load())
        {
            if (const auto snapshot = engine->getProcessedIr())
            {
                double sum = 0.0;
                for (int c = 0; c < snapshot->getNumChannels(); ++c)
                    for (int i = 0; i < snapshot->getNumSamples(); ++i)
                        sum += std::abs (snapshot->getSample (c, i));

                if (! std::isfinite (sum))
                    nonFiniteSamples.fetch_add (1);
            }

            engine->requestConvolverReset();
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    // This thread is the parameter push.
    juce::Random random (303);

    while (! loaderDone.load())
    {
        engine->setParameters (randomSet (random));
        std::this_thread::sleep_for (std::chrono::milliseconds (1 + random.nextInt (40)));
    }

    loader.join();
    secondLoader.join();
    editor.join();
    audio.join();

    EXPECT_EQ (nonFiniteSamples.load(), 0);
    EXPECT_GT (succeededLoads.load(), 0);
    EXPECT_GT (convolvedBlocks.load(), 0);
    EXPECT_GT (rebuildStarts.load(), 0);

    // Asked to stop, the engine thread ends by itself, long before any time-out would kill it.
    EXPECT_TRUE (engine->stopThread (2000));
    engine.reset();
}
