/*
 * Generates a test tone and reads tones back out in three ways. toneAmplitude takes one
 * Kaiser-windowed DFT bin over the middle half, for spectral purity. toneLevelsDb fits a sine and
 * cosine in each short window to track level over time, and toneGaps turns those levels into
 * counts and lengths of dropouts. The rest is plain arithmetic: rms, energy, peak position and
 * frequency folding.
 */
#include "support/ToneLevels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vesk::test
{
namespace
{
/** The zeroth modified Bessel function of the first kind, by its series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;

    // Each step multiplies the term by (x/(2k))^2, giving (x/2)^(2k)/(k!)^2. It stops once the
    // term is under 1e-20 of the sum or after 199 terms; at x = 20 the terms peak near k = 10 and
    // the tolerance is met in the forties.
    for (int k = 1; k < 200 && term > 1.0e-20 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}
} // namespace

juce::AudioBuffer<float> makeTone (double frequencyHz, double rate, int lengthSamples, int numChannels, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, lengthSamples);
    // 40 ms at the rate, capped at half the tone and at least one sample; e.g. 48000 Hz gives 1920
    // samples, and a 1000-sample tone gets 500.
    const auto fade = std::max (1, std::min ((int) (0.04 * rate), lengthSamples / 2));

    for (int i = 0; i < lengthSamples; ++i)
    {
        const auto edge = std::min (i, lengthSamples - 1 - i);
        // edge counts from the nearer end, so the fade-out mirrors the fade-in, rising along half
        // a cosine from 0 at the outermost sample to 1 at fade samples in.
        const auto gain = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fade);
        const auto value = (float) (amplitude * gain
                                    * std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double) i / rate));

        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, value);
    }

    return buffer;
}

double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, double frequencyHz, double rate)
{
    // The middle half, a quarter away from each end of the buffer.
    const auto length = buffer.getNumSamples() / 2;
    const auto start = buffer.getNumSamples() / 4;
    const auto* samples = buffer.getReadPointer (channel);
    constexpr double beta = 20.0;
    const auto norm = besselI0 (beta);
    std::complex<double> sum;
    double windowSum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        // x runs from -1 to 1 across the window, so the weight I0(beta sqrt(1 - x^2)) / I0(beta)
        // is 1 at the centre and 1/I0(20) at both ends.
        const auto x = 2.0 * i / (length - 1) - 1.0;
        const auto window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x))) / norm;
        const auto phase = -juce::MathConstants<double>::twoPi * frequencyHz * (double) (start + i) / rate;
        sum += window * (double) samples[start + i] * std::complex<double> (std::cos (phase), std::sin (phase));
        windowSum += window;
    }

    // A sine of amplitude A contributes A/2 times the window's sum to this bin, so doubling and
    // dividing by that sum gives A.
    return 2.0 * std::abs (sum) / windowSum;
}

namespace
{
/** The amplitude of a sine and cosine at omega (radians a sample) fitted by least squares to the
    samples from start to end: the normal equations of x ~ a sin + b cos. */
double fittedToneAmplitude (const float* samples, int start, int end, double omega)
{
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0;

    for (int i = start; i < end; ++i)
    {
        const auto s = std::sin (omega * i), c = std::cos (omega * i), x = (double) samples[i];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x * s;
        xc += x * c;
    }

    // Zero for an empty window (start not below end), where every sum stays 0.
    const auto determinant = ss * cc - sc * sc;

    if (determinant == 0.0)
        return 0.0;

    // Solves [ss sc; sc cc][a b] = [xs xc] by Cramer's rule; hypot of a and b is the amplitude
    // whatever the tone's phase.
    return std::hypot ((xs * cc - xc * sc) / determinant, (xc * ss - xs * sc) / determinant);
}
} // namespace

std::vector<double> toneLevelsDb (const juce::AudioBuffer<float>& buffer, int channel, double frequencyHz, double rate,
                                  int from, int numWindows, double windowSeconds)
{
    const auto* samples = buffer.getReadPointer (channel);
    const auto omega = juce::MathConstants<double>::twoPi * frequencyHz / rate;
    std::vector<double> levels;

    for (int w = 0; w < numWindows; ++w)
    {
        // Bounds are rounded from the window's start time, so fractional windows alternate in
        // length without drifting; e.g. 1 ms at 44100 Hz gives offsets 0, 44, 88, 132, 176, 221.
        // The end is clipped to the buffer; the start is not.
        const auto start = from + (int) std::lround (w * windowSeconds * rate);
        const auto end = std::min (buffer.getNumSamples(), from + (int) std::lround ((w + 1) * windowSeconds * rate));
        levels.push_back (decibels (fittedToneAmplitude (samples, start, end, omega)));
    }

    return levels;
}

ToneGaps toneGaps (const std::vector<double>& levelsDb, double floorDb, double windowSeconds, double marginDb)
{
    ToneGaps gaps;
    auto run = 0;

    for (size_t w = 0; w <= levelsDb.size(); ++w)
    {
        // Runs one past the last window, so a quiet run that reaches the end is closed and counted
        // like any other.
        if (w < levelsDb.size() && levelsDb[w] < floorDb - marginDb)
        {
            ++run;
            continue;
        }

        if (run > 0)
            ++gaps.count;

        // E.g. three consecutive quiet windows of 1 ms give 0.003 s.
        gaps.longestSeconds = std::max (gaps.longestSeconds, run * windowSeconds);
        run = 0;
    }

    return gaps;
}

double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getNumSamples() > 0 ? std::sqrt (energy (buffer, channel) / buffer.getNumSamples()) : 0.0;
}

double energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* samples = buffer.getReadPointer (channel);
    double sum = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        sum += (double) samples[i] * (double) samples[i];

    return sum;
}

double decibels (double amplitudeRatio)
{
    // Zero and negative ratios give -400 instead of the minus infinity log10 of zero would.
    return amplitudeRatio > 0.0 ? 20.0 * std::log10 (amplitudeRatio) : -400.0;
}

int peakIndex (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* samples = buffer.getReadPointer (channel);
    int best = 0;

    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (samples[i]) > std::abs (samples[best]))
            best = i;

    return best;
}

double betweenNyquistFrequencies (double rateA, double rateB)
{
    // The mean of rateA/2 and rateB/2; e.g. 44100 and 48000 give 23025 Hz, above 22050 and below
    // 24000.
    return 0.25 * (rateA + rateB);
}

double foldedFrequency (double frequencyHz, double rate)
{
    const auto wrapped = std::fmod (frequencyHz, rate);
    // fmod brings the frequency into 0..rate and the upper half mirrors down; e.g. at 48000 Hz,
    // 30000 Hz folds to 18000 Hz and 50000 Hz to 2000 Hz.
    return wrapped > 0.5 * rate ? rate - wrapped : wrapped;
}
} // namespace vesk::test
