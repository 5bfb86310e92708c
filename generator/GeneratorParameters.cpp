/*
 * Builds the GENERATOR page's parameter objects from GeneratorSettings' names and defaults, and
 * moves values between them and a settings snapshot. makeParameter picks each parameter's kind.
 * The three lengths are percent-range floats that keep their position as their value and show
 * their own texts. The two choices and the sweep become choice and bool parameters, and the rest
 * are floats in the unit unitOf gives. The constructor fills the array in enum order, so each
 * index equals its Parameter, which copyTo and setFrom rely on.
 */
#include "generator/GeneratorParameters.h"

#include "processor/ParameterSet.h"
#include "processor/TextNumbers.h"

#include <cmath>

namespace
{
using kestra::KestraParameterFloat;
using kestra::ParameterUnit;

// These are the real values at full travel: a position of 0.1 shows 50.0ms of early length, and
// 0.5 shows a gap of 100%.
constexpr float maximumEarlyMs = 500.0f;
constexpr float maximumGapPercent = 200.0f;
constexpr float maximumTailSeconds = 30.0f;

juce::ParameterID idFor (GeneratorSettings::Parameter p)
{
    // The ID is the display name with version 1, so renaming an entry in parameterInfo also
    // changes the ID.
    return juce::ParameterID (GeneratorSettings::getParameterName (p), 1);
}

/** A parameter whose value is its position, with its own texts. */
KestraParameterFloat* ownTextFloat (GeneratorSettings::Parameter p, KestraParameterFloat::ValueToText toText,
                                    KestraParameterFloat::TextToValue toValue,
                                    const kestra::KestraParameter::ChangeCallback& onChange)
{
    // A percent range of 0..1 makes the stored value equal the slider position, which is the
    // number the text functions convert.
    return new KestraParameterFloat (idFor (p), GeneratorSettings::getDefaultValue (p),
                                     kestra::makeUnitRange (ParameterUnit::percent, 0.0f, 1.0f), std::move (toText),
                                     std::move (toValue), onChange, false);
}

KestraParameterFloat* earlyLength (const kestra::KestraParameter::ChangeCallback& onChange)
{
    // Text and parsing are inverses: "50ms" reads back as 50 / 500 = 0.1.
    return ownTextFloat (
        GeneratorSettings::erLength,
        [] (float v, float, int) { return kestra::fixedText (maximumEarlyMs * v, 1) + "ms"; },
        [] (const juce::String& text) { return kestra::readNumber (text) / maximumEarlyMs; },
        onChange);
}

KestraParameterFloat* earlyGap (const kestra::KestraParameter::ChangeCallback& onChange)
{
    return ownTextFloat (
        GeneratorSettings::erGap,
        [] (float v, float, int) { return kestra::integerText (maximumGapPercent * v) + "%"; },
        [] (const juce::String& text) { return kestra::readNumber (text) / maximumGapPercent; },
        onChange);
}

KestraParameterFloat* tailLength (const kestra::KestraParameter::ChangeCallback& onChange)
{
    // Parsing undoes the cube: "1.3sec" reads as cbrt (1.3 / 30), about 0.351.
    return ownTextFloat (
        GeneratorSettings::tailLength,
        [] (float v, float, int)
        {
            // Cubing gives short tails more travel: the default 0.35 gives 30 × 0.042875 ≈ 1.29 s,
            // shown with one decimal, while 0.2 gives 0.24 s and keeps two decimals.
            const auto seconds = maximumTailSeconds * v * v * v;
            return kestra::fixedText (seconds, seconds < 1.0f ? 2 : 1) + "sec";
        },
        [] (const juce::String& text) { return std::cbrt (kestra::readNumber (text) / maximumTailSeconds); },
        onChange);
}

ParameterUnit unitOf (GeneratorSettings::Parameter p)
{
    // Every enumerator is listed and there is no default, so a compiler switch warning can flag a
    // new parameter left unplaced; only gains and frequencies return early.
    switch (p)
    {
        case GeneratorSettings::erGain:
        case GeneratorSettings::tailGain:
            return ParameterUnit::gainDecibels;

        case GeneratorSettings::topCut:
        case GeneratorSettings::bassCut:
        case GeneratorSettings::tailFreqStart:
        case GeneratorSettings::tailFreqEnd:
            return ParameterUnit::frequencyLog;

        // Amounts (the times and the choices are parameters of their own kinds).
        case GeneratorSettings::erLength:
        case GeneratorSettings::erDensity:
        case GeneratorSettings::erGap:
        case GeneratorSettings::erFadeOut:
        case GeneratorSettings::erFadeOutCurve:
        case GeneratorSettings::tailLength:
        case GeneratorSettings::tailDensity:
        case GeneratorSettings::tailFadeIn:
        case GeneratorSettings::tailFadeInCurve:
        case GeneratorSettings::tailFadeOut:
        case GeneratorSettings::tailFadeOutCurve:
        case GeneratorSettings::roomEq:
        case GeneratorSettings::tailFilterSweep:
        case GeneratorSettings::tailResonance:
        case GeneratorSettings::tailFilterType:
        case GeneratorSettings::numParameters:
            break;
    }

    // Everything else, numParameters included, falls through to a plain 0..1 amount.
    return ParameterUnit::percent;
}

kestra::KestraParameter* makeParameter (GeneratorSettings::Parameter p, const kestra::KestraParameter::ChangeCallback& onChange)
{
    const auto defaultValue = GeneratorSettings::getDefaultValue (p);

    switch (p)
    {
        case GeneratorSettings::erLength:
            return earlyLength (onChange);
        case GeneratorSettings::erGap:
            return earlyGap (onChange);
        case GeneratorSettings::tailLength:
            return tailLength (onChange);

        case GeneratorSettings::roomEq:
            // The choice gets its full entry list; getChoiceIndex later scales the normalised
            // value over that same list.
            return new kestra::KestraParameterChoice (idFor (p), defaultValue, onChange, GeneratorSettings::getRoomEqChoices(),
                                                      true);
        case GeneratorSettings::tailFilterType:
            return new kestra::KestraParameterChoice (idFor (p), defaultValue, onChange,
                                                      GeneratorSettings::getFilterTypeChoices(), true);

        case GeneratorSettings::tailFilterSweep:
            // The switch is on when the default is at least 0.5, the same threshold isSweepOn
            // uses.
            return new kestra::KestraParameterBool (idFor (p), GeneratorSettings::getParameterName (p), defaultValue >= 0.5f,
                                                    onChange, ParameterSet::switchTexts());

        // Levels, frequencies and amounts: a float in the parameter's unit.
        case GeneratorSettings::erGain:
        case GeneratorSettings::erDensity:
        case GeneratorSettings::erFadeOut:
        case GeneratorSettings::erFadeOutCurve:
        case GeneratorSettings::tailGain:
        case GeneratorSettings::tailDensity:
        case GeneratorSettings::tailFadeIn:
        case GeneratorSettings::tailFadeInCurve:
        case GeneratorSettings::tailFadeOut:
        case GeneratorSettings::tailFadeOutCurve:
        case GeneratorSettings::topCut:
        case GeneratorSettings::bassCut:
        case GeneratorSettings::tailFreqStart:
        case GeneratorSettings::tailFreqEnd:
        case GeneratorSettings::tailResonance:
        case GeneratorSettings::numParameters:
            break;
    }

    const auto unit = unitOf (p);
    // Only frequencies use real limits, for example Bass Cut at 1 Hz to 1 kHz; gains and amounts
    // span 0..1, the same range getGain converts with.
    const auto limits = unit == ParameterUnit::frequencyLog ? GeneratorSettings::getFrequencyLimits (p)
                                                            : juce::Range<float> (0.0f, 1.0f);
    return new KestraParameterFloat (idFor (p), defaultValue, unit, limits.getStart(), limits.getEnd(), onChange, false);
}
} // namespace

GeneratorParameters::GeneratorParameters (const kestra::KestraParameter::ChangeCallback& onChange)
{
    // The cast from int relies on the enum running from 0 to numParameters - 1 without gaps.
    for (int p = 0; p < GeneratorSettings::numParameters; ++p)
        parameters[(size_t) p].reset (makeParameter ((Parameter) p, onChange));
}

kestra::KestraParameterFloat* GeneratorParameters::getFloat (Parameter p) const
{
    // The cast gives null for a parameter of another kind; for example, getFloat (roomEq) is null
    // because that parameter is a choice.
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
    // Values are written by index, so the snapshot handed to a render holds the page's current
    // positions.
    for (int p = 0; p < GeneratorSettings::numParameters; ++p)
        settings.set ((Parameter) p, parameters[(size_t) p]->getValue());
}

void GeneratorParameters::setFrom (const GeneratorSettings& settings)
{
    // The loop follows enum order, so change reports arrive from ER Length through Tail Filter
    // Type.
    for (int p = 0; p < GeneratorSettings::numParameters; ++p)
        parameters[(size_t) p]->setValue (settings.get ((Parameter) p));
}
