/*
 * Tests of the output stage that runs after the convolver: a fixture prepares one stage with the
 * chorus and phaser at mix 0 and a compressor at ratio 1, points the stage's controls at its own
 * ramps, and feeds a processed block plus a dry block through process(). Each test switches on one
 * piece through the control flags or a setter, then checks exact or tolerance-bound samples. The
 * table test covers gain, shaping, wet/dry mix, clamping and soft clipping. The other tests check
 * the ramp countdowns, the bypass crossfade timing, that sub-block splitting is bit-exact,
 * recovery from NaN, waking from mix 0, the absence of allocation and the predicted ring time.
 */
#include "processor/OutputStage.h"

#include "engine/FastTanh.h"
#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace outputStageTests
{
namespace
{
// Ramps and the crossfader are prepared at this rate, so 480 samples in the ramp test and 960 in
// the bypass test are 10 ms and 20 ms.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

LinearRamp steadyRamp (float value)
{
    LinearRamp ramp;
    ramp.target = value;
    ramp.reset (rate);
    return ramp;
}

/** A prepared stage whose chorus and phaser run dry and whose compressor does not compress, so
    that each case sees only what it switches on. */
struct Fixture
{
    OutputStage stage;
    BypassCrossfader crossfader;
    // Wet 1, dry 0 and mix 1 make the default output the processed signal alone: "wet only" maps
    // processed 0.3 with input 0.7 to 0.3.
    LinearRamp wet = steadyRamp (1.0f), dry = steadyRamp (0.0f), mix = steadyRamp (1.0f);
    OutputStage::Controls controls;
    // 4096 frames cover the longest run in this file (the ring test); other tests use 256, 700 or
    // 1000.
    juce::AudioBuffer<float> block { 2, 4096 }, dryBuffer { 2, 4096 };

    explicit Fixture (int preparedBlock = blockSize)
    {
        stage.prepare (rate, preparedBlock);
        // The fourth argument is the effect's mix; at 0 the chorus and phaser pass the signal, as
        // the wake-up test relies on.
        stage.setChorus (1.0f, 1.0f, 0.5f, 0.0f);
        stage.setPhaser (1.0f, 1.0f, 0.5f, 0.0f);
        // Threshold 0 with ratio 1 gives make-up gain 1, which the first table case checks.
        stage.setCompressor (0.0f, 1.0f, 0.0f, 10.0f);
        stage.setWaveshaper (0.1f, 1.0f);
        // Targets are snapped before the state is cleared, so the first block starts from settled
        // parameters and not from a glide.
        stage.snapToTargets();
        stage.reset();
        crossfader.prepare (rate);
        // The controls keep pointers to these members, so a case may assign a new ramp to wet, dry
        // or mix and the stage reads it with no rewiring.
        controls.wet = &wet;
        controls.dry = &dry;
        controls.waveshaperMix = &mix;
    }

    // Only the first n frames of both channels are written: processed into block, input into
    // dryBuffer.
    void fill (float processed, float input, int n)
    {
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::fill (block.getWritePointer (c), processed, n);
            juce::FloatVectorOperations::fill (dryBuffer.getWritePointer (c), input, n);
        }
    }

    // Output is written in place into block.
    void run (int n) { stage.process (block, dryBuffer, n, controls, crossfader); }

    /** A compressor at rest at -100 t dB that does not compress (ratio 1): only its make-up gain acts. */
    void compressorThreshold (float t)
    {
        // Worked values from the table: t 0.5 (-50 dB) turns 0.1 into 0.45, and t 1 (-100 dB)
        // turns 0.1 into 1.5.
        stage.setCompressor (-100.0f * t, 1.0f, 0.0f, 10.0f);
        stage.snapToTargets();
    }
};
} // namespace

