#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The parts the effects stage's phaser and chorus share, each computing exactly what the
    framework's dsp oscillator and linear dry/wet mixer compute for them, so that the effects
    sound as they did with the framework's own.

    Thread contract: one thread at a time (the audio thread, or while no block runs); nothing
    allocates, locks or blocks.
*/
namespace modulationEffect
{
using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** A sine LFO: its phase in [0, 2 pi) moves by 2 pi f / rate per value, f gliding over 50 ms
    to a new frequency; each value is sin (phase - pi). */
struct SineLfo
{
    float rate = 48000.0f; // values per second
    float phase = 0.0f;
    Smoothed frequency { 440.0f };

    void prepare (double valuesPerSecond) noexcept
    {
        rate = (float) valuesPerSecond;
        reset();
    }

    /** Phase 0, the frequency at its target. */
    void reset() noexcept
    {
        phase = 0.0f;
        frequency.reset ((double) rate, 0.05);
    }

    /** Writes the next count values. */
    void fill (float* destination, int count) noexcept
    {
        const auto increment = juce::MathConstants<float>::twoPi / rate;
        const auto gliding = frequency.isSmoothing();
        const auto steadyStep = gliding ? 0.0f : increment * frequency.getNextValue();

        for (int k = 0; k < count; ++k)
        {
            const auto step = gliding ? increment * frequency.getNextValue() : steadyStep;
            const auto current = phase;
            auto next = current + step;

            while (next >= juce::MathConstants<float>::twoPi)
                next -= juce::MathConstants<float>::twoPi;

            phase = next;
            destination[k] = 0.0f + std::sin (current - juce::MathConstants<float>::pi);
        }
    }
};

/** Both channels times the volume, frame by frame while it glides. */
inline void scaleBoth (Smoothed& volume, float* left, float* right, int numSamples) noexcept
{
    if (! volume.isSmoothing())
    {
        juce::FloatVectorOperations::multiply (left, volume.getTargetValue(), numSamples);
        juce::FloatVectorOperations::multiply (right, volume.getTargetValue(), numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = volume.getNextValue();
        left[i] *= v;
        right[i] *= v;
    }
}

/** A linear dry/wet blend whose two volumes glide over 50 ms. */
struct DryWet
{
    Smoothed dryVolume, wetVolume;

    void reset (double sampleRate) noexcept
    {
        dryVolume.reset (sampleRate, 0.05);
        wetVolume.reset (sampleRate, 0.05);
    }

    void setMix (float mix) noexcept
    {
        const auto wet = juce::jlimit (0.0f, 1.0f, mix);
        dryVolume.setTargetValue (1.0f - wet);
        wetVolume.setTargetValue (wet);
    }

    /** wet := wet x wet volume + dry x dry volume; dry is scaled in place. */
    void mix (float* wetLeft, float* wetRight, float* dryLeft, float* dryRight, int numSamples) noexcept
    {
        scaleBoth (wetVolume, wetLeft, wetRight, numSamples);
        scaleBoth (dryVolume, dryLeft, dryRight, numSamples);
        juce::FloatVectorOperations::add (wetLeft, dryLeft, numSamples);
        juce::FloatVectorOperations::add (wetRight, dryRight, numSamples);
    }
};
} // namespace modulationEffect
