#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Everything the IR generator's output depends on, plus the page's three switches that say
    what happens with it: a plain value that the page fills from its controls on the message
    thread and hands to a render, which then reads nothing else.

    The 21 page parameters are held as their normalised values (0..1) in the order of the
    value array; the accessors below give their real values by the same mappings as the page's
    parameter objects.

    The value array is what the processor keeps and saves in presets ("Generator_" 0 to 25):
    entries 0..20 the parameters, then STEREO, the seed, LOAD IN IR 1, LOAD IN IR 2 and
    AUTO GENERATE. The processor stores every entry as a float, which cannot hold every 8-digit
    seed, so entry 22 carries the seed encoded (see encodeSeed).
*/
struct GeneratorSettings
{
    enum Parameter
    {
        erLength,
        erGain,
        erDensity,
        erGap,
        erFadeOut,
        erFadeOutCurve,
        tailLength,
        tailGain,
        tailDensity,
        tailFadeIn,
        tailFadeInCurve,
        tailFadeOut,
        tailFadeOutCurve,
        topCut,
        bassCut,
        roomEq,
        tailFilterSweep,
        tailFreqStart,
        tailFreqEnd,
        tailResonance,
        tailFilterType,
        numParameters
    };

    static constexpr int numValues = numParameters + 5;
    static constexpr int stereoEntry = numParameters;
    static constexpr int seedEntry = numParameters + 1;
    static constexpr int loadIr1Entry = numParameters + 2;
    static constexpr int loadIr2Entry = numParameters + 3;
    static constexpr int autoGenerateEntry = numParameters + 4;

    /** The seed box takes up to 8 digits. */
    static constexpr juce::int64 maximumSeed = 99999999;
    static constexpr juce::int64 defaultSeed = 67452301;

    /** The parameter's name, as the page shows it and as its value array entry is known. */
    static const char* getParameterName (Parameter);

    /** The normalised value each parameter has on a newly built page. */
    static float getDefaultValue (Parameter);

    /** The entries of the "Room EQ" and "Tail Filter Type" choices, in index order. */
    static juce::StringArray getRoomEqChoices();
    static juce::StringArray getFilterTypeChoices();

    /** The hertz at either end of the travel of "Top Cut" (1 to 20 kHz), "Bass Cut" (1 Hz to
        1 kHz), "Tail Freq Start" or "Tail Freq End" (1 Hz to 20 kHz). */
    static juce::Range<float> getFrequencyLimits (Parameter);

    //==============================================================================
    std::array<float, numParameters> values = defaultValues();
    bool stereo = true;
    juce::int64 seed = defaultSeed;
    bool loadIr1 = true;
    bool loadIr2 = false;
    bool autoGenerate = false;

    float get (Parameter p) const noexcept { return values[(size_t) p]; }
    void set (Parameter p, float normalised) noexcept { values[(size_t) p] = normalised; }

    /** The linear gain of "ER Gain" or "Tail Gain": v squared. */
    float getGain (Parameter) const;
    /** The hertz of "Top Cut", "Bass Cut", "Tail Freq Start" or "Tail Freq End", logarithmic
        over the travel between its limits. */
    float getFrequency (Parameter) const;
    /** The entry index of "Room EQ" or "Tail Filter Type". */
    int getChoiceIndex (Parameter) const;
    bool isSweepOn() const noexcept { return get (tailFilterSweep) >= 0.5f; }

    //==============================================================================
    /** The 26-entry value array of these settings. */
    juce::Array<float> toValueArray() const;

    /** Takes a stored value array: with more than 24 entries every parameter, switch and the
        seed follow it (AUTO GENERATE goes off when its entry 25 is missing); with 24 or fewer
        nothing changes. Parameter entries are limited to 0..1 as a parameter would limit them;
        a value that is no number leaves that entry's default. True when the array was taken. */
    bool applyValueArray (const juce::Array<float>& array);

    /** The float that stands for a seed in the value array. Seeds up to 2^24 are the float of
        the seed itself, as older documents hold them; a larger seed, which no float holds
        exactly, is a negative float whose bits carry the seed (older documents never hold a
        negative seed). Seeds are limited to 0..maximumSeed first. */
    static float encodeSeed (juce::int64 seed) noexcept;

    /** The seed an entry stands for: the decoded seed for an encoded one, else the entry
        truncated to a whole number, as older documents meant it, limited to 0..maximumSeed. */
    static juce::int64 decodeSeed (float entry) noexcept;

private:
    static std::array<float, numParameters> defaultValues();
};
