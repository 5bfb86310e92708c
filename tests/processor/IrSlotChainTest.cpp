#include "ProcessorTestHelpers.h"
#include "support/AllocationTrap.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace irSlotChainTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

using vesk::test::setNormalised;

/** A stereo IR file: a unit impulse at sample 0 followed by a short decay. */
juce::File writeImpulseIr (const juce::File& folder)
{
    auto file = folder.getChildFile ("impulse.wav");
    juce::AudioBuffer<float> ir (2, 2400);
    ir.clear();

    for (int c = 0; c < 2; ++c)
    {
        ir.setSample (c, 0, 0.9f);

        for (int i = 1; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, 0.05f * std::exp (-0.01f * (float) i) * ((i % 7) == 0 ? 1.0f : -0.3f));
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    return file;
}

/** One block through slot 0's chain; returns both channels. */
juce::AudioBuffer<float> runBlock (Processor& p, const juce::AudioBuffer<float>& input, int offset)
{
    for (int c = 0; c < 2; ++c)
        p.slotBuffers[0].copyFrom (c, 0, input, c, offset, blockSize);

    p.processIRChain (0, blockSize);
    juce::AudioBuffer<float> out (2, blockSize);

    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, p.slotBuffers[0], c, 0, blockSize);

    return out;
}

struct ChainFixture
{
    vesk::test::ScopedTempFolder folder;
    std::unique_ptr<Processor> p = std::make_unique<Processor>();

    explicit ChainFixture (bool loadIr)
    {
        p->loadIrInAudioThread = true;
        p->prepareToPlay (rate, blockSize);

        if (loadIr)
        {
            p->requestIRSwap (0, writeImpulseIr (folder.get()).getFullPathName(), false);
            const auto silence = juce::AudioBuffer<float> (2, blockSize);

            for (int guard = 0; guard < 1000 && (! p->irHandOver.isIdle (0) || ! p->engines[0]->isReady()); ++guard)
            {
                juce::AudioBuffer<float> block (2, blockSize);
                block.clear();
                runBlock (*p, block, 0);
            }

            EXPECT_TRUE (p->engines[0]->isReady());
        }
    }

    /** Applies parameter changes at once: push, then a preparation that snaps every ramp. */
    void settle()
    {
        p->updateDSPParameters();
        p->applyDSPParameters();
        p->prepareToPlay (rate, blockSize);
    }
};
} // namespace

TEST (IrSlotChain, preDelayDelaysTheWetSignalByItsMilliseconds)
{
    for (const auto ms : { 0.0f, 10.0f, 125.0f, 500.0f })
    {
        ChainFixture f (true);
        setNormalised (*f.p, "Pre-Delay 1", ms / 500.0f);
        f.settle();

        const auto expected = (int) std::lround (ms / 1000.0f * rate);
        const auto numBlocks = expected / blockSize + 4;
        juce::AudioBuffer<float> input (2, numBlocks * blockSize);
        input.clear();
        input.setSample (0, 0, 1.0f);
        input.setSample (1, 0, 1.0f);

        int first = -1;

        for (int b = 0; b < numBlocks && first < 0; ++b)
        {
            const auto out = runBlock (*f.p, input, b * blockSize);

            for (int i = 0; i < blockSize && first < 0; ++i)
                if (std::abs (out.getSample (0, i)) > 0.01f)
                    first = b * blockSize + i;
        }

        EXPECT_NEAR (first, expected, 1) << ms << " ms";
        EXPECT_NEAR (f.p->estimateTailSeconds(), f.p->engines[0]->getProcessedLengthSeconds() + ms / 1000.0, 1.0e-3);
    }
}

struct ShapeCase
{
    const char* parameter;
    float normalised;
    float leftFactor;  // output / input with an unloaded slot
    float rightFactor;
};

class IrSlotChainShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (IrSlotChainShape, scalesAnUnloadedSlotsChannels)
{
    const auto& c = GetParam();
    ChainFixture f (false);
    setNormalised (*f.p, c.parameter, c.normalised);
    f.settle();

    const auto input = vesk::test::makeNoise (2, blockSize, 11);
    const auto out = runBlock (*f.p, input, 0);

    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), c.leftFactor * input.getSample (0, i), 1.0e-5f) << i;
        ASSERT_NEAR (out.getSample (1, i), c.rightFactor * input.getSample (1, i), 1.0e-5f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Balance, IrSlotChainShape, ::testing::Values (
    ShapeCase { "Balance 1", 0.5f, 1.0f, 1.0f },
    ShapeCase { "Balance 1", 0.25f, 1.0f, 0.5f },
    ShapeCase { "Balance 1", 0.75f, 0.5f, 1.0f },
    ShapeCase { "Balance 1", 0.0f, 1.0f, 0.0f }));

