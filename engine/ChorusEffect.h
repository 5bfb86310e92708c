#pragma once

#include "engine/ModulationEffectParts.h"

#include <array>

/** The effects stage's chorus: the input, less the fed-back output, runs through a delay line
    read with linear interpolation at a delay that a sine LFO sweeps around 7 ms (up to 10 ms
    either way at full depth, never below 1 ms), the output fed back one sample later, blended
    with the input by a linear dry/wet mix. It computes, sample for sample, what the framework's
    dsp chorus computes with these settings (its centre delay left alone), with both channels in
    one pass and without a division per sample for the delay line's positions.

    Thread contract: one thread at a time (the audio thread, or while no block runs).
*/
class ChorusEffect final : public modulationEffect::Effect
{
public:
    ChorusEffect();

    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples) noexcept override;

private:

    static constexpr float centreDelayMs = 7.0f, modulationMs = 20.0f, longestCentreMs = 100.0f;

    // The delay line: written backwards from writePosition, read from readPosition plus the delay.
    juce::AudioBuffer<float> line;
    int lineLength = 4;
    std::array<int, 2> writePosition {}, readPosition {};


    juce::AudioBuffer<float> dryCopy;
    juce::HeapBlock<float> delays; // the block's delay per sample, in samples
};
