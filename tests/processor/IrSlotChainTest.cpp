/*
 * Drives slot 0's IR chain directly. runBlock copies one block into the slot's buffer, calls
 * processIRChain and copies the result out. ChainFixture holds a prepared processor that loads an
 * IR by running silent blocks until the hand-over is idle and the engine is ready. Tests set
 * parameters first, then load, then settle, so the load uses those values and every ramp is
 * snapped before measuring. Outputs are compared with a direct convolution, with the plain or
 * channel-scaled input, or with the expected pre-delay.
 */
#include "ProcessorTestHelpers.h"
#include "support/AllocationTrap.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace irSlotChainTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;

// Every test runs whole blocks of blockSize at this rate, so run() pads its input up to a multiple
// of blockSize.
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

        // Decay after the 0.9 impulse: every 7th sample is positive, the rest are scaled by -0.3.
        // For example, i = 7 gives 0.05·e^-0.07 ≈ 0.0466 and i = 1 gives about -0.0149.
        for (int i = 1; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, 0.05f * std::exp (-0.01f * (float) i) * ((i % 7) == 0 ? 1.0f : -0.3f));
    }

    juce::WavAudioFormat wav;
    // A 24-bit stereo file at 48 kHz. The writer takes over the released stream and closes it when
    // it goes out of scope on return, so the file is complete before the caller uses it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    return file;
}

/** One block through slot 0's chain; returns both channels. */
juce::AudioBuffer<float> runBlock (Processor& p, const juce::AudioBuffer<float>& input, int offset)
{
    // Reads blockSize samples from offset, so input must hold at least offset + blockSize samples.
    for (int c = 0; c < 2; ++c)
        p.slotBuffers[0].copyFrom (c, 0, input, c, offset, blockSize);

    p.processIRChain (0, blockSize);
    juce::AudioBuffer<float> out (2, blockSize);

    // The result is copied out because the next call overwrites slotBuffers.
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, p.slotBuffers[0], c, 0, blockSize);

    return out;
}

struct ChainFixture
{
    vesk::test::ScopedTempFolder folder;
    std::unique_ptr<Processor> p = std::make_unique<Processor>();
    // Kept so settle() re-prepares at the same rate the fixture was built with.
    double hostRate;

    explicit ChainFixture (bool loadIr, double preparedRate = rate)
        : hostRate (preparedRate)
    {
        // With this set, load() can finish a swap just by running blocks instead of waiting on
        // another thread.
        p->loadIrInAudioThread = true;
        p->prepareToPlay (hostRate, blockSize);

        // Passing false leaves the slot empty, so a test can set parameters before calling load()
        // itself.
        if (loadIr)
            load (writeImpulseIr (folder.get()));
    }

    /** Has IR 1 load the file in the audio thread, with the parameter values set so far, running
        silent blocks until it is in place. */
    void load (const juce::File& ir)
    {
        p->requestIRSwap (0, ir.getFullPathName(), false);

        // The loop is capped at 1000 blocks. It stops only when both the hand-over and the engine
        // are done, and the check below reports a load that never finished.
        for (int guard = 0; guard < 1000 && (! p->irHandOver.isIdle (0) || ! p->engines[0]->isReady()); ++guard)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            runBlock (*p, block, 0);
        }

        EXPECT_TRUE (p->engines[0]->isReady());
    }

    /** Applies parameter changes at once: push, then a preparation that snaps every ramp. */
    void settle()
    {
        p->updateDSPParameters();
        p->applyDSPParameters();
        // The preparation comes after the push, so the snapped ramps land on the new values.
        p->prepareToPlay (hostRate, blockSize);
    }

    /** The slot's output for the input followed by silence, length samples in all. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int length)
    {
        // Ceiling division: a length of 600 gives (600 + 255) / 256 = 3 blocks, or 768 samples.
        const auto numBlocks = (length + blockSize - 1) / blockSize;
        juce::AudioBuffer<float> padded (2, numBlocks * blockSize), output (2, numBlocks * blockSize);
        padded.clear();

        // An input longer than the padded buffer is cut, so the copy never overruns.
        for (int c = 0; c < 2; ++c)
            padded.copyFrom (c, 0, input, c, 0, std::min (input.getNumSamples(), padded.getNumSamples()));

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto out = runBlock (*p, padded, b * blockSize);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, b * blockSize, out, c, 0, blockSize);
        }

        return output;
    }
};

/** A stereo IR file at 48 kHz of half a second: noise decaying from 0.5 to 1e-4 (-6 to -80
    dBFS), a long quiet tail as a hall's. */
