/*
 * Tests the state-variable filter against its analogue prototype and checks how it treats its
 * cutoff and resonance settings. makeFilter prepares a filter, sets the output type, sets the
 * cutoff and resonance without ramping and then updates the coefficients, in that order, before
 * any sample is processed. measuredGain lets a sine settle for half a second, then correlates the
 * output with sine and cosine to find the amplitude. The remaining tests check the cutoff limits,
 * the 10 ms ramps of cutoff and resonance, that smoothing with no ramp pending changes nothing,
 * that damping stays even when resonance is too high, behaviour under fast modulation, and
 * recovery from non-finite input or settings.
 */
#include <gtest/gtest.h>

#include "engine/StateVariableFilter.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

StateVariableFilter makeFilter (double sampleRate, int output, float cutoffHz, float resonance)
{
    StateVariableFilter filter;
    filter.prepare (sampleRate);
    filter.setType (output);
    filter.setCutoffImmediate (cutoffHz);
    filter.setResonanceImmediate (resonance);
    filter.updateCoefficients();
    return filter;
}

/** The trapezoidal filter is the analogue prototype 1 / (s^2 + 2R s + 1) seen through a
    bilinear transform pre-warped at the cutoff.
*/
double analyticGain (int output, double frequencyHz, double cutoffHz, double resonance, double sampleRate)
{
    // Damping falls as resonance rises. Resonance 0 gives s^2 + 2s + 1, a double real pole;
    // resonance 0.9 leaves 2 * 0.1 = 0.2 for the s term.
    const auto damping = 1.0 - resonance;
    // The frequency is pre-warped the same way as the cutoff, so at frequencyHz == cutoffHz the
    // ratio is 1 and s is exactly j.
    const std::complex<double> s (0.0, std::tan (pi * frequencyHz / sampleRate) / std::tan (pi * cutoffHz / sampleRate));
    const auto denominator = s * s + 2.0 * damping * s + 1.0;

    switch (output)
    {
        case StateVariableFilter::lowPass:  return std::abs (1.0 / denominator);
        case StateVariableFilter::bandPass: return std::abs (s / denominator);
        case StateVariableFilter::highPass: return std::abs (s * s / denominator);
        // The notch numerator s^2 + 1 is zero at s = j, so the expected gain at the cutoff is 0.
        case StateVariableFilter::notch:    return std::abs ((s * s + 1.0) / denominator);
        default:                            return 0.0;
    }
}

/** Steady-state gain of a sine through the filter, fitted by correlation over whole periods. */
double measuredGain (StateVariableFilter& filter, double frequencyHz, double sampleRate)
{
    // The filter settles for sampleRate / 2 samples, 24000 at 48 kHz. About a quarter as many
    // periods as the frequency in Hz are then measured, at least one: 1000 Hz at 48 kHz gives 250
    // periods over 12000 samples.
    const auto settle = (int) sampleRate / 2;
    const auto periods = juce::jmax (1, (int) std::round (frequencyHz * 0.25));
    const auto measure = (int) std::round (periods * sampleRate / frequencyHz);
    const auto omega = 2.0 * pi * frequencyHz / sampleRate;

    double inPhase = 0.0, quadrature = 0.0;

    for (int i = 0; i < settle + measure; ++i)
    {
        const auto y = (double) filter.processSample ((float) std::sin (omega * i), 0);

        if (i >= settle)
        {
            inPhase += y * std::sin (omega * i);
            quadrature += y * std::cos (omega * i);
        }
    }

    // For an output of A sin (wi + phase) over whole periods, the two sums have magnitude A * N /
    // 2, so doubling and dividing by N recovers A.
    return 2.0 * std::hypot (inPhase, quadrature) / measure;
}
} // namespace

TEST (StateVariableFilter, sineGainMatchesTheAnalyticResponse)
{
    constexpr double sampleRate = 48000.0;
    const int outputs[] { StateVariableFilter::lowPass, StateVariableFilter::bandPass,
                          StateVariableFilter::highPass, StateVariableFilter::notch };

    // The ratios place the probe below, at and above the cutoff. The tolerance is 0.2% of the
    // expected gain plus 1e-4, so a gain near zero, such as the notch at its centre, still has
    // some room.
    for (const float cutoff : { 200.0f, 1000.0f, 6000.0f })
        for (const float resonance : { 0.0f, 0.5f, 0.9f })
            for (const double ratio : { 0.37, 1.0, 2.9 })
                for (const int output : outputs)
                {
                    SCOPED_TRACE (juce::String ("output ") + juce::String (output) + " cutoff " + juce::String (cutoff)
                                  + " resonance " + juce::String (resonance) + " at " + juce::String (ratio) + " x cutoff");

                    auto filter = makeFilter (sampleRate, output, cutoff, resonance);
                    const auto expected = analyticGain (output, ratio * cutoff, cutoff, resonance, sampleRate);
                    const auto measured = measuredGain (filter, ratio * cutoff, sampleRate);

                    EXPECT_NEAR (measured, expected, 2.0e-3 * expected + 1.0e-4);
                }
}