// Each case gets a fresh fixture and one block. Only its second half is checked, so any glide in
// the first half is not judged.
TEST (OutputStage, stagesTable)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto limit = OutputStage::clampLevel;

    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> setUp;
        float processed, input, expected, tolerance;
    };

    // Worked cases: wet 2 with dry 0.5 gives 2×0.3 + 0.5×0.7 = 0.95. NaN in either signal comes
    // out as 0 and infinity as ±clampLevel. Soft clipping follows the clamp, so processed 100
    // becomes fastTanh(clampLevel).
    const Case cases[] {
        { "make-up gain 1 at threshold 0", [] (Fixture& f) { f.controls.compressorOn = true; }, 0.25f, 0.0f, 0.25f, 0.0f },
        { "make-up gain 4.5 at threshold 0.5", [] (Fixture& f) { f.controls.compressorOn = true; f.compressorThreshold (0.5f); },
          0.1f, 0.0f, 0.45f, 1.0e-6f },
        { "make-up gain 15 at threshold 1", [] (Fixture& f) { f.controls.compressorOn = true; f.compressorThreshold (1.0f); },
          0.1f, 0.0f, 1.5f, 1.0e-6f },
        { "disabled compressor leaves the gain alone", [] (Fixture& f) { f.compressorThreshold (1.0f); }, 0.1f, 0.0f, 0.1f, 0.0f },
        { "shaper maps full scale onto the ceiling at low drive", [] (Fixture& f) { f.controls.waveshaperOn = true; }, 1.0f, 0.0f, 1.0f, 1.0e-6f },
        { "shaper maps full scale onto the ceiling at high drive",
          [] (Fixture& f) { f.controls.waveshaperOn = true; f.stage.setWaveshaper (20.1f, 0.5f); f.stage.snapToTargets(); },
          -1.0f, 0.0f, -0.5f, 1.0e-6f },
        { "shaper raises half scale at high drive",
          [] (Fixture& f) { f.controls.waveshaperOn = true; f.stage.setWaveshaper (20.1f, 1.0f); f.stage.snapToTargets(); },
          0.5f, 0.0f, 1.0f, 1.0e-2f },
        { "shaper with mix 0 passes", [] (Fixture& f) { f.controls.waveshaperOn = true; f.mix = steadyRamp (0.0f); f.stage.setWaveshaper (20.1f, 0.3f); f.stage.snapToTargets(); },
          0.5f, 0.0f, 0.5f, 0.0f },
        { "wet only", [] (Fixture&) {}, 0.3f, 0.7f, 0.3f, 0.0f },
        { "dry only", [] (Fixture& f) { f.wet = steadyRamp (0.0f); f.dry = steadyRamp (1.0f); }, 0.3f, 0.7f, 0.7f, 0.0f },
        { "wet 2 and dry 0.5", [] (Fixture& f) { f.wet = steadyRamp (2.0f); f.dry = steadyRamp (0.5f); }, 0.3f, 0.7f, 0.95f, 1.0e-6f },
        { "clamp above", [] (Fixture&) {}, 100.0f, 0.0f, limit, 0.0f },
        { "clamp below", [] (Fixture&) {}, -100.0f, 0.0f, -limit, 0.0f },
        { "clamp NaN", [] (Fixture&) {}, nan, 0.0f, 0.0f, 0.0f },
        { "clamp infinity", [] (Fixture&) {}, inf, 0.0f, limit, 0.0f },
        { "clamp NaN in the dry signal", [] (Fixture& f) { f.dry = steadyRamp (1.0f); }, 0.0f, nan, 0.0f, 0.0f },
        { "clamp infinite dry signal", [] (Fixture& f) { f.dry = steadyRamp (1.0f); }, 0.0f, -inf, -limit, 0.0f },
        { "soft clip of the clamped level", [] (Fixture& f) { f.controls.softClip = true; }, 100.0f, 0.0f,
          (float) kestra::fastTanh (limit), 0.0f },
        { "soft clip of a small sample", [] (Fixture& f) { f.controls.softClip = true; }, 0.2f, 0.0f, (float) kestra::fastTanh (0.2f), 0.0f },
        { "soft clip acts on the dry part too", [] (Fixture& f) { f.controls.softClip = true; f.wet = steadyRamp (0.0f); f.dry = steadyRamp (1.0f); },
          0.0f, 0.9f, (float) kestra::fastTanh (0.9f), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        c.setUp (f);
        f.fill (c.processed, c.input, blockSize);
        f.run (blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = blockSize / 2; i < blockSize; ++i)
                ASSERT_NEAR (f.block.getSample (ch, i), c.expected, c.tolerance) << "channel " << ch << " sample " << i;
    }
}

