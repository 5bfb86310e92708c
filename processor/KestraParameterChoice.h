#pragma once

#include "processor/KestraParameter.h"

namespace kestra
{
/** A host parameter that picks one entry of a list of texts. `value` holds the entry index as
    a whole-numbered float. It has no ramp.

    Threads: setValue runs on any thread and calls the change callback there; the audio thread
    reads `value` directly.
*/
class KestraParameterChoice : public KestraParameter
{
public:
    /** (index, maximum length) -> text; the default gives the entry, or an empty text outside
        the list. */
    using IndexToText = std::function<juce::String (int, int)>;
    /** text -> index; the default gives the first entry equal to the text (case-sensitive), or
        -1, which selects entry 0. */
    using TextToIndex = std::function<int (const juce::String&)>;

    KestraParameterChoice (const juce::ParameterID& id, float normalisedDefault, ChangeCallback onChange,
                           const juce::StringArray& choices, bool automatable);

    /** The first entry by default, automatable. */
    KestraParameterChoice (const juce::ParameterID& id, ChangeCallback onChange, const juce::StringArray& choices);

    float getValue() const override;
    void setValue (float newNormalisedValue) override;
    float getDefaultValue() const override;
    void setDefaultToCurrentValue() noexcept override;
    float plainValueFor (float normalisedValue) const noexcept override { return snappedFromNormalised (normalisedValue); }
    int getNumSteps() const override { return choices.size(); }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return false; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return automatable; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    const juce::StringArray& getChoices() const noexcept { return choices; }
    /** The entry index the value stands for. */
    int getIndex() const noexcept { return (int) value.load(); }

private:
    float snappedFromNormalised (float normalisedValue) const;

    const juce::StringArray choices;
    const juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    const IndexToText indexToText;
    const TextToIndex textToIndex;
    const bool automatable;
};
} // namespace kestra
