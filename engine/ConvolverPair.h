#pragma once

#include "engine/Cancellation.h"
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

    /** Builds both convolvers from one channel of an IR each, with the lengths the caller decided
        to keep (trailing samples are not trimmed again). A length of 0 is a silent channel: its
        convolver stays empty, and the pair convolves that side to silence, as a silent IR
        sounds. Call once, on a fresh pair; returns false when shouldAbandon abandoned the work.
        Allocates. [building thread] */
    bool build (int headBlockSize, int tailBlockSize, const float* leftIr, int leftLength, const float* rightIr,
                int rightLength, const ShouldAbandon& shouldAbandon = nullptr);

    /** True once build() has completed: the pair stands for an IR, silent or not. A pair that was
        never built stands for no IR at all. [any thread that received the pair whole] */
    bool holdsIr() const noexcept { return built; }

    /** True when both convolvers hold an IR. [any thread] */
    bool isReady() const noexcept;

    /** Convolves count samples of left and right (count at most the scratch buffer's length) into
        the scratch buffer's two channels; a silent side comes out as silence. Only on a pair that
        holds an IR. [audio thread] */
    void process (const float* left, const float* right, int count) noexcept;

    /** Asks both convolvers to clear their signal history (served in their next process call).
        [any thread] */
    void reset() noexcept;

    Convolver left;
    Convolver right;

    /** Two channels; the audio thread convolves into it in chunks of at most its length. */
    juce::AudioBuffer<float> scratch;

private:
    bool built = false; // set last by build(); the pair reaches the audio thread only after

    JUCE_DECLARE_NON_COPYABLE (ConvolverPair)
};
} // namespace kestra