juce::File writeDecayingIr (const juce::File& folder)
{
    constexpr double fileRate = 48000.0;
    // 24000 samples.
    const auto length = (int) (0.5 * fileRate);
    auto ir = vesk::test::makeNoise (2, length, 64);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.5f * std::pow (2.0e-4f, (float) i / (float) (length - 1)));

    return vesk::test::writeWavFile (folder.getChildFile ("hall.wav"), ir, fileRate);
}

/** The direct convolution of the input with the IR scaled by gain, as long as the output. */
juce::AudioBuffer<float> convolveDirectly (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& ir,
                                           float gain, int length)
{
    juce::AudioBuffer<float> output (2, length);
    output.clear();

    for (int c = 0; c < 2; ++c)
    {
        // A mono IR is used for both channels.
        const auto* h = ir.getReadPointer (std::min (c, ir.getNumChannels() - 1));
        auto* y = output.getWritePointer (c);

        for (int k = 0; k < input.getNumSamples(); ++k)
        {
            const auto x = input.getSample (c, k);

            // Samples past length are dropped, matching run()'s fixed output length. The cost is
            // input length times IR length.
            for (int i = 0; i < ir.getNumSamples() && k + i < length; ++i)
                y[k + i] += x * (gain * h[i]);
        }
    }

    return output;
}

/** Where the signal last reaches level (relative to its peak), in seconds. */
double endOfSound (const juce::AudioBuffer<float>& signal, double level, double sampleRate)
{
    // The threshold is relative to the louder channel's peak: level 1e-5 with a peak of 0.5 gives
    // 5e-6. If nothing exceeds it, the result is 0 s.
    const auto threshold = level * std::max (signal.getMagnitude (0, 0, signal.getNumSamples()),
                                             signal.getMagnitude (1, 0, signal.getNumSamples()));
    auto last = 0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            if (std::abs (signal.getSample (c, i)) > threshold)
                last = std::max (last, i);

    return (double) last / sampleRate;
}
} // namespace

// The Gain of a slot scales its IR and nothing else: turned down, the whole IR is still convolved
// (only quieter), and at its minimum the slot's wet output is silent, not its input. The reference
// is the direct convolution with the IR the same slot builds at 0 dB, scaled by the gain.
TEST (IrSlotChain, theGainScalesTheWholeIrDownToSilenceAtEveryRate)
{
    struct Case { const char* name; float gain; };
    const Case cases[] { { "0 dB", 1.0f }, { "-68 dB", juce::Decibels::decibelsToGain (-68.0f) }, { "minimum", 0.0f } };

    // Rates on both sides of the file's 48 kHz. The reference IR is always taken from a slot
    // prepared at the same host rate.
    for (const auto hostRate : { 22050.0, 48000.0, 384000.0 })
    {
        ChainFixture atUnitGain (false, hostRate);
        // Auto gain is off, so the reference IR's level comes from the file alone and matches the
        // measured fixture.
        atUnitGain.p->autoGain = false;
        atUnitGain.load (writeDecayingIr (atUnitGain.folder.get()));
        // A copy of the slot's processed IR at unity gain, used as the reference for every case at
        // this rate.
        const auto unitIr = *atUnitGain.p->engines[0]->getProcessedIr();

        const auto burst = vesk::test::makeNoise (2, 64, 3);
        // Room for the burst, the whole IR and two spare blocks, so the full response is captured.
        const auto length = burst.getNumSamples() + unitIr.getNumSamples() + 2 * blockSize;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << hostRate << " Hz");
            // A fresh fixture per case, with the gain set before load() so the IR is built with
            // it.
            ChainFixture f (false, hostRate);
            f.p->autoGain = false;
            vesk::test::hearOnlyTheConvolution (*f.p);
            vesk::test::setPlain (*f.p, "Gain 1", c.gain);
            // The stored value is read back, so any change the parameter makes to c.gain also goes
            // into the reference.
            const auto gain = f.p->slotParameters[Processor::gainRow][0]->value.load();
            f.load (writeDecayingIr (f.folder.get()));
            f.settle();

            const auto output = f.run (burst, length);
            const auto expected = convolveDirectly (burst, unitIr, gain, output.getNumSamples());

            // At the minimum the output must be exactly zero. The message gives the burst-time
            // level against the input, which exposes any dry signal passing through.
            if (gain == 0.0f)
            {
                EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f)
                    << "the output during the burst is at "
                    << juce::Decibels::gainToDecibels (output.getRMSLevel (0, 0, burst.getNumSamples()) / burst.getRMSLevel (0, 0, burst.getNumSamples()))
                    << " dB against the input";
                continue;
            }

            float error = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    error = std::max (error, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));

            const auto peak = expected.getMagnitude (0, expected.getNumSamples());
            // Worst-case error relative to the reference peak must stay below −100 dB. The −400
            // floor keeps the log finite when the error is zero, and the message shows whether the
            // tail ended early.
            EXPECT_LT (juce::Decibels::gainToDecibels (error / peak, -400.0f), -100.0f)
                << "the response ends at " << endOfSound (output, 1.0e-5, hostRate) << " s, the IR's at "
                << endOfSound (expected, 1.0e-5, hostRate) << " s";
        }
    }
}

