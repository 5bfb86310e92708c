/*
 * Checks the kestra stereo buffer helpers against plain per-sample float arithmetic on noise
 * buffers. The add, mix, sum and copy helpers are covered first, then zero or negative counts,
 * unit and zero gains, and a buffer added into itself. makeTrimmedFadedCopy is then checked: its
 * start and end are fractions of the source length, and its fade lengths and curves shape the
 * copy's two ends. Last, zeroNonFiniteSamples is checked; it replaces NaN and infinities within a
 * frame count and returns how many it replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/StereoBufferHelpers.h"
#include "support/TestHelpers.h"

using vesk::test::makeNoise;

namespace
{
// Compares with exact equality, not a tolerance, because each helper is expected to give
// bit-identical results. A failing ASSERT_EQ returns from this helper only, and its message names
// the channel and the sample.
void expectBuffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels, int samples)
{
    // Only the first `channels` channels are compared, so a caller can leave out channels that the
    // helper under test keeps silent.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}
} // namespace

TEST (StereoBufferHelpers, combineAndCopyMatchPlainArithmetic)
{
    const int n = 37; // not a multiple of four: the tail is handled one by one
    const auto a = makeNoise (2, n, 1);
    const auto b = makeNoise (2, n, 2);

    auto added = a;
    kestra::addStereoBuffer (added, b, n);
    auto mixed = a;
    // With gains 0.5 and -2.0, each stereo sample is expected to be x*0.5 + y*-2.0. For x = 0.1
    // and y = 0.2 that gives 0.05 - 0.4 = -0.35.
    kestra::mixStereoBuffer (mixed, b, n, 0.5f, -2.0f);
    auto monoMixed = a;
    // The mono variants only touch channel 0, so channel 1 is expected to keep the destination's
    // own samples.
    kestra::mixMonoBuffer (monoMixed, b, n, 0.25f, 3.0f);
    juce::AudioBuffer<float> summed (2, n);
    kestra::sumStereoBuffers (summed, a, b, n);
    juce::AudioBuffer<float> copied (2, n), monoCopied (2, n);
    // Both targets are cleared first, so that a channel the mono copy does not write reads back as
    // zero rather than whatever the new buffer held.
    copied.clear();
    monoCopied.clear();
    kestra::copyStereoBuffer (copied, a, n);
    kestra::copyMonoBuffer (monoCopied, a, n);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const auto x = a.getSample (c, i), y = b.getSample (c, i);
            ASSERT_EQ (added.getSample (c, i), x + y);
            // The expected values use the same operation order as the helper, x*g1 + y*g2, because
            // exact float equality depends on that order.
            ASSERT_EQ (mixed.getSample (c, i), x * 0.5f + y * -2.0f);
            ASSERT_EQ (monoMixed.getSample (c, i), c == 0 ? x * 0.25f + y * 3.0f : x);
            ASSERT_EQ (summed.getSample (c, i), x + y);
            ASSERT_EQ (copied.getSample (c, i), x);
            ASSERT_EQ (monoCopied.getSample (c, i), c == 0 ? x : 0.0f);
        }
}

TEST (StereoBufferHelpers, degenerateCountsAndGains)
{
    const auto a = makeNoise (2, 16, 3);
    const auto b = makeNoise (2, 16, 4);

    auto untouched = a;
    // A count of zero and a negative count are both expected to do nothing, so the buffer must
    // still equal a afterwards.
    kestra::addStereoBuffer (untouched, b, 0);
    kestra::mixStereoBuffer (untouched, b, -5, 0.0f, 1.0f);
    expectBuffersEqual (untouched, a, 2, 16);

    auto keep = a;
    // Gains (1, 0) keep the destination and gains (0, 1) take the source. This is exact because
    // x*1 + y*0 == x for finite noise.
    kestra::mixStereoBuffer (keep, b, 16, 1.0f, 0.0f);
    expectBuffersEqual (keep, a, 2, 16);

    auto take = a;
    kestra::mixStereoBuffer (take, b, 16, 0.0f, 1.0f);
    expectBuffersEqual (take, b, 2, 16);

    // A buffer added into itself doubles.
    auto doubled = a;
    // Source and destination are the same buffer here, so the helper must read each sample before
    // writing it. Only channel 1 is checked.
    kestra::addStereoBuffer (doubled, doubled, 16);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (doubled.getSample (1, i), a.getSample (1, i) * 2.0f);
}

TEST (MakeTrimmedFadedCopy, trimsAsFractionsOfTheSource)
{
    const auto source = makeNoise (3, 1000, 5);

    // Start 0 and end 1 with fade lengths of zero copy the whole source; the 0.5 values are the
    // fade curves.
    const auto whole = kestra::makeTrimmedFadedCopy (source, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f);
    ASSERT_EQ (whole.getNumSamples(), 1000);
    ASSERT_EQ (whole.getNumChannels(), 3);
    expectBuffersEqual (whole, source, 2, 1000);
    EXPECT_EQ (whole.getMagnitude (2, 0, 1000), 0.0f); // channels past the second stay silent

    struct Case { float start, end; int expectedStart, expectedLength; };
    // Each case is a start and end as fractions of 1000 samples. For example, 0.25 to 0.75 starts
    // at sample 250 and keeps (0.75 - 0.25) * 1000 = 500 samples.
    const Case cases[] { { 0.25f, 0.75f, 250, 500 },
                         { 1.0f, 1.0f, 998, 2 },   // a start at the end backs off two samples
                         { 0.6f, 0.2f, 600, 1 } }; // an end before the start still yields one sample

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << " end " << c.end);
        const auto copy = kestra::makeTrimmedFadedCopy (source, c.start, c.end, 0.0f, 0.5f, 0.0f, 0.5f);
        ASSERT_EQ (copy.getNumSamples(), c.expectedLength);
        // Only channel 0 is compared against the source at the expected offset.
        for (int i = 0; i < c.expectedLength; ++i)
            ASSERT_EQ (copy.getSample (0, i), source.getSample (0, c.expectedStart + i));
    }
}

TEST (MakeTrimmedFadedCopy, linearFadesOverFourSamples)
{
    juce::AudioBuffer<float> ones (2, 16);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 16);

    // A fade length of 0.25 of 16 samples is 4 samples. Curve 0.5 is expected to be linear: the
    // fade-in steps 0, 0.25, 0.5, 0.75 up to 1, and the fade-out falls 0.75, 0.5, 0.25 over the
    // last three samples.
    const auto copy = kestra::makeTrimmedFadedCopy (ones, 0.0f, 1.0f, 0.25f, 0.5f, 0.25f, 0.5f);
    const float expected[] { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f,
                             1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f };

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (copy.getSample (c, i), expected[i]) << "channel " << c << " sample " << i;
}

TEST (MakeTrimmedFadedCopy, curvedFadesRunFromSilenceToFullLevel)
{
    juce::AudioBuffer<float> ones (2, 1000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 1000);

    // Closed forms at the fade's middle: deep curves bend to 10^-6 at their far end.
    struct Case { float curve; double midGain; };
    // The expected values are the midpoints (t = 0.5) of (1+k)·r^(1−t) − k for curve 1 and (1+k)(1
    // − r^t) for curve 0; both give 0 at t = 0 and 1 at t = 1. Since sqrt(r) ≈ 0.001, curve 1 sits
    // near 0.001 at its middle and curve 0 near 0.999.
    const auto k = 1.0e-6, r = k / (1.0 + k);
    const Case cases[] { { 1.0f, (1.0 + k) * std::sqrt (r) - k },
                         { 0.0f, (1.0 + k) * (1.0 - std::sqrt (r)) },
                         { 0.75f, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.curve);
        // A fade-in over the first 500 samples.
        const auto copy = kestra::makeTrimmedFadedCopy (ones, 0.0f, 1.0f, 0.5f, c.curve, 0.0f, 0.5f);
        EXPECT_NEAR (copy.getSample (0, 0), 0.0f, 1e-6f);
        EXPECT_NEAR (copy.getSample (1, 500), 1.0f, 1e-6f);
        EXPECT_EQ (copy.getSample (1, 501), 1.0f);

        // Curve 0.75 has no closed form here, so its midpoint is not checked; only the end points
        // and the rise are.
        if (c.midGain > 0.0)
        {
            EXPECT_NEAR (copy.getSample (0, 250), c.midGain, 1e-5);
        }

        // Every step across the 500-sample fade-in must be non-decreasing, whatever the curve.
        for (int i = 1; i <= 500; ++i)
            ASSERT_GE (copy.getSample (0, i), copy.getSample (0, i - 1)) << "fade-in must rise, sample " << i;
    }
}

TEST (StereoBufferHelpers, nonFiniteSamplesBecomeZeroAndAreCounted)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Channel 2 is filled with NaN to show that only the first two channels are scanned.
    juce::AudioBuffer<float> buffer (3, 6);
    const float left[] { 0.5f, nan, -inf, 1.0e30f, 0.0f, nan };
    const float right[] { inf, -0.25f, 3.0f, nan, -1.0e-40f, 2.0f };

    for (int i = 0; i < 6; ++i)
    {
        buffer.setSample (0, i, left[i]);
        buffer.setSample (1, i, right[i]);
        buffer.setSample (2, i, nan);
    }

    // The last frame lies beyond the count and stays as it is, as does the third channel.
    EXPECT_EQ (kestra::zeroNonFiniteSamples (buffer, 5), 4);

    // Four values are replaced: NaN and -inf on the left, and inf and NaN on the right. The huge
    // 1e30 and the denormal -1e-40 are finite, so they are kept as they are.
    const float expectedLeft[] { 0.5f, 0.0f, 0.0f, 1.0e30f, 0.0f };
    const float expectedRight[] { 0.0f, -0.25f, 3.0f, 0.0f, -1.0e-40f };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), expectedLeft[i]) << i;
        EXPECT_EQ (buffer.getSample (1, i), expectedRight[i]) << i;
    }

    EXPECT_TRUE (std::isnan (buffer.getSample (0, 5)));
    EXPECT_TRUE (std::isnan (buffer.getSample (2, 0)));
    // A count of zero scans nothing and returns 0, even though NaN samples remain.
    EXPECT_EQ (kestra::zeroNonFiniteSamples (buffer, 0), 0);
}
