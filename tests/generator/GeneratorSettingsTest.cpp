/*
 * Checks how GeneratorSettings packs into the flat float array the processor stores and how it
 * restores from it, and how its normalised values map to frequencies, gains, choices and seeds.
 * Settings are written with toValueArray, read back with applyValueArray and compared field by
 * field with expectSameSettings. Other tests check that bad entries are clamped, that large seeds
 * stay exact through a float and a double XML attribute, that entries written by older saves still
 * read correctly, and that the array survives the processor's save, restore and preset loading.
 */
#include <gtest/gtest.h>

#include "GeneratorTestSupport.h"
#include "generator/GeneratorSettings.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
using namespace vesk::test;
using Settings = GeneratorSettings;

/** Settings that differ from the defaults everywhere. */
Settings changedSettings()
{
    // Each parameter gets 0.03 times its index plus one, so index 0 gets 0.03 and index 4 gets
    // 0.15, and an entry restored into the wrong slot shows up. The filter sweep gets 0 instead,
    // which the next test reads back as an exact zero.
    Settings s;

    for (int p = 0; p < Settings::numParameters; ++p)
        s.set ((Settings::Parameter) p, p == Settings::tailFilterSweep ? 0.0f : 0.03f * (float) (p + 1));

    s.stereo = false;
    s.seed = 12345678;
    s.loadIr1 = false;
    s.loadIr2 = true;
    s.autoGenerate = true;
    return s;
}

} // namespace

TEST (GeneratorSettings, valueArrayOfTwentySixRestoresEverything)
{
    const auto stored = changedSettings();
    const auto array = stored.toValueArray();
    // Parameter indices double as array positions. The stereo, IR-load and auto-generate flags
    // follow them as entries of 0 or 1.
    ASSERT_EQ (array.size(), Settings::numValues);
    EXPECT_EQ (array[Settings::tailFilterSweep], 0.0f);
    EXPECT_EQ (array[Settings::stereoEntry], 0.0f);
    EXPECT_EQ (array[Settings::loadIr2Entry], 1.0f);
    EXPECT_EQ (array[Settings::autoGenerateEntry], 1.0f);

    Settings restored;
    EXPECT_TRUE (restored.applyValueArray (array));
    expectSameSettings (restored, stored);
}

TEST (GeneratorSettings, shortArraysTurnAutoGenerateOffOrChangeNothing)
{
    struct Case
    {
        int size;
        bool taken;
    };

    // A 25-entry array, one short of the full 26, is still taken, with auto-generate forced off.
    // An array of 24 or fewer entries is refused and leaves the settings as they were.
    const Case cases[] { { 25, true }, { 24, false }, { 3, false }, { 0, false } };
    const auto full = changedSettings().toValueArray();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        juce::Array<float> array;
        array.addArray (full, 0, c.size);

        Settings settings;
        // Auto-generate starts on, so a taken 25-entry array visibly switches it off and a refused
        // array visibly keeps it.
        settings.autoGenerate = true;
        const auto before = settings;

        EXPECT_EQ (settings.applyValueArray (array), c.taken);

        if (c.taken)
        {
            auto expected = changedSettings();
            expected.autoGenerate = false;
            expectSameSettings (settings, expected);
        }
        else
        {
            expectSameSettings (settings, before);
        }
    }
}

TEST (GeneratorSettings, entriesAreLimitedAsTheParametersLimitThem)
{
    auto array = Settings().toValueArray();
    array.set (Settings::roomEq, 8.0f); // the processor's fill-in for a missing "Room EQ"
    array.set (Settings::erGain, -0.5f);
    array.set (Settings::tailGain, std::numeric_limits<float>::quiet_NaN());
    array.set (Settings::stereoEntry, 0.0f);

    Settings settings;
    // The entry of 8 clamps to 1, the top of the Room EQ range, which is the "None" choice. The
    // entry of -0.5 clamps to 0. NaN falls back to the parameter's default instead of being
    // clamped.
    settings.applyValueArray (array);

    EXPECT_EQ (settings.get (Settings::roomEq), 1.0f);
    EXPECT_EQ (settings.getRoomEqChoices()[settings.getChoiceIndex (Settings::roomEq)], "None");
    EXPECT_EQ (settings.get (Settings::erGain), 0.0f);
    EXPECT_EQ (settings.get (Settings::tailGain), Settings::getDefaultValue (Settings::tailGain));
    EXPECT_FALSE (settings.stereo);
}

