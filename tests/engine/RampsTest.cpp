/*
 * Tests three gain tools. LinearRamp glides from current to target in a fixed number of per-sample
 * steps, with countdown holding the steps left; glideTo lets a value seen at a block start set the
 * glide through GlideTiming and BlockClock. LinearFade multiplies a buffer by a gain that rises or
 * falls by a fixed amount each sample. BypassCrossfader blends a processed and a dry buffer over
 * 20 ms when bypass changes, and marks itself settled once a block has run fully on one side.
 */
#include <gtest/gtest.h>

#include "engine/Ramps.h"
#include "support/TestHelpers.h"

namespace
{
/** A ramp of that length standing at 0, gliding to 1. */
LinearRamp glidingFromZeroToOne (int steps)
{
    // Current and target are set directly, so the setTarget call below starts a fresh glide of
    // exactly steps values.
    LinearRamp ramp;
    ramp.current = ramp.target = 0.0f;
    ramp.steps = steps;
    ramp.setTarget (1.0f);
    return ramp;
}
} // namespace

TEST (LinearRamp, reachesTargetExactlyOnTheLastStepAndStays)
{
    auto ramp = glidingFromZeroToOne (441);

    // The first 440 values stay below 1 and the 441st is exactly 1, with no rounding drift at the
    // end of the glide.
    for (int i = 1; i < 441; ++i)
        ASSERT_LT (ramp.getNextValue(), 1.0f) << "value " << i;

    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (LinearRamp, sameTargetDoesNotRestartAndZeroStepsJump)
{
    auto ramp = glidingFromZeroToOne (441);
    for (int i = 0; i < 100; ++i)
        ramp.getNextValue();

    const auto countdown = ramp.countdown;
    // A repeated target must keep the countdown. Restarting it at 441 would stretch the glide that
    // is already running.
    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.countdown, countdown);

    LinearRamp instant;
    // With zero steps, setTarget jumps at once and there is no glide.
    instant.steps = 0;
    instant.setTarget (0.5f);
    EXPECT_EQ (instant.current, 0.5f);
    EXPECT_EQ (instant.getNextValue(), 0.5f);
}

TEST (LinearRamp, resetDerivesTenMillisecondsAndStopsAtTarget)
{
    // 10 ms of samples: 44100 * 0.01 = 441, 48000 → 480 and 96000 → 960.
    for (auto [rate, steps] : { std::pair { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 } })
    {
        LinearRamp ramp;
        ramp.setTarget (0.7f);
        // The target is set before reset, so reset snaps current to it and nothing glides after
        // preparing.
        ramp.reset (rate);
        EXPECT_EQ (ramp.steps, steps);
        EXPECT_EQ (ramp.current, 0.7f);
        EXPECT_EQ (ramp.getNextValue(), 0.7f);
    }
}

// A value taken up at a block start: after a hold, a step, straight over the ramp length; written
// again at the next block start while the ramp still moves, a point of a curve, which moves on
// from where the ramp stands at the speed it had, no sooner than the step would have landed, and
// never beyond the new value.
TEST (LinearRamp, aValueSeenAtABlockStartGlidesAsItsTimingSays)
{
    LinearRamp ramp;
    ramp.current = ramp.target = 0.0f;
    // At 48000 Hz this gives 480 steps.
    ramp.reset (48000.0);
    GlideTiming timing;
    timing.prepare (48000.0);
    BlockClock clock;

    // The first block passes with no change, so the value seen at the second block start is a step
    // after a hold: a full 480-sample glide, not a curve.
    clock.begin (64);
    ramp.glideTo (1.0f, clock.begin (64), timing);
    EXPECT_EQ (ramp.countdown, 480);
    EXPECT_FALSE (timing.isInCurve());

    auto last = 0.0f;

    for (int i = 0; i < 64; ++i)
        last = ramp.getNextValue();

    // A new value arrives while the ramp still moves. The glide lands after 480 - 64 = 416 more
    // samples, no later than the first step would have, and timing switches to curve mode.
    ramp.glideTo (2.0f, clock.begin (64), timing);
    EXPECT_TRUE (timing.isInCurve());
    EXPECT_EQ (ramp.countdown, 416);

    // The step moved 1 over 480 samples, so its speed was 1/480 per sample. The first curve sample
    // must keep that speed to within 10%.
    const auto stepSpeed = 1.0f / 480.0f;

    for (int i = 0; i < 416; ++i)
    {
        const auto next = ramp.getNextValue();
        ASSERT_GE (next, last) << "value " << i;
        ASSERT_LE (next, 2.0f) << "value " << i;

        if (i == 0)
        {
            EXPECT_NEAR (next - last, stepSpeed, 0.1f * stepSpeed) << "it moves on at the step's speed";
        }

        last = next;
    }

    EXPECT_EQ (last, 2.0f);
    EXPECT_FALSE (ramp.isSmoothing());

    // The same value again changes nothing.
    ramp.glideTo (2.0f, clock.begin (64), timing);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (LinearFade, risingAndFallingShapesAndFloor)
{
    juce::AudioBuffer<float> ones (2, 6);
    ones.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 6);

    auto rising = ones;
    // Rising from gain 0 in 0.25 steps gives 0, 0.25, 0.5, 0.75 and 1, then holds 1 for the sixth
    // sample; both channels get the same gains.
    LinearFade up { 0.25f, 0.0f, 0.0f, LinearFade::Direction::rising };
    up.apply (rising, 6);
    const float expectedUp[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f };
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ (rising.getSample (c, i), expectedUp[i]) << i;
    EXPECT_TRUE (up.isFinished());

    auto falling = ones;
    LinearFade down { 0.25f, 1.0f, 0.0f, LinearFade::Direction::falling };
    down.apply (falling, 6);
    const float expectedDown[] = { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f };
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (falling.getSample (0, i), expectedDown[i]) << i;
    EXPECT_TRUE (down.isFinished());

    // restart returns each fade's gain to the end its direction starts from: 1 when falling, 0
    // when rising.
    down.restart();
    EXPECT_EQ (down.gain, 1.0f);
    up.restart();
    EXPECT_EQ (up.gain, 0.0f);
}

