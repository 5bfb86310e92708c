/*
 * Supplies, for each ParameterUnit kind, a NormalisableRange whose two remap functions carry the
 * kind's travel curve, plus the value-to-text and text-to-value conversions for plain values in
 * that kind. makeUnitRange builds each range from private curve pairs (logarithmic, gain, quartic,
 * linear, square law, fixed -100 .. 100). Each pair is written as inverses of one another. The
 * text functions switch on the same enumeration and share the decibel, frequency and percent
 * helpers. Values outside the enumeration fall through each switch to a linear range, two-decimal
 * text and a plain number read.
 */
#include "processor/ParameterUnit.h"

#include "processor/TextNumbers.h"

#include <cmath>

namespace kestra
{
namespace
{
    using Range = juce::NormalisableRange<float>;

    float logFrom0To1 (float start, float end, float v)
    {
        // Computes start * (end / start)^v. Both ends must be positive for the logs to be defined.
        return std::exp ((std::log (end) - std::log (start)) * v + std::log (start));
    }

    float logTo0To1 (float start, float end, float x)
    {
        // Zero and negative plain values map to the bottom of the travel rather than taking the
        // log of a non-positive number.
        if (x <= 0.0f)
            return 0.0f;

        return (std::log (x) - std::log (start)) / (std::log (end) - std::log (start));
    }

    float gainFrom0To1 (float start, float end, float v)
    {
        const double s = start, e = end, p = v;

        // When the range spans unity, the lower half of the travel squares a root that rises from
        // start to 1, and the upper half is linear from 1 to end. Example with 0 .. 4: v 0.25
        // gives 0.5² = 0.25, v 0.5 gives 1, and v 0.75 gives 0.25 * 6 + 1 = 2.5.
        if (s < 1.0 && e > 1.0)
        {
            if (p <= 0.5)
            {
                const auto root = (1.0 - s) * 2.0 * p + s;
                return (float) (root * root);
            }

            return (float) ((p - 0.5) * ((e - 1.0) * 2.0) + 1.0);
        }

        if (s < 1.0)
        {
            // For a range that stays at or below unity, the root runs linearly from start to end
            // and is squared, so v = 0 gives start squared.
            const auto root = (e - s) * p + s;
            return (float) (root * root);
        }

        // For a range that lies wholly at or above unity, a logarithmic travel is used.
        return logFrom0To1 (start, end, v);
    }

    float gainTo0To1 (float start, float end, float x)
    {
        const double s = start, e = end, g = x;

        if (s < 1.0 && e > 1.0)
        {
            if (g <= 1.0)
                return (float) (0.5 / (1.0 - s) * (std::sqrt (juce::jmax (0.0, g)) - s));

            // Inverse of the upper half: gain 2.5 in 0 .. 4 gives 0.5 / 3 * 1.5 + 0.5 = 0.75.
            return (float) (0.5 / (e - 1.0) * (g - 1.0) + 0.5);
        }

        if (s < 1.0)
            return (float) ((std::sqrt (juce::jmax (0.0, g)) - s) / (e - s));

        return logTo0To1 (start, end, x);
    }

    float identity (float, float, float v) { return v; }

    Range mappedRange (float start, float end, Range::ValueRemapFunction from0To1, Range::ValueRemapFunction to0To1)
    {
        return Range (start, end, std::move (from0To1), std::move (to0To1));
    }

    Range centredHundredRange()
    {
        // The range ignores the given ends. Example: v 0.75 gives 50, and 50 gives (150) * 0.005 =
        // 0.75.
        return mappedRange (-100.0f, 100.0f,
                            [] (float, float, float v) { return 200.0f * v - 100.0f; },
                            [] (float, float, float x) { return (x + 100.0f) * 0.005f; });
    }

    juce::String decibelText (float gain)
    {
        // Gains of zero or below, and anything quieter than -100 dB, show as -100. Example: gain
        // 0.5 gives "-6.0 dB".
        auto decibels = gain > 0.0f ? 20.0 * std::log10 ((double) gain) : -100.0;
        decibels = juce::jmax (-100.0, decibels);
        return fixedText (decibels, 1) + " dB";
    }

    float decibelValue (const juce::String& text)
    {
        const auto decibels = readNumber (text);
        // Texts of -100 dB or lower give gain 0, which makes the -100 floor of decibelText read
        // back as silence.
        return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
    }

    juce::String frequencyText (float hz)
    {
        // Example: 1500 shows "1.5kHz", 0.05 shows "0.050Hz", 12.3 shows "12.30Hz" and 440 shows
        // "440Hz".
        if (hz > 999.0f)
            return fixedText (hz / 1000.0, 1) + "kHz";
        if (hz < 0.1f)
            return fixedText (hz, 3) + "Hz";
        if (hz < 20.0f)
            return fixedText (hz, 2) + "Hz";
        return integerText (hz) + "Hz";
    }

    float frequencyValue (const juce::String& text)
    {
        const auto number = readNumber (text);
        // Any k or K anywhere in the text scales by 1000, so "1.5k" and "1.5 kHz" both read as
        // 1500.
        return text.containsAnyOf ("kK") ? number * 1000.0f : number;
    }

