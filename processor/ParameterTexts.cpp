/*
 * Turns the processor's own parameter values into display text and typed text back into values, in
 * matched pairs that use the same arithmetic in both directions. Most pairs are a single scale
 * factor applied through integerText, fixedText and readNumber. Pitch, trim and LFO rate also take
 * the display unit, the IR length and rate, or the sync flag from the caller. Synced LFO rates use
 * syncDivisions(): syncDivisionIndex picks an entry from a position, and positionOfDivision goes
 * back from an entry to a position.
 */
#include "processor/ParameterTexts.h"

#include "processor/ParameterUnit.h"
#include "processor/TextNumbers.h"

#include <cmath>

using kestra::fixedText;
using kestra::integerText;
using kestra::readNumber;

namespace ParameterTexts
{
namespace
{
    // The rebuild turns pitch p into a length change of 72 (0.5 - p) semitones and stops at
    // -27 semitones (an IR shortened by 2^-2.25), reached at p = 0.875.
    constexpr float highestAudiblePitch = 0.875f;
    // Both pitchText and pitchValue use this scale, so a text read back lands on the position that
    // showed it.
    constexpr double semitonesPerTravel = 72.0;

    // Applied as exp (x * span + lowest), so position 0 gives 0.01 Hz and position 1 gives 0.01 *
    // 5000 = 50 Hz.
    constexpr double lfoRateLogOfLowest = -4.6051702; // ln 0.01
    constexpr double lfoRateLogSpan = 8.517193;       // ln 5000: the LFO runs at 0.01 .. 50 Hz
    constexpr double lowestLfoRate = 0.01;
    constexpr double highestLfoRate = 50.0;

    double pitchSemitones (float normalised)
    {
        // Example: 0.3333 gives (0.3333 - 0.5) * 72 = -12 semitones, 0 gives -36, and any position
        // from 0.875 up gives +27.
        return (juce::jmin (normalised, highestAudiblePitch) - 0.5) * semitonesPerTravel;
    }

    bool hasIr (double lengthSeconds)
    {
        // The placeholder length and non-positive lengths both count as no IR, so callers never
        // divide by them.
        return lengthSeconds != noIrLength && lengthSeconds > 0.0;
    }

    float positionOfDivision (int index)
    {
        // Uses the middle of the entry's 1/20 band, so syncDivisionIndex maps it back to the same
        // entry: "1/8" is index 14, giving 0.725, and int (20 * 0.725) = 14. The last entry needs
        // exactly 1.0 to be selected, because that is the only position where int (20 x) reaches
        // 20.
        return index >= 20 ? 1.0f : ((float) index + 0.5f) / 20.0f;
    }

