/*
 * Runs one block of a feedback delay network for every band at once. For each line and band, the
 * block's input is written into that channel's circular delay memory at writePosition. The sample
 * from the line's delay earlier is read back into the same input buffer, attenuated by the line's
 * gain for that band and summed into the line's output. The attenuated signals are then mixed
 * through the feedback matrix within each band and added into the just-written memory region.
 * writePosition advances by one block per call, wrapping at memoryLength.
 */
#include "generator/FeedbackDelayNetwork.h"

#include <cmath>

FeedbackDelayNetwork::FeedbackDelayNetwork (const std::array<float, numBands>& reverbTimesSeconds, double newSampleRate)
    : reverbTimes (reverbTimesSeconds), sampleRate (newSampleRate)
{
    delayMemory.clear();
    inputBuffer.clear();
    outputBuffer.clear();

    for (size_t band = 0; band < (size_t) numBands; ++band)
        for (size_t line = 0; line < (size_t) numLines; ++line)
            lineGains[band][line] = (float) std::pow (10.0, -3.0 * lineDelays[line] / (sampleRate * (double) reverbTimes[band]));
}

float FeedbackDelayNetwork::feedbackMatrix (int i, int j) noexcept
{
    auto h = [] (int p, int r) { return p == r ? 0.5f : -0.5f; };
    // Every entry is +0.25 or -0.25. For example, (0, 0) is 0.5 x 0.5 = 0.25, and (0, 1) is 0.5 x
    // -0.5 = -0.25. Each row of 16 entries therefore has unit length.
    return h (i / 4, j / 4) * h (i % 4, j % 4);
}

void FeedbackDelayNetwork::writeWrapped (int channel, int start, const float* source, float gain, bool accumulate) noexcept
{
    auto* memory = delayMemory.getWritePointer (channel);
    // The count that fits before the memory's end; the remainder wraps to index 0. With
    // memoryLength 8433 and start 8200, 233 samples go at the end and 279 at the start.
    const auto first = juce::jmin (blockSize, memoryLength - start);

    if (accumulate)
    {
        juce::FloatVectorOperations::addWithMultiply (memory + start, source, gain, first);
        juce::FloatVectorOperations::addWithMultiply (memory, source + first, gain, blockSize - first);
    }
    else
    {
        juce::FloatVectorOperations::copy (memory + start, source, first);
        juce::FloatVectorOperations::copy (memory, source + first, blockSize - first);
    }
}

void FeedbackDelayNetwork::readWrapped (int channel, int start, float* destination) const noexcept
{
    const auto* memory = delayMemory.getReadPointer (channel);
    const auto first = juce::jmin (blockSize, memoryLength - start);
    juce::FloatVectorOperations::copy (destination, memory + start, first);
    juce::FloatVectorOperations::copy (destination + first, memory, blockSize - first);
}

void FeedbackDelayNetwork::process()
{
    outputBuffer.clear();

    for (int line = 0; line < numLines; ++line)
    {
        auto readStart = writePosition - lineDelays[(size_t) line];

        // Every delay is below memoryLength, so one wrap is enough.
        if (readStart < 0)
            readStart += memoryLength;

        for (int band = 0; band < numBands; ++band)
        {
            const auto channel = numLines * band + line;
            auto* signal = inputBuffer.getWritePointer (channel);

            // Writing before reading is possible because every delay is at least 529, more than a
            // block, so the read region never overlaps the region just written. The read then
            // replaces the input with the delayed signal.
            writeWrapped (channel, writePosition, signal, 1.0f, false);
            readWrapped (channel, readStart, signal);
            juce::FloatVectorOperations::multiply (signal, lineGains[(size_t) band][(size_t) line], blockSize);
            // The output of a line is the sum of its delayed, attenuated signal over all bands.
            juce::FloatVectorOperations::add (outputBuffer.getWritePointer (line), signal, blockSize);
        }
    }

    // Feed every line's attenuated output back into all lines of the same band; bands never mix.
    for (int i = 0; i < numLines; ++i)
        for (int j = 0; j < numLines; ++j)
        {
            // The entry is computed once per (i, j) and used for every band.
            const auto gain = feedbackMatrix (i, j);

            for (int band = 0; band < numBands; ++band)
                writeWrapped (numLines * band + i, writePosition, inputBuffer.getReadPointer (numLines * band + j), gain, true);
        }

    writePosition = (writePosition + blockSize) % memoryLength;
    // Cleared so the caller starts the next block from silence.
    inputBuffer.clear();
}
