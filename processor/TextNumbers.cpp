/*
 * Turns doubles into decimal text through 64-bit integer arithmetic on the magnitude, with the
 * sign added back afterwards, and reads text back as a float with NaN turned into zero.
 */
#include "processor/TextNumbers.h"

#include <cmath>

namespace kestra
{
namespace
{
    // Keeps integer conversions defined for any finite input.
    constexpr double largestMagnitude = 1.0e15;

    double finiteMagnitude (double value)
    {
        return std::isfinite (value) ? juce::jmin (std::abs (value), largestMagnitude) : 0.0;
    }
} // namespace

juce::String fixedText (double value, int decimals)
{
    decimals = juce::jlimit (0, 9, decimals);

    juce::int64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    const auto magnitude = finiteMagnitude (value);
    // Rounds half up on the magnitude: 1.25 with one decimal gives scale 10, 12.5 + 0.5 = 13,
    // written as 13 / 10 and 13 % 10, so "1.3".
    const auto scaled = (juce::int64) (magnitude * (double) scale + 0.5);
    const auto sign = std::isfinite (value) && value < 0.0 ? "-" : "";

    juce::String text (sign);
    text << juce::String (scaled / scale);

    if (decimals > 0)
        text << "." << juce::String (scaled % scale).paddedLeft ('0', decimals);

    return text;
}

juce::String integerText (double value)
{
    const auto magnitude = finiteMagnitude (value);
    const auto whole = (juce::int64) magnitude;
    // The magnitude is cut towards zero before the sign returns, so -3.9 gives "-3".
    return juce::String (value < 0.0 && whole != 0 ? -whole : whole);
}

float readNumber (const juce::String& text)
{
    const auto number = text.getFloatValue();
    return std::isnan (number) ? 0.0f : number;
}
} // namespace kestra
