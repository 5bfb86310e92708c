#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** One filter band's transfer function, B(z) / A(z) with up to three coefficients each, as
    drawn by the filter graph. It starts as the unity response. */
class FilterResponse
{
public:
    /** Takes a biquad normalised to a0 = 1: numerator b0, b1, b2 and denominator 1, a1, a2. */
    void setCoefficients (const juce::IIRCoefficients&);

    struct Point
    {
        double magnitude;
        double phase;
    };

    /** The response at a frequency in Hz: gain x |H| and arg H, H evaluated on the unit circle
        at 2 pi f / sampleRate. */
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
