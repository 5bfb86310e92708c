#pragma once

#include <array>

/** The biquads of the EQ's five bands (0 high-pass, 1 to 3 peaks, 4 low-pass), and which of
    them are in the signal path: the one place that decides both, for the audio path and for the
    graph that draws it.

    Coefficients are worked out and meant to be run in double precision. Near the bottom of the
    range at high rates the poles lie within a few 1e-5 of the unit circle, where single
    precision moves them far enough to change the band by several decibels, or to put a pole on
    the circle.

    Plain functions of their arguments, for any thread; nothing here allocates or locks.
*/
struct EqBandDesign
{
    /** b0, b1, b2, a1, a2, normalised by a0. */
    using Coefficients = std::array<double, 5>;

    static constexpr int numBands = 5;
    static constexpr int highPass = 0;
    static constexpr int lowPass = numBands - 1;

    /** The ends of the corner bands' ranges, where they are off. */
    static constexpr double offBelowHz = 20.0;
    static constexpr double offAboveHz = 20000.0;

    /** The highest frequency a band may have at the rate: 20 kHz from 44.1 kHz up, and below
        that the same fraction of the rate (10 kHz at 22.05 kHz). A band at the top of the range
        then sits where it sits at 44.1 kHz relative to the Nyquist frequency, and falls silent
        as fast; one closer to the Nyquist frequency would ring for seconds after its input. */
    static double maximumFrequency (double sampleRate) noexcept;

    /** Whether the band filters at all at a frequency the user set: the peaks always, the
        high-pass above 20 Hz, the low-pass below 20 kHz. Decided on the value the parameter shows,
        before any limit to the rate, so that a corner band that is off stays off where the rate
        keeps its frequency below the end of its range. */
    static bool isInPath (int band, double frequencyHz) noexcept;

    /** A frequency limited to the band's range at the rate (from 1 Hz for the high-pass, 20 Hz
        for the others, to maximumFrequency). A NaN gives the bottom. */
    static double limitFrequency (int band, double frequencyHz, double sampleRate) noexcept;
    static double limitQ (double q) noexcept;           // 0.1 .. 10
    static double limitGain (double gainDb) noexcept;   // -24 .. 24 dB

    /** The band's biquad at the rate, its settings limited first. A peak at exactly 0 dB is
        exactly b = a with b0 = 1: the identity. The gain is ignored by the corner bands. */
    static Coefficients design (int band, double sampleRate, double frequencyHz, double q, double gainDb) noexcept;
};
