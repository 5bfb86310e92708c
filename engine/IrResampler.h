#pragma once

#include "engine/Cancellation.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The one sample-rate converter of impulse responses: the conversion of an IR to the host's
    rate, the pitch step of the rebuild chain and the export at another rate all go through it.

    The filtering is the resampling library's (libsoxr), band-limited to the lower of the two
    Nyquist frequencies: pass band flat to 91 % of it (20.1 kHz at 44.1 kHz), stop band from it
    on, so a tone above the new Nyquist frequency is removed rather than folded back, and an
    upsampled IR gains no images. The filter is linear-phase with its delay taken out: every
    sample of the IR stays at its own time, so a direct sound at sample 0 stays at sample 0 and
    the convolution adds no latency. The filter's own ringing ahead of whatever the IR holds in
    its first few milliseconds would fall before sample 0, where nothing can be, and is left out.

    The level follows the rule of the rebuild chain: the samples are scaled by the ratio of the
    rates (input samples per output sample), so a convolution with the result at the new rate is
    as loud as one with the source at its own rate.

    Runs on the calling thread, which it does not share: one conversion holds no state past its
    call, and the same input gives the same bits every time. Allocates; not for the audio
    thread. */
namespace kestra
{
/** Converts the first numChannels channels of the source (sourceLength samples at fromRate) into
    destinationLength samples of the destination at toRate, scaled by fromRate / toRate. Output
    beyond what the source covers is silence. The destination must hold the channels and samples;
    both rates must be positive and finite.

    shouldAbandon is asked between chunks of about a millisecond of work; false when it
    abandoned (the destination is then incomplete). Throws std::bad_alloc when the library can't
    get the memory it needs. */
bool resampleChannels (const juce::AudioBuffer<float>& source, int sourceLength, juce::AudioBuffer<float>& destination,
                       int destinationLength, int numChannels, double fromRate, double toRate,
                       const ShouldAbandon& shouldAbandon = nullptr);
} // namespace kestra
