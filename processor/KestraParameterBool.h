#pragma once

#include "engine/Ramps.h"
#include "processor/KestraParameter.h"

namespace kestra
{
/** An on/off host parameter with one per-sample ramp. A value counts as on from 0.5 upwards.

    `value` keeps what setValue was given, limited to 0..1 (a preset or host may pass anything),
    so a position between the ends survives a save.

    Threads: setValue runs on any thread and calls the change callback there; it only publishes
    `value`. The ramp belongs to the audio thread alone, which takes up `value` once per block
    (followValue) and advances it; preparation resets it while no audio block runs.
*/
class KestraParameterBool : public KestraParameter
{
public:
    /** valueTexts: entry 0 the off text, entry 1 the on text. */
    KestraParameterBool (const juce::ParameterID& id, const juce::String& displayName, bool defaultOn,
                         ChangeCallback onChange, const juce::StringArray& valueTexts);

    /** Named by its ID, off by default. */
    KestraParameterBool (const juce::ParameterID& id, ChangeCallback onChange, const juce::StringArray& valueTexts);

    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    void setDefaultToCurrentValue() noexcept override { defaultValue = getValue(); }
    float plainValueFor (float normalisedValue) const noexcept override { return juce::jlimit (0.0f, 1.0f, normalisedValue); }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    bool isOn() const noexcept { return value.load() >= 0.5f; }

    /** Takes up the value last set, seen at the block start now: the ramp glides to it as its
        timing says (a switch's step over 10 ms). [audio thread, once per block] */
    void followValue (const BlockStart& now) noexcept { ramp.glideTo (value.load(), now, glideTiming); }

    /** The ramp stands at the value last set, with 10 ms at the rate, and the next change is a
        step. [while no audio block runs] */
    void resetRamp (double sampleRate) noexcept
    {
        ramp.target = value.load();
        ramp.reset (sampleRate);
        glideTiming.prepare (sampleRate);
    }

    LinearRamp ramp; // follows `value`

private:
    bool textMeansOn (const juce::String& text) const;

    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    GlideTiming glideTiming; // of the ramp's glides; the audio thread's
    float defaultValue;
    const juce::String offText, onText;
    juce::StringArray onWords, offWords;
};
} // namespace kestra
