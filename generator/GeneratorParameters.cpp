#include "generator/GeneratorParameters.h"

#include "processor/ParameterSet.h"
#include "processor/TextNumbers.h"

#include <cmath>

namespace
{
using Settings = GeneratorSettings;
using kestra::KestraParameterFloat;
using kestra::ParameterUnit;

constexpr float maximumEarlyMs = 500.0f;
constexpr float maximumGapPercent = 200.0f;
constexpr float maximumTailSeconds = 30.0f;

juce::ParameterID idFor (Settings::Parameter p)
{
    return juce::ParameterID (Settings::getParameterName (p), 1);
}

/** A parameter whose value is its position, with its own texts. */
KestraParameterFloat* ownTextFloat (Settings::Parameter p, KestraParameterFloat::ValueToText toText,
                                    KestraParameterFloat::TextToValue toValue,
                                    const kestra::KestraParameter::ChangeCallback& onChange)
{
    return new KestraParameterFloat (idFor (p), Settings::getDefaultValue (p), kestra::makeUnitRange (ParameterUnit::percent, 0.0f, 1.0f),
                                     std::move (toText), std::move (toValue), onChange, false);
}

KestraParameterFloat* earlyLength (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        Settings::erLength,
        [] (float v, float, int) { return kestra::fixedText (maximumEarlyMs * v, 1) + "ms"; },
        [] (const juce::String& text) { return kestra::readNumber (text) / maximumEarlyMs; },
        onChange);
}

KestraParameterFloat* earlyGap (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        Settings::erGap,
        [] (float v, float, int) { return kestra::integerText (maximumGapPercent * v) + "%"; },
        [] (const juce::String& text) { return kestra::readNumber (text) / maximumGapPercent; },
        onChange);
}

KestraParameterFloat* tailLength (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        Settings::tailLength,
        [] (float v, float, int)
        {
            const auto seconds = maximumTailSeconds * v * v * v;
            return kestra::fixedText (seconds, seconds < 1.0f ? 2 : 1) + "sec";
        },
        [] (const juce::String& text) { return std::cbrt (kestra::readNumber (text) / maximumTailSeconds); },
        onChange);
}

ParameterUnit unitOf (Settings::Parameter p)
{
    switch (p)
    {
        case Settings::erGain:
        case Settings::tailGain:
            return ParameterUnit::gainDecibels;

        case Settings::topCut:
        case Settings::bassCut:
        case Settings::tailFreqStart:
        case Settings::tailFreqEnd:
            return ParameterUnit::frequencyLog;

        default:
            return ParameterUnit::percent;
    }
}

kestra::KestraParameter* makeParameter (Settings::Parameter p, const kestra::KestraParameter::ChangeCallback& onChange)
{
    const auto defaultValue = Settings::getDefaultValue (p);

    switch (p)
    {
        case Settings::erLength:
            return earlyLength (onChange);
        case Settings::erGap:
            return earlyGap (onChange);
        case Settings::tailLength:
            return tailLength (onChange);

        case Settings::roomEq:
            return new kestra::KestraParameterChoice (idFor (p), defaultValue, onChange, Settings::getRoomEqChoices(), true);
        case Settings::tailFilterType:
            return new kestra::KestraParameterChoice (idFor (p), defaultValue, onChange, Settings::getFilterTypeChoices(), true);

        case Settings::tailFilterSweep:
            return new kestra::KestraParameterBool (idFor (p), Settings::getParameterName (p), defaultValue >= 0.5f, onChange,
                                                    ParameterSet::switchTexts());

        default:
            break;
    }

    const auto unit = unitOf (p);
    const auto limits = unit == ParameterUnit::frequencyLog ? Settings::getFrequencyLimits (p) : juce::Range<float> (0.0f, 1.0f);
    return new KestraParameterFloat (idFor (p), defaultValue, unit, limits.getStart(), limits.getEnd(), onChange, false);
}
} // namespace

GeneratorParameters::GeneratorParameters (const kestra::KestraParameter::ChangeCallback& onChange)
{
    for (int p = 0; p < Settings::numParameters; ++p)
        parameters[(size_t) p].reset (makeParameter ((Parameter) p, onChange));
}

kestra::KestraParameterFloat* GeneratorParameters::getFloat (Parameter p) const
{
    return dynamic_cast<kestra::KestraParameterFloat*> (parameters[(size_t) p].get());
}

kestra::KestraParameterChoice* GeneratorParameters::getChoice (Parameter p) const
{
    return dynamic_cast<kestra::KestraParameterChoice*> (parameters[(size_t) p].get());
}

kestra::KestraParameterBool* GeneratorParameters::getBool (Parameter p) const
{
    return dynamic_cast<kestra::KestraParameterBool*> (parameters[(size_t) p].get());
}

void GeneratorParameters::copyTo (GeneratorSettings& settings) const
{
    for (int p = 0; p < Settings::numParameters; ++p)
        settings.set ((Parameter) p, parameters[(size_t) p]->getValue());
}

void GeneratorParameters::setFrom (const GeneratorSettings& settings)
{
    for (int p = 0; p < Settings::numParameters; ++p)
        parameters[(size_t) p]->setValue (settings.get ((Parameter) p));
}