namespace
{
// Constant inputs make the output show the blend weight directly: out = w * 1 + (1 - w) * (-0.5).
// At w = 0.5 that is 0.25.
struct CrossfaderRig
{
    static constexpr double rate = 48000.0;
    // 960 frames is 20 ms at 48000 Hz.
    static constexpr int fadeFrames = 960; // 20 ms

    CrossfaderRig() { fader.prepare (rate); }

    // Runs one block of a constant processed (1) and dry (-0.5) signal; returns the output.
    juce::AudioBuffer<float> run (int numSamples)
    {
        juce::AudioBuffer<float> processed (2, numSamples), dry (2, numSamples);
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::fill (processed.getWritePointer (c), 1.0f, numSamples);
            juce::FloatVectorOperations::fill (dry.getWritePointer (c), -0.5f, numSamples);
        }
        // The crossfader writes its result into the processed buffer, which is why that buffer is
        // returned.
        fader.process (processed, dry, numSamples);
        return processed;
    }

    BypassCrossfader fader;
};
} // namespace

TEST (BypassCrossfader, newCrossfaderPassesProcessedSignal)
{
    CrossfaderRig rig;
    EXPECT_FALSE (rig.fader.isFading());
    const auto out = rig.run (64);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (out.getSample (1, 63), 1.0f);
}

TEST (BypassCrossfader, engagingLeavesOnlyTheDrySignalAfterTwentyMilliseconds)
{
    CrossfaderRig rig;
    rig.fader.setBypass (true);

    const auto fading = rig.run (CrossfaderRig::fadeFrames);
    // The first sample of the fade is still all processed signal.
    EXPECT_FLOAT_EQ (fading.getSample (0, 0), 1.0f);                      // processed 1, dry 0
    EXPECT_NEAR (fading.getSample (0, CrossfaderRig::fadeFrames / 2), 0.25f, 1e-3f); // halfway
    // After exactly the fade length the fader is not yet settled; it becomes settled during the
    // next block.
    EXPECT_FALSE (rig.fader.settled);

    const auto settledBlock = rig.run (32);
    EXPECT_TRUE (rig.fader.settled);
    for (int i = 0; i < 32; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (settledBlock.getSample (c, i), -0.5f);

    // A repeated request restarts nothing.
    rig.fader.setBypass (true);
    EXPECT_TRUE (rig.fader.settled);
    EXPECT_FALSE (rig.fader.isFading());
}

TEST (BypassCrossfader, releasingFadesTheProcessedSignalBackIn)
{
    CrossfaderRig rig;
    rig.fader.setBypass (true);
    rig.run (CrossfaderRig::fadeFrames);
    rig.run (16);
    ASSERT_TRUE (rig.fader.settled);

    // Releasing clears settled at once, before any audio is run.
    rig.fader.setBypass (false);
    EXPECT_FALSE (rig.fader.settled);

    const auto fading = rig.run (CrossfaderRig::fadeFrames);
    // The way back starts from the dry signal alone and reaches the same 0.25 halfway point on the
    // other channel.
    EXPECT_FLOAT_EQ (fading.getSample (0, 0), -0.5f);                       // processed 0, dry 1
    EXPECT_NEAR (fading.getSample (1, CrossfaderRig::fadeFrames / 2), 0.25f, 1e-3f);

    const auto after = rig.run (16);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (after.getSample (0, i), 1.0f);
    EXPECT_FALSE (rig.fader.isFading());
}
