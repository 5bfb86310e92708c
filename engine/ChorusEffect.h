#pragma once

#include "engine/ModulationEffectParts.h"

#include <array>

/** The effects stage's chorus: the input, less the fed-back output, runs through a delay line
    read with linear interpolation at a delay that a sine LFO sweeps around 7 ms (up to 10 ms
    either way at full depth, never below 1 ms), the output fed back one sample later, blended
    with the input by a linear dry/wet mix. It computes, sample for sample, what the framework's
    dsp chorus computes with these settings (its centre delay left alone), with both channels in
    one pass and without a division per sample for the delay line's positions.

    Stereo only. The rate, depth, feedback and dry/wet mix glide over 50 ms to new values, as the
    framework's do.

    Thread contract: one thread at a time (the audio thread, or while no block runs). prepare()
    allocates; nothing else allocates, locks or blocks.
*/
class ChorusEffect
{
public:
    ChorusEffect();

    /** Takes the rate and the largest block, sizes the delay line, then resets. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the delay line and the feedback, restarts the LFO; every glide jumps to its end. */
    void reset() noexcept;

    void setRate (float rateHz) noexcept;       // 0 .. 99 Hz
    void setDepth (float depth) noexcept;       // 0..1
    void setFeedback (float feedback) noexcept; // -1..1
    void setMix (float mix) noexcept;           // 0 (dry) .. 1 (wet)

    /** Processes numSamples (at most the prepared block) of both channels in place. */
    void process (float* left, float* right, int numSamples) noexcept;

private:
    void update() noexcept;

    using Smoothed = modulationEffect::Smoothed;

    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f;
    static constexpr float centreDelayMs = 7.0f, modulationMs = 20.0f, depthScale = 0.5f, longestCentreMs = 100.0f;

    modulationEffect::SineLfo lfo;
    Smoothed lfoVolume;

    // The delay line: written backwards from writePosition, read from readPosition plus the delay.
    juce::AudioBuffer<float> line;
    int lineLength = 4;
    std::array<int, 2> writePosition {}, readPosition {};

    std::array<Smoothed, 2> feedbackVolume;
    std::array<float, 2> lastOutput {};
    modulationEffect::DryWet dryWet;

    juce::AudioBuffer<float> dryCopy;
    juce::HeapBlock<float> delays; // the block's delay per sample, in samples
};
