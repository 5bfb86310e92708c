/*
 * Adds, mixes, sums and copies the first numSamples of channels 0 and 1 (channel 0 for the mono
 * calls) between AudioBuffers; makes a trimmed, faded copy of a buffer; and zeroes non-finite
 * samples. Each combining call checks whether the destination overlaps its sources and takes a
 * restrict-qualified loop when they are apart, a plain loop when they are not. A count of zero or
 * less leaves the buffers untouched.
 */
#include "engine/StereoBufferHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kestra
{
namespace
{
    // Plain loops over restrict-qualified pointers: the compiler vectorises them, and the result
    // is identical to element-by-element arithmetic.
    void addInto (float* __restrict dst, const float* __restrict src, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            dst[i] += src[i];
    }

    void mixInto (float* __restrict dst, const float* __restrict src, int n, float g1, float g2) noexcept
    {
        for (int i = 0; i < n; ++i)
            dst[i] = dst[i] * g1 + src[i] * g2;
    }

    void sumInto (float* __restrict dst, const float* __restrict a, const float* __restrict b, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            dst[i] = a[i] + b[i];
    }

    // The same operations when the arrays may alias (a buffer combined with itself).
    void addIntoAliased (float* dst, const float* src, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            dst[i] += src[i];
    }

    void mixIntoAliased (float* dst, const float* src, int n, float g1, float g2) noexcept
    {
        for (int i = 0; i < n; ++i)
            dst[i] = dst[i] * g1 + src[i] * g2;
    }

    bool overlaps (const float* a, const float* b, int n) noexcept
    {
        // Two runs of n floats overlap when each starts before the other ends: with a = p, b = p +
        // 3 and n = 4, p < p + 7 and p + 3 < p + 4, so they overlap.
        return a < b + n && b < a + n;
    }

    void add (float* dst, const float* src, int n) noexcept
    {
        if (overlaps (dst, src, n))
            addIntoAliased (dst, src, n);
        else
            addInto (dst, src, n);
    }

    void mix (float* dst, const float* src, int n, float g1, float g2) noexcept
    {
        if (overlaps (dst, src, n))
            mixIntoAliased (dst, src, n, g1, g2);
        else
            mixInto (dst, src, n, g1, g2);
    }

    void sum (float* dst, const float* a, const float* b, int n) noexcept
    {
        if (overlaps (dst, a, n) || overlaps (dst, b, n))
        {
            for (int i = 0; i < n; ++i)
                dst[i] = a[i] + b[i];
        }
        else
        {
            sumInto (dst, a, b, n);
        }
    }

    void copy (float* dst, const float* src, int n) noexcept
    {
        // memmove keeps overlapping runs correct; a run copied onto itself is skipped.
        if (dst != src)
            std::memmove (dst, src, (size_t) n * sizeof (float));
    }
} // namespace

void addStereoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Reads and writes channels 0 and 1 of both buffers, so each needs at least two channels.
    for (int c = 0; c < 2; ++c)
        add (destination.getWritePointer (c), source.getReadPointer (c), numSamples);
}

void mixStereoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples,
                      float destinationGain, float sourceGain) noexcept
{
    if (numSamples <= 0)
        return;

    for (int c = 0; c < 2; ++c)
        mix (destination.getWritePointer (c), source.getReadPointer (c), numSamples, destinationGain, sourceGain);
}

void mixMonoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples,
                    float destinationGain, float sourceGain) noexcept
{
    if (numSamples > 0)
        mix (destination.getWritePointer (0), source.getReadPointer (0), numSamples, destinationGain, sourceGain);
}

void sumStereoBuffers (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& first,
                       const juce::AudioBuffer<float>& second, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (int c = 0; c < 2; ++c)
        sum (destination.getWritePointer (c), first.getReadPointer (c), second.getReadPointer (c), numSamples);
}

void copyStereoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (int c = 0; c < 2; ++c)
        copy (destination.getWritePointer (c), source.getReadPointer (c), numSamples);
}

void copyMonoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    if (numSamples > 0)
        copy (destination.getWritePointer (0), source.getReadPointer (0), numSamples);
}