TEST (GeneratorSettings, realValuesFollowTheParameterMappings)
{
    struct Case
    {
        Settings::Parameter parameter;
        float normalised, expected, tolerance;
    };

    // Tail frequencies are 20000 raised to the value, so 20000^0.8 ≈ 2759 Hz and 20000^0.85 ≈ 4528
    // Hz. Top cut spans 1 kHz to 20 kHz and bass cut spans 1 Hz to 1 kHz; the tolerances grow with
    // the frequency.
    const Case frequencies[] {
        { Settings::topCut, 0.0f, 1000.0f, 0.01f },       { Settings::topCut, 1.0f, 20000.0f, 0.1f },
        { Settings::bassCut, 0.0f, 1.0f, 0.0001f },       { Settings::bassCut, 1.0f, 1000.0f, 0.01f },
        { Settings::tailFreqStart, 1.0f, 20000.0f, 0.1f }, { Settings::tailFreqEnd, 0.8f, 2759.0f, 1.0f },
        { Settings::tailFreqEnd, 0.85f, 4528.0f, 1.0f },
    };

    for (const auto& c : frequencies)
    {
        SCOPED_TRACE (Settings::getParameterName (c.parameter));
        Settings s;
        s.set (c.parameter, c.normalised);
        EXPECT_NEAR (s.getFrequency (c.parameter), c.expected, c.tolerance);
    }

    Settings s;
    s.set (Settings::tailGain, 0.75f);
    // Gain is the square of the value: 0.75 × 0.75 = 0.5625.
    EXPECT_FLOAT_EQ (s.getGain (Settings::tailGain), 0.5625f);

    // Filter types sit at multiples of 1/7. A value of 0.5 gives 3.5, which lands on index 4, and
    // 1 gives the last index, 7.
    const std::pair<float, const char*> filterTypes[] { { 0.0f, "LowPass 2-pole" }, { 1.0f / 7.0f, "LowPass 4-pole" },
                                                        { 0.5f, "BandPass 2-pole" }, { 1.0f, "Notch 4-pole" } };

    for (const auto& [normalised, text] : filterTypes)
    {
        s.set (Settings::tailFilterType, normalised);
        EXPECT_EQ (Settings::getFilterTypeChoices()[s.getChoiceIndex (Settings::tailFilterType)], text);
    }
}

TEST (GeneratorSettings, everySeedSurvivesTheFloatEntryExactly)
{
    // The seeds straddle 16777216, above which a float cannot hold every integer.
    const juce::int64 seeds[] { 0, 1, 42, 16777215, 16777216, 16777217, 16777219, 67452301, 67452303, 99999998, 99999999 };

    for (const auto seed : seeds)
    {
        SCOPED_TRACE (seed);
        // decodeSeed must rebuild the exact seed from a finite float, even when the seed itself is
        // not representable as a float.
        const auto entry = Settings::encodeSeed (seed);
        EXPECT_TRUE (std::isfinite (entry));
        EXPECT_EQ (Settings::decodeSeed (entry), seed);

        // The entry as the preset document writes and reads it.
        juce::XmlElement state ("STATE");
        // The attribute is written as a double and cast back to float on reading, so the encoding
        // must survive both conversions.
        state.setAttribute ("Generator_22", (double) entry);
        EXPECT_EQ (Settings::decodeSeed ((float) state.getDoubleAttribute ("Generator_22")), seed);
    }

    // Seeds a float holds keep the plain form, which older readers take as it is.
    EXPECT_EQ (Settings::encodeSeed (42), 42.0f);
    EXPECT_EQ (Settings::encodeSeed (16777216), 16777216.0f);
}

TEST (GeneratorSettings, entriesOfOlderDocumentsReadAsBefore)
{
    struct Case
    {
        float entry;
        juce::int64 seed;
    };

    // decodeSeed truncates fractions, maps -0, -1 and NaN to 0, and clamps huge or infinite
    // entries to maximumSeed.
    const Case cases[] {
        { 42.0f, 42 },
        { 67452304.0f, 67452304 },   // what an older save made of 67452301
        { 1234.75f, 1234 },
        { -0.0f, 0 },
        { -1.0f, 0 },                // negative, but no encoded seed
        { 1.0e30f, Settings::maximumSeed },
        { std::numeric_limits<float>::infinity(), Settings::maximumSeed },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        EXPECT_EQ (Settings::decodeSeed (c.entry), c.seed);
    }
}

TEST (GeneratorSettings, defaultSeedSurvivesSaveAndRestoreThroughTheProcessor)
{
    Settings settings;
    // The default seed is one a float cannot hold exactly; an older save turned it into 67452304.
    ASSERT_EQ (settings.seed, 67452301);

    VeskConvolver2AudioProcessor saving;
    saving.generatorValues = settings.toValueArray();
    juce::MemoryBlock state;
    saving.getStateInformation (state);

    VeskConvolver2AudioProcessor restoring;
    restoring.setStateInformation (state.getData(), (int) state.getSize());

    Settings restored;
    // Starting from seed 1 proves that the restored seed came from the array and not from the
    // defaults.
    restored.seed = 1;
    ASSERT_TRUE (restored.applyValueArray (restoring.generatorValues));
    EXPECT_EQ (restored.seed, 67452301);
    expectSameSettings (restored, settings);
}

TEST (GeneratorSettings, documentsWithoutGeneratorValuesGiveTheProcessorsDefaults)
{
    VeskConvolver2AudioProcessor processor;
    const auto document = juce::parseXML ("<VeskConvolver2_SETTINGS><STATE Version=\"2\"/><ATTRIBUTES/></VeskConvolver2_SETTINGS>");
    // A preset with an empty STATE leaves the processor to fill generatorValues itself, and the
    // array it makes must still be accepted.
    processor.setPresetXML (document.get(), false, false);

    Settings settings;
    ASSERT_TRUE (settings.applyValueArray (processor.generatorValues));
    // These are the processor's fill-ins, not GeneratorSettings' defaults: seed 42 here against
    // 67452301 there. Room EQ index 8 comes from the raw fill-in of 8 clamped to 1.
    EXPECT_EQ (settings.seed, 42);
    EXPECT_EQ (settings.get (Settings::tailLength), 0.34f);
    EXPECT_EQ (settings.getChoiceIndex (Settings::roomEq), 8);
    EXPECT_TRUE (settings.stereo);
    EXPECT_TRUE (settings.loadIr1);
    EXPECT_FALSE (settings.autoGenerate);
}