// Either way the output equals the input at mix 0. Enabled, the drive and ceiling ramps still
// count down by the block (480 − 256 = 224 left); disabled, they stay at 480.
TEST (OutputStage, waveshaperRampsAdvanceAtMixZeroAndStayStillWhenDisabled)
{
    for (const auto enabled : { true, false })
    {
        Fixture f;
        f.controls.waveshaperOn = enabled;
        f.mix = steadyRamp (0.0f);
        f.stage.setWaveshaper (10.0f, 0.5f);
        f.fill (0.5f, 0.0f, blockSize);
        f.run (blockSize);

        EXPECT_EQ (f.block.getSample (0, 10), 0.5f);
        EXPECT_EQ (f.stage.waveshaperDrive.countdown.load(), enabled ? 480 - blockSize : 480) << enabled;
        EXPECT_EQ (f.stage.waveshaperCeiling.countdown.load(), enabled ? 480 - blockSize : 480) << enabled;
    }
}

TEST (OutputStage, bypassFadesOver20msAt48kHzThenOutputsTheInputBitForBit)
{
    Fixture f;
    // Wet 2 makes the processed signal differ from the input, so an exact match can only come from
    // a finished bypass.
    f.wet = steadyRamp (2.0f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    f.crossfader.setBypass (true);
    int firstExact = -1;

    for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
    {
        juce::AudioBuffer<float> input (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, noise (random));

        for (int c = 0; c < 2; ++c)
        {
            f.block.copyFrom (c, 0, input, c, 0, blockSize);
            f.dryBuffer.copyFrom (c, 0, input, c, 0, blockSize);
        }

        f.run (blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            // Both channels must match bit for bit. Once a match is seen, every later sample must
            // match too, so the fade cannot end and then come back.
            const auto exact = f.block.getSample (0, i) == input.getSample (0, i) && f.block.getSample (1, i) == input.getSample (1, i);
            const auto position = blockIndex * blockSize + i;

            if (exact && firstExact < 0)
                firstExact = position;

            if (firstExact >= 0)
            {
                ASSERT_TRUE (exact) << position;
            }
        }
    }

    // Sample 960 is 20 ms at 48 kHz, which falls in the fourth block (starting at 768), at index
    // 192.
    EXPECT_EQ (firstExact, 960);
    EXPECT_TRUE (f.crossfader.settled);

    // Released: the processed signal (twice the input) returns over the next 960 samples.
    f.crossfader.setBypass (false);
    EXPECT_FALSE (f.crossfader.settled);

    for (int blockIndex = 0; blockIndex < 5; ++blockIndex)
    {
        f.fill (0.25f, 0.25f, blockSize);
        f.run (blockSize);

        const auto last = f.block.getSample (0, blockSize - 1);
        const auto position = (blockIndex + 1) * blockSize;
        // Checked at each block's last sample. After the first block: fade = 256/960 ≈ 0.267, so
        // 0.5×0.267 + 0.25×0.733 ≈ 0.317.
        const auto fade = juce::jmin (1.0f, (float) position / 960.0f);
        EXPECT_NEAR (last, 0.5f * fade + 0.25f * (1.0f - fade), 2.0e-3f) << position;
    }
}

TEST (OutputStage, longerBlocksThanPreparedRunInSubBlocks)
{
    // Both fixtures are prepared for 256 frames, so the 1000-frame run must be split inside
    // process().
    Fixture whole (blockSize), pieces (blockSize);

    for (auto* f : { &whole, &pieces })
    {
        f->stage.setChorus (2.0f, 0.8f, 0.3f, 0.5f);
        f->stage.setPhaser (0.7f, 0.8f, 0.3f, 0.5f);
        f->stage.reset();
        f->controls.compressorOn = true;
        f->stage.setCompressor (-30.0f, 4.0f, 5.0f, 100.0f);
    }

    constexpr int length = 1000;
    std::mt19937 random (9);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // The same noise value goes to both fixtures, so the two runs start from identical input.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto x = noise (random);
            for (auto* f : { &whole, &pieces })
            {
                f->block.setSample (c, i, x);
                f->dryBuffer.setSample (c, i, x);
            }
        }

    whole.run (length);

    // The pieces run 256, 256, 256 and 232 frames; the results must match the single run exactly,
    // including chorus, phaser and compressor state.
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, length - start);
        // This buffer refers to the fixture's own channel data at offset start, so the output
        // lands in pieces.block.
        juce::AudioBuffer<float> blockView (pieces.block.getArrayOfWritePointers(), 2, start, n);
        juce::AudioBuffer<float> dryView (pieces.dryBuffer.getArrayOfWritePointers(), 2, start, n);
        pieces.stage.process (blockView, dryView, n, pieces.controls, pieces.crossfader);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (whole.block.getSample (c, i), pieces.block.getSample (c, i)) << c << " " << i;
}