// A slot without an IR passes its input on; a slot whose IR is silent (zeros throughout, or
// nothing above -120 dBFS) is silent, as convolution with silence is. Each side of a stereo IR
// counts on its own.
TEST (IrSlotChain, aSilentIrSilencesTheSlotWhileASlotWithoutAnIrPassesItsInput)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> fill; // null: no IR at all
        float leftFactor, rightFactor;                        // output / input
    };

    // The last case checks each side alone: the silent left side gives silence, while the unit
    // impulse on the right passes that input unchanged.
    const Case cases[] {
        { "no IR", nullptr, 1.0f, 1.0f },
        { "silent file", [] (auto& ir) { ir.clear(); }, 0.0f, 0.0f },
        { "nothing above -120 dBFS", [] (auto& ir) { ir.applyGain (0.9e-6f); }, 0.0f, 0.0f },
        { "silent left side, unit impulse right", [] (auto& ir) { ir.clear(); ir.setSample (1, 0, 1.0f); }, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainFixture f (false);
        f.p->autoGain = false; // the file's own level
        vesk::test::hearOnlyTheConvolution (*f.p);

        // A null fill loads nothing, so the slot keeps no IR.
        if (c.fill != nullptr)
        {
            auto ir = vesk::test::makeNoise (2, 4800, 5);
            c.fill (ir);
            f.load (vesk::test::writeWavFile (f.folder.get().getChildFile ("ir.wav"), ir, rate));
        }

        // Settled even without an IR, so ramps cannot scale the pass-through.
        f.settle();
        const auto input = vesk::test::makeNoise (2, 8 * blockSize, 6);
        const auto output = f.run (input, input.getNumSamples());

        float leftError = 0.0f, rightError = 0.0f;

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            leftError = std::max (leftError, std::abs (output.getSample (0, i) - c.leftFactor * input.getSample (0, i)));
            rightError = std::max (rightError, std::abs (output.getSample (1, i) - c.rightFactor * input.getSample (1, i)));
        }

        EXPECT_LT (leftError, 1.0e-5f) << "left";
        EXPECT_LT (rightError, 1.0e-5f) << "right";
    }
}

