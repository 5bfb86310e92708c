/*
 * Builds the lines once, in the constructor, and places them on a logarithmic scale when drawing.
 * Each line's frequency is the previous one plus that frequency's decade, so with the default
 * range the lines run 30, 40 … 90, 100, 200 … 900, 1000 …, and only six whole frequencies get a
 * label.
 */
#include "FrequencyGrid.h"

#include "toolkit/EmbeddedFonts.h"

#include <cmath>

namespace kestra
{
namespace
{
const juce::Colour gridColour { 0xff828486 };

/** The power of ten at or below a positive value; a hair of slack keeps exact decades exact. */
double decadeOf (double value)
{
    // Example: 20 gives log10 1.301, floor 1, so 10; for 1000 the slack keeps a log10 a hair under
    // 3 from flooring to 2.
    return std::pow (10.0, std::floor (std::log10 (value) + 1.0e-9));
}

juce::String labelFor (double frequencyHz)
{
    const auto whole = juce::roundToInt (frequencyHz);

    // Only a frequency within 1e-6 of a whole number can get a label.
    if (std::abs (frequencyHz - whole) > 1.0e-6)
        return {};

    switch (whole)
    {
        case 30: case 100: case 300: return juce::String (whole);
        case 1000: case 3000: case 10000: return juce::String (whole / 1000) + "k";
        default: return {};
    }
}
} // namespace

FrequencyGrid::FrequencyGrid (double lowest, double highest) : lowestHz (lowest), highestHz (highest)
{
    const auto firstDecade = decadeOf (lowestHz);
    auto emphasis = 0.42f;

    // Example, lowest 20: the first decade is 10, so f starts at (2 + 1) × 10 = 30 and steps by 10
    // up to 100, then by 100 up to 1000.
    for (auto f = (std::floor (lowestHz / firstDecade + 1.0e-9) + 1.0) * firstDecade; f < highestHz; f += decadeOf (f))
    {
        lines.push_back ({ f, emphasis, labelFor (f) });
        // With the default range: 30 gets 0.42 and 100 gets 0.84, after which 0.90 wraps to 0.36
        // for 200, so each decade line again lands on 0.84.
        emphasis += 0.06f;

        if (emphasis >= 0.89f)
            emphasis = 0.36f;
    }
}

double FrequencyGrid::proportionOf (double frequencyHz) const noexcept
{
    // Example, 20 Hz to 20 kHz: 200 Hz gives log 10 / log 1000 = 1/3.
    return std::log (frequencyHz / lowestHz) / std::log (highestHz / lowestHz);
}

void FrequencyGrid::drawVerticalLines (juce::Graphics& g, float left, float span, float top, float bottom) const
{
    for (const auto& line : lines)
    {
        const auto x = left + span * (float) proportionOf (line.frequencyHz);
        g.setColour (gridColour.withMultipliedAlpha (0.52f * line.emphasis));
        g.drawLine (x, top, x, bottom);
    }
}

void FrequencyGrid::drawLabels (juce::Graphics& g, float left, float span, float labelTop, juce::Colour colour) const
{
    g.setColour (colour);
    g.setFont (EmbeddedFonts::regular (12.0f));

    for (const auto& line : lines)
    {
        if (line.label.isEmpty())
            continue;

        const auto x = left + span * (float) proportionOf (line.frequencyHz);
        // The label's 22 pixel box is centred on the line's x.
        g.drawText (line.label, (int) (x - 11.0f), (int) labelTop, 22, 12, juce::Justification::centred, true);
    }
}

void FrequencyGrid::drawHorizontalLines (juce::Graphics& g, float width, float height, int count)
{
    juce::Path path;

    for (int i = 1; i <= count; ++i)
    {
        // Example: count 3 and height 107 give y = 2.5 + 100 × i / 4, that is 27.5, 52.5 and 77.5.
        const auto y = 2.5f + (height - 7.0f) * (float) i / (float) (count + 1);
        path.startNewSubPath (2.5f, y);
        path.lineTo (width - 2.5f, y);
    }

    g.setColour (gridColour.withMultipliedAlpha (0.18f));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
} // namespace kestra