TEST (OutputStage, anEffectFedNaNResetsItselfAndSoundsAgain)
{
    Fixture f;
    f.stage.setChorus (2.0f, 0.8f, 0.5f, 0.5f);
    f.stage.setPhaser (0.7f, 0.8f, 0.5f, 0.5f);

    // One block of NaN goes through the chorus and phaser; four blocks of 0.5 follow, and both
    // channels must be audible again by the end.
    f.fill (std::numeric_limits<float>::quiet_NaN(), 0.0f, blockSize);
    f.run (blockSize);

    for (int block = 0; block < 4; ++block)
    {
        f.fill (0.5f, 0.0f, blockSize);
        f.run (blockSize);
    }

    EXPECT_GT (std::abs (f.block.getSample (0, blockSize - 1)), 0.05f);
    EXPECT_GT (std::abs (f.block.getSample (1, blockSize - 1)), 0.05f);
}

// A chorus or phaser resting at mix 0 is skipped; switched on, it starts from a cleared state
// and glides in, so its first samples are still the input and nothing of what it held before
// (here a loud constant it was fed before it came to rest) comes back.
TEST (OutputStage, anEffectWakingFromMixZeroGlidesInFromSilence)
{
    // A pointer to the member setter lets one loop drive both effects.
    struct Effect { const char* name; void (OutputStage::*set) (float, float, float, float); };

    for (const auto& effect : { Effect { "chorus", &OutputStage::setChorus }, Effect { "phaser", &OutputStage::setPhaser } })
    {
        SCOPED_TRACE (effect.name);
        Fixture f;
        (f.stage.*effect.set) (1.0f, 1.0f, 0.9f, 1.0f);

        for (int block = 0; block < 4; ++block)
        {
            f.fill (1.0f, 0.0f, blockSize);
            f.run (blockSize);
        }

        // At mix 0 for a second: the dry/wet glide ends and the effect rests, passing the input.
        (f.stage.*effect.set) (1.0f, 1.0f, 0.9f, 0.0f);

        // 200 blocks of 256 samples is 51200 samples, over a second at 48 kHz. Signs alternate, so
        // the last block (index 199) is −0.25 and must pass unchanged.
        for (int block = 0; block < 200; ++block)
        {
            f.fill (block % 2 == 0 ? 0.25f : -0.25f, 0.0f, blockSize);
            f.run (blockSize);
        }

        EXPECT_EQ (f.block.getSample (0, 7), -0.25f);

        (f.stage.*effect.set) (1.0f, 1.0f, 0.9f, 1.0f);
        // Silence goes in after the mix is restored to 1, so any nonzero sample could only come
        // from state held before the rest.
        f.fill (0.0f, 0.0f, blockSize);
        f.run (blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (f.block.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
    }
}

TEST (OutputStage, processingWithEverythingOnDoesNotAllocate)
{
    // The test is skipped when no counting allocator is present, rather than passing without a
    // check.
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "no counting allocator in this build";

    Fixture f;
    f.stage.setChorus (2.0f, 0.8f, 0.5f, 0.5f);
    f.stage.setPhaser (0.7f, 0.8f, 0.5f, 0.5f);
    f.controls.compressorOn = true;
    f.controls.waveshaperOn = true;
    f.controls.softClip = true;

    int allocations = 0;
    {
        const vesk::test::AllocationTrap trap;

        for (int block = 0; block < 20; ++block)
        {
            // 700 frames exceed the prepared 256, so the sub-block path is inside the trap.
            f.fill (0.3f, 0.2f, 700);
            f.run (700);
            // Bypass is set for blocks 3, 10 and 17, so fades in both directions happen under the
            // trap.
            f.crossfader.setBypass (block % 7 == 3);
            f.stage.setCompressor (-5.0f * (float) (block % 5), 1.0f + (float) (block % 3), 0.0f, 10.0f); // moving
            f.controls.compressorOn = block % 6 != 4; // and switched off and on again
            f.controls.waveshaperOn = block % 6 != 1;
        }

        allocations = trap.count();
    }

    EXPECT_EQ (allocations, 0);
}

// The chorus and phaser held still (depth 0: the chorus at its centre delay, the phaser at its
// centre frequency) with feedback: an impulse through the real effects dies away within the
// ring time the stage predicts for them, and not in a small part of it.
TEST (OutputStage, chorusAndPhaserDieAwayWithinTheirPredictedRingTime)
{
    struct Case { const char* name; bool chorus; float feedback; };
    const Case cases[] { { "chorus, feedback 0.5", true, 0.5f }, { "chorus, feedback 0.95", true, 0.95f },
                         { "phaser, feedback 0.5", false, 0.5f }, { "phaser, feedback 0.95", false, 0.95f } };

    // Well above float rounding of the effects, which holds their output near 1e-8 at best.
    constexpr double nepers = 12.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fixture is prepared for 4096 so each 4096-frame run is a single pass.
        Fixture f (4096);

        if (c.chorus)
            f.stage.setChorus (1.0f, 0.0f, c.feedback, 1.0f);
        else
            f.stage.setPhaser (1.0f, 0.0f, c.feedback, 1.0f);

        f.stage.reset();
        const auto ringing = c.chorus ? OutputStage::chorusRinging (rate, 0.0f, c.feedback, 1.0f)
                                      : OutputStage::phaserRinging (rate, 0.0f, c.feedback, 1.0f);
        // The fall is counted from the ringing's own gain, so a resonant peak above 1 lengthens
        // the prediction.
        const auto predicted = ringing.samplesToFallBy (nepers + std::log (ringing.gain));

        int lastLoud = -1;
        const auto level = (float) std::exp (-nepers);

        // 47 runs cover four seconds (192000 samples); the impulse is only in the first.
        for (int start = 0; start < 4 * 48000; start += 4096)
        {
            f.fill (0.0f, 0.0f, 4096);

            if (start == 0)
            {
                f.block.setSample (0, 0, 1.0f);
                f.block.setSample (1, 0, 1.0f);
            }

            f.run (4096);

            // Only channel 0 is tracked for the last sample at or above the level.
            for (int i = 0; i < 4096; ++i)
                if (std::abs (f.block.getSample (0, i)) >= level)
                    lastLoud = start + i;
        }

        // The prediction must cover the real ring, yet not exceed four times its length.
        EXPECT_GE (predicted, lastLoud + 1);
        EXPECT_LE (predicted, 4.0 * (lastLoud + 1));
    }
}
} // namespace outputStageTests
