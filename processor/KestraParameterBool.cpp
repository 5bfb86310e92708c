/*
 * Implements the on/off parameter. Construction sets the value, the ramp and the word lists once.
 * setValue limits input to 0..1 and notifies. Text goes out as the on or off text, split at 0.5,
 * and comes back through the word lists or, failing those, as an integer.
 */
#include "processor/KestraParameterBool.h"

#include <cmath>

namespace kestra
{
KestraParameterBool::KestraParameterBool (const juce::ParameterID& id, const juce::String& displayName, bool defaultOn,
                                          ChangeCallback callback, const juce::StringArray& valueTexts)
    : KestraParameter (id, displayName, std::move (callback)),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      offText (valueTexts[0]),
      onText (valueTexts[1])
{
    value.store (defaultValue);

    // A switch that nothing sets before the audio starts must still ramp from its own value.
    ramp.current = defaultValue;
    ramp.target = defaultValue;

    // Words that read as on: the translated common words plus this parameter's own on text. The
    // off list below is built the same way.
    for (auto* word : { "on", "yes", "true", "enable", "enabled" })
        onWords.add (TRANS (word));
    onWords.add (onText);

    for (auto* word : { "off", "no", "false", "disable", "disabled" })
        offWords.add (TRANS (word));
    offWords.add (offText);
}

KestraParameterBool::KestraParameterBool (const juce::ParameterID& id, ChangeCallback callback,
                                          const juce::StringArray& valueTexts)
    : KestraParameterBool (id, id.getParamID(), false, std::move (callback), valueTexts)
{
}

void KestraParameterBool::setValue (float x)
{
    // A NaN is ignored, so the stored value stays as it was and no callback fires.
    if (std::isnan (x))
        return;

    // Out-of-range input is clamped: 1.7 stores 1 and -0.2 stores 0. A value in between, such as
    // 0.3, is kept as given.
    value.store (juce::jlimit (0.0f, 1.0f, x));
    notifyChange (value.load());
}

juce::String KestraParameterBool::getText (float normalisedValue, int) const
{
    // Without a usable position, the text of the current value is shown.
    if (std::isnan (normalisedValue))
        normalisedValue = value.load();

    return normalisedValue >= 0.5f ? onText : offText;
}

float KestraParameterBool::getValueForText (const juce::String& text) const
{
    return textMeansOn (text) ? 1.0f : 0.0f;
}

bool KestraParameterBool::textMeansOn (const juce::String& text) const
{
    const auto lower = text.toLowerCase();

    if (onWords.contains (lower))
        return true;

    if (offWords.contains (lower))
        return false;

    // When neither list matches, the leading integer decides: "1" or "5" mean on. "0", "0.7" or a
    // text with no number give 0 and mean off.
    return lower.getIntValue() != 0;
}
} // namespace kestra
