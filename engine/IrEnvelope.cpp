/*
 * Shapes the two ends of an impulse-response buffer. set() stores the fade settings in atomics,
 * and applyToBuffer() reads each of them once. It then zeroes the first and last samples and
 * scales the fade-in and fade-out regions in place. Each fade takes its length from a fraction of
 * the buffer, and its gains from a CurveGains sequence whose steepness comes from getCurveBase.
 */
#include "engine/IrEnvelope.h"

#include <cmath>

namespace
{
/** The curve base B of a curve value: the midpoint gain of every curve is 1 / (B + 1). The
    decibel power is taken in single precision, as the drawn overlay does.
*/
double getCurveBase (float curve, float rangeDb) noexcept
{
    if (curve <= 0.5f)
    {
        // Curve 0 puts x at -rangeDb and curve 0.5 puts it at -6. With rangeDb 60, curve 0 gives a
        // midpoint gain of 0.001 and a base of 999.
        const auto x = 2.0f * curve * (rangeDb - 6.0f) - rangeDb;
        const auto midpointGain = std::pow (10.0f, x / 20.0f);
        return 1.0 / (double) midpointGain - 1.0;
    }

    const auto x = 2.0f * (1.0f - curve) * (rangeDb - 6.0f) - rangeDb;
    // The upper half mirrors the lower: with rangeDb 60, curve 1 gives a midpoint gain of 0.999
    // and a base of about 0.001.
    const auto midpointGain = 1.0f - std::pow (10.0f, x / 20.0f);
    return 1.0 / (double) midpointGain - 1.0;
}
} // namespace

IrEnvelope::CurveGains::CurveGains (float curve, float rangeDb, int numGains) noexcept
    : length ((double) numGains)
{
    const auto base = getCurveBase (curve, rangeDb);

    if (base <= 0.0)
    {
        kind = Kind::full;
        return;
    }

    if (std::isnan (base) || base == 1.0)
        return;

    // This makes ratio^(length/2) equal to base. With base 9 and length 4, ratio is 3,
    // ratioToLength is 81 and increment is 2/80 = 0.025.
    ratio = std::pow (base, 2.0 / length);
    const auto ratioToLength = std::pow (ratio, length);

    if (! std::isfinite (ratio))
    {
        // A base beyond double range is the limit of an ever steeper curve: silent
        // until the fade ends.
        kind = Kind::silent;
        return;
    }

    // A base this close to 1 cannot be told from a line, and the formula would divide by 0.
    if (ratioToLength == 1.0)
        return;

    // With this increment, increment times 1, ratio, ..., ratio^(length-1) sums to exactly 1.
    increment = (ratio - 1.0) / (ratioToLength - 1.0);
    kind = Kind::exponential;
}

int IrEnvelope::getFadeLength (double fraction, int numSamples) noexcept
{
    // Rounds to the nearest sample and clamps to 0..numSamples: a fraction of 0.25 over 1000
    // samples gives 250.
    const auto wanted = std::nearbyint (fraction * (double) numSamples);
    return wanted >= (double) numSamples ? numSamples : juce::jmax (0, (int) wanted);
}

void IrEnvelope::set (float newFadeInLength, float newFadeInCurve, float newFadeOutStart, float newFadeOutCurve,
                      float newRangeDb) noexcept
{
    fadeInLength.store (newFadeInLength);
    fadeInCurve.store (newFadeInCurve);
    fadeOutStart.store (newFadeOutStart);
    fadeOutCurve.store (newFadeOutCurve);
    rangeDb.store (newRangeDb);
}

void IrEnvelope::applyToBuffer (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept
{
    const auto inLength = fadeInLength.load();
    const auto inCurve = fadeInCurve.load();
    const auto outStart = fadeOutStart.load();
    const auto outCurve = fadeOutCurve.load();
    const auto range = rangeDb.load();

    const auto numChannels = buffer.getNumChannels();
    jassert (numSamples <= buffer.getNumSamples());
    const auto n = juce::jmin (numSamples, buffer.getNumSamples());

    if (numChannels == 0 || n <= 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();

    if (inLength > 0.0f)
    {
        const auto length = getFadeLength ((double) inLength, n);

        // The first sample is silenced even when the fade is only 0 or 1 sample long.
        for (int c = 0; c < numChannels; ++c)
            channels[c][0] = 0.0f;

        if (length > 1)
        {
            CurveGains gains (inCurve, range, length);

            for (int k = 1; k < length; ++k)
            {
                const auto gain = gains.next();

                for (int c = 0; c < numChannels; ++c)
                    channels[c][k] = (float) ((double) channels[c][k] * gain);
            }
        }
    }

    if (outStart < 1.0f)
    {
        const auto length = getFadeLength ((double) (1.0f - outStart), n);

        for (int c = 0; c < numChannels; ++c)
            channels[c][n - 1] = 0.0f;

        if (length > 1)
        {
            CurveGains gains (outCurve, range, length);

            // j counts back from the last sample, so the fade-out runs the fade-in's gain curve
            // from the end. With outStart 0.75 and n 1000, samples 998 down to 750 are scaled.
            for (int j = 1; j < length; ++j)
            {
                const auto gain = (float) gains.next();

                for (int c = 0; c < numChannels; ++c)
                    channels[c][n - 1 - j] *= gain;
            }
        }
    }
}
