#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::clap
{
/** The processor's play head, fed from the host's transport.

    Written and read on the audio thread only: the client updates it before each slice of a
    block, and the processor reads it inside processBlock. Never allocates.
*/
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    /** Takes the host's transport for the block, or none when the host has no timeline. [audio thread] */
    void setTransport (const clap_event_transport_t* transport, double sampleRate) noexcept;

    /** Moves the reported position to a sample offset inside the current block. [audio thread] */
    void setBlockOffset (juce::int64 samples) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    PositionInfo blockStart;    // position at the first sample of the block
    PositionInfo current;       // blockStart advanced to the current slice
    bool hasTransport = false;
    double rate = 44100.0;
};
} // namespace vesk::clap