// Below 44.1 kHz the top of the range keeps the place 20 kHz has at 44.1 kHz, relative to the
// rate: closer to half the rate the filter would ring for seconds, or run away.
TEST (StateVariableFilter, cutoffIsLimitedBelowHalfTheSampleRate)
{
    struct Case { double sampleRate; float requested, expected; };
    // The first case clamps to 1 Hz at the bottom. At 44.1 kHz and above, the top is 22000. Below
    // that, the top scales as rate * 20000 / 44100: 32000 gives 14512.472 and 22050 gives 10000.
    // 8000 Hz at 32 kHz is under the top and passes through unchanged.
    const Case cases[] {
        { 44100.0, 0.5f,     1.0f },
        { 44100.0, 30000.0f, 22000.0f },
        { 48000.0, 30000.0f, 22000.0f },
        { 32000.0, 30000.0f, 14512.472f },
        { 22050.0, 20000.0f, 10000.0f },
        { 32000.0, 8000.0f,  8000.0f },
    };

    for (const auto& c : cases)
    {
        StateVariableFilter filter;
        filter.prepare (c.sampleRate);
        filter.setCutoffImmediate (c.requested);
        EXPECT_EQ (filter.getCutoff(), c.expected) << c.requested << " Hz at " << c.sampleRate;
    }
}

TEST (StateVariableFilter, cutoffRampLandsOnItsTargetOnTheLastSmoothedSample)
{
    // The ramp lasts 441 samples at 44.1 kHz and 480 at 48 kHz, 10 ms in both cases. The cutoff
    // must stay under the target until the last smoothed sample and equal it exactly on that
    // sample.
    for (const auto& [sampleRate, rampLength] : { std::pair { 44100.0, 441 }, { 48000.0, 480 } })
    {
        SCOPED_TRACE (sampleRate);
        auto filter = makeFilter (sampleRate, StateVariableFilter::lowPass, 1000.0f, 0.3f);
        filter.setCutoff (5000.0f);

        for (int i = 1; i < rampLength; ++i)
        {
            filter.processSampleSmoothed (0.0f, 0);
            ASSERT_LT (filter.getCutoff(), 5000.0f) << "sample " << i;
        }

        filter.processSampleSmoothed (0.0f, 0);
        EXPECT_EQ (filter.getCutoff(), 5000.0f);
    }
}

// A glide across the range spends as long on each octave: a quarter, half and three quarters of
// the way through it the cutoff stands at the geometric points between its ends.
TEST (StateVariableFilter, theCutoffGlidesInOctaves)
{
    for (const auto& [from, to] : { std::pair { 20.0f, 20000.0f }, { 20000.0f, 20.0f }, { 100.0f, 12800.0f } })
    {
        SCOPED_TRACE (juce::String (from) + " Hz to " + juce::String (to) + " Hz");
        auto filter = makeFilter (48000.0, StateVariableFilter::lowPass, from, 0.3f);
        filter.setCutoff (to);

        for (int i = 1; i <= 480; ++i)
        {
            filter.processSampleSmoothed (0.0f, 0);

            if (i % 120 == 0)
            {
                // From 20 Hz to 20 kHz, halfway (sample 240) expects 20 * 1000^0.5, about 632.5
                // Hz, not the linear midpoint.
                const auto expected = from * std::pow (to / from, (float) i / 480.0f);
                EXPECT_NEAR (filter.getCutoff(), expected, 1.0e-3f * expected) << "sample " << i;
            }
        }
    }
}

TEST (StateVariableFilter, theResonanceInUseFollowsItsRampAndItsLimit)
{
    auto filter = makeFilter (44100.0, StateVariableFilter::lowPass, 1000.0f, 0.3f);
    EXPECT_FLOAT_EQ (filter.getResonance(), 0.3f);

    filter.setResonance (0.7f);
    // getResonance reports the value in use, not the target set with setResonance.
    EXPECT_FLOAT_EQ (filter.getResonance(), 0.3f) << "a target is not in use before the audio moves to it";

    for (int i = 0; i < 441; ++i)
        filter.processSampleSmoothed (0.0f, 0);

    EXPECT_FLOAT_EQ (filter.getResonance(), 0.7f);

    filter.setResonanceImmediate (5.0f);
    // An immediate resonance of 5 is clamped to maximumResonance.
    EXPECT_FLOAT_EQ (filter.getResonance(), StateVariableFilter::maximumResonance);
}

TEST (StateVariableFilter, smoothedProcessingWithIdleRampsMatchesPlainProcessing)
{
    auto plain = makeFilter (48000.0, StateVariableFilter::highPass, 700.0f, 0.6f);
    // The copy starts from identical state. With no ramp pending, smoothed and plain processing
    // must agree exactly, sample by sample and channel by channel.
    auto smoothed = plain;
    const auto noise = vesk::test::makeNoise (2, 2000, 12345);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (smoothed.processSampleSmoothed (noise.getSample (channel, i), channel),
                       plain.processSample (noise.getSample (channel, i), channel));
}

