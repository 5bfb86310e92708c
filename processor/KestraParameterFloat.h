#pragma once

#include "engine/Ramps.h"
#include "processor/KestraParameter.h"
#include "processor/ParameterUnit.h"

#include <optional>

namespace kestra
{
/** A continuous host parameter on a range, with its own text functions and two per-sample
    ramps (one following the plain value, one the normalised value).

    Threads: setValue runs on any thread (host, message thread, audio thread) and calls the change
    callback there; it only publishes the value (`value` and the position, each one atomic
    store). The ramps belong to the audio thread alone: it takes up what was published once per
    block (followValue) and advances them, so no interleaving with a writer can leave a glide
    half set. Preparation resets them while no audio block runs.
*/
class KestraParameterFloat : public KestraParameter
{
public:
    /** (plain value, normalised value, maximum length) -> text. */
    using ValueToText = std::function<juce::String (float, float, int)>;
    /** text -> plain value; the parameter snaps it into the range. */
    using TextToValue = std::function<float (const juce::String&)>;

    /** Either text function may be empty: the plain value with as many decimals as the
        interval needs, and the number at the start of the text, are used then. */
    KestraParameterFloat (const juce::ParameterID& id, float normalisedDefault, juce::NormalisableRange<float> range,
                          ValueToText valueToText, TextToValue textToValue, ChangeCallback onChange, bool meta);

    /** Range and texts of a unit kind. */
    KestraParameterFloat (const juce::ParameterID& id, float normalisedDefault, ParameterUnit unit,
                          float minimum, float maximum, ChangeCallback onChange, bool meta);

    float getValue() const override;
    void setValue (float newNormalisedValue) override;
    float getDefaultValue() const override;
    void setDefaultToCurrentValue() noexcept override;
    float plainValueFor (float normalisedValue) const noexcept override { return snappedFromNormalised (normalisedValue); }
    int getNumSteps() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    juce::String getText (float normalisedValue, int maximumLength) const override;

    /** The position of a typed text: one that shows that text again (or, for a text this
        parameter never shows, the text of the value it reads as), also once a host has set it
        and reads it back. [any thread but audio; allocates] */
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override { return meta; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** The default in the range's own units. */
    float getDefaultPlainValue() const noexcept { return defaultValue; }

    /** Takes up the value and position last set, seen at the block start now: each ramp whose
        target they change glides to them as its timing says (GlideTiming: a step over 10 ms, a
        point of a curve on through the block). [audio thread, once per block] */
    void followValue (const BlockStart& now) noexcept
    {
        plainRamp.glideTo (value.load(), now, plainTiming);
        normalisedRamp.glideTo (givenPosition.load(), now, normalisedTiming);
    }

    /** Both ramps stand at the value and position last set, with 10 ms at the rate, and the
        next change is a step. [while no audio block runs] */
    void resetRamps (double sampleRate) noexcept;

    LinearRamp plainRamp;      // follows `value`
    LinearRamp normalisedRamp; // follows the normalised value last given to setValue

private:
    void initialise (float normalisedDefault);
    float snappedFromNormalised (float normalisedValue) const;

    /** The position within a few float steps of the given one, nearest first, that shows the
        wanted text both as it is and as the parameter reports it once set to it. */
    std::optional<float> nearbyPositionShowing (float position, const juce::String& wanted) const;

    /** Far more than the conversions to 0..1 and back ever lose. */
    static constexpr int maximumTextNudgeSteps = 16;

    const juce::NormalisableRange<float> range;

    /** The position last given to setValue, limited to 0..1. While it still names `value`,
        getValue returns it as given: the range's way back could land a float step beside it,
        and a host would then read another value than it set, a restored state save other bytes. */
    std::atomic<float> givenPosition { 0.0f };

    GlideTiming plainTiming, normalisedTiming; // of the ramps' glides; the audio thread's
    float defaultValue = 0.0f;
    const ValueToText valueToText;
    const TextToValue textToValue;
    const bool meta;
};
} // namespace kestra
