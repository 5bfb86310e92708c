/*
 * Prepares and runs the chorus: prepare sizes the delay line for the widest sweep and sizes the
 * block buffers; process turns the LFO sweep into per-sample delays, keeps the dry input, runs
 * each frame through one delay step per channel, and mixes dry with wet.
 */
#include "engine/ChorusEffect.h"

#include <cmath>

ChorusEffect::ChorusEffect() : Effect (0.25f) {}

void ChorusEffect::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    // Room for the longest centre delay and the widest sweep, plus the sample linear
    // interpolation reads beyond it.
    const auto longest = (int) std::ceil ((modulationMs * 1.0f * depthScale + longestCentreMs) * sampleRate / 1000.0);
    // The line holds (20 x depthScale + 100) ms plus one sample for the interpolation's second
    // read; at 48 kHz with depthScale 1 that is 5760 + 1 = 5761 samples.
    lineLength = juce::jmax (4, longest + 1);
    line.setSize (2, lineLength, false, false, true);

    dryCopy.setSize (2, juce::jmax (1, maximumBlockSize), false, false, true);
    delays.allocate ((size_t) juce::jmax (1, maximumBlockSize), true);
    lfo.prepare (sampleRate);
    reset();
}

void ChorusEffect::reset() noexcept
{
    resetShared (sampleRate);
    writePosition = {};
    readPosition = {};
    line.clear();
}

void ChorusEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    jassert (numSamples <= dryCopy.getNumSamples());
    // Release builds clamp too, so a block longer than prepare was told never writes past dryCopy
    // or delays.
    numSamples = juce::jmin (numSamples, dryCopy.getNumSamples());

    // The delay of each sample: the LFO scaled by the depth, around the centre, in samples.
    fillSweep (delays.get(), numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // A sweep value of -0.5 gives 20 x -0.5 + 7 = -3 ms, which is raised to 1 ms, or 48
        // samples at 48 kHz.
        const auto ms = juce::jmax (1.0f, modulationMs * delays[i] + centreDelayMs);
        delays[i] = (float) (ms * sampleRate / 1000.0);
    }

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::copy (dryCopy.getWritePointer (ch), ch == 0 ? left : right, numSamples);

    const auto longestDelay = (float) (lineLength - 1);
    const auto step = [this] (int ch, float input, float delay) noexcept
    {
        auto* data = line.getWritePointer (ch);
        auto& write = writePosition[(size_t) ch];
        auto& read = readPosition[(size_t) ch];

        // Both positions step backwards together, so the sample written d steps ago sits d places
        // after read; what is stored is the input less the fed-back output.
        data[write] = input - lastOutput[(size_t) ch];
        write = write > 0 ? write - 1 : lineLength - 1;

        const auto wholeSamples = (int) std::floor (delay);
        const auto fraction = delay - (float) wholeSamples;
        auto first = read + wholeSamples;
        auto second = first + 1;

        // After the clamp below, first is at most 2 x lineLength - 2, so one modulo brings both
        // indices into range, and it is paid only when the read wraps.
        if (second >= lineLength)
        {
            first %= lineLength;
            second %= lineLength;
        }

        const auto output = data[first] + fraction * (data[second] - data[first]);
        read = read > 0 ? read - 1 : lineLength - 1;
        lastOutput[(size_t) ch] = output * feedbackVolume[(size_t) ch].getNextValue();
        return output;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto delay = juce::jlimit (0.0f, longestDelay, delays[i]);
        left[i] = step (0, left[i], delay);
        right[i] = step (1, right[i], delay);
    }

    dryWet.mix (left, right, dryCopy.getWritePointer (0), dryCopy.getWritePointer (1), numSamples);
}