TEST (IrSlotChain, mixZeroOutputsTheInputDespiteTheConvolution)
{
    ChainFixture f (true);
    setNormalised (*f.p, "Mix 1", 0.0f);
    f.settle();

    const auto input = vesk::test::makeNoise (2, 4 * blockSize, 5);

    for (int b = 0; b < 4; ++b)
    {
        const auto out = runBlock (*f.p, input, b * blockSize);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_FLOAT_EQ (out.getSample (1, i), input.getSample (1, b * blockSize + i));
    }
}

TEST (IrSlotChain, irBypassPassesTheInputOrSilenceWhenMuted)
{
    for (const auto mute : { false, true })
    {
        ChainFixture f (true);
        f.p->muteIrWhenBypassed = mute;
        setNormalised (*f.p, "IR Bypass 1", 0.0f);
        f.p->updateDSPParameters();
        f.p->applyDSPParameters();

        const auto input = vesk::test::makeNoise (2, 40 * blockSize, 9);
        juce::AudioBuffer<float> out;

        for (int b = 0; b < 40; ++b)
            out = runBlock (*f.p, input, b * blockSize);

        ASSERT_TRUE (f.p->slotBypassCrossfaders[0].settled);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (out.getSample (0, i), mute ? 0.0f : input.getSample (0, 39 * blockSize + i));
    }
}

TEST (IrSlotChain, parameterEditFadesToTheFloorAndBack)
{
    ChainFixture f (true);
    setNormalised (*f.p, "Gain 1", 0.3f);
    f.p->updateDSPParameters();
    f.p->applyDSPParameters();

    const auto input = vesk::test::makeNoise (2, blockSize, 2);
    bool sawSilence = false, sawRebuild = false;

    for (int guard = 0; guard < 100000; ++guard)
    {
        const auto out = runBlock (*f.p, input, 0);
        const auto state = f.p->engines[0]->getEditState();
        sawRebuild = sawRebuild || state >= 1;
        sawSilence = sawSilence || out.getMagnitude (0, blockSize) == 0.0f;

        if (sawRebuild && state == -1)
            break;

        if (state == 2)
            juce::Thread::sleep (1); // the engine thread rebuilds meanwhile
    }

    EXPECT_TRUE (sawRebuild);
    EXPECT_TRUE (sawSilence);
    EXPECT_EQ (f.p->engines[0]->getEditState(), -1);
    EXPECT_GT (runBlock (*f.p, input, 0).getMagnitude (0, blockSize), 0.0f);
}

TEST (IrSlotChain, auditionPlaysTheProcessedIrAndStopsTheChain)
{
    ChainFixture f (true);
    const auto processed = f.p->engines[0]->getProcessedIr();
    ASSERT_NE (processed, nullptr);

    f.p->auditionSlot (0, true);
    EXPECT_TRUE (f.p->previewActive[0].load());
    EXPECT_TRUE (f.p->previewResetRequest[0].load());

    auto& player = f.p->previewPlayers[0];
    player.beginBlock();
    float left = 0.0f, right = 0.0f;
    player.getNextSample (left, right);
    EXPECT_FLOAT_EQ (left, processed->getSample (0, 0));

    // While the preview plays, the chain leaves the slot's buffer as it is.
    const auto input = vesk::test::makeNoise (2, blockSize, 3);
    const auto out = runBlock (*f.p, input, 0);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i));

    f.p->auditionSlot (0, false);
    EXPECT_FALSE (f.p->previewActive[0].load());
    player.beginBlock();
    EXPECT_FALSE (player.isPlaying());
}

TEST (IrSlotChain, aLoadedSlotProcessesWithoutTouchingTheHeap)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "no counting allocator in this build";

    ChainFixture f (true);
    setNormalised (*f.p, "Pre-Delay 1", 0.2f);
    setNormalised (*f.p, "Filter Enable IR1", 1.0f);
    f.p->updateDSPParameters();

    const auto input = vesk::test::makeNoise (2, blockSize, 21);
    runBlock (*f.p, input, 0);

    vesk::test::AllocationTrap trap;
    f.p->applyDSPParameters();

    for (int b = 0; b < 20; ++b)
        for (int s = 0; s < 2; ++s)
            f.p->processIRChain (s, blockSize);

    EXPECT_EQ (trap.count(), 0);
}
} // namespace irSlotChainTests
