/*
 * Lets the message thread hand material to the audio thread without either one freeing what the
 * other may still use. start() wraps the buffer in a Material record and posts it in incoming.
 * beginBlock() adopts it as current and posts the record it dropped in retired. The message thread
 * frees that record at its next start() or at destruction. Each block must call beginBlock()
 * before its getNextSample() calls. getNextSample() then reads the material with linear
 * interpolation at sourceRate / outputRate frames per output sample, scaled by the gain ramp and
 * the balance ramp.
 */
#include "engine/Playback.h"

namespace kestra
{
// A record sits in at most one of incoming, retired and current at a time, so each is deleted
// once.
Playback::~Playback()
{
    delete incoming.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
}

void Playback::setHostSampleRate (double rate) noexcept
{
    outputRate = rate;
    rateRatio = sourceRate / outputRate;
    gain.reset (rate);
    balance.reset (rate);
    // Example: 48 kHz material at a 44.1 kHz output gives a ratio of about 1.088 source frames per
    // output sample.
    increment = rateRatio <= 0.001 ? 0.001 : rateRatio;
}

void Playback::collectRetired() noexcept
{
    delete retired.exchange (nullptr);
}

void Playback::start (std::shared_ptr<const juce::AudioBuffer<float>> material, double materialRate)
{
    collectRetired();
    auto* fresh = new Material { std::move (material), materialRate };
    stopRequested.store (false);
    shownPosition.store (0.0, std::memory_order_relaxed);
    // Swapping in the new record returns any earlier one the audio thread never took, which is
    // freed here, off the audio thread.
    delete incoming.exchange (fresh); // a start the audio thread never took
}

void Playback::stop() noexcept
{
    delete incoming.exchange (nullptr);
    stopRequested.store (true);
}

void Playback::beginBlock() noexcept
{
    // Exchanging clears the request, so one stop() stops playback once.
    if (stopRequested.exchange (false))
        playing.store (false);

    // The dropped record needs a free slot to go back in; until then the start waits a block.
    if (retired.load() == nullptr && incoming.load() != nullptr)
        if (auto* fresh = incoming.exchange (nullptr))
            adopt (fresh);

    // This publishes the position for other threads, which read it through getReadPosition().
    shownPosition.store (playing.load() ? readPosition : 0.0, std::memory_order_relaxed);
}

void Playback::adopt (Material* fresh) noexcept
{
    // beginBlock() checked that retired was empty, so this store overwrites no uncollected record;
    // on the first adoption it posts null.
    retired.store (current);
    current = fresh;

    const auto* buffer = current->buffer.get();
    numChannels = buffer != nullptr ? buffer->getNumChannels() : 0;
    numSamples = buffer != nullptr ? buffer->getNumSamples() : 0;
    sourceRate = current->rate;
    // If outputRate is not positive, the ratio falls back to 1, reading one source frame per
    // output sample.
    rateRatio = outputRate > 0.0 ? sourceRate / outputRate : 1.0;
    increment = rateRatio <= 0.001 ? 0.001 : rateRatio;
    readPosition = 0.0;
    reachedEnd.store (false);
    playing.store (true);
}

void Playback::getNextSample (float& left, float& right) noexcept
{
    if (! playing.load() || numChannels < 1 || current == nullptr)
        return;

    const auto g = gain.getNextValue();

    if (g <= 0.0f)
        return;

    const auto i = (int) readPosition;
    const auto f = (double) (float) (readPosition - (double) i);
    const auto j = i + 1;

    // Example: with 100 frames, a position of 98.5 interpolates frames 98 and 99, while 99.2 needs
    // frame 100. That sets the end flag, adds nothing and leaves the position where it is.
    if (j >= numSamples)
    {
        reachedEnd.store (true);
        return;
    }

    const auto& buffer = *current->buffer;
    const auto* first = buffer.getReadPointer (0);
    const auto* second = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    const auto l = (float) (first[i] * (1.0 - f) + first[j] * f);
    const auto r = (float) (second[i] * (1.0 - f) + second[j] * f);

    left += l * g;
    right += r * g;

    const auto b = balance.getNextValue();

    // Example: a balance of 0.25 halves the right channel, and 0.5 leaves both channels whole.
    if (b < 0.5f)
        right *= 2.0f * b;
    else
        left *= 2.0f * (1.0f - b);

    readPosition += increment;

    if (readPosition >= (double) numSamples)
        reachedEnd.store (true);
}
} // namespace kestra
