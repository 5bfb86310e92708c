#include "ProcessorTestHelpers.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace irStressTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

// Noise scaled by 0.2, written as a 24-bit WAV at the test rate; returns the written file.
juce::File writeIr (const juce::File& folder, const juce::String& name, int channels, int length, juce::int64 seed)
{
    auto file = folder.getChildFile (name + ".wav");
    auto ir = vesk::test::makeNoise (channels, length, seed);
    ir.applyGain (0.2f);
    return vesk::test::writeWavFile (file, ir, rate, 24);
}

using vesk::test::parameterNamed;
} // namespace

TEST (IrStress, randomSwapsEditsAndPreviewsWhileAudioRuns)
{
    vesk::test::ScopedTempFolder folder;
    // The last two entries ask for a file that does not exist and for an empty path, so failing
    // requests are mixed into the random swaps.
    const juce::StringArray paths {
        writeIr (folder.get(), "mono", 1, 3000, 1).getFullPathName(),
        writeIr (folder.get(), "stereo", 2, 9000, 2).getFullPathName(),
        writeIr (folder.get(), "quad", 4, 5000, 3).getFullPathName(),
        writeIr (folder.get(), "three", 3, 2000, 4).getFullPathName(),
        folder.get().getChildFile ("missing.wav").getFullPathName(),
        juce::String(),
    };

    auto p = std::make_unique<Processor>();
    p->prepareToPlay (rate, blockSize);

    auto* gain = parameterNamed (*p, "Gain 1");
    auto* preDelay = parameterNamed (*p, "Pre-Delay 2");
    auto* bypass = parameterNamed (*p, "IR Bypass 1");
    ASSERT_TRUE (gain != nullptr && preDelay != nullptr && bypass != nullptr);

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        auto input = vesk::test::makeNoise (2, blockSize, 17);

        while (running.load())
        {
            p->applyDSPParameters();

            for (int s = 0; s < 2; ++s)
            {
                // Every block starts from the same finite noise, so a non-finite sample can only
                // come from the chain or the player.
                for (int c = 0; c < 2; ++c)
                    p->slotBuffers[(size_t) s].copyFrom (c, 0, input, c, 0, blockSize);

                p->processIRChain (s, blockSize);

                auto& player = p->previewPlayers[(size_t) s];
                player.beginBlock();

                for (int i = 0; i < blockSize; ++i)
                {
                    float l = 0.0f, r = 0.0f;
                    player.getNextSample (l, r);

                    if (! std::isfinite (l) || ! std::isfinite (r))
                        allFinite = false;
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (p->slotBuffers[(size_t) s].getSample (c, i)))
                            allFinite = false;
            }

            // The main thread watches this count to pace its events.
            blocks.fetch_add (1);
        }
    });

    juce::Random random (20261213);

    for (int event = 0; event < 1500; ++event)
    {
        const auto slot = random.nextInt (2);

        // Cases 0 and 1 both swap, giving swaps two chances in six.
        switch (random.nextInt (6))
        {
            case 0:
            case 1:  p->requestIRSwap (slot, paths[random.nextInt (paths.size())], random.nextBool()); break;
            case 2:  gain->setValue (random.nextFloat()); p->updateDSPParameters(); break;
            case 3:  preDelay->setValue (random.nextFloat()); p->updateDSPParameters(); break;
            case 4:  p->auditionSlot (slot, random.nextBool()); break;
            default: bypass->setValue (random.nextBool() ? 1.0f : 0.0f); p->updateDSPParameters();
                     // Loads move to the audio thread about one event in four.
                     p->loadIrInAudioThread = random.nextInt (4) == 0; break;
        }

        // Let the audio thread run a block or so between events.
        const auto seen = blocks.load();

        // Capped at 1000 yields, so a stalled audio thread cannot hang the event loop.
        for (int spin = 0; spin < 1000 && blocks.load() == seen; ++spin)
            std::this_thread::yield();
    }

    // The audio thread is stopped and joined before the flags are read and before p is destroyed,
    // so it no longer touches the processor.
    running = false;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (blocks.load(), 0);

    // Destruction joins loaders that may still be working; it must come back.
    p.reset();
}
} // namespace irStressTests
