#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestra
{
/** The unit kinds of float parameters. Each kind fixes how the range maps to 0..1 and how a
    plain value turns into text and back. The numbers are part of the contract.

    percent, bipolarPercent, stereoWidth: range 0..1 (the given ends are ignored)
    gainDecibels:      linear gain; unity at the middle of the travel when the range spans 1
    logDecibels:       linear gain on a logarithmic travel
    frequencyLog:      Hz on a logarithmic travel
    frequencyQuartic:  Hz, start + (end - start) * v^4
    signedLinear:      linear, shown with a sign
    squareLaw:         start + (end - start) * v^2
    balance, offset:   range -100..100 (the given ends are ignored)
*/
enum class ParameterUnit
{
    percent = 0,
    bipolarPercent = 1,
    gainDecibels = 2,
    logDecibels = 3,
    frequencyLog = 4,
    frequencyQuartic = 5,
    signedLinear = 6,
    squareLaw = 7,
    balance = 8,
    stereoWidth = 9,
    offset = 10
};

/** The range of a unit kind: its ends, interval 0, skew 1, and the kind's two mapping
    functions (no snap function). A number outside the enumeration gives a plain linear range
    from minimum to maximum. */
juce::NormalisableRange<float> makeUnitRange (ParameterUnit, float minimum, float maximum);

/** The text of a plain value in a unit kind. Any thread; allocates. */
juce::String unitValueToText (ParameterUnit, float plainValue);

/** The plain value a text stands for in a unit kind; the caller snaps it into the range.
    Texts that are no number read as 0 (or as the word they spell: "-inf", "off", "mono",
    "wide", "Center"). */
float unitTextToValue (ParameterUnit, const juce::String& text);
} // namespace kestra
