#pragma once

#include "engine/Cancellation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <stdexcept>

/** The one sample-rate converter of impulse responses: the conversion of an IR to the host's
    rate, the pitch step of the rebuild chain and the export at another rate all go through it.

    The filtering is the resampling library's (libsoxr), band-limited to the lower of the two
    Nyquist frequencies: pass band flat to 91 % of it (20.1 kHz at 44.1 kHz), stop band from it
    on, so a tone above the new Nyquist frequency is removed rather than folded back, and an
    upsampled IR gains no images. The filter is linear-phase with its delay taken out: every
    sample of the IR stays at its own time, so a direct sound at sample 0 stays at sample 0 and
    the convolution adds no latency. The filter's own ringing ahead of whatever the IR holds in
    its first few milliseconds would fall before sample 0, where nothing can be, and is left out.
    The start is exact at every ratio: the first samples are those of the same IR converted
    behind any length of silence.

    The level follows the rule of the rebuild chain: the samples are scaled by the ratio of the
    rates (input samples per output sample), so a convolution with the result at the new rate is
    as loud as one with the source at its own rate.

    Runs on the calling thread alone, whatever the process's environment: the channels go one
    after the other through one single-channel resampler, and the library shares work between
    threads only across the channels of one resampler (its SOXR_NUM_THREADS would otherwise start
    a pool of threads in the host). One conversion holds no state past its call. The library also
    takes its other tuning variables (SOXR_MIN_DFT_SIZE, SOXR_LARGE_DFT_SIZE, SOXR_COEFS_SIZE,
    SOXR_COEF_INTERP, SOXR_NOSMALLINTOPT, SOXR_USE_SIMD, SOXR_USE_SIMD32) from the environment
    over anything asked of it, and no option stops that; where a host sets one, the results
    follow it. Allocates; not for the audio thread. */
namespace kestra
{
/** The conversion library refused or failed a conversion; what() holds its own words. */
class ResamplingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Converts the first numChannels channels of the source (sourceLength samples at fromRate) into
    destinationLength samples of the destination at toRate, scaled by fromRate / toRate, as if
    silence came before and after the source. The destination must hold the channels and samples;
    both rates must be positive and finite.

    shouldAbandon is asked between chunks of about a millisecond of work; false when it
    abandoned (the destination is then incomplete). Throws ResamplingError when the library
    refuses or fails the conversion, and std::bad_alloc when there is no memory for its buffers;
    the destination is then incomplete too. */
bool resampleChannels (const juce::AudioBuffer<float>& source, int sourceLength, juce::AudioBuffer<float>& destination,
                       int destinationLength, int numChannels, double fromRate, double toRate,
                       const ShouldAbandon& shouldAbandon = nullptr);
} // namespace kestra
