#include "processor/EqBandDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The rate whose 20 kHz the top of the range keeps in proportion below it. */
constexpr double referenceRate = 44100.0;

/** NaN-safe: a NaN gives the lower bound. */
double limitedTo (double lower, double upper, double v) noexcept
{
    return v > lower ? (v < upper ? v : upper) : lower;
}
} // namespace

double EqBandDesign::maximumFrequency (double sampleRate) noexcept
{
    return std::min (offAboveHz, offAboveHz * sampleRate / referenceRate);
}

bool EqBandDesign::isInPath (int band, double frequencyHz) noexcept
{
    if (band == highPass)
        return frequencyHz > offBelowHz;

    if (band == lowPass)
        return frequencyHz < offAboveHz;

    return true;
}

double EqBandDesign::limitFrequency (int band, double frequencyHz, double sampleRate) noexcept
{
    return limitedTo (band == highPass ? 1.0 : offBelowHz, maximumFrequency (sampleRate), frequencyHz);
}

double EqBandDesign::limitQ (double q) noexcept
{
    return limitedTo (0.1, 10.0, q);
}

double EqBandDesign::limitGain (double gainDb) noexcept
{
    return limitedTo (-24.0, 24.0, gainDb);
}

EqBandDesign::Coefficients EqBandDesign::design (int band, double fs, double frequencyHz, double qValue, double gainDb) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const auto f = limitFrequency (band, frequencyHz, fs);
    const auto q = limitQ (qValue);

    // Each coefficient is its numerator over a0, divided rather than scaled by 1 / a0, so that
    // equal numerators give equal coefficients exactly (a peak at 0 dB is the identity).
    if (band == highPass)
    {
        const auto k = std::tan (pi * f / fs);
        const auto a0 = 1.0 + k / q + k * k;
        return { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    if (band == lowPass)
    {
        const auto n = 1.0 / std::tan (pi * f / fs);
        const auto a0 = 1.0 + n / q + n * n;
        return { 1.0 / a0, 2.0 / a0, 1.0 / a0, 2.0 * (1.0 - n * n) / a0, (1.0 - n / q + n * n) / a0 };
    }

    const auto g = std::pow (10.0, limitGain (gainDb) / 20.0);
    const auto a = std::sqrt (std::max (g, 1.0e-15));
    const auto omega = 2.0 * pi * std::max (f, 2.0) / fs;
    const auto alpha = std::sin (omega) / (2.0 * q);
    const auto a0 = 1.0 + alpha / a;
    const auto b1 = -2.0 * std::cos (omega) / a0;
    return { (1.0 + alpha * a) / a0, b1, (1.0 - alpha * a) / a0, b1, (1.0 - alpha / a) / a0 };
}
