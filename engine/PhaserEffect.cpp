#include "engine/PhaserEffect.h"

#include <cmath>

PhaserEffect::PhaserEffect() : Effect (0.5f)
{
    // As constructed, before any preparation: 44.1 kHz.
    coefficient = coefficientFor (cutoffHz);
}

float PhaserEffect::highestFrequency() const noexcept
{
    return (float) juce::jmin ((double) scaleTopHz, 0.49 * sampleRate);
}

float PhaserEffect::coefficientFor (float hz) const noexcept
{
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    return g / (1 + g);
}

void PhaserEffect::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    coefficient = coefficientFor (cutoffHz);

    dryCopy.setSize (2, juce::jmax (1, maximumBlockSize), false, false, true);
    maximumMoves = juce::jmax (1, maximumBlockSize) / updateInterval + 2;
    sweepCoefficients.allocate ((size_t) maximumMoves, true);
    sweepCutoffs.allocate ((size_t) maximumMoves, true);

    lfo.prepare (sampleRate / updateInterval); // one value per cutoff move
    reset();
}

void PhaserEffect::reset() noexcept
{
    resetShared (sampleRate / (double) updateInterval);

    for (auto& stage : states)
        stage = {};

    updateCounter = 0;
}

void PhaserEffect::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    jassert (numSamples <= dryCopy.getNumSamples());
    numSamples = juce::jmin (numSamples, dryCopy.getNumSamples());

    // The cutoff moves at every sample whose position in the running count of four is 0.
    const auto firstMove = (updateInterval - updateCounter) % updateInterval;
    const auto moves = firstMove < numSamples ? (numSamples - 1 - firstMove) / updateInterval + 1 : 0;

    if (moves > 0)
    {
        // The LFO: one sine value per move, scaled by the depth, around the middle of the scale.
        fillSweep (sweepCutoffs.get(), moves);

        // The scale is the same at every rate, so the sweep goes where its controls say; only
        // the top of a low rate's sweep stops short of half the rate.
        const auto logMin = std::log10 (scaleBottomHz);
        const auto logMax = std::log10 (scaleTopHz);
        const auto highest = highestFrequency();

        for (int k = 0; k < moves; ++k)
        {
            const auto position = juce::jlimit (0.0f, 1.0f, sweepCutoffs[k] + normalisedCentre);
            sweepCutoffs[k] = juce::jmin (highest, std::pow (10.0f, position * (logMax - logMin) + logMin));
            sweepCoefficients[k] = coefficientFor (sweepCutoffs[k]);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::copy (dryCopy.getWritePointer (ch), ch == 0 ? left : right, numSamples);

    // Both channels in one pass, so that their two chains of six all-passes overlap; each
    // channel computes exactly what it would alone.
    auto g = coefficient;
    auto counter = updateCounter;
    auto& fedLeft = lastOutput[0];
    auto& fedRight = lastOutput[1];
    int k = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        auto outLeft = left[i] - fedLeft;
        auto outRight = right[i] - fedRight;

        if (counter == 0)
            g = sweepCoefficients[k++];

        for (auto& stage : states)
        {
            const auto vLeft = g * (outLeft - stage[0]);
            const auto yLeft = vLeft + stage[0];
            stage[0] = yLeft + vLeft;
            outLeft = 2 * yLeft - outLeft;

            const auto vRight = g * (outRight - stage[1]);
            const auto yRight = vRight + stage[1];
            stage[1] = yRight + vRight;
            outRight = 2 * yRight - outRight;
        }

        left[i] = outLeft;
        right[i] = outRight;
        fedLeft = outLeft * feedbackVolume[0].getNextValue();
        fedRight = outRight * feedbackVolume[1].getNextValue();

        if (++counter == updateInterval)
            counter = 0;
    }

    // The last move's coefficient, or the one the block started with.
    coefficient = g;

    if (moves > 0)
        cutoffHz = sweepCutoffs[moves - 1];

    // The dry/wet mix, as the wet and then the dry part.
    auto* dryLeft = dryCopy.getWritePointer (0);
    auto* dryRight = dryCopy.getWritePointer (1);
    dryWet.mix (left, right, dryLeft, dryRight, numSamples);

    updateCounter = (updateCounter + numSamples) % updateInterval;
}
