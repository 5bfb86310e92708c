#include "processor/SpectroscopeFeed.h"

#include <algorithm>

void SpectroscopeFeed::pushSamples (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! displayRunning.load() || buffer.getNumChannels() < 2)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    numSamples = std::min (numSamples, buffer.getNumSamples());

    // In runs up to the end of the frame being collected, so that the mean is a plain loop.
    for (int i = 0; i < numSamples;)
    {
        const auto count = std::min (numSamples - i, frameSize - fifoIndex);
        auto* destination = fifo.data() + fifoIndex;

        for (int k = 0; k < count; ++k)
            destination[k] = (left[i + k] + right[i + k]) * 0.5f;

        i += count;
        fifoIndex += count;

        if (fifoIndex < frameSize)
            continue;

        fifoIndex = 0;

        // The display has not taken the last frame yet: this one is dropped.
        if (! frameReady.load (std::memory_order_acquire))
        {
            published = fifo;
            frameReady.store (true, std::memory_order_release);
        }
    }
}

bool SpectroscopeFeed::takeFrame (float* destination) noexcept
{
    if (! frameReady.load (std::memory_order_acquire))
        return false;

    std::copy (published.begin(), published.end(), destination);
    frameReady.store (false, std::memory_order_release);
    return true;
}

void SpectroscopeFeed::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate.store (newSampleRate);
}