TEST (IrSlotChain, preDelayDelaysTheWetSignalByItsMilliseconds)
{
    for (const auto ms : { 0.0f, 10.0f, 125.0f, 500.0f })
    {
        ChainFixture f (true);
        // This treats the parameter as spanning 0 to 500 ms linearly: 125 ms gives 0.25.
        setNormalised (*f.p, "Pre-Delay 1", ms / 500.0f);
        f.settle();

        // For 125 ms this is 6000 samples.
        const auto expected = (int) std::lround (ms / 1000.0f * rate);
        // For 6000 samples this gives 6000 / 256 = 23 blocks plus 4 spare, enough to cover the
        // delay and the impulse.
        const auto numBlocks = expected / blockSize + 4;
        juce::AudioBuffer<float> input (2, numBlocks * blockSize);
        input.clear();
        input.setSample (0, 0, 1.0f);
        input.setSample (1, 0, 1.0f);

        int first = -1;

        for (int b = 0; b < numBlocks && first < 0; ++b)
        {
            const auto out = runBlock (*f.p, input, b * blockSize);

            // The IR starts with 0.9, so the first sample above 0.01 marks where the delayed
            // impulse arrives. One sample of tolerance is allowed.
            for (int i = 0; i < blockSize && first < 0; ++i)
                if (std::abs (out.getSample (0, i)) > 0.01f)
                    first = b * blockSize + i;
        }

        EXPECT_NEAR (first, expected, 1) << ms << " ms";
        // The tail estimate must equal the processed IR's length plus the pre-delay, within 1 ms.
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

// Parameterised over ShapeCase.
class IrSlotChainShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (IrSlotChainShape, scalesAnUnloadedSlotsChannels)
{
    const auto& c = GetParam();
    ChainFixture f (false);
    // The slot stays unloaded, so its output is the input scaled by this one parameter.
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

// 0.5 leaves both channels at unity, 0.25 halves the right, 0.75 halves the left, and 0 silences
// the right.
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
        // There is no re-preparation here, so the bypass crossfade runs. Forty blocks let it
        // finish, which the next assert confirms before samples are compared.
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

    // The same block is run repeatedly until the engine has reported a state of 1 or more and then
    // returns to −1. The guard bounds the wait.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const auto out = runBlock (*f.p, input, 0);
        const auto state = f.p->engines[0]->getEditState();
        sawRebuild = sawRebuild || state >= 1;
        // Only an exactly zero block counts as silence.
        sawSilence = sawSilence || out.getMagnitude (0, blockSize) == 0.0f;

        if (sawRebuild && state == -1)
            break;

        if (state == 2)
            juce::Thread::sleep (1); // the engine thread rebuilds meanwhile
    }

    EXPECT_TRUE (sawRebuild);
    EXPECT_TRUE (sawSilence);
    EXPECT_EQ (f.p->engines[0]->getEditState(), -1);
    // Once the edit is done, the slot is heard again.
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
    // beginBlock() is called before samples are drawn from the player.
    player.beginBlock();
    float left = 0.0f, right = 0.0f;
    // The first preview sample must be the processed IR's first left sample.
    player.getNextSample (left, right);
    EXPECT_FLOAT_EQ (left, processed->getSample (0, 0));

    // While the preview plays, the chain leaves the slot's buffer as it is.
    const auto input = vesk::test::makeNoise (2, blockSize, 3);
    const auto out = runBlock (*f.p, input, 0);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i));

    f.p->auditionSlot (0, false);
    EXPECT_FALSE (f.p->previewActive[0].load());
    // After stopping, the player must report not playing at its next block.
    player.beginBlock();
    EXPECT_FALSE (player.isPlaying());
}

TEST (IrSlotChain, aLoadedSlotProcessesWithoutTouchingTheHeap)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "no counting allocator in this build";

    ChainFixture f (true);
    setNormalised (*f.p, "Pre-Delay 1", 0.2f);
    // Pre-delay and the filter are enabled so their processing is part of what the trap counts.
    setNormalised (*f.p, "Filter Enable IR1", 1.0f);
    f.p->updateDSPParameters();

    const auto input = vesk::test::makeNoise (2, blockSize, 21);
    // One block runs before the trap is armed, so only what follows is counted.
    runBlock (*f.p, input, 0);

    vesk::test::AllocationTrap trap;
    // Applying the parameters is counted as well as processing.
    f.p->applyDSPParameters();

    // Slot 1 was never loaded, so an empty slot's chain is covered along with the loaded one.
    for (int b = 0; b < 20; ++b)
        for (int s = 0; s < 2; ++s)
            f.p->processIRChain (s, blockSize);

    EXPECT_EQ (trap.count(), 0);
}
} // namespace irSlotChainTests
