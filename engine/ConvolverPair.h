#pragma once

#include "engine/Convolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kestra
{
/** The left and right convolvers of an IR slot together with the output buffer the audio thread
    convolves into, so that all three change hands as one object.

    A pair is built and initialised off the audio thread, handed to the audio thread whole, used
    there, and handed back to be destroyed elsewhere (see kestra::ConvolverEngine). Constructing one
    starts the two convolvers' background threads; destroying one stops them.
*/
class ConvolverPair
{
public:
    /** Two empty convolvers and a two-channel output buffer of at least one sample per block of
        maximumBlockSize samples (1 or more). Allocates. [any non-audio thread] */
    explicit ConvolverPair (int maximumBlockSize);

    /** True when both convolvers hold an IR. [any thread] */
    bool isReady() const noexcept;

    /** Asks both convolvers to clear their signal history (served in their next process call).
        [any thread] */
    void reset() noexcept;

    Convolver left;
    Convolver right;

    /** Two channels; the audio thread convolves into it in chunks of at most its length. */
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE (ConvolverPair)
};
} // namespace kestra
