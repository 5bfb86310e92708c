#include "processor/SpectroscopeFeed.h"

#include <algorithm>

void SpectroscopeFeed::pushSamples (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! displayRunning.load() || buffer.getNumChannels() < 2)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    numSamples = std::min (numSamples, buffer.getNumSamples());

    for (int i = 0; i < numSamples; ++i)
    {
        fifo[(size_t) fifoIndex] = (left[i] + right[i]) * 0.5f;

        if (++fifoIndex < frameSize)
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
