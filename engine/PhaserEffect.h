#pragma once

#include "engine/ModulationEffectParts.h"

#include <array>

/** The effects stage's phaser: six first-order all-pass stages whose common cutoff a sine LFO
    sweeps over a log scale from 20 Hz to min (20 kHz, 0.49 fs) around its middle, the output fed
    back one sample later, negated, and blended with the input by a linear dry/wet mix. It
    computes, sample for sample, what the framework's dsp phaser computes with these settings
    (its centre frequency left alone), at a fraction of the cost: the sweep moves the cutoff every
    fourth sample, and the all-pass coefficient is designed once per move for all six stages and
    both channels instead of once per stage and channel.

    Stereo only. The rate, depth, feedback and dry/wet mix glide over 50 ms to new values, as the
    framework's do.

    Thread contract: one thread at a time (the audio thread, or while no block runs). prepare()
    allocates; nothing else allocates, locks or blocks.
*/
class PhaserEffect
{
public:
    PhaserEffect();

    /** Takes the rate and the largest block, then resets. Allocates. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the stages, the feedback and the LFO's phase; every glide jumps to its end. */
    void reset() noexcept;

    void setRate (float rateHz) noexcept;       // 0 .. 99 Hz
    void setDepth (float depth) noexcept;       // 0..1
    void setFeedback (float feedback) noexcept; // -1..1
    void setMix (float mix) noexcept;           // 0 (dry) .. 1 (wet)

    /** Processes numSamples (at most the prepared block) of both channels in place. */
    void process (float* left, float* right, int numSamples) noexcept;

    static constexpr int numStages = 6;
    static constexpr int updateInterval = 4; // samples between moves of the cutoff

private:
    void update() noexcept;
    float coefficientFor (float cutoffHz) const noexcept;
    float highestFrequency() const noexcept;

    using Smoothed = modulationEffect::Smoothed;

    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.5f, feedback = 0.0f, mix = 0.5f;
    static constexpr float normalisedCentre = 0.5f;

    modulationEffect::SineLfo lfo; // one value per cutoff move: a quarter of the sample rate
    Smoothed lfoVolume;

    // The all-pass stages share one cutoff; each keeps a state per channel.
    float cutoffHz = 1000.0f;
    float coefficient = 0.0f; // G = g / (1 + g), g = tan (pi cutoff / rate)
    std::array<std::array<float, 2>, numStages> states {};

    std::array<Smoothed, 2> feedbackVolume;
    std::array<float, 2> lastOutput {};
    modulationEffect::DryWet dryWet;

    int updateCounter = 0;
    juce::AudioBuffer<float> dryCopy;
    juce::HeapBlock<float> sweepCoefficients; // the coefficient of each cutoff move of a block
    juce::HeapBlock<float> sweepCutoffs;
    int maximumMoves = 0;
};
