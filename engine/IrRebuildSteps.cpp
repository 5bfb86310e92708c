/*
 * Turns settings into the numbers and buffer edits that rebuild a raw impulse response: convolver
 * block sizes, a normalisation gain, the trimmed window, the length factor of the pitch step, an
 * in-place filter and a resample. The loops over samples run through workInChunks with the
 * caller's shouldAbandon, and a false result from it stops the work. resampleBuffer sizes and
 * partly clears the destination, then hands the conversion to resampleChannels.
 */
#include "engine/IrRebuildSteps.h"

#include "engine/IrResampler.h"

#include "engine/SingleConvolver.h"
#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace kestra
{
namespace
{
// output is the state-variable output to select; fourPole runs a second identical stage in series.
struct FilterChoice
{
    int output;
    bool fourPole;
};

// Bit 0 of the type picks four poles: type 3 gives fourPole true, type 2 false.
FilterChoice chooseFilter (int filterType) noexcept
{
    // A type outside 0..7 keeps a fresh stage's own output, the low-pass.
    return { StateVariableFilter::outputForFilterType (filterType), (filterType & 1) != 0 };
}
} // namespace

ConvolverBlockSizes computeConvolverBlockSizes (double hostBlockSize, int minimumTailBlockSize) noexcept
{
    // Beyond 2^20 samples a block is no real host's, and the tail block would overflow.
    auto block = std::isfinite (hostBlockSize) ? (int) juce::jlimit (-1.0, (double) (1 << 20), hostBlockSize) : 128;

    // jlimit maps anything from -1 down to -1, which becomes 128; a value between -1 and 0
    // truncates to 0.
    if (block < 0)
        block = 128;

    // A host block of 300 gives a head of 512 and a tail of the larger of the minimum and 1024.
    const auto head = details::nextPowerOfTwoAtLeastOne (block);
    return { head, std::max (minimumTailBlockSize, 2 * head) };
}

float computeNormalisationGain (const juce::AudioBuffer<float>& ir, const ShouldAbandon& shouldAbandon)
{
    return computeNormalisationGain (ir, 2, shouldAbandon);
}

float computeNormalisationGain (const juce::AudioBuffer<float>& ir, int numChannels, const ShouldAbandon& shouldAbandon)
{
    numChannels = juce::jlimit (0, ir.getNumChannels(), numChannels);
    // Starting at the upper limit, no channels or only silent ones give 2.
    auto gain = 2.0;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* samples = ir.getReadPointer (c);
        double sumOfSquares = 0.0;

        // An abandoned pass leaves a partial sum, and the caller then ignores the result.
        workInChunks (ir.getNumSamples(), shouldAbandon, [samples, &sumOfSquares] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
                sumOfSquares += (double) samples[i] * (double) samples[i];
        });

        // A silent channel asks for an infinite gain, which the upper limit takes care of.
        if (sumOfSquares > 0.0)
            gain = std::min (gain, 1.0 / std::sqrt (sumOfSquares));
    }

    return (float) juce::jlimit (0.005, 2.0, gain);
}

TrimWindow computeTrimWindow (float start, float end, int rawLength) noexcept
{
    jassert (rawLength >= 1);

    if (! std::isfinite (start) || start < 0.0f)
        start = 0.0f;

    if (! std::isfinite (end) || end < 0.0f)
        end = 1.0f;

    if (start >= 1.0f)
    {
        // The start is pinned just below 1, so the window keeps at least the last sample: with
        // 1000 samples, first is 999 and last is 1000.
        start = 0.99999f;

        if (end <= 0.0f)
            end = 1.0f;
        else if (end <= 0.99999f)
            end = 0.99999f + 0.00001f;
    }
    else
    {
        if (end <= 0.0f)
            end = 0.00001f;

        if (end <= start)
            end = start + 0.00001f;
    }

    const auto n = (float) rawLength;
    const auto first = std::min ((int) std::min (start * n, n), rawLength - 1);
    const auto last = (int) std::min (std::min (end, 1.0f) * n, n);
    auto length = last - first;

    // A window too thin to hold a sample lands here: start 0.5, end 0.50001 over 1000 samples
    // gives first 500, last 500, so 64 samples.
    if (length <= 0)
        length = rawLength > 64 ? 64 : 1;

    // The window must stay inside the raw IR, with at least its first sample.
    return { first, std::max (1, std::min (length, rawLength - first)) };
}

