#pragma once

#include <array>

/** One filter band's transfer function, B(z) / A(z) with up to three coefficients each, as
    drawn by the filter graph. It starts as the unity response. */
class FilterResponse
{
public:
    /** A biquad normalised to a0 = 1: b0, b1, b2, a1, a2, in the precision the audio runs it. */
    using Biquad = std::array<double, 5>;

    /** Numerator b0, b1, b2 and denominator 1, a1, a2. */
    void setCoefficients (const Biquad&);

    struct Point
    {
        double magnitude;
        double phase;
    };

    /** The response at a frequency in Hz: gain x |H| and arg H, H evaluated on the unit circle
        at 2 pi f / sampleRate. Above the Nyquist frequency, where nothing is heard (and the
        graph draws nothing), the response there rather than the response mirrored about it. */
    Point getResponse (double frequencyHz) const;

    /** The magnitude in dB: 20 log10, or -100 for a magnitude of 0 or below and anything at or
        below -100 dB. */
    static double toDecibels (double magnitude);

    double sampleRate = 44100.0;
    int numNumerator = 1;
    int numDenominator = 1;
    std::array<double, 3> numerator { 1.0, 0.0, 0.0 };
    std::array<double, 3> denominator { 1.0, 0.0, 0.0 };
    double gain = 1.0;
};
