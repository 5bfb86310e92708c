#pragma once

#include <array>

/** The filters of the EQ's five bands (0 high-pass, 1 to 3 peaks, 4 low-pass), and which of
    them are in the signal path: the one place that decides both, for the audio path and for the
    graph that draws it.

    The audio runs each band as a state-variable filter integrated by the trapezoidal rule (see
    Svf); the graph draws the same filter as the biquad it equals (design()). The two are one
    transfer function, worked out from the same numbers.

    Everything is worked out and meant to be run in double precision. Near the bottom of the
    range at high rates the poles lie within a few 1e-5 of the unit circle, where single
    precision moves them far enough to change the band by several decibels.

    Plain functions of their arguments, for any thread; nothing here allocates or locks.
*/
struct EqBandDesign
{
    /** b0, b1, b2, a1, a2, normalised by a0. */
    using Coefficients = std::array<double, 5>;

    /** A band as the audio runs it: a state-variable filter with the integrators' gain
        g = tan (pi f / rate) and damping k, whose response, in terms of the filter's band-pass
        bp and low-pass lp, is x - k bp - lp for the high-pass, x + mix bp for a peak and lp for
        the low-pass. (EqSection feeds the peaks' mix and the high-pass's share to the
        integrators' input rather than mixing their outputs.)

        Its two states never grow without input however g and k (both positive) change from one
        sample to the next: each step shrinks their Euclidean length or keeps it. An LFO that
        swings a narrow band across octaves many times a second cannot pump it up, as it does a
        direct-form biquad whose coefficients move as fast. */
    struct Svf
    {
        double g = 0.0;
        double k = 1.0;
        double mix = 0.0; // a peak's band-pass gain; 0 leaves the input unchanged

        bool operator== (const Svf& other) const noexcept { return g == other.g && k == other.k && mix == other.mix; }
    };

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

    /** The band at the rate as the audio runs it, its settings limited first. A peak at exactly
        0 dB has mix 0: it gives out its input unchanged. The gain is ignored by the corner bands. */
    static Svf svf (int band, double sampleRate, double frequencyHz, double q, double gainDb) noexcept;

    /** The biquad a band's state-variable filter equals (its bilinear transform). A peak with
        mix 0 is exactly b = a with b0 = 1: the identity. */
    static Coefficients biquadOf (int band, const Svf&) noexcept;

    /** The band's biquad at the rate: biquadOf (svf (...)). */
    static Coefficients design (int band, double sampleRate, double frequencyHz, double q, double gainDb) noexcept;
};
