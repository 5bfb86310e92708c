/*
 * Holds the generator's names, defaults and choice lists, and turns normalised values into real
 * gains, frequencies and choice indices. It also flattens the settings into the stored 26-entry
 * float array and reads them back. On the way back, applyValueArray limits and repairs each entry,
 * and the seed passes through encodeSeed and decodeSeed so that large seeds survive float storage.
 */
#include "generator/GeneratorSettings.h"

#include "processor/ParameterUnit.h"

#include <cmath>
#include <cstring>

namespace
{
struct ParameterInfo
{
    const char* name;
    float defaultValue;
};

// Rows must follow the Parameter enum exactly, because names and defaults are looked up using the
// enum value as the index.
constexpr ParameterInfo parameterInfo[GeneratorSettings::numParameters] {
    { "ER Length", 0.1f },
    { "ER Gain", 1.0f },
    { "ER Density", 0.5f },
    { "ER Gap", 0.5f },
    { "ER Fade Out", 1.0f },
    { "ER Fade Out Curve", 0.5f },
    { "Tail Length", 0.35f },
    { "Tail Gain", 0.75f },
    { "Tail Density", 1.0f },
    { "Tail Fade In", 0.0f },
    { "Tail Fade In Curve", 0.5f },
    { "Tail Fade Out", 0.0f },
    { "Tail Fade Out Curve", 0.5f },
    { "Top Cut", 1.0f },
    { "Bass Cut", 0.0f },
    { "Room EQ", 1.0f },
    { "Tail Filter Sweep", 1.0f },
    { "Tail Freq Start", 1.0f },
    { "Tail Freq End", 0.8f },
    { "Tail Resonance", 0.15f },
    { "Tail Filter Type", 0.0f },
};

// Seeds above this are not all exact as floats.
constexpr juce::int64 largestPlainSeed = 1 << 24;

// An encoded seed is the negative float whose magnitude has the bits of 1.0f plus the seed:
// every such float is normal and finite, so it survives any float or text round trip.
constexpr juce::uint32 encodedSeedBase = 0x3f800000;

juce::uint32 bitsOf (float x) noexcept
{
    juce::uint32 bits;
    // Copying with memcpy reinterprets the float's bits without breaking aliasing rules.
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float floatOfBits (juce::uint32 bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

float switchEntry (bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}
} // namespace

const char* GeneratorSettings::getParameterName (Parameter p)
{
    return parameterInfo[p].name;
}

float GeneratorSettings::getDefaultValue (Parameter p)
{
    return parameterInfo[p].defaultValue;
}

std::array<float, GeneratorSettings::numParameters> GeneratorSettings::defaultValues()
{
    std::array<float, numParameters> result;

    for (int p = 0; p < numParameters; ++p)
        result[(size_t) p] = parameterInfo[p].defaultValue;

    return result;
}

juce::StringArray GeneratorSettings::getRoomEqChoices()
{
    return { "Big Chamber", "Booth", "Church", "Hall 1", "Hall 2", "Small Room", "Studio", "Tunnel", "None" };
}

juce::StringArray GeneratorSettings::getFilterTypeChoices()
{
    return { "LowPass 2-pole", "LowPass 4-pole", "HighPass 2-pole", "HighPass 4-pole",
             "BandPass 2-pole", "BandPass 4-pole", "Notch 2-pole", "Notch 4-pole" };
}

//==============================================================================
float GeneratorSettings::getGain (Parameter p) const
{
    jassert (p == erGain || p == tailGain);
    // This is the same 0..1 decibel range the gain parameters use, so the page and the render
    // agree.
    return kestra::makeUnitRange (kestra::ParameterUnit::gainDecibels, 0.0f, 1.0f).convertFrom0to1 (get (p));
}

juce::Range<float> GeneratorSettings::getFrequencyLimits (Parameter p)
{
    jassert (p == topCut || p == bassCut || p == tailFreqStart || p == tailFreqEnd);
    // Top Cut spans 1000..20000 Hz, Bass Cut 1..1000 Hz, and the two tail frequencies 1..20000 Hz.
    return { p == topCut ? 1000.0f : 1.0f, p == bassCut ? 1000.0f : 20000.0f };
}

float GeneratorSettings::getFrequency (Parameter p) const
{
    const auto limits = getFrequencyLimits (p);
    return kestra::makeUnitRange (kestra::ParameterUnit::frequencyLog, limits.getStart(), limits.getEnd())
        .convertFrom0to1 (get (p));
}

int GeneratorSettings::getChoiceIndex (Parameter p) const
{
    jassert (p == roomEq || p == tailFilterType);
    // The value is scaled over the last index and rounded: with Room EQ's 9 entries, 0.3 × 8 = 2.4
    // gives index 2 and 1.0 gives 8. Limiting first keeps an out-of-range value inside the list.
    const auto last = (float) ((p == roomEq ? getRoomEqChoices() : getFilterTypeChoices()).size() - 1);
    return (int) std::nearbyint (juce::jlimit (0.0f, last, get (p) * last));
}

//==============================================================================
juce::Array<float> GeneratorSettings::toValueArray() const
{
    juce::Array<float> array;

    for (int p = 0; p < numParameters; ++p)
        array.add (p == tailFilterSweep ? switchEntry (isSweepOn()) : values[(size_t) p]);

    array.add (switchEntry (stereo));
    array.add (encodeSeed (seed));
    array.add (switchEntry (loadIr1));
    array.add (switchEntry (loadIr2));
    array.add (switchEntry (autoGenerate));
    return array;
}

bool GeneratorSettings::applyValueArray (const juce::Array<float>& array)
{
    // numValues - 2 is 24, which is loadIr2Entry, the last index read unconditionally below.
    if (array.size() <= numValues - 2)
        return false;

    for (int p = 0; p < numParameters; ++p)
    {
        const auto entry = array[p];
        // NaN or infinity falls back to the default instead of being clamped, because jlimit
        // cannot order a NaN.
        values[(size_t) p] = std::isfinite (entry) ? juce::jlimit (0.0f, 1.0f, entry) : parameterInfo[p].defaultValue;
    }

    stereo = array[stereoEntry] != 0.0f;
    seed = decodeSeed (array[seedEntry]);
    loadIr1 = array[loadIr1Entry] != 0.0f;
    loadIr2 = array[loadIr2Entry] != 0.0f;
    autoGenerate = array.size() > autoGenerateEntry && array[autoGenerateEntry] != 0.0f;
    return true;
}

float GeneratorSettings::encodeSeed (juce::int64 seed) noexcept
{
    const auto limited = juce::jlimit ((juce::int64) 0, maximumSeed, seed);

    // Example: seed 12345 is stored as 12345.0f, which reads back unchanged.
    if (limited <= largestPlainSeed)
        return (float) limited;

    // Example: 20000000 becomes the negation of the float whose bits are encodedSeedBase +
    // 20000000; decodeSeed subtracts the base again.
    return -floatOfBits (encodedSeedBase + (juce::uint32) limited);
}

juce::int64 GeneratorSettings::decodeSeed (float entry) noexcept
{
    if (entry < 0.0f)
    {
        const auto magnitude = bitsOf (-entry);

        // Only magnitudes in the window an encoder can produce are decoded; any other negative
        // entry, such as -1.0f whose bits equal the base, gives seed 0.
        if (magnitude > encodedSeedBase + (juce::uint32) largestPlainSeed
            && magnitude <= encodedSeedBase + (juce::uint32) maximumSeed)
            return (juce::int64) (magnitude - encodedSeedBase);

        return 0;
    }

    // Comparing before converting keeps a huge or non-numeric entry from overflowing.
    if (! (entry < (float) maximumSeed))
        return std::isnan (entry) ? 0 : maximumSeed;

    // Plain entries are truncated toward zero, so 12.7 gives 12. -0.0f is not below zero, so it
    // also lands here and gives 0, while infinity takes the branch above and gives maximumSeed.
    return (juce::int64) entry;
}