// Whatever resonance comes in, the filter keeps some damping: a ringing impulse dies away.
TEST (StateVariableFilter, excessiveResonanceStillRingsOut)
{
    constexpr double sampleRate = 48000.0;

    for (const bool ramped : { false, true })
    {
        SCOPED_TRACE (ramped ? "ramped" : "immediate");
        auto filter = makeFilter (sampleRate, StateVariableFilter::bandPass, 1000.0f, 0.5f);

        // Both 1.7 ramped and 1.2 immediate lie above 1, where the prototype's damping 1 -
        // resonance would turn negative.
        if (ramped)
            filter.setResonance (1.7f);
        else
            filter.setResonanceImmediate (1.2f);

        float earlyPeak = 0.0f, latePeak = 0.0f;

        for (int i = 0; i < (int) sampleRate; ++i)
        {
            // The impulse comes at sample 1000. The early peak is taken before sample 3000, and
            // the late peak over the last 0.1 s, from sample 43200 to 48000.
            const auto y = std::abs (filter.processSampleSmoothed (i == 1000 ? 1.0f : 0.0f, 0));

            if (i < 3000)
                earlyPeak = juce::jmax (earlyPeak, y);
            else if (i >= 43200)
                latePeak = juce::jmax (latePeak, y);
        }

        EXPECT_GT (earlyPeak, 0.1f);
        EXPECT_LT (latePeak, 1.0e-6f * earlyPeak);
    }
}

// Resonance and cutoff driven per sample by a fast, deep modulation, as a routed LFO does.
TEST (StateVariableFilter, stressOfModulatedResonanceStaysFiniteAndBounded)
{
    constexpr double sampleRate = 48000.0;
    const auto noise = vesk::test::makeNoise (2, (int) sampleRate * 4, 2024);
    juce::Random random (77);

    for (const int output : { (int) StateVariableFilter::lowPass, (int) StateVariableFilter::highPass,
                              (int) StateVariableFilter::unitGainBandPass, (int) StateVariableFilter::notch })
    {
        SCOPED_TRACE (output);
        auto filter = makeFilter (sampleRate, output, 1000.0f, 0.5f);
        float peak = 0.0f;

        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            const auto lfo = (float) std::sin (2.0 * pi * 7.0 * i / sampleRate);
            // The resonance swings from 0.882 - 1.5 = -0.618 up to 0.882 + 1.5 + 0.1 = 2.482,
            // beyond both ends. The cutoff spans 20 Hz to 20 kHz as 20 * 1000^x, with x clamped to
            // 0..1.
            filter.setResonance (0.98f * 0.9f + 1.5f * lfo + 0.1f * random.nextFloat());
            filter.setCutoff (20.0f * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, 0.5f + lfo)));

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto y = filter.processSampleSmoothed (noise.getSample (channel, i), channel);
                ASSERT_TRUE (std::isfinite (y)) << "sample " << i;
                peak = juce::jmax (peak, std::abs (y));
            }
        }

        EXPECT_LT (peak, 200.0f);
    }
}

TEST (StateVariableFilter, nonFiniteStateResetsItselfInsteadOfEmittingNaNForEver)
{
    const float poison[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };

    for (const auto bad : poison)
    {
        SCOPED_TRACE (bad);
        auto filter = makeFilter (44100.0, StateVariableFilter::lowPass, 2000.0f, 0.7f);
        auto fresh = filter;
        const auto noise = vesk::test::makeNoise (1, 500, 5);

        for (int i = 0; i < 100; ++i)
            filter.processSample (noise.getSample (0, i), 0);

        // A NaN or infinite input yields 0. Afterwards the filter must match exactly a copy made
        // before any samples, so its state has been cleared to that of a fresh filter.
        EXPECT_EQ (filter.processSample (bad, 0), 0.0f);

        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_EQ (filter.processSample (noise.getSample (0, i), 0), fresh.processSample (noise.getSample (0, i), 0));
    }

    auto filter = makeFilter (44100.0, StateVariableFilter::lowPass, 2000.0f, 0.7f);
    // Non-finite settings, ramped or immediate, leave the filter producing finite output. The
    // cutoff in use stays at 2000 Hz.
    filter.setCutoff (std::numeric_limits<float>::quiet_NaN());
    filter.setResonance (std::numeric_limits<float>::infinity());
    filter.setCutoffImmediate (std::numeric_limits<float>::quiet_NaN());
    filter.setResonanceImmediate (std::numeric_limits<float>::quiet_NaN());
    filter.updateCoefficients();

    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (std::isfinite (filter.processSampleSmoothed (1.0f, 0)));
    EXPECT_EQ (filter.getCutoff(), 2000.0f);
}