double computePitchLengthFactor (float pitch, int pitchMode) noexcept
{
    if (pitchMode == 1)
    {
        const auto v = std::isfinite (pitch) ? juce::jlimit (0.125f, 1.0f, 1.0f - pitch) : 0.5f;

        if (v == 0.5f)
            return 1.0;

        // The clamp keeps this within -27 .. +36 semitones: pitch 0.25 gives v 0.75, 18 semitones,
        // a factor of about 2.83.
        const auto semitones = 72.0 * ((double) v - 0.5);
        return std::pow (2.0, semitones / 12.0);
    }

    const auto v = (! std::isfinite (pitch) || pitch < 0.0f) ? 0.5f : std::min (pitch, 1.0f);

    if (v > 0.5f)
        return 1.5 - (double) v;

    // Pitch 0.75 gives 0.75, while pitch 0 gives 8.
    if (v < 0.5f)
        return 1.0 + 14.0 * (0.5 - (double) v);

    return 1.0;
}

bool applyIrFilter (float* left, float* right, int length, double sampleRate, int filterType, float cutoffHz,
                   float resonance, const ShouldAbandon& shouldAbandon)
{
    const auto choice = chooseFilter (filterType);
    // Both stages get the same settings even when only the first is used.
    StateVariableFilter stages[2];

    for (auto& stage : stages)
    {
        stage.prepare (sampleRate);
        stage.setType (choice.output);
        stage.reset();
        stage.setCutoffImmediate (cutoffHz);
        stage.setResonanceImmediate (resonance);
        stage.updateCoefficients();
    }

    // A second pass filters the first pass's output, giving two stages in series.
    for (int s = 0; s < (choice.fourPole ? 2 : 1); ++s)
    {
        auto& stage = stages[s];

        const auto filtered = workInChunks (length, shouldAbandon, [&stage, left, right] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
                left[i] = stage.processSample (left[i], 0);

            if (right != nullptr)
                for (int i = start; i < start + count; ++i)
                    right[i] = stage.processSample (right[i], 1);
        });

        if (! filtered)
            return false;
    }

    return true;
}

bool resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int numChannelsUsed,
                     double fromRate, double toRate, const ShouldAbandon& shouldAbandon)
{
    const auto numChannels = source.getNumChannels();
    const auto length = source.getNumSamples();

    // Rates that differ by less than a millionth of a hertz are copied without the level scaling.
    if (std::abs (fromRate - toRate) < 1.0e-6)
    {
        destination.makeCopyOf (source);
        return true;
    }

    const auto ratio = fromRate / toRate;
    // 1000 samples from 44.1 kHz to 48 kHz give ceil(1088.4) = 1089.
    const auto newLength = (int) std::min ((double) maximumProcessedIrLength, std::ceil ((double) length / ratio));

    // Not cleared first: the conversion writes every sample of the channels it converts, and
    // clearing a long IR's worth of fresh memory at once would hold off the first look at
    // shouldAbandon for a good part of a second.
    const auto used = std::min (numChannelsUsed, numChannels);
    destination.setSize (numChannels, newLength, false, false, true);

    // Only the unconverted channels need clearing, because the conversion fills the others.
    for (int c = used; c < numChannels; ++c)
        destination.clear (c, 0, newLength);

    return resampleChannels (source, length, destination, newLength, used, fromRate, toRate, shouldAbandon);
}
} // namespace kestra
