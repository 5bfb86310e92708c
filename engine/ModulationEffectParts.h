#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The parts the effects stage's phaser and chorus share, each computing exactly what the
    framework's dsp oscillator and linear dry/wet mixer compute for them, so that the effects
    sound as they did with the framework's own.

    Thread contract: one thread at a time (the audio thread, or while no block runs); nothing
    here allocates, locks or blocks but an effect's prepare().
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
/** What the phaser and the chorus are made of and offer: stereo only, in place, a sine LFO whose
    depth, the feedback and the dry/wet mix glide over 50 ms to new settings, as the framework's
    effects' do, with the feedback kept short of 1 (largestFeedback), where their loops would
    stop losing anything. prepare() allocates; nothing else allocates, locks or blocks. */
class Effect
{
public:
    virtual ~Effect() = default;

    /** Takes the rate and the largest block, then resets. Allocates. */
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;

    /** Clears every state and restarts the LFO; every glide jumps to its end. */
    virtual void reset() noexcept = 0;

    /** Processes numSamples (at most the prepared block) of both channels in place. */
    virtual void process (float* left, float* right, int numSamples) noexcept = 0;

    /** The most feedback the loop takes, either way. At a loop gain of 1 the loop loses nothing
        on some of its resonances: fed steadily they grow without end, and they never die away. */
    static constexpr float largestFeedback = 0.99f;

    void setRate (float rateHz) noexcept          { rate = rateHz; update(); }    // 0 .. 99 Hz
    void setDepth (float newDepth) noexcept       { depth = newDepth; update(); } // 0..1
    void setMix (float newMix) noexcept           { mix = newMix; update(); }     // 0 (dry) .. 1 (wet)

    /** -1..1, limited to +-largestFeedback. */
    void setFeedback (float newFeedback) noexcept
    {
        feedback = juce::jlimit (-largestFeedback, largestFeedback, newFeedback);
        update();
    }

protected:
    explicit Effect (float initialDepth) noexcept : depth (initialDepth) { update(); }

    /** What every reset clears; the LFO's depth glides in steps of lfoVolumeRate per second. */
    void resetShared (double lfoVolumeRate) noexcept
    {
        lastOutput = {};
        lfo.reset();
        dryWet.reset (sampleRate);
        lfoVolume.reset (lfoVolumeRate, 0.05);

        for (auto& volume : feedbackVolume)
            volume.reset (sampleRate, 0.05);
    }

    /** The next count LFO values times its depth. */
    void fillSweep (float* destination, int count) noexcept
    {
        lfo.fill (destination, count);

        if (lfoVolume.isSmoothing())
            for (int k = 0; k < count; ++k)
                destination[k] *= lfoVolume.getNextValue();
        else
            juce::FloatVectorOperations::multiply (destination, lfoVolume.getTargetValue(), count);
    }

    double sampleRate = 44100.0;
    float rate = 1.0f, depth, feedback = 0.0f, mix = 0.5f;
    static constexpr float depthScale = 0.5f; // the LFO's swing at full depth

    SineLfo lfo;
    Smoothed lfoVolume;
    std::array<Smoothed, 2> feedbackVolume;
    std::array<float, 2> lastOutput {};
    DryWet dryWet;

private:
    /** Hands the settings to the glides. */
    void update() noexcept
    {
        lfo.frequency.setTargetValue (rate);
        lfoVolume.setTargetValue (depth * depthScale);
        dryWet.setMix (mix);

        for (auto& volume : feedbackVolume)
            volume.setTargetValue (feedback);
    }
};
} // namespace modulationEffect
