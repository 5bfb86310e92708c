#pragma once

#include <juce_core/juce_core.h>

namespace kestra
{
/** Fixed-point text with exactly `decimals` digits after the point (0 to 9): the magnitude
    times 10^decimals plus one half, cut to an integer, with a minus sign in front of negative
    values. Non-finite values give the text of 0. */
juce::String fixedText (double value, int decimals);

/** The value converted to an integer towards zero, as a plain decimal integer. Non-finite values
    give "0". */
juce::String integerText (double value);

/** The number at the start of a text as the framework reads it: optional blanks and sign,
    digits, a point and an exponent; a signed "inf" reads as infinity. A text that does not
    start with a number, and "nan", read as 0. */
float readNumber (const juce::String& text);
} // namespace kestra
