#include "engine/IrRebuildSteps.h"
#include "library/ExportResampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vesk::library::ExportResampler;

juce::AudioBuffer<float> sine (double frequency, double rate, int length, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> buffer (1, length);

    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate));

    return buffer;
}

/** RMS over the middle half, away from the edges where the signal starts and stops. */
double middleRms (const juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    double sum = 0.0;

    for (int i = n / 4; i < 3 * n / 4; ++i)
        sum += (double) buffer.getSample (0, i) * (double) buffer.getSample (0, i);

    return std::sqrt (sum / (double) (n / 2));
}

/** A Gaussian pulse (no content near any Nyquist frequency) centred on a sample. */
juce::AudioBuffer<float> pulseAt (int centre, int length, double widthSamples)
{
    juce::AudioBuffer<float> buffer (1, length);

    for (int i = 0; i < length; ++i)
    {
        const auto x = ((double) i - (double) centre) / widthSamples;
        buffer.setSample (0, i, (float) std::exp (-0.5 * x * x));
    }

    return buffer;
}

/** The peak's position in samples, refined by a parabola through its neighbours. */
double peakPosition (const juce::AudioBuffer<float>& buffer)
{
    const auto* s = buffer.getReadPointer (0);
    int best = 0;

    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (s[i] > s[best])
            best = i;

    if (best == 0 || best == buffer.getNumSamples() - 1)
        return best;

    const auto a = s[best - 1], b = s[best], c = s[best + 1];
    return best + 0.5 * (a - c) / (a - 2.0f * b + c);
}

double sum (const juce::AudioBuffer<float>& buffer)
{
    double total = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        total += buffer.getSample (0, i);

    return total;
}
} // namespace

TEST (ExportResampler, lengthsFollowTheRateRatioRoundedUp)
{
    struct Case { int length; double from, to; int expected; };
    const Case cases[] { { 96000, 48000.0, 44100.0, 88200 },  // 2 s at 48 kHz
                         { 96000, 48000.0, 48000.0, 96000 },
                         { 96000, 48000.0, 192000.0, 384000 },
                         { 1, 48000.0, 44100.0, 1 },
                         { 100, 96000.0, 44100.0, 46 },       // 45.9375 rounds up
                         { 0, 48000.0, 44100.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples, " + juce::String (c.from) + " -> " + juce::String (c.to));
        EXPECT_EQ (ExportResampler::resampledLength (c.length, c.from, c.to), c.expected);

        juce::AudioBuffer<float> source (2, c.length), destination;
        source.clear();
        ASSERT_TRUE (ExportResampler().process (source, destination, c.from, c.to));
        EXPECT_EQ (destination.getNumSamples(), c.expected);
        EXPECT_EQ (destination.getNumChannels(), 2);
    }
}

TEST (ExportResampler, aToneAboveTheNewNyquistFrequencyIsRemovedNotFoldedBack)
{
    // 30 kHz at 96 kHz would fold to 14.1 kHz at 44.1 kHz; 10 kHz passes. Levels are scaled by
    // 96 / 44.1, the engine's rule for a file at another rate.
    const ExportResampler resampler;
    const auto levelRule = 96000.0 / 44100.0;
    juce::AudioBuffer<float> out;

    ASSERT_TRUE (resampler.process (sine (30000.0, 96000.0, 96000), out, 96000.0, 44100.0));
    EXPECT_LT (middleRms (out), 1.0e-4 * levelRule * std::sqrt (0.5)); // below -80 dB

    ASSERT_TRUE (resampler.process (sine (10000.0, 96000.0, 96000), out, 96000.0, 44100.0));
    EXPECT_NEAR (middleRms (out) / (levelRule * std::sqrt (0.5)), 1.0, 1.0e-3);
}

TEST (ExportResampler, peaksStayAtTheirTimeAndTheLevelFollowsTheEngineRule)
{
    // A peak at sample 1000 of 48 kHz is at 20.833 ms: sample 918.75 at 44.1 kHz, 2000 at
    // 96 kHz. The engine's own resampler reads a file of another rate with the samples scaled by
    // the rate ratio; resampled here and back there, the response's sum (its level at low
    // frequencies) comes back unchanged.
    struct Case { double from, to; };
    const Case cases[] { { 48000.0, 44100.0 }, { 48000.0, 96000.0 }, { 48000.0, 192000.0 },
                         { 96000.0, 44100.0 }, { 44100.0, 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        const auto centre = (int) (c.from / 48.0);  // 20.833 ms
        const auto source = pulseAt (centre, (int) (c.from / 10.0), c.from / 4000.0);
        juce::AudioBuffer<float> out, back;

        ASSERT_TRUE (ExportResampler().process (source, out, c.from, c.to));
        EXPECT_NEAR (peakPosition (out) / c.to, (double) centre / c.from, 0.02 / c.to);
        EXPECT_NEAR (sum (out), sum (source), 1.0e-4 * sum (source));

        ASSERT_TRUE (kestra::resampleBuffer (out, back, 1, c.to, c.from, {}));
        EXPECT_NEAR (sum (back), sum (source), 1.0e-3 * sum (source));
    }
}

TEST (ExportResampler, aStopRequestEndsTheWork)
{
    juce::AudioBuffer<float> source (1, 200000), destination;
    source.clear();
    int polls = 0;

    EXPECT_FALSE (ExportResampler().process (source, destination, 48000.0, 44100.0, [&polls] { return ++polls > 2; }));
    EXPECT_EQ (polls, 3);
}
