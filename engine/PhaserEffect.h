#pragma once

#include "engine/ModulationEffectParts.h"

#include <array>

/** The effects stage's phaser: six first-order all-pass stages whose common cutoff a sine LFO
    sweeps over a log scale from 20 Hz to 20 kHz around its middle, the cutoff stopping at
    0.49 fs where the rate carries less, the output fed back one sample later, negated, and
    blended with the input by a linear dry/wet mix. From 40.8 kHz up it computes, sample for
    sample, what the framework's dsp phaser computes with these settings (its centre frequency
    left alone), at a fraction of the cost: the sweep moves the cutoff every fourth sample, and
    the all-pass coefficient is designed once per move for all six stages and both channels
    instead of once per stage and channel. Below 40.8 kHz the framework's scale shrinks with the
    rate, so the same settings would sweep lower: this one keeps the scale.

    Thread contract: one thread at a time (the audio thread, or while no block runs).
*/
class PhaserEffect final : public modulationEffect::Effect
{
public:
    PhaserEffect();

    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples) noexcept override;

    static constexpr int numStages = 6;
    static constexpr int updateInterval = 4; // samples between moves of the cutoff

    /** The sweep's log scale, whose middle is the centre of the sweep. */
    static constexpr float scaleBottomHz = 20.0f;
    static constexpr float scaleTopHz = 20000.0f;

private:
    float coefficientFor (float cutoffHz) const noexcept;
    float highestFrequency() const noexcept;


    static constexpr float normalisedCentre = 0.5f;


    // The all-pass stages share one cutoff; each keeps a state per channel.
    float cutoffHz = 1000.0f;
    float coefficient = 0.0f; // G = g / (1 + g), g = tan (pi cutoff / rate)
    std::array<std::array<float, 2>, numStages> states {};


    int updateCounter = 0;
    juce::AudioBuffer<float> dryCopy;
    juce::HeapBlock<float> sweepCoefficients; // the coefficient of each cutoff move of a block
    juce::HeapBlock<float> sweepCutoffs;
    int maximumMoves = 0;
};
