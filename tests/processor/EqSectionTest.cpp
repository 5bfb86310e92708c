/*
 * Checks EqSection against its own rules: peak bands reaching their gain, corners leaving the path
 * at the ends of their ranges, clamping, glides, modulation, block processing matching frame
 * processing, recovery from non-finite input, no allocation while modulated, and how long bands
 * ring. Flat holds a neutral setting in the argument order of setParameters(), and makeSection()
 * builds every section the same way: prepare() at the rate, setParameters() with the first flag
 * true, then snapToTargets(). sineGain() measures the audio path by running a sine through it,
 * while bandMagnitude() evaluates a band's loaded coefficients directly, so several tests compare
 * one against the other.
 */
#include "processor/EqSection.h"

#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A setting the tests treat as neutral: the peaks at 0 dB, the high-pass at 20 Hz and the low-pass
// at 20 kHz, which the corner test shows are out of the path at every rate it tries.
struct Flat
{
    double highPass = 20.0, band1 = 200.0, band2 = 1000.0, band3 = 5000.0, lowPass = 20000.0;
    double gain1 = 0.0, gain2 = 0.0, gain3 = 0.0;
    double qHigh = 0.7071, q1 = 1.0, q2 = 1.0, q3 = 1.0, qLow = 0.7071;

    // The order is five frequencies, three gains, five Qs, so Settings index 5 is gain1 and index
    // 9 is q1, the indices that with() lambdas elsewhere write to.
    EqSection::Settings settings() const
    {
        return { highPass, band1, band2, band3, lowPass, gain1, gain2, gain3, qHigh, q1, q2, q3, qLow };
    }
};

// The rate goes in before the settings so they are clamped against it, and snapToTargets() comes
// last, after both.
EqSection makeSection (double sampleRate, const Flat& values)
{
    EqSection eq;
    eq.prepare (sampleRate);
    eq.setParameters (true, false, values.settings());
    eq.snapToTargets();
    return eq;
}

/** Peak amplitude of the settled response to a unit sine (both channels must agree). */
double sineGain (EqSection& eq, double sampleRate, double frequency)
{
    // One second of samples, of which only the second half is read, so the start transient is left
    // out; at 48 kHz the peak comes from frames 24001 to 47999.
    const auto total = (int) sampleRate;
    double peak = 0.0;

    for (int i = 0; i < total; ++i)
    {
        auto left = (float) std::sin (2.0 * pi * frequency * i / sampleRate);
        auto right = left;
        // i % 256 is passed as the frame index within a 256-sample block; no modulation is set
        // here, so it only has to stay in range.
        eq.processSample (left, right, i % 256);
        // The same input on both channels must give the same output, to the bit.
        EXPECT_EQ (left, right);

        if (i > total / 2)
            peak = std::max (peak, (double) std::abs (left));
    }

    return peak;
}

/** |H| of one loaded band at a frequency. */
double bandMagnitude (const EqSection::Coefficients& c, double sampleRate, double frequency)
{
    // z is e^(-jw) with w = 2 pi f / rate; c[0..2] are b0, b1, b2 and c[3], c[4] are a1, a2 with
    // a0 taken as 1, all evaluated in double.
    const auto z = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const auto numerator = (double) c[0] + (double) c[1] * z + (double) c[2] * z * z;
    const auto denominator = 1.0 + (double) c[3] * z + (double) c[4] * z * z;
    return std::abs (numerator / denominator);
}
} // namespace

TEST (EqSection, peakBandsReachTheirGainAtTheirCentre)
{
    struct Case { double sampleRate; int band; double frequency, gainDb, q; };
    const Case cases[] {
        { 48000.0, 1, 250.0, 12.0, 1.0 },
        { 48000.0, 2, 1000.0, -12.0, 2.0 },
        { 48000.0, 3, 6000.0, 6.0, 0.5 },
        { 44100.0, 2, 3000.0, 24.0, 10.0 },
        { 96000.0, 3, 15000.0, -24.0, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, band " << c.band << " at " << c.frequency
                                         << " Hz, " << c.gainDb << " dB, Q " << c.q);
        Flat values;
        // The band number picks which of the three peaks' frequency, gain and Q the case writes,
        // so one table drives all three.
        auto& frequency = c.band == 1 ? values.band1 : (c.band == 2 ? values.band2 : values.band3);
        frequency = c.frequency;
        (c.band == 1 ? values.gain1 : (c.band == 2 ? values.gain2 : values.gain3)) = c.gainDb;
        (c.band == 1 ? values.q1 : (c.band == 2 ? values.q2 : values.q3)) = c.q;

        auto eq = makeSection (c.sampleRate, values);
        // Linear gain of the case: +12 dB gives about 3.98, -12 dB about 0.251.
        const auto expected = std::pow (10.0, c.gainDb / 20.0);

        // The loaded design must hit the gain at the centre within 0.1%; the sine through the
        // whole section below is allowed 1%.
        EXPECT_NEAR (bandMagnitude (eq.getCoefficients (c.band), c.sampleRate, c.frequency), expected, 1.0e-3 * expected);

        // The other bands sit at 0 dB, where a peak is the identity, and the corners are off.
        EXPECT_NEAR (sineGain (eq, c.sampleRate, c.frequency), expected, 0.01 * expected);
    }
}