    juce::String percentText (float proportion)
    {
        return integerText (100.0f * proportion) + "%";
    }
} // namespace

juce::NormalisableRange<float> makeUnitRange (ParameterUnit unit, float minimum, float maximum)
{
    switch (unit)
    {
        case ParameterUnit::percent:
        case ParameterUnit::bipolarPercent:
        case ParameterUnit::stereoWidth:
            // These three kinds always use 0 .. 1, whatever ends are passed in.
            return mappedRange (0.0f, 1.0f, identity, identity);

        case ParameterUnit::gainDecibels:
            return mappedRange (minimum, maximum, gainFrom0To1, gainTo0To1);

        case ParameterUnit::logDecibels:
        case ParameterUnit::frequencyLog:
            return mappedRange (minimum, maximum, logFrom0To1, logTo0To1);

        case ParameterUnit::frequencyQuartic:
            return mappedRange (minimum, maximum,
                                [] (float start, float end, float v)
                                {
                                    const double p = v;
                                    // Quartic travel: halfway along the travel gives start plus
                                    // 1/16 of the span.
                                    return (float) (start + ((double) end - start) * p * p * p * p);
                                },
                                [] (float start, float end, float x)
                                {
                                    const auto proportion = ((double) x - start) / ((double) end - start);
                                    // Fourth root of the proportion. Values below start are held
                                    // at the bottom of the travel instead of producing a root of a
                                    // negative number.
                                    return (float) std::pow (juce::jmax (0.0, proportion), 0.25);
                                });

        case ParameterUnit::signedLinear:
            return mappedRange (minimum, maximum,
                                [] (float start, float end, float v) { return (float) (start + ((double) end - start) * (double) v); },
                                [] (float start, float end, float x) { return (float) (((double) x - start) / ((double) end - start)); });

        case ParameterUnit::squareLaw:
            return mappedRange (minimum, maximum,
                                [] (float start, float end, float v) { return (float) (start + ((double) end - start) * (double) v * (double) v); },
                                [] (float start, float end, float x)
                                {
                                    const auto proportion = ((double) x - start) / ((double) end - start);
                                    return (float) std::sqrt (juce::jmax (0.0, proportion));
                                });

        case ParameterUnit::balance:
        case ParameterUnit::offset:
            return centredHundredRange();
    }

    // Reached only for numbers outside the enumeration, since every named kind returns inside the
    // switch.
    return Range (minimum, maximum);
}

juce::String unitValueToText (ParameterUnit unit, float p)
{
    switch (unit)
    {
        case ParameterUnit::percent:
            return percentText (p);

        case ParameterUnit::bipolarPercent:
            // The middle of the travel is "off". Example: 0.75 shows "+50%" and 0.25 shows "-50%".
            if (p > 0.5f)
                return "+" + integerText ((p - 0.5f) * 2.0f * 100.0f) + "%";
            if (p < 0.5f)
                return "-" + integerText (100.0f * (1.0f - 2.0f * p)) + "%";
            return "off";

        case ParameterUnit::gainDecibels:
            // Only an exact 0 gain shows "-inf". Small positive gains still go through decibelText
            // and show its -100 floor.
            return p == 0.0f ? juce::String ("-inf") : decibelText (p);

        case ParameterUnit::logDecibels:
            return decibelText (p);

        case ParameterUnit::frequencyLog:
        case ParameterUnit::frequencyQuartic:
            return frequencyText (p);

        case ParameterUnit::signedLinear:
            // Positive values get an explicit "+". Other values go to fixedText unchanged.
            return (p > 0.0f ? "+" : "") + fixedText (p, 1);

        case ParameterUnit::squareLaw:
            return fixedText (p, 1);

        case ParameterUnit::balance:
            // Example: 30 shows "30R", -30 shows "30L" and 0 shows "Center".
            if (p > 0.0f)
                return integerText (p) + "R";
            if (p < 0.0f)
                return integerText (-p) + "L";
            return "Center";

        case ParameterUnit::stereoWidth:
            // The words appear only for the exact values 0, 0.5 and 1. Every other value shows as
            // a percentage.
            if (p == 0.0f)
                return "mono";
            if (p == 0.5f)
                return "off";
            if (p == 1.0f)
                return "wide";
            return percentText (p);

        case ParameterUnit::offset:
            // Values within 0.001 of zero show "off". Negative values go through integerText
            // without an added sign.
            if (p > 0.001f)
                return "+" + integerText (p);
            if (p < -0.001f)
                return integerText (p);
            return "off";
    }

    return fixedText (p, 2);
}

float unitTextToValue (ParameterUnit unit, const juce::String& text)
{
    switch (unit)
    {
        case ParameterUnit::percent:
            return readNumber (text) / 100.0f;

        case ParameterUnit::bipolarPercent:
        {
            const auto number = readNumber (text);
            // Example: "50" reads as 0.75, "-50" as 0.25, and "off" or 0 as the middle.
            return number == 0.0f ? 0.5f : number / 100.0f * 0.5f + 0.5f;
        }

        case ParameterUnit::gainDecibels:
        case ParameterUnit::logDecibels:
            return decibelValue (text);

        case ParameterUnit::frequencyLog:
        case ParameterUnit::frequencyQuartic:
            return frequencyValue (text);

        case ParameterUnit::signedLinear:
        case ParameterUnit::squareLaw:
            return readNumber (text);

        case ParameterUnit::balance:
        {
            const auto number = readNumber (text);
            // An L anywhere in the text negates the number, so "30L" reads as -30.
            return text.containsAnyOf ("lL") ? -number : number;
        }

        case ParameterUnit::stereoWidth:
        {
            // The three words it shows must read back as the values they stand for.
            const auto word = text.trim();
            if (word.equalsIgnoreCase ("mono"))
                return 0.0f;
            if (word.equalsIgnoreCase ("off"))
                return 0.5f;
            if (word.equalsIgnoreCase ("wide"))
                return 1.0f;
            return readNumber (text) / 100.0f;
        }

        case ParameterUnit::offset:
        {
            const auto number = readNumber (text);
            // Nonzero numbers are pushed 0.0001 further from zero, and zero stays exactly 0.
            if (number > 0.0f)
                return number + 0.0001f;
            if (number < 0.0f)
                return number - 0.0001f;
            return 0.0f;
        }
    }

    return readNumber (text);
}
} // namespace kestra
