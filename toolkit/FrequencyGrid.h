#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kestra
{
/** The logarithmic frequency axis that every filter display draws behind its curves: vertical
    lines at 30, 40 ... 90, 100, 200 ... 900, 1000 ... Hz (with the default 20 Hz to 20 kHz),
    labelled "30", "100", "300", "1k", "3k" and "10k", and evenly spaced horizontal lines.

    Displays differ only in where the axis sits, so positions are given as a left edge plus a
    span: a line at frequency f stands at left + span x proportionOf (f).
*/
class FrequencyGrid
{
public:
    struct Line
    {
        double frequencyHz;
        /** Brightness factor of the line, 0.36 to 0.84: the decades stand out. */
        float emphasis;
        /** "30", "100", "300", "1k", "3k", "10k", or empty for an unlabelled line. */
        juce::String label;
    };

    FrequencyGrid (double lowestHz = 20.0, double highestHz = 20000.0);

    /** The lines strictly between the lowest and the highest frequency, low to high. */
    const std::vector<Line>& getLines() const noexcept { return lines; }

    /** 0 at the lowest frequency, 1 at the highest, logarithmic in between. */
    double proportionOf (double frequencyHz) const noexcept;

    /** Each line from top to bottom, 1 pixel, in 0xff828486 at opacity 0.52 x its emphasis. */
    void drawVerticalLines (juce::Graphics&, float left, float span, float top, float bottom) const;

    /** Each label centred in the 22 x 12 rectangle at (x - 11, labelTop), whole pixels, in
        the given colour, font height 12. */
    void drawLabels (juce::Graphics&, float left, float span, float labelTop, juce::Colour) const;

    /** count lines at y = 2.5 + (height - 7) x i / (count + 1), i = 1 .. count, from x = 2.5 to
        width - 2.5, stroked together 1 pixel wide in 0xff828486 at opacity 0.18. */
    static void drawHorizontalLines (juce::Graphics&, float width, float height, int count);

private:
    double lowestHz, highestHz;
    std::vector<Line> lines;
};
} // namespace kestra
