#include "generator/GeneratorParameters.h"

#include "processor/ParameterSet.h"
#include "processor/TextNumbers.h"

#include <cmath>

namespace
{
using GenSettings = GeneratorSettings; // not "Settings": the settings page has that name, and unity batches may meet it
using kestra::KestraParameterFloat;
using kestra::ParameterUnit;

constexpr float maximumEarlyMs = 500.0f;
constexpr float maximumGapPercent = 200.0f;
constexpr float maximumTailSeconds = 30.0f;

juce::ParameterID idFor (GenSettings::Parameter p)
{
    return juce::ParameterID (GenSettings::getParameterName (p), 1);
}

/** A parameter whose value is its position, with its own texts. */
KestraParameterFloat* ownTextFloat (GenSettings::Parameter p, KestraParameterFloat::ValueToText toText,
                                    KestraParameterFloat::TextToValue toValue,
                                    const kestra::KestraParameter::ChangeCallback& onChange)
{
    return new KestraParameterFloat (idFor (p), GenSettings::getDefaultValue (p), kestra::makeUnitRange (ParameterUnit::percent, 0.0f, 1.0f),
                                     std::move (toText), std::move (toValue), onChange, false);
}

KestraParameterFloat* earlyLength (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        GenSettings::erLength,
        [] (float v, float, int) { return kestra::fixedText (maximumEarlyMs * v, 1) + "ms"; },
        [] (const juce::String& text) { return kestra::readNumber (text) / maximumEarlyMs; },
        onChange);
}

KestraParameterFloat* earlyGap (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        GenSettings::erGap,
        [] (float v, float, int) { return kestra::integerText (maximumGapPercent * v) + "%"; },
        [] (const juce::String& text) { return kestra::readNumber (text) / maximumGapPercent; },
        onChange);
}

KestraParameterFloat* tailLength (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        GenSettings::tailLength,
        [] (float v, float, int)
        {
            const auto seconds = maximumTailSeconds * v * v * v;
            return kestra::fixedText (seconds, seconds < 1.0f ? 2 : 1) + "sec";
        },
        [] (const juce::String& text) { return std::cbrt (kestra::readNumber (text) / maximumTailSeconds); },
        onChange);
}

ParameterUnit unitOf (GenSettings::Parameter p)
{
    switch (p)
    {
        case GenSettings::erGain:
        case GenSettings::tailGain:
            return ParameterUnit::gainDecibels;

        case GenSettings::topCut:
        case GenSettings::bassCut:
        case GenSettings::tailFreqStart:
        case GenSettings::tailFreqEnd:
            return ParameterUnit::frequencyLog;

        default:
            return ParameterUnit::percent;
    }
}

kestra::KestraParameter* makeParameter (GenSettings::Parameter p, const kestra::KestraParameter::ChangeCallback& onChange)
{
    const auto defaultValue = GenSettings::getDefaultValue (p);

    switch (p)
    {
        case GenSettings::erLength:
            return earlyLength (onChange);
        case GenSettings::erGap:
            return earlyGap (onChange);
        case GenSettings::tailLength:
            return tailLength (onChange);

        case GenSettings::roomEq:
            return new kestra::KestraParameterChoice (idFor (p), defaultValue, onChange, GenSettings::getRoomEqChoices(), true);
        case GenSettings::tailFilterType:
            return new kestra::KestraParameterChoice (idFor (p), defaultValue, onChange, GenSettings::getFilterTypeChoices(), true);

        case GenSettings::tailFilterSweep:
            return new kestra::KestraParameterBool (idFor (p), GenSettings::getParameterName (p), defaultValue >= 0.5f, onChange,
                                                    ParameterSet::switchTexts());

        default:
            break;
    }

    const auto unit = unitOf (p);
    const auto limits = unit == ParameterUnit::frequencyLog ? GenSettings::getFrequencyLimits (p) : juce::Range<float> (0.0f, 1.0f);
    return new KestraParameterFloat (idFor (p), defaultValue, unit, limits.getStart(), limits.getEnd(), onChange, false);
}
} // namespace

GeneratorParameters::GeneratorParameters (const kestra::KestraParameter::ChangeCallback& onChange)
{
    for (int p = 0; p < GenSettings::numParameters; ++p)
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
    for (int p = 0; p < GenSettings::numParameters; ++p)
        settings.set ((Parameter) p, parameters[(size_t) p]->getValue());
}

void GeneratorParameters::setFrom (const GeneratorSettings& settings)
{
    for (int p = 0; p < GenSettings::numParameters; ++p)
        parameters[(size_t) p]->setValue (settings.get ((Parameter) p));
}