namespace
{
    // Gain of a fade at position x (0 = silent end, 1 = full level) for curve c.
    // 13.815511 is ln (10^6): the deepest curves bend down to 10^-6.
    double fadeGain (double x, float curve) noexcept
    {
        if (curve == 0.5f)
            return x;

        // depth is 0 at curve 0.5 and 1 at curve 0 or 1, so k runs from 1 down to 1e-6.
        const auto depth = curve > 0.5f ? 2.0 * curve - 1.0 : 1.0 - 2.0 * curve;
        const auto k = std::exp (-13.815511 * depth);
        const auto r = k / (1.0 + k);

        // Both shapes give 0 at x = 0 and 1 at x = 1: above 0.5, (1 + k) r - k = 0 because (1 + k)
        // r = k. At curve 1 and x = 0.5, r^0.5 is about 1e-3, so g is about 0.001; at curve 0 it
        // is about 0.999.
        const auto g = curve > 0.5f ? (1.0 + k) * std::pow (r, 1.0 - x) - k
                                    : (1.0 + k) * (1.0 - std::pow (r, x));
        // The limit catches rounding just outside [0, 1].
        return juce::jlimit (0.0, 1.0, g);
    }

    void applyFadeGain (juce::AudioBuffer<float>& buffer, int index, double gain, float curve)
    {
        // The linear shape covers every channel, the curved ones the first two (as drawn).
        const auto channels = curve == 0.5f ? buffer.getNumChannels()
                                            : (buffer.getNumChannels() == 2 ? 2 : juce::jmin (1, buffer.getNumChannels()));

        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer (c)[index] = (float) (buffer.getSample (c, index) * gain);
    }
} // namespace

juce::AudioBuffer<float> makeTrimmedFadedCopy (const juce::AudioBuffer<float>& source, float startFraction, float endFraction,
                                               float fadeInFraction, float fadeInCurve, float fadeOutFraction, float fadeOutCurve)
{
    const auto n = source.getNumSamples();
    const auto numChannels = source.getNumChannels();
    jassert (n >= 2);

    auto start = (int) (startFraction * (float) n);
    if (start >= n)
        start = n - 2;
    // A start at or past the end is moved to n - 2, then a negative start to 0: with n = 100 and
    // startFraction 1, start becomes 98.
    start = juce::jmax (0, start);

    const auto end = juce::jmin (n, (int) (endFraction * (float) n));
    // m is at least 1, so an end at or before the start still gives a one-sample copy.
    const auto m = juce::jmax (1, end - start);

    juce::AudioBuffer<float> copy (numChannels, m);
    copy.clear();

    // A cleared source leaves the copy silent from clear().
    if (! source.hasBeenCleared())
    {
        const auto available = juce::jmax (0, juce::jmin (m, n - start));

        // Channels past the first two stay silent in the copy.
        for (int c = 0; c < juce::jmin (2, numChannels); ++c)
            copy.copyFrom (c, 0, source, c, start, available);
    }

    if (fadeInFraction > 0.0f)
    {
        const auto length = (int) ((float) m * fadeInFraction);
        // A divisor of at least 1 avoids dividing by zero when the fade is shorter than one
        // sample; sample 0 then gets gain 0.
        const auto divisor = juce::jmax (1, length);

        // The loop includes i = length, so the gain reaches 1: with m = 1000 and fadeInFraction
        // 0.1, samples 0 to 100 get x from 0 to 1.
        for (int i = 0; i <= length && i < m; ++i)
            applyFadeGain (copy, i, fadeGain ((double) i / divisor, fadeInCurve), fadeInCurve);
    }

    if (fadeOutFraction > 0.0f)
    {
        const auto fadeStart = m - (int) ((float) m * fadeOutFraction);
        const auto length = juce::jmax (1, m - fadeStart);

        // x runs from 1 at fadeStart down to 1 / length at the last sample, which stays just above
        // silence: with m = 1000 and fraction 0.1, sample 900 gets x = 1, sample 999 gets 0.01.
        // Where the two fades overlap, their gains multiply.
        for (int i = juce::jmax (0, fadeStart); i < m; ++i)
            applyFadeGain (copy, i, fadeGain ((double) (m - i) / length, fadeOutCurve), fadeOutCurve);
    }

    return copy;
}
int zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    int found = 0;

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        // A non-finite float has every exponent bit set; looking for one is a loop of integer
        // operations that vectorises, and almost always finds nothing.
        std::uint32_t allExponents = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            // Infinity and NaN are the only floats whose exponent bits are all set; the OR records
            // whether any sample had them.
            allExponents |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }

        // Only a channel that holds a non-finite sample gets the second pass, which zeroes and
        // counts each one.
        if (allExponents == 0)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++found;
            }
        }
    }

    return found;
}
} // namespace kestra
