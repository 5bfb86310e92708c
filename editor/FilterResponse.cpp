/*
 * Evaluates one band's response for drawing. setCoefficients loads a normalised biquad.
 * getResponse sums each coefficient times e^(-j omega k) and divides the two sums. toDecibels
 * turns magnitudes into dB with a floor of -100.
 */
#include "editor/FilterResponse.h"

#include <algorithm>
#include <cmath>
#include <complex>

void FilterResponse::setCoefficients (const Biquad& c)
{
    numNumerator = numDenominator = 3;
    numerator = { c[0], c[1], c[2] };
    denominator = { 1.0, c[3], c[4] };
}

FilterResponse::Point FilterResponse::getResponse (double frequencyHz) const
{
    constexpr double pi = 3.14159265358979323846;
    // Frequencies above Nyquist are clamped. For example, 30000 Hz at 44100 Hz is treated as 22050
    // Hz, which gives an omega of pi.
    const auto omega = 2.0 * pi * std::min (frequencyHz, 0.5 * sampleRate) / sampleRate;
    std::complex<double> b, a;

    for (int k = 0; k < numNumerator; ++k)
        b += numerator[(size_t) k] * std::polar (1.0, -omega * k);

    for (int k = 0; k < numDenominator; ++k)
        a += denominator[(size_t) k] * std::polar (1.0, -omega * k);

    const auto h = b / a;
    return { gain * std::abs (h), std::arg (h) };
}

double FilterResponse::toDecibels (double magnitude)
{
    if (! (magnitude > 0.0))
        return -100.0;

    const auto db = 20.0 * std::log10 (magnitude);
    return db <= -100.0 ? -100.0 : db;
}
