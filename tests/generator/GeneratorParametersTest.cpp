/*
 * Tests GeneratorParameters against GeneratorSettings, one parameter object per settings index.
 * Each object's kind is a choice, a switch or a float, and its default comes from the settings.
 * The text shown for a normalised position and the position read back from typed text must agree
 * in both directions. A float parameter's value atomic holds the real value that the settings
 * compute for the same position. setFrom and copyTo carry all values across, and Changes records
 * the names passed to the change callback so that their count and order can be checked.
 */
#include <gtest/gtest.h>

#include "generator/GeneratorParameters.h"

#include <cmath>

// The GENERATOR page's parameter objects: names, kinds and defaults of the settings, the texts
// the knobs show and read, and real values that agree with what a render reads.

namespace
{
using Settings = GeneratorSettings;

// Collects the names of reported parameters. Its callback captures this, so a Changes must outlive
// the parameters that use the callback.
struct Changes
{
    kestra::KestraParameter::ChangeCallback callback()
    {
        // The reported float is ignored; only the name and the order of reports matter here.
        return [this] (const juce::String& name, float) { names.add (name); };
    }

    juce::StringArray names;
};
} // namespace

TEST (GeneratorParameters, namesKindsAndDefaultsAreThoseOfTheSettings)
{
    Changes changes;
    GeneratorParameters parameters (changes.callback());

    for (int i = 0; i < Settings::numParameters; ++i)
    {
        const auto p = (Settings::Parameter) i;
        SCOPED_TRACE (Settings::getParameterName (p));
        EXPECT_EQ (parameters[p].getName (50), Settings::getParameterName (p));
        EXPECT_EQ (parameters[p].getValue(), Settings::getDefaultValue (p));
        EXPECT_EQ (parameters[p].getDefaultValue(), Settings::getDefaultValue (p)) << "double-click returns to the new page's value";

        // Exactly one of getChoice, getBool and getFloat returns non-null, depending on the
        // parameter's kind.
        const auto isChoice = p == Settings::roomEq || p == Settings::tailFilterType;
        const auto isSwitch = p == Settings::tailFilterSweep;
        EXPECT_EQ (parameters.getChoice (p) != nullptr, isChoice);
        EXPECT_EQ (parameters.getBool (p) != nullptr, isSwitch);
        EXPECT_EQ (parameters.getFloat (p) != nullptr, ! isChoice && ! isSwitch);
    }

    EXPECT_EQ (parameters.getChoice (Settings::roomEq)->getChoices(), Settings::getRoomEqChoices());
    EXPECT_EQ (parameters.getChoice (Settings::tailFilterType)->getChoices(), Settings::getFilterTypeChoices());
    // roomEq at position 1.0 shows "None" and 3/8 shows "Hall 1", so the index is position × 8,
    // and the default 8 is the last choice.
    EXPECT_EQ (parameters.getChoice (Settings::roomEq)->getIndex(), 8) << "None";

    Settings defaults, copied;
    // Filled with -1 so that copyTo is shown to write every value.
    copied.values.fill (-1.0f);
    parameters.copyTo (copied);
    EXPECT_EQ (copied.values, defaults.values);
}

