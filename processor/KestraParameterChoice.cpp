/*
 * Implements the list parameter. A custom range maps 0..1 onto whole entry indices, and every
 * conversion from a position passes through its rounding, so `value` only ever holds an index.
 * setValue stores that index and reports the index's own position rather than the one it was
 * given. Texts map to indices through the entry list.
 */
#include "processor/KestraParameterChoice.h"

#include <cmath>

namespace kestra
{
namespace
{
    juce::NormalisableRange<float> choiceRange (int numChoices)
    {
        // The highest index, e.g. 2 for three entries. An empty list gives 0 rather than -1.
        const auto last = (float) juce::jmax (0, numChoices - 1);

        // A one-entry list has no travel; every position means entry 0.
        juce::NormalisableRange<float> range (
            0.0f, last,
            [] (float, float end, float proportion) { return juce::jlimit (0.0f, end, proportion * end); },
            [] (float, float end, float index) { return end > 0.0f ? juce::jlimit (0.0f, 1.0f, index / end) : 0.0f; },
            [] (float start, float end, float index) { return std::nearbyint (juce::jlimit (start, end, index)); });

        // Marks the range as whole steps for anything that reads its interval; snapping itself
        // goes through the rounding function above.
        range.interval = 1.0f;
        return range;
    }
} // namespace

KestraParameterChoice::KestraParameterChoice (const juce::ParameterID& id, float normalisedDefault,
                                              ChangeCallback callback, const juce::StringArray& entries,
                                              bool isAutomatable)
    : KestraParameter (id, id.getParamID(), std::move (callback)),
      choices (entries),
      range (choiceRange (entries.size())),
      indexToText ([entries] (int index, int) { return entries[index]; }),
      textToIndex ([entries] (const juce::String& text) { return entries.indexOf (text); }),
      automatable (isAutomatable)
{
    // The default is kept as an index: with four entries (last 3), 0.4 maps to 1.2 and rounds to
    // 1.
    defaultValue = snappedFromNormalised (normalisedDefault);
    value.store (defaultValue);
}

KestraParameterChoice::KestraParameterChoice (const juce::ParameterID& id, ChangeCallback callback,
                                              const juce::StringArray& entries)
    : KestraParameterChoice (id, 0.0f, std::move (callback), entries, true)
{
}

float KestraParameterChoice::snappedFromNormalised (float normalisedValue) const
{
    // Clamping first keeps a host position such as 1.3 at the last entry instead of beyond it.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}

float KestraParameterChoice::getValue() const
{
    // Index 1 of four entries reports 1/3.
    return range.convertTo0to1 (range.snapToLegalValue (value.load()));
}

void KestraParameterChoice::setValue (float x)
{
    if (std::isnan (x))
        return;

    value.store (snappedFromNormalised (x));
    // The callback gets the snapped index's position, so setValue (0.4) with four entries reports
    // 0.3333, not 0.4.
    notifyChange (getValue());
}

float KestraParameterChoice::getDefaultValue() const
{
    return range.convertTo0to1 (range.snapToLegalValue (defaultValue));
}

void KestraParameterChoice::setDefaultToCurrentValue() noexcept
{
    defaultValue = snappedFromNormalised (getValue());
}

juce::String KestraParameterChoice::getText (float normalisedValue, int maximumLength) const
{
    if (std::isnan (normalisedValue))
        normalisedValue = getValue();

    // The position is turned into an index before the lookup, so any position within half a step
    // of an entry shows that entry's text.
    return indexToText ((int) snappedFromNormalised (normalisedValue), maximumLength);
}

float KestraParameterChoice::getValueForText (const juce::String& text) const
{
    // The result is always the exact position of a whole index, so it reads back unchanged after
    // setValue.
    return range.convertTo0to1 (range.snapToLegalValue ((float) textToIndex (text)));
}
} // namespace kestra