TEST (EqSection, cornerFrequenciesSwitchHighPassAndLowPassOff)
{
    // DC through a high-pass and the Nyquist tone through a low-pass vanish exactly when the
    // band is in the path, and pass unchanged when it is out. The ends of the ranges are off at
    // every rate, also where the rate limits the low-pass below its 20 kHz top.
    struct Case { double sampleRate, highPass, lowPass; bool dcPasses, nyquistPasses; };
    const Case cases[] {
        { 48000.0, 20.0, 20000.0, true, true },
        { 48000.0, 20.5, 20000.0, false, true },
        { 48000.0, 1.0, 20000.0, true, true },       // at or below 20 Hz the high-pass is out
        { 48000.0, 20.0, 19999.0, true, false },
        { 48000.0, 500.0, 2000.0, false, false },
        { 22050.0, 20.0, 20000.0, true, true },
        { 32000.0, 20.0, 20000.0, true, true },
        { 32000.0, 20.0, 8000.0, true, false },
        { 384000.0, 20.0, 20000.0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz: high-pass " << c.highPass << " Hz, low-pass " << c.lowPass << " Hz");
        Flat values;
        values.highPass = c.highPass;
        values.lowPass = c.lowPass;

        auto dcSection = makeSection (c.sampleRate, values);
        auto nyquistSection = makeSection (c.sampleRate, values);
        float dc = 0.0f, nyquist = 0.0f;

        // One second of each input; the last frame's output is compared, once the band has
        // settled.
        for (int i = 0; i < (int) c.sampleRate; ++i)
        {
            auto left = 0.5f, right = 0.5f;
            dcSection.processSample (left, right, i % 256);
            dc = left;

            // Alternating +-0.5 is the tone at Nyquist; its last output's magnitude is kept.
            auto sign = (i % 2 == 0) ? 0.5f : -0.5f;
            auto other = sign;
            nyquistSection.processSample (sign, other, i % 256);
            nyquist = std::abs (sign);
        }

        EXPECT_NEAR (dc, c.dcPasses ? 0.5f : 0.0f, 1.0e-3f);
        EXPECT_NEAR (nyquist, c.nyquistPasses ? 0.5f : 0.0f, 1.0e-3f);
    }
}

TEST (EqSection, frequenciesAreClampedBelowNyquistAtLowRates)
{
    // Below 44.1 kHz the 20 kHz top keeps its proportion to the rate.
    struct Case { double sampleRate, maximum; };
    // Below 44.1 kHz the top is 20 kHz scaled by rate / 44100: 32 kHz gives about 14512 Hz, 22.05
    // kHz exactly 10 kHz; at 48 kHz it stays 20 kHz.
    const Case cases[] { { 32000.0, 20000.0 * 32000.0 / 44100.0 }, { 22050.0, 10000.0 }, { 8000.0, 20000.0 * 8000.0 / 44100.0 },
                         { 48000.0, 20000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);

        // Settings made at 44.1 kHz are clamped again when the rate drops.
        EqSection eq;
        // setParameters() runs before prepare(), so the values are taken first and prepare() must
        // clamp them again to its rate.
        eq.setParameters (true, false, 20000.0, 20000.0, 30000.0, 19000.0, 25000.0, 0.0, 6.0, -6.0, 1.0, 1.0, 1.0, 1.0, 1.0);
        eq.prepare (c.sampleRate);

        EXPECT_DOUBLE_EQ (eq.getMaximumFrequency(), c.maximum);

        for (auto p : { EqSection::highPassFrequency, EqSection::band1Frequency, EqSection::band2Frequency,
                        EqSection::lowPassFrequency })
            EXPECT_EQ (eq.getTarget (p), (float) c.maximum) << p;

        // Band 3 asked for 19 kHz is only cut where the maximum lies below it, as at 32 kHz.
        EXPECT_EQ (eq.getTarget (EqSection::band3Frequency), (float) std::min (19000.0, c.maximum));

        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        // Full-scale noise through bands clamped to the top must give finite output on both
        // channels.
        for (int i = 0; i < 4096; ++i)
        {
            auto left = noise (random), right = noise (random);
            eq.processSample (left, right, i % 512);
            ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << i;
        }
    }
}

TEST (EqSection, valuesAreClampedIntoTheirRanges)
{
    struct Case { EqSection::Settings in; EqSection::Parameter parameter; float expected; };
    const Flat flat;
    // Copies the flat setting and replaces a single Settings index.
    auto with = [&flat] (int argument, double value) { auto s = flat.settings(); s[(size_t) argument] = value; return s; };

    // Each value beyond its range lands on the nearest end; the high-pass floor is 1 Hz, where
    // band 1's is 20 Hz.
    const Case cases[] {
        { with (0, 0.5), EqSection::highPassFrequency, 1.0f },
        { with (1, 5.0), EqSection::band1Frequency, 20.0f },
        { with (5, -100.0), EqSection::band1Gain, -24.0f },
        { with (7, 30.0), EqSection::band3Gain, 24.0f },
        { with (9, 0.01), EqSection::band1Q, 0.1f },
        { with (12, 50.0), EqSection::lowPassQ, 10.0f },
        { with (6, std::nan ("")), EqSection::band2Gain, 0.0f },  // a non-finite value is ignored
    };

    for (const auto& c : cases)
    {
        auto eq = makeSection (48000.0, flat);
        // A later setParameters() with the first flag false still sets the targets that
        // getTarget() reports.
        eq.setParameters (false, false, c.in);
        EXPECT_EQ (eq.getTarget (c.parameter), c.expected) << c.parameter;
    }
}

TEST (EqSection, repeatedSettingsLeaveARunningGlideAlone)
{
    Flat values;
    auto eq = makeSection (48000.0, values);

    values.gain2 = 12.0;
    eq.setParameters (false, false, values.settings());

    // 100 frames into the glide toward +12 dB.
    for (int i = 0; i < 100; ++i)
    {
        auto l = 0.0f, r = 0.0f;
        eq.processSample (l, r, i);
    }

    const auto midGlide = eq.getCurrentValue (EqSection::band2Gain);
    // Sending the same settings again, with either first flag, must neither restart the glide nor
    // move its current value.
    eq.setParameters (false, false, values.settings());
    eq.setParameters (true, false, values.settings());

    EXPECT_EQ (eq.getCurrentValue (EqSection::band2Gain), midGlide);
    EXPECT_TRUE (eq.isGliding());

    // Another 480 frames; the glide must have ended within these 580 frames in all and sit exactly
    // on its target.
    for (int i = 0; i < 480; ++i)
    {
        auto l = 0.0f, r = 0.0f;
        eq.processSample (l, r, i % 256);
    }

    EXPECT_EQ (eq.getCurrentValue (EqSection::band2Gain), 12.0f);
    EXPECT_FALSE (eq.isGliding());
}

TEST (EqSection, modulationOffsetsOfBothSourcesAdd)
{
    struct Case { int targetA, targetB; float signalA, signalB; EqSection::Parameter parameter; double expected; };
    // With every base position at 0.5, both sources' offsets add to it: 0.5 + 0.1 + 0.15 = 0.75
    // maps to -24 + 48 x 0.75 = +12 dB. A target of -1 aims a source at nothing.
    const Case cases[] {
        // base 0.5 + 0.1 + 0.15 on a gain: -24 + 48 x
        { EqSection::band1Gain, EqSection::band1Gain, 0.1f, 0.15f, EqSection::band1Gain, -24.0 + 48.0 * 0.75 },
        { EqSection::band1Gain, -1, 0.25f, 0.0f, EqSection::band1Gain, -24.0 + 48.0 * 0.75 },
        // offsets beyond the end are clamped to 1
        { EqSection::band2Q, EqSection::band2Q, 0.4f, 0.4f, EqSection::band2Q, 0.1 + 9.9 },
        // a signal of 0 still maps the high-pass through its curve
        { EqSection::highPassFrequency, -1, 0.0f, 0.0f, EqSection::highPassFrequency, 1.0 + 19999.0 * std::pow (0.5, 4.0) },
        { EqSection::band3Frequency, EqSection::lowPassFrequency, -0.5f, -0.2f, EqSection::band3Frequency, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.targetA << " " << c.targetB);
        auto eq = makeSection (48000.0, Flat());
        std::array<float, EqSection::numParameters> half;
        half.fill (0.5f);
        // The 0..1 positions the modulation offsets are added to.
        eq.setNormalisedBase (half);

        const std::vector<float> signalA (64, c.signalA), signalB (64, c.signalB);
        // Source 0 and source 1 each get a target and a 64-sample signal, read at the frame index
        // given to processSample().
        eq.setModulation (0, c.targetA, signalA.data(), 64);
        eq.setModulation (1, c.targetB, signalB.data(), 64);

        auto l = 0.0f, r = 0.0f;
        eq.processSample (l, r, 0);

        // The tolerance is relative to the expected value, 0.1% of it.
        EXPECT_NEAR (eq.getTarget (c.parameter), c.expected, 1.0e-3 * std::abs (c.expected));
    }
}

TEST (EqSection, changingTheModulationAimReturnsThePreviousSettingToItsParameter)
{
    Flat values;
    values.gain1 = 3.0;
    auto eq = makeSection (48000.0, values);
    std::array<float, EqSection::numParameters> base;
    base.fill (0.5f);
    eq.setNormalisedBase (base);

    // Base 0.5 plus 0.5 reaches position 1, so band 1's gain goes to its +24 dB top.
    const std::vector<float> signal (64, 0.5f);
    eq.setModulation (0, EqSection::band1Gain, signal.data(), 64);
    auto l = 0.0f, r = 0.0f;
    eq.processSample (l, r, 0);
    EXPECT_EQ (eq.getTarget (EqSection::band1Gain), 24.0f);

    // Aiming source 0 elsewhere returns band 1's target to its set 3 dB at once, before any frame
    // is processed.
    eq.setModulation (0, EqSection::band2Gain, signal.data(), 64);
    EXPECT_EQ (eq.getTarget (EqSection::band1Gain), 3.0f);
}

TEST (EqSection, gliding8SampleDesignsFollowThePerSampleDesignClosely)
{
    // Reference: the state-variable filters designed anew for every sample of the glide.
    Flat start;
    start.gain2 = -12.0;
    start.band1 = 100.0;
    start.highPass = 40.0;
    auto eq = makeSection (48000.0, start);
    auto reference = makeSection (48000.0, start);

    Flat end = start;
    end.gain2 = 18.0;
    end.band1 = 3000.0;
    end.highPass = 400.0;
    eq.setParameters (false, false, end.settings());
    reference.setParameters (false, false, end.settings());

    // Two trapezoidal integrator states per band for the reference, all starting at zero like the
    // section after makeSection().
    std::array<std::array<double, 2>, EqSection::numBands> state {};
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double worst = 0.0;

    for (int i = 0; i < 2000; ++i)
    {
        const auto x = noise (random);
        auto left = x, right = x;
        eq.processSample (left, right, i % 256);

        // The reference never processes audio: its designs are updated once per frame and read
        // through getFilter(), so each frame uses the design for that frame.
        reference.updateCoefficients();
        double y = x;

        for (int band = 0; band < EqSection::numBands; ++band)
        {
            if (band == 4)
                continue; // the low-pass stands at 20 kHz: out of the path

            // Trapezoidal integration of v1' = u1 - k v1 - v2 and v2' = v1 + u2, fed the band's
            // share of the input (u1, u2): a peak's band-pass gain, or the high-pass's -k and 1.
            // Both give out the input plus v1.
            const auto& f = reference.getFilter (band);
            auto& s = state[(size_t) band];
            // The high-pass is fed -k y into the first integrator and y into the second; a peak is
            // fed its mix times y and nothing into the second.
            const auto u1 = (band == 0 ? -f.k : f.mix) * y, u2 = band == 0 ? y : 0.0;
            // a1..a3 solve the implicit trapezoidal step for both integrators at once, with g and
            // k from the band's design.
            const auto a1 = 1.0 / (1.0 + f.g * (f.g + f.k)), a2 = f.g * a1, a3 = f.g * a2;
            const auto w1 = s[0] + f.g * u1, w2 = s[1] + f.g * u2;
            const auto v1 = a1 * w1 - a2 * w2;
            const auto v2 = a2 * w1 + (1.0 - a3) * w2;
            // Trapezoidal state update: each new state is twice the solved output minus the old
            // state.
            s[0] = 2.0 * v1 - s[0];
            s[1] = 2.0 * v2 - s[1];
            // Bands run in series: each band's output, y plus v1, is the next band's input.
            y += v1;
        }

        // The largest gap over 2000 frames of noise between the section and the per-frame
        // reference must stay below 0.02.
        worst = std::max (worst, std::abs (y - (double) left));
    }

    EXPECT_LT (worst, 0.02);
    EXPECT_EQ (eq.getCurrentValue (EqSection::band2Gain), 18.0f);
    EXPECT_FALSE (eq.isGliding());
}

TEST (EqSection, aNonFiniteStateClearsItselfAndOutputsSilence)
{
    Flat values;
    values.highPass = 100.0;
    values.gain1 = 6.0;
    auto eq = makeSection (48000.0, values);

    // The three non-finite values go into the same section one after the other.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        // Only the left input is bad: its output must come out 0 while the right channel stays
        // finite.
        auto left = bad, right = 0.25f;
        eq.processSample (left, right, 0);
        EXPECT_EQ (left, 0.0f);
        EXPECT_TRUE (std::isfinite (right));

        // The next 63 frames of ordinary input must come out finite on both channels.
        for (int i = 1; i < 64; ++i)
        {
            auto l = 0.25f, r = 0.25f;
            eq.processSample (l, r, i);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        }
    }
}