TEST (GeneratorParameters, textsOfTheKnobs)
{
    GeneratorParameters parameters ({});

    struct Case
    {
        Settings::Parameter parameter;
        float position;
        const char* text;
    };

    // erLength maps linearly onto 0..500 ms, and erGap onto 0..200%: 0.333 gives 66.6, which is
    // shown as "66". tailLength is cubic: 0.35³ × 30 = 1.29 s. Gains are 40·log10(position), so
    // 0.75 gives -5.0 dB and 0 gives "-inf".
    const Case cases[] {
        { Settings::erLength, 0.1f, "50.0ms" },       { Settings::erLength, 1.0f, "500.0ms" },
        { Settings::erGap, 0.5f, "100%" },            { Settings::erGap, 0.333f, "66%" },
        { Settings::tailLength, 0.35f, "1.3sec" },    { Settings::tailLength, 0.2f, "0.24sec" },
        { Settings::tailLength, 1.0f, "30.0sec" },    { Settings::erGain, 1.0f, "0.0 dB" },
        { Settings::tailGain, 0.75f, "-5.0 dB" },     { Settings::erGain, 0.0f, "-inf" },
        { Settings::erDensity, 0.5f, "50%" },         { Settings::tailResonance, 0.15f, "15%" },
        { Settings::topCut, 1.0f, "20.0kHz" },        { Settings::topCut, 0.0f, "1.0kHz" },
        { Settings::bassCut, 0.0f, "1.00Hz" },        { Settings::bassCut, 1.0f, "1.0kHz" },
        { Settings::tailFreqEnd, 0.8f, "2.8kHz" },    { Settings::tailFreqStart, 0.5f, "141Hz" },
        { Settings::roomEq, 1.0f, "None" },           { Settings::roomEq, 3.0f / 8.0f, "Hall 1" },
        { Settings::tailFilterType, 1.0f / 7.0f, "LowPass 4-pole" },
        { Settings::tailFilterSweep, 1.0f, "on" },    { Settings::tailFilterSweep, 0.0f, "off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (Settings::getParameterName (c.parameter)) + " at " + juce::String (c.position));
        // Text is shown for a position without setting it; the 0 is the maximum text length
        // argument.
        EXPECT_EQ (parameters[c.parameter].getText (c.position, 0), c.text);
    }
}

TEST (GeneratorParameters, typedTextsSetThePositionsThatShowThem)
{
    GeneratorParameters parameters ({});

    struct Case
    {
        Settings::Parameter parameter;
        const char* typed;
        float position;
        const char* shown;
    };

    // Typed text is mapped back through the inverse curve: "10" seconds gives cbrt(10/30) ≈ 0.693.
    // "-3" is clamped to position 0, and "-6" dB gives 10^(-6/40) ≈ 0.708.
    const Case cases[] {
        { Settings::tailLength, "10", std::cbrt (10.0f / 30.0f), "10.0sec" },
        { Settings::tailLength, "0.5", std::cbrt (0.5f / 30.0f), "0.50sec" },
        { Settings::tailLength, "-3", 0.0f, "0.00sec" },
        { Settings::erLength, "250", 0.5f, "250.0ms" },
        { Settings::erGap, "150", 0.75f, "150%" },
        { Settings::erFadeOut, "25", 0.25f, "25%" },
        { Settings::tailGain, "-6", std::pow (10.0f, -6.0f / 40.0f), "-6.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (Settings::getParameterName (c.parameter)) + " typed " + c.typed);
        const auto position = parameters[c.parameter].getValueForText (c.typed);
        EXPECT_NEAR (position, c.position, 1.0e-5f);
        parameters[c.parameter].setValue (position);
        EXPECT_EQ (parameters[c.parameter].getText (parameters[c.parameter].getValue(), 0), c.shown);
    }

    auto& topCut = *parameters.getFloat (Settings::topCut);
    // The text "5k" is read as 5000 Hz, and the float's value holds the real frequency, not the
    // position.
    topCut.setValue (topCut.getValueForText ("5k"));
    EXPECT_NEAR (topCut.value.load(), 5000.0f, 0.5f);
}

TEST (GeneratorParameters, realValuesAreThoseARenderReads)
{
    GeneratorParameters parameters ({});
    Settings settings;

    for (const auto position : { 0.0f, 0.07f, 0.35f, 0.8f, 1.0f })
    {
        SCOPED_TRACE (position);

        for (auto p : { Settings::erGain, Settings::tailGain })
        {
            parameters[p].setValue (position);
            settings.set (p, position);
            // Gains must match exactly, and frequencies within a relative 1e-5, across five
            // positions including both ends.
            EXPECT_FLOAT_EQ (parameters.getFloat (p)->value.load(), settings.getGain (p));
        }

        for (auto p : { Settings::topCut, Settings::bassCut, Settings::tailFreqStart, Settings::tailFreqEnd })
        {
            parameters[p].setValue (position);
            settings.set (p, position);
            EXPECT_NEAR (parameters.getFloat (p)->value.load(), settings.getFrequency (p), settings.getFrequency (p) * 1.0e-5f);
        }

        parameters[Settings::tailFilterType].setValue (position);
        settings.set (Settings::tailFilterType, position);
        EXPECT_EQ (parameters.getChoice (Settings::tailFilterType)->getIndex(), settings.getChoiceIndex (Settings::tailFilterType));
    }
}

TEST (GeneratorParameters, settingFromSettingsReportsEveryParameterOnce)
{
    Changes changes;
    GeneratorParameters parameters (changes.callback());
    // Clears anything reported before setFrom.
    changes.names.clear();

    Settings settings;
    settings.set (Settings::tailLength, 0.6f);
    settings.set (Settings::roomEq, 0.25f);
    settings.set (Settings::tailFilterSweep, 0.0f);
    parameters.setFrom (settings);

    // All parameters are reported once each, in index order, even though only three values
    // changed.
    ASSERT_EQ (changes.names.size(), Settings::numParameters);

    for (int i = 0; i < Settings::numParameters; ++i)
        EXPECT_EQ (changes.names[i], Settings::getParameterName ((Settings::Parameter) i));

    Settings copied;
    parameters.copyTo (copied);
    // Copying back must return exactly the settings that were set.
    EXPECT_EQ (copied.values, settings.values);
}
