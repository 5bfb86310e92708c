#include "processor/KestraParameterFloat.h"

#include "processor/TextNumbers.h"

#include <cmath>

namespace kestra
{
namespace
{
    int decimalsForInterval (float interval)
    {
        if (interval <= 0.0f)
            return 7;

        auto k = std::abs (std::llround ((double) interval * 1.0e7));
        int decimals = 7;

        while (decimals > 0 && k != 0 && k % 10 == 0)
        {
            k /= 10;
            --decimals;
        }

        return decimals;
    }

    KestraParameterFloat::ValueToText decimalText (float interval)
    {
        return [decimals = decimalsForInterval (interval)] (float plain, float, int maximumLength)
        {
            juce::String text;

            if (decimals == 0)
                text = juce::String::formatted ("%g", (double) plain);
            else if (decimals == 7)
                text = juce::String::formatted ("%.7f", (double) plain);
            else
                text = fixedText (plain, decimals);

            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        };
    }

    float numberOfText (const juce::String& text) { return readNumber (text); }
} // namespace

KestraParameterFloat::KestraParameterFloat (const juce::ParameterID& id, float normalisedDefault,
                                            juce::NormalisableRange<float> r, ValueToText toText,
                                            TextToValue toValue, ChangeCallback callback, bool isMeta)
    : KestraParameter (id, id.getParamID(), std::move (callback)),
      range (std::move (r)),
      valueToText (toText ? std::move (toText) : decimalText (range.interval)),
      textToValue (toValue ? std::move (toValue) : TextToValue (numberOfText)),
      meta (isMeta)
{
    initialise (normalisedDefault);
}

KestraParameterFloat::KestraParameterFloat (const juce::ParameterID& id, float normalisedDefault, ParameterUnit unit,
                                            float minimum, float maximum, ChangeCallback callback, bool isMeta)
    : KestraParameter (id, id.getParamID(), std::move (callback)),
      range (makeUnitRange (unit, minimum, maximum)),
      valueToText ([unit] (float plain, float, int) { return unitValueToText (unit, plain); }),
      textToValue ([unit] (const juce::String& text) { return unitTextToValue (unit, text); }),
      meta (isMeta)
{
    initialise (normalisedDefault);
}

void KestraParameterFloat::initialise (float normalisedDefault)
{
    const auto plainDefault = snappedFromNormalised (normalisedDefault);
    value.store (plainDefault);
    defaultValue = plainDefault;

    notifyChange (getValue());
    setValue (normalisedDefault);

    // Both ramps aim at the default while their current values still hold the initial 0.01. No
    // audio thread runs them yet.
    plainRamp.setTarget (value.load());
    normalisedRamp.setTarget (givenPosition.load());
}

void KestraParameterFloat::resetRamps (double sampleRate) noexcept
{
    plainRamp.target = value.load();
    normalisedRamp.target = givenPosition.load();
    plainRamp.reset (sampleRate);
    normalisedRamp.reset (sampleRate);
    plainTiming.prepare (sampleRate);
    normalisedTiming.prepare (sampleRate);
}

float KestraParameterFloat::snappedFromNormalised (float normalisedValue) const
{
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}

float KestraParameterFloat::getValue() const
{
    const auto plain = value.load();
    const auto given = givenPosition.load();

    // Read in the opposite order to setValue's writes: a position from another moment is
    // taken only when it names this very value.
    if (snappedFromNormalised (given) == plain)
        return given;

    return range.convertTo0to1 (range.snapToLegalValue (plain));
}

void KestraParameterFloat::setValue (float x)
{
    // Not a position: keep the current value rather than store a NaN the DSP would spread.
    if (std::isnan (x))
        return;

    // The normalised ramp feeds modulation: a host's position beyond the ends must not push
    // it past them.
    const auto position = juce::jlimit (0.0f, 1.0f, x);
    const auto plain = snappedFromNormalised (position);
    givenPosition.store (position);
    value.store (plain);

    notifyChange (getValue());
}

float KestraParameterFloat::getDefaultValue() const
{
    return range.convertTo0to1 (range.snapToLegalValue (defaultValue));
}

void KestraParameterFloat::setDefaultToCurrentValue() noexcept
{
    defaultValue = snappedFromNormalised (getValue());
}

int KestraParameterFloat::getNumSteps() const
{
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String KestraParameterFloat::getText (float normalisedValue, int maximumLength) const
{
    if (std::isnan (normalisedValue))
        normalisedValue = getValue();

    return valueToText (snappedFromNormalised (normalisedValue), normalisedValue, maximumLength);
}

float KestraParameterFloat::getValueForText (const juce::String& text) const
{
    const auto plain = textToValue (text);

    if (std::isnan (plain))
        return getValue();

    const auto snapped = range.snapToLegalValue (plain);
    const auto position = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (snapped));

    // The way to 0..1 and back may cross the edge of the value's text ("181Hz" comes back as
    // 180.99998 Hz and shows "180Hz"): a few float steps take the position into the typed text,
    // or where that is no text this parameter shows, into the text of the value it stands for.
    if (const auto typed = nearbyPositionShowing (position, text.trim()))
        return *typed;

    if (const auto meant = nearbyPositionShowing (position, valueToText (snapped, position, 0)))
        return *meant;

    return position;
}

std::optional<float> KestraParameterFloat::nearbyPositionShowing (float position, const juce::String& wanted) const
{
    // Hosts show both the position they hold and the one the parameter reports once set to it.
    const auto shows = [this, &wanted] (float candidate)
    {
        return getText (candidate, 0) == wanted && getText (range.convertTo0to1 (snappedFromNormalised (candidate)), 0) == wanted;
    };

    if (shows (position))
        return position;

    auto up = position, down = position;

    for (int step = 0; step < maximumTextNudgeSteps; ++step)
    {
        up = std::nextafter (up, 2.0f);
        down = std::nextafter (down, -1.0f);

        if (up <= 1.0f && shows (up))
            return up;

        if (down >= 0.0f && shows (down))
            return down;
    }

    return std::nullopt;
}
} // namespace kestra
