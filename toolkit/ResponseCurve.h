#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace kestra
{
/** The points a filter display draws a response curve through: the level at each of its sample
    positions along the x axis, and between them every peak and dip at its own position and
    height.

    A display samples its curve every pixel or so. A resonant or narrow band near the top of the
    range at a low rate is narrower than that (a peak of Q 10 at 10 kHz at 22.05 kHz is about
    100 Hz wide, where a pixel of the EQ graph spans 175 Hz): drawn through the samples alone it
    would be cut to a fraction of its height, or missed, and drawn at a neighbouring frequency. Wherever a sample
    stands above (or below) both of its neighbours, a peak (or dip) lies between them, and a
    golden-section search finds it to a small fraction of a pixel.

    [message thread]
*/
struct ResponseCurve
{
    /** The level at an x position on the axis, in dB. */
    using LevelAt = std::function<double (double x)>;

    /** (x, level) at each of the positions (ascending), with each peak and dip that lies between
        them inserted in order of x. levelAt is asked only within the axis (the x positions of
        its lowest and highest frequency): a position outside it takes the level at its nearer
        end, so that the curve goes on level to a display's edges, and no peak is looked for
        there. */
    static std::vector<juce::Point<double>> through (const std::vector<double>& positions, juce::Range<double> axis,
                                                     const LevelAt& levelAt);
};
} // namespace kestra