    int divisionOfText (const juce::String& text)
    {
        const auto word = text.trim();
        const auto& divisions = syncDivisions();

        // Exact division names match first, ignoring case.
        for (int i = 0; i < divisions.size(); ++i)
            if (word.equalsIgnoreCase (divisions[i]))
                return i;

        struct Alias { const char* text; int index; };
        // Bare bar counts map to the "BARS" entries. "1" and "1/1" both mean index 5, "1 BAR".
        static const Alias aliases[] { { "16", 0 }, { "8", 1 }, { "4", 2 }, { "3", 3 }, { "2", 4 }, { "1", 5 }, { "1/1", 5 } };

        for (const auto& alias : aliases)
            if (word.equalsIgnoreCase (alias.text))
                return alias.index;

        // Any other text falls back to "1/8", which is index 14.
        return divisions.indexOf ("1/8");
    }
} // namespace

juce::String preDelayText (float normalised)
{
    return integerText (500.0f * normalised) + " ms";
}

float preDelayValue (const juce::String& text)
{
    return readNumber (text) / 500.0f;
}

juce::String pitchText (float normalised, int pitchUnit)
{
    const auto semitones = pitchSemitones (normalised);

    // The middle of the travel shows "off" in either unit.
    if (semitones == 0.0)
        return "off";

    // Length factor 2^(-semitones / 12): -12 semitones shows "2.00x" and +12 shows "0.50x".
    if (pitchUnit == 0)
        return fixedText (std::exp2 (-semitones / 12.0), 2) + "x";

    return (semitones > 0.0 ? "+" : "-") + fixedText (std::abs (semitones), 2) + "st";
}

float pitchValue (const juce::String& text, int pitchUnit)
{
    const double number = readNumber (text);
    double semitones = number;

    if (pitchUnit == 0)
    {
        // No length factor below or at 0: "off", letters and the like leave the IR as it is.
        if (! (number > 0.0))
            return 0.5f;

        // Inverts the factor: "2" gives -12 semitones, which is 0.5 - 12/72 = 0.3333. The result
        // is then limited to 0 .. 0.875, like the semitone form.
        semitones = -12.0 * std::log2 (number);
    }

    return juce::jlimit (0.0f, highestAudiblePitch, (float) (0.5 + semitones / semitonesPerTravel));
}

juce::String startEndText (float normalised, int startEndUnit, double irLengthSeconds, double irSampleRate)
{
    // Without an IR the length counts as 0, so the millisecond and sample forms show 0.
    const auto length = irLengthSeconds == noIrLength ? 0.0 : irLengthSeconds;

    if (startEndUnit == 1)
        return fixedText (length * normalised * 1000.0, 1) + " ms";

    if (startEndUnit == 2)
        return integerText (length * irSampleRate * normalised) + " samples";

    return integerText (100.0f * normalised) + "%";
}

float startEndValue (const juce::String& text, int startEndUnit, double irLengthSeconds, double irSampleRate)
{
    if (startEndUnit == 1)
        return hasIr (irLengthSeconds) ? (float) (readNumber (text) / (irLengthSeconds * 1000.0)) : 0.0f;

    if (startEndUnit == 2)
        return hasIr (irLengthSeconds) && irSampleRate > 0.0
                   ? (float) (readNumber (text) / (irLengthSeconds * irSampleRate))
                   : 0.0f;

    return readNumber (text) / 100.0f;
}

juce::String lfoPhaseText (float normalised)
{
    return integerText (360.0f * normalised) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

float lfoPhaseValue (const juce::String& text)
{
    return readNumber (text) / 360.0f;
}

juce::NormalisableRange<float> lfoRateRange()
{
    return kestra::makeUnitRange (kestra::ParameterUnit::frequencyLog, 0.01f, 2000.0f);
}

const juce::StringArray& syncDivisions()
{
    static const juce::StringArray divisions { "16 BARS", "8 BARS", "4 BARS", "3 BARS", "2 BARS", "1 BAR", "1/2D",
                                               "1/1T", "1/2", "1/4D", "1/2T", "1/4", "1/8D", "1/4T", "1/8",
                                               "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32" };
    return divisions;
}

int syncDivisionIndex (float normalised)
{
    // The position is limited to 0 .. 1 first, so the index always lies between 0 and 20 and stays
    // inside the 21 names.
    return (int) (20.0f * juce::jlimit (0.0f, 1.0f, normalised));
}

double lfoRateHz (float normalised) noexcept
{
    // Example: position 0.5 gives 0.01 * sqrt (5000), about 0.71 Hz. The jmax keeps rounding from
    // going below 0.01.
    return juce::jmax (lowestLfoRate, std::exp ((double) normalised * lfoRateLogSpan + lfoRateLogOfLowest));
}

juce::String lfoRateText (float normalised, bool synced)
{
    if (synced)
        return syncDivisions()[syncDivisionIndex (normalised)];

    const auto hz = lfoRateHz (normalised);
    // Rates below 10 Hz show two decimals and faster rates one, so "0.71 Hz" but "12.5 Hz".
    return fixedText (hz, hz < 10.0 ? 2 : 1) + " Hz";
}

float lfoRateValue (const juce::String& text, bool synced)
{
    float position = 0.0f;

    if (synced)
    {
        position = positionOfDivision (divisionOfText (text));
    }
    else
    {
        // Typed rates are limited to 0.01 .. 50 Hz before taking the log, which keeps the log
        // defined and the position within 0 .. 1.
        const auto hz = juce::jlimit (lowestLfoRate, highestLfoRate, (double) readNumber (text));
        position = (float) ((std::log (hz) - lfoRateLogOfLowest) / lfoRateLogSpan);
    }

    // The position is turned into a plain value of lfoRateRange(), the form the header says the
    // caller snaps into the range.
    return lfoRateRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, position));
}

juce::String compressorThresholdText (float plain)
{
    if (plain == 0.0f)
        return "0 dB";

    return fixedText (-100.0 * plain, 1) + "dB";
}

float compressorThresholdValue (const juce::String& text)
{
    // "-30" reads as 0.3. A positive number gives a negative plain value, which the parameter's
    // range then limits.
    return readNumber (text) / -100.0f;
}

juce::String compressorRatioText (float plain)
{
    return fixedText (plain, 1) + ":1";
}

float compressorRatioValue (const juce::String& text)
{
    // The ":1" is removed first, so "4:1" and "4" both read as 4.
    return readNumber (text.replace (":1", ""));
}

juce::String compressorAttackText (float plain)
{
    // Square-law travel: plain 0.5 shows 0.25 * 300 = "75.00ms".
    return fixedText ((double) plain * plain * 300.0, 2) + "ms";
}

float compressorAttackValue (const juce::String& text)
{
    const auto ms = readNumber (text);
    // Inverse of the square law: "75" gives sqrt (0.25) = 0.5. Zero, negative and non-numeric
    // texts read as 0.
    return ms > 0.0f ? juce::jlimit (0.0f, 1.0f, std::sqrt (ms / 300.0f)) : 0.0f;
}

juce::String compressorReleaseText (float plain)
{
    // Plain 0.5 shows 0.25 * 2990 + 10 = "757.50ms", and plain 0 shows the 10 ms floor.
    return fixedText ((double) plain * plain * 2990.0 + 10.0, 2) + "ms";
}

float compressorReleaseValue (const juce::String& text)
{
    const auto ms = readNumber (text);
    // Texts below the 10 ms floor read as 0, so the square root never sees a negative argument.
    return ms < 10.0f ? 0.0f : juce::jlimit (0.0f, 1.0f, std::sqrt ((ms - 10.0f) / 2990.0f));
}
} // namespace ParameterTexts