// The block path filters band by band what processSample() filters frame by frame: the same
// output, to the bit, at rest, gliding, modulated (the high-pass crossing in and out of the path),
// over blocks of odd lengths longer than its chunks, and across a non-finite input.
TEST (EqSection, blockProcessingEqualsFrameByFrameProcessing)
{
    // One configuration run through both paths; blockSize varies from 37 to 256 to cover odd
    // lengths.
    struct Case
    {
        const char* name;
        Flat values;
        int modulationTarget;   // -1 for none
        float modulationDepth;
        bool changeMidway;      // new settings after the first blocks: a glide
        int blockSize;
        bool nonFinite;
    };

    Flat shaped;
    shaped.highPass = 80.0;
    shaped.lowPass = 9000.0;
    shaped.gain1 = 4.0;
    shaped.gain3 = -7.0;

    const Case cases[] {
        { "flat at rest", Flat(), -1, 0.0f, false, 256, false },
        { "shaped at rest", shaped, -1, 0.0f, false, 256, false },
        { "gliding to new settings", Flat(), -1, 0.0f, true, 100, false },
        { "band gain modulated", shaped, EqSection::band2Gain, 0.4f, false, 37, false },
        { "high-pass crossing 20 Hz", Flat(), EqSection::highPassFrequency, 0.3f, true, 256, false },
        { "low-pass modulated", shaped, EqSection::lowPassFrequency, 0.5f, false, 64, false },
        { "non-finite input", shaped, -1, 0.0f, false, 256, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Two sections built the same way: one runs frame by frame, one by blocks.
        auto frameWise = makeSection (48000.0, c.values);
        auto blockWise = makeSection (48000.0, c.values);
        std::array<float, EqSection::numParameters> half;
        half.fill (0.5f);
        frameWise.setNormalisedBase (half);
        blockWise.setNormalisedBase (half);

        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> signal ((size_t) c.blockSize), left ((size_t) c.blockSize), right ((size_t) c.blockSize);

        // 40 blocks per case; the glide starts at block 10 and the infinity arrives at block 20,
        // frame 5.
        for (int block = 0; block < 40; ++block)
        {
            if (c.changeMidway && block == 10)
            {
                auto next = c.values;
                next.band2 = 3000.0;
                next.gain2 = 9.0;
                next.q2 = 3.0;
                frameWise.setParameters (false, false, next.settings());
                blockWise.setParameters (false, false, next.settings());
            }

            for (int i = 0; i < c.blockSize; ++i)
                signal[(size_t) i] = c.modulationDepth * (float) std::sin (0.01 * (block * c.blockSize + i));

            frameWise.setModulation (0, c.modulationTarget, signal.data(), c.blockSize);
            blockWise.setModulation (0, c.modulationTarget, signal.data(), c.blockSize);

            for (int i = 0; i < c.blockSize; ++i)
            {
                left[(size_t) i] = noise (random);
                right[(size_t) i] = noise (random);
            }

            if (c.nonFinite && block == 20)
                left[5] = std::numeric_limits<float>::infinity();

            // Copies of the input run frame by frame with the in-block index, for bit-exact
            // comparison.
            auto expectedLeft = left, expectedRight = right;

            for (int i = 0; i < c.blockSize; ++i)
                frameWise.processSample (expectedLeft[(size_t) i], expectedRight[(size_t) i], i);

            blockWise.process (left.data(), right.data(), c.blockSize);

            for (int i = 0; i < c.blockSize; ++i)
            {
                ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << "block " << block << " frame " << i;
                ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << "block " << block << " frame " << i;
            }
        }
    }
}

TEST (EqSection, modulatedProcessingDoesNotAllocate)
{
    // Without a counting allocator the count would mean nothing, so the test is skipped.
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "no counting allocator in this build";

    auto eq = makeSection (48000.0, Flat());
    std::vector<float> lfo (256);

    for (size_t i = 0; i < lfo.size(); ++i)
        lfo[i] = 0.3f * (float) std::sin (0.05 * (double) i);

    int allocations = 0;
    {
        // The trap counts allocations made in its scope; the count is read before the trap is
        // destroyed.
        const vesk::test::AllocationTrap trap;

        for (int block = 0; block < 50; ++block)
        {
            eq.setModulation (0, EqSection::band2Frequency, lfo.data(), 256);
            eq.setModulation (1, EqSection::band2Gain, lfo.data(), 256);

            // Automation once per block, and the section switched off and on.
            auto automated = Flat();
            automated.band3 = 1000.0 + 50.0 * block;
            eq.setParameters (false, false, automated.settings());

            // Every tenth block from block 5, restartAtTargets() is called as well.
            if (block % 10 == 5)
                eq.restartAtTargets();

            for (int i = 0; i < 256; ++i)
            {
                auto l = 0.1f, r = -0.1f;
                eq.processSample (l, r, i);
            }
        }

        allocations = trap.count();
    }

    EXPECT_EQ (allocations, 0);
}

// Low, narrow bands ring long after the input stops, and then fall silent: the output's
// small-value cut must not kick the band at every zero crossing, which made such bands hum on
// at a few 1e-6 for ever. They fall within the ring time the section predicts, and not in a
// small part of it.
TEST (EqSection, lowNarrowBandsFallSilentWithinTheirPredictedRingTime)
{
    struct Case { const char* name; Flat values; };
    Flat highPass;  highPass.highPass = 40.0;  highPass.qHigh = 10.0;
    Flat boost;     boost.band1 = 20.0;        boost.q1 = 10.0;  boost.gain1 = 24.0;
    Flat cut;       cut.band2 = 60.0;          cut.q2 = 8.0;     cut.gain2 = -18.0;
    Flat lowPass;   lowPass.lowPass = 30.0;    lowPass.qLow = 6.0;

    const Case cases[] {
        { "high-pass at 40 Hz, Q 10", highPass },
        { "boost at 20 Hz, Q 10", boost },
        { "cut at 60 Hz, Q 8", cut },
        { "low-pass at 30 Hz, Q 6", lowPass },
    };

    constexpr double rate = 48000.0;
    constexpr float silent = 1.0e-7f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto eq = makeSection (rate, c.values);
        // Zero positions and zero spread for every parameter.
        const std::array<float, EqSection::numParameters> positions {}, noSpread {};

        // The loudest the ring can start from: a unit input through the band at its peak.
        double nepers = -std::log (silent);
        double predicted = 0.0;

        for (const auto& band : EqSection::ringing (rate, c.values.settings(), positions, noSpread))
            nepers += std::log (band.gain);

        // The section's predicted fall time, in samples, summed over the bands it returns.
        for (const auto& band : EqSection::ringing (rate, c.values.settings(), positions, noSpread))
            predicted += band.samplesToFallBy (nepers);

        std::mt19937 random (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        // One second of noise to excite the band fully before the input stops.
        for (int i = 0; i < (int) rate; ++i)
        {
            auto left = noise (random), right = left;
            eq.processSample (left, right, i % 256);
        }

        int lastLoud = -1;

        // 30 seconds of silence; lastLoud keeps the last frame whose left output is at or above
        // 1e-7.
        for (int i = 0; i < 30 * (int) rate; ++i)
        {
            auto left = 0.0f, right = 0.0f;
            eq.processSample (left, right, i % 256);

            if (std::abs (left) >= silent)
                lastLoud = i;
        }

        // The output must fall silent within the predicted time, but not in less than a quarter of
        // it.
        EXPECT_LT (lastLoud + 1, predicted);
        EXPECT_GT (4.0 * (lastLoud + 1), predicted);
    }
}
