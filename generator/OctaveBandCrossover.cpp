/*
 * Splits a one-channel signal into bands through filters that share coefficient objects. The
 * constructor makes one low-pass and one high-pass coefficient set per band edge, and each filter
 * holds a pointer to its set. setCrossoverFrequencies can therefore overwrite the values in place,
 * and the filters follow at once. prepare must come before setCrossoverFrequencies, since the
 * coefficients use the sample rate stored then. Filter state carries across calls, so consecutive
 * blocks join without a restart.
 */
#include "generator/OctaveBandCrossover.h"

#include <cmath>

OctaveBandCrossover::OctaveBandCrossover (int numBandsToUse)
    : numBands (numBandsToUse)
{
    const auto quality = (float) (1.0 / std::sqrt (2.0));

    // One band makes no edges; eight bands make seven.
    for (int edge = 0; edge < numBands - 1; ++edge)
    {
        lowPassCoefficients.push_back (Coefficients::makeAllPass (sampleRate, 30.0f, quality));
        highPassCoefficients.push_back (Coefficients::makeAllPass (sampleRate, 30.0f, quality));
    }

    for (int edge = 0; edge < numBands - 1; ++edge)
    {
        highPassFilters.push_back (std::make_unique<Filter> (highPassCoefficients[(size_t) edge]));
        lowPassFilters.push_back (std::make_unique<Filter> (lowPassCoefficients[(size_t) edge]));
    }
}

void OctaveBandCrossover::prepare (int, double newSampleRate)
{
    sampleRate = newSampleRate;
    // Coefficients already set are not recomputed for the new rate.
    reset();
}

void OctaveBandCrossover::reset()
{
    for (auto& filter : highPassFilters)
        filter->reset();

    for (auto& filter : lowPassFilters)
        filter->reset();
}

void OctaveBandCrossover::setCrossoverFrequencies (const std::vector<float>& edgesHz)
{
    // Extra frequencies are ignored; edges without one keep their previous coefficients.
    const auto numEdges = juce::jmin (edgesHz.size(), lowPassCoefficients.size());

    for (size_t edge = 0; edge < numEdges; ++edge)
    {
        *highPassCoefficients[edge] = *Coefficients::makeHighPass (sampleRate, edgesHz[edge]);
        *lowPassCoefficients[edge] = *Coefficients::makeLowPass (sampleRate, edgesHz[edge]);
    }
}

void OctaveBandCrossover::runReplacing (Filter& filter, juce::dsp::AudioBlock<float> block)
{
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    // Rounds denormal state values to zero so a long silent stretch does not leave them in the
    // filter.
    filter.snapToZero();
}

void OctaveBandCrossover::runNonReplacing (Filter& filter, juce::dsp::AudioBlock<const float> input, juce::dsp::AudioBlock<float> output)
{
    filter.process (juce::dsp::ProcessContextNonReplacing<float> (input, output));
    filter.snapToZero();
}

void OctaveBandCrossover::processBand (juce::AudioBuffer<float>& buffer, int band)
{
    // With fewer than two bands, or a band out of range, the buffer is left untouched.
    if (numBands < 2 || band < 0 || band >= numBands || buffer.getNumChannels() < 1)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSingleChannelBlock (0);

    if (band > 0)
        runReplacing (*highPassFilters[(size_t) band - 1], block);

    if (band < numBands - 1)
        runReplacing (*lowPassFilters[(size_t) band], block);
}

void OctaveBandCrossover::splitBands (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    const auto numSamples = input.getNumSamples();

    if (input.getNumChannels() < 1 || output.getNumChannels() < numBands || output.getNumSamples() < numSamples)
        return;

    if (numBands < 2)
    {
        output.copyFrom (0, 0, input, 0, 0, numSamples);
        return;
    }

    const auto source = juce::dsp::AudioBlock<const float> (input).getSingleChannelBlock (0);

    // With three bands, band 0 is the edge-0 low-pass of the input, and band 1 is the edge-0
    // high-pass followed by the edge-1 low-pass. Band 2 is the edge-1 high-pass. Each filter runs
    // once per call, so every chain keeps its own continuous state.
    for (int band = 0; band < numBands; ++band)
    {
        auto destination = juce::dsp::AudioBlock<float> (output).getSingleChannelBlock ((size_t) band)
                                                                 .getSubBlock (0, (size_t) numSamples);

        if (band == 0)
        {
            runNonReplacing (*lowPassFilters[0], source, destination);
            continue;
        }

        runNonReplacing (*highPassFilters[(size_t) band - 1], source, destination);

        if (band < numBands - 1)
            runReplacing (*lowPassFilters[(size_t) band], destination);
    }
}
