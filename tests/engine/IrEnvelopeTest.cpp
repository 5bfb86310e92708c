/*
 * Tests IrEnvelope, which applies fade-in and fade-out gains in place to the first n samples of an
 * impulse-response buffer. In these calls set takes the fade-in length, fade-in curve, fade-out
 * start and fade-out curve as fractions of the IR, plus a depth of 80 dB that puts curve 0's
 * midpoint at -80 dB. The tests check closed-form gains, monotonic ramps, untouched regions, the
 * product where the fades overlap, fades shorter than one sample, and a buffer with no channels.
 */
#include <gtest/gtest.h>

#include "engine/IrEnvelope.h"
#include "support/TestHelpers.h"

#include <cmath>

namespace
{
// With every sample set to 1, each output sample is the envelope's gain itself.
juce::AudioBuffer<float> makeOnes (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);

    return buffer;
}

// Compares every channel of a sample by sample over [from, to) and treats any difference as a
// failure.
bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

TEST (IrEnvelope, defaultSettingsLeaveTheBufferUntouched)
{
    const auto original = vesk::test::makeNoise (2, 1000, 4711);
    auto buffer = original;

    IrEnvelope envelope;
    envelope.applyToBuffer (buffer, buffer.getNumSamples());

    EXPECT_TRUE (buffersEqual (buffer, original, 0, 1000));
}

// Over a whole 1000-sample IR, the gain halfway is 1 / (B + 1) and the last gain before the end
// is (r^(N-1) - 1) / (r^N - 1) with r = B^(2/N); the fade-out is the mirror image.
TEST (IrEnvelope, curveMidpointsAndEndGainsMatchTheirClosedForms)
{
    struct Case { float curve; double midpoint; };
    const Case cases[] {
        { 0.0f,  dbToGain (-80.0) },
        { 0.25f, dbToGain (-43.0) },
        { 0.5f,  dbToGain (-6.0) },
        { 0.75f, 1.0 - dbToGain (-43.0) },
        { 1.0f,  1.0 - dbToGain (-80.0) },
    };

    constexpr int n = 1000;

    for (const auto& c : cases)
    {
        for (const bool fadeOut : { false, true })
        {
            SCOPED_TRACE (juce::String ("curve ") + juce::String (c.curve) + (fadeOut ? " fade-out" : " fade-in"));

            IrEnvelope envelope;
            if (fadeOut)
                envelope.set (0.0f, 0.5f, 0.0f, c.curve, 80.0f);
            else
                envelope.set (1.0f, c.curve, 1.0f, 0.5f, 80.0f);

            auto buffer = makeOnes (2, n);
            envelope.applyToBuffer (buffer, n);

            // The midpoint satisfies m = 1 / (B + 1), so B = 1 / m - 1. At curve 0.5, m is about
            // 0.501, so B is about 0.995 and r is nearly 1, which makes the ramp close to linear.
            const auto base = 1.0 / c.midpoint - 1.0;
            const auto r = std::pow (base, 2.0 / n);
            // This is the gain one sample before the end, from the closed form in the comment
            // above the test.
            const auto lastGain = (std::pow (r, n - 1) - 1.0) / (std::pow (r, n) - 1.0);

            // Mirrors the index so that the same checks read the fade-out from the IR's end.
            const auto at = [&] (int k) { return fadeOut ? n - 1 - k : k; };

            for (int channel = 0; channel < 2; ++channel)
            {
                // The first sample of a fade is exactly zero, not just very small.
                EXPECT_EQ (buffer.getSample (channel, at (0)), 0.0f);
                EXPECT_NEAR (buffer.getSample (channel, at (n / 2)), c.midpoint, 1.0e-5 * c.midpoint);
                EXPECT_NEAR (buffer.getSample (channel, at (n - 1)), lastGain, 1.0e-6);
                EXPECT_LE (buffer.getSample (channel, at (n - 1)), 1.0f);
            }

            // On top of the probed points, every step of the ramp must rise, in both directions.
            for (int k = 1; k < n; ++k)
                ASSERT_GE (buffer.getSample (0, at (k)), buffer.getSample (0, at (k - 1))) << "not monotonic at " << k;
        }
    }
}

