/*
 * Builds the reverberant tail of a room response from Sabine's formula and a feedback delay
 * network, then turns the result into normalised stereo. roomBandAbsorption feeds
 * roomBandReverbTimes, whose per-band times set both how far addLateReverberation lengthens the
 * buffer and how the network decays. addLateReverberation splits channel 0 into bands block by
 * block and adds the network's output back into the buffer. decodeAndNormalise works on the
 * finished buffer.
 */
#include "generator/LateReverberation.h"

#include "generator/FeedbackDelayNetwork.h"
#include "generator/OctaveBandCrossover.h"

#include <cmath>
#include <limits>
#include <new>
#include <vector>

std::array<float, RoomTables::numBands> roomBandAbsorption (const RoomSimulationSettings& settings)
{
    const auto [lx, ly, lz] = settings.roomSize;
    // Walls 0 and 1 lie across x, 2 and 3 across y, and 4 and 5 across z, so each pair shares an
    // area. In a 5 x 3 x 4 m room these are 12, 20 and 15 square metres, 94 in all.
    const std::array<float, RoomTables::numWalls> wallAreas { ly * lz, ly * lz, lx * lz, lx * lz, lx * ly, lx * ly };
    std::array<float, RoomTables::numBands> areas {};

    for (size_t band = 0; band < areas.size(); ++band)
        for (size_t wall = 0; wall < wallAreas.size(); ++wall)
        {
            // A material index outside the table is clamped to its first or last entry.
            const auto material = (size_t) juce::jlimit (0, RoomTables::numMaterials - 1, settings.wallMaterials[wall]);
            areas[band] += wallAreas[wall] * juce::jmax (RoomTables::materialAbsorption[material][band], 1.0e-5f);
        }

    return areas;
}

std::array<float, RoomTables::numBands> roomBandReverbTimes (const RoomSimulationSettings& settings)
{
    const auto volume = settings.roomSize[0] * settings.roomSize[1] * settings.roomSize[2];
    const auto areas = roomBandAbsorption (settings);
    std::array<float, RoomTables::numBands> times {};

    for (size_t band = 0; band < times.size(); ++band)
        times[band] = 0.161f * volume / areas[band];

    return times;
}

bool addLateReverberation (juce::AudioBuffer<float>& response, const RoomSimulationSettings& settings,
                           const std::function<bool()>& shouldStop)
{
    const auto sampleRate = settings.sampleRate;
    const auto reverbTimes = roomBandReverbTimes (settings);
    auto longestTime = 0.0f;

    for (auto t : reverbTimes)
        longestTime = juce::jmax (longestTime, t);

    const auto earlyLength = (double) response.getNumSamples();
    // The tail covers the slowest-decaying band. At 48000 Hz, a longest time of 1.2 s adds 57600
    // samples, rounded toward zero.
    const auto tailLength = std::trunc ((double) longestTime * sampleRate);

    // The sum is checked in double before any int conversion, so a huge room cannot wrap the
    // sample count.
    if (earlyLength + tailLength > (double) std::numeric_limits<int>::max())
        throw std::bad_alloc();

    const auto totalLength = response.getNumSamples() + (int) tailLength;
    // Keeps the early response and clears the new tail, so once the loop passes the early part,
    // channel 0 feeds silence and the network only rings out.
    response.setSize (response.getNumChannels(), totalLength, true, true, false);

    constexpr auto blockSize = FeedbackDelayNetwork::blockSize;
    FeedbackDelayNetwork network (reverbTimes, sampleRate);
    OctaveBandCrossover crossover (RoomTables::numBands);
    crossover.prepare (blockSize, sampleRate);
    crossover.setCrossoverFrequencies ({ RoomTables::crossoverFrequenciesHz.begin(), RoomTables::crossoverFrequenciesHz.end() });

    juce::AudioBuffer<float> inputBlock (1, blockSize);
    juce::AudioBuffer<float> bandBlock (RoomTables::numBands, blockSize);
    const auto numOutputLines = juce::jmin (response.getNumChannels(), FeedbackDelayNetwork::numLines);

    for (int start = 0; start < totalLength; start += blockSize)
    {
        // The last block may be short; the cleared input block pads it with zeros, and only
        // numSamples output samples are added.
        const auto numSamples = juce::jmin (blockSize, totalLength - start);

        inputBlock.clear();
        inputBlock.copyFrom (0, 0, response, 0, start, numSamples);
        crossover.splitBands (inputBlock, bandBlock);

        auto& networkInput = network.getInputBuffer();

        for (int band = 0; band < RoomTables::numBands; ++band)
            for (int line = 0; line < FeedbackDelayNetwork::numLines; ++line)
                networkInput.copyFrom (FeedbackDelayNetwork::numLines * band + line, 0, bandBlock, band, 0, blockSize);

        network.process();

        for (int line = 0; line < numOutputLines; ++line)
            response.addFrom (line, start, network.getOutputBuffer(), line, 0, numSamples, 16.0f);

        if (shouldStop != nullptr && shouldStop())
            return false;
    }

    return true;
}

bool decodeAndNormalise (juce::AudioBuffer<float>& response)
{
    const auto numSamples = response.getNumSamples();

    if (response.getNumChannels() == 4)
    {
        auto* left = response.getWritePointer (0);
        auto* right = response.getWritePointer (1);
        const auto* leftRight = response.getReadPointer (3);

        for (int i = 0; i < numSamples; ++i)
        {
            // The omnidirectional sample is saved first because writing the left channel
            // overwrites it. With omni 1.0 and x 0.4, left becomes 0.7 and right 0.3.
            const auto omni = left[i];
            left[i] = 0.5f * (omni + leftRight[i]);
            right[i] = 0.5f * (omni - leftRight[i]);
        }

        // Dropping channels this way keeps the allocation, so a long response is not copied.
        response.setSize (2, numSamples, true, false, true);
    }

    auto peak = 0.0f;

    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (response.getReadPointer (channel), numSamples);
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    // The negated comparison also rejects a NaN peak, alongside zero and infinity.
    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return false;

    // Dividing rather than multiplying by the reciprocal makes the peak exactly 1.
    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        auto* samples = response.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            samples[i] /= peak;
    }

    return true;
}
