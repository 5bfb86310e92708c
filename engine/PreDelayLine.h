#pragma once

#include "engine/Ramps.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A slot's pre-delay: two channels of 131072 samples (about 2.7 s at 48 kHz, enough for
    500 ms at 192 kHz) read at a delay that glides over 100 ms to its target, with linear
    interpolation between samples, so moving the delay bends the pitch briefly instead of
    clicking.

    Thread contract: construction allocates; prepare() while no block runs; setDelayTarget()
    from the parameter push (audio thread, or while no block runs); process() and clear() on the
    audio thread, never allocating.
*/
class PreDelayLine
{
public:
    static constexpr int capacity = 131072;
    static constexpr int mask = capacity - 1;

    PreDelayLine();

    /** Sets the glide to 100 ms at the rate, snaps the delay to its target and clears the line. */
    void prepare (double sampleRate) noexcept;

    /** Empties the line, so that what it delays from now on follows silence; the delay stays. */
    void clear() noexcept { line.clear(); }

    /** The delay to glide to, in samples; limited to the line. */
    void setDelayTarget (float samples) noexcept;

    /** Ends a glide at its target; the line keeps its content. */
    void snapToTarget() noexcept;

    float getDelayTarget() const noexcept { return delay.target.load(); }

    /** Delays both channels in place. */
    void process (float* left, float* right, int numSamples) noexcept;

private:
    juce::AudioBuffer<float> line;
    int writePosition = 0;
    LinearRamp delay { 44100.0, 0.0f, 0.0f, 0.0f, -1, 4410 };
};