TEST (IrEnvelope, fadeOutCoversOnlyItsTail)
{
    const auto original = vesk::test::makeNoise (2, 1000, 99);
    auto buffer = original;

    IrEnvelope envelope;
    // A fade-out start of 0.9 of 1000 samples leaves samples 0 to 899 unchanged. Sample 900 gets a
    // gain just under 1, and sample 999 is silenced.
    envelope.set (0.0f, 0.5f, 0.9f, 0.5f, 80.0f);
    envelope.applyToBuffer (buffer, 1000);

    EXPECT_TRUE (buffersEqual (buffer, original, 0, 900));

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (buffer.getSample (channel, 999), 0.0f);
        // Dividing by the original noise sample recovers the gain that was applied there.
        const auto gainAt900 = buffer.getSample (channel, 900) / original.getSample (channel, 900);
        EXPECT_GT (gainAt900, 0.99f);
        EXPECT_LT (gainAt900, 1.0f);
    }
}

// Where the fades overlap both gains apply, and neither reaches past the IR's length.
TEST (IrEnvelope, overlappingFadesMultiply)
{
    struct Case { float fadeInLength, fadeOutStart; };
    // The last two cases stretch the fades past the IR on both sides. The 16 guard samples after n
    // must remain 1, proving that nothing is written beyond n.
    const Case cases[] { { 0.6f, 0.4f }, { 1.0f, 0.0f }, { 1.5f, -0.5f } };

    constexpr int n = 1000;
    constexpr int guard = 16;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("in ") + juce::String (c.fadeInLength) + " out " + juce::String (c.fadeOutStart));

        IrEnvelope inOnly, outOnly, both;
        inOnly.set (c.fadeInLength, 0.3f, 1.0f, 0.5f, 80.0f);
        outOnly.set (0.0f, 0.5f, c.fadeOutStart, 0.8f, 80.0f);
        both.set (c.fadeInLength, 0.3f, c.fadeOutStart, 0.8f, 80.0f);

        auto in = makeOnes (2, n + guard), out = makeOnes (2, n + guard), combined = makeOnes (2, n + guard);
        inOnly.applyToBuffer (in, n);
        outOnly.applyToBuffer (out, n);
        both.applyToBuffer (combined, n);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (combined.getSample (channel, i), in.getSample (channel, i) * out.getSample (channel, i)) << "sample " << i;

            for (int i = n; i < n + guard; ++i)
                ASSERT_EQ (combined.getSample (channel, i), 1.0f) << "sample " << i << " lies beyond the IR";
        }
    }
}

// A fade too short to hold a gain still silences the IR's end sample, on every channel.
TEST (IrEnvelope, fadesRoundingToNoSamplesStillZeroTheEndSample)
{
    // These fractions are 0.4 and 1.2 samples of a 1000-sample IR, too short for any ramp, yet the
    // end sample must still be zeroed on all three channels.
    for (const float fraction : { 0.0004f, 0.0012f })
    {
        SCOPED_TRACE (fraction);
        const auto original = vesk::test::makeNoise (3, 1000, 7);

        auto faded = original;
        IrEnvelope fadeIn;
        fadeIn.set (fraction, 0.5f, 1.0f, 0.5f, 80.0f);
        fadeIn.applyToBuffer (faded, 1000);

        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ (faded.getSample (channel, 0), 0.0f);
        EXPECT_TRUE (buffersEqual (faded, original, 1, 1000));

        faded = original;
        IrEnvelope fadeOut;
        fadeOut.set (0.0f, 0.5f, 1.0f - fraction, 0.5f, 80.0f);
        fadeOut.applyToBuffer (faded, 1000);

        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ (faded.getSample (channel, 999), 0.0f);
        EXPECT_TRUE (buffersEqual (faded, original, 0, 999));
    }

    // With zero channels there is nothing to check; the call only has to return.
    juce::AudioBuffer<float> noChannels (0, 100);
    IrEnvelope envelope;
    envelope.set (0.5f, 0.5f, 0.5f, 0.5f, 80.0f);
    envelope.applyToBuffer (noChannels, 100);
}
