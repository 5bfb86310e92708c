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

EqBandDesign::Svf EqBandDesign::svf (int band, double fs, double frequencyHz, double qValue, double gainDb) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const auto f = limitFrequency (band, frequencyHz, fs);
    const auto q = limitQ (qValue);

    if (band == highPass || band == lowPass)
        return { std::tan (pi * f / fs), 1.0 / q, 0.0 };

    // A peak of gain A^2 around its frequency: damping 1 / (Q A), band-pass gain k (A^2 - 1).
    const auto a = std::pow (10.0, limitGain (gainDb) / 40.0);
    const auto k = 1.0 / (q * a);
    return { std::tan (pi * std::max (f, 2.0) / fs), k, k * (a * a - 1.0) };
}

EqBandDesign::Coefficients EqBandDesign::biquadOf (int band, const Svf& s) noexcept
{
    // The output as an analogue transfer function n2 s^2 + n1 s + n0 over s^2 + k s + 1,
    // bilinear-transformed with s = (1 - z^-1) / (g (1 + z^-1)).
    const auto [n2, n1, n0] = band == highPass ? std::array<double, 3> { 1.0, 0.0, 0.0 }
                            : band == lowPass  ? std::array<double, 3> { 0.0, 0.0, 1.0 }
                                               : std::array<double, 3> { 1.0, s.k + s.mix, 1.0 };
    const auto g = s.g, gg = s.g * s.g;
    const auto a0 = 1.0 + s.k * g + gg;

    // Each coefficient is its numerator over a0, divided rather than scaled by 1 / a0, so that
    // equal numerators give equal coefficients exactly (a peak at 0 dB is the identity).
    return { (n2 + n1 * g + n0 * gg) / a0, 2.0 * (n0 * gg - n2) / a0, (n2 - n1 * g + n0 * gg) / a0,
             2.0 * (gg - 1.0) / a0, (1.0 - s.k * g + gg) / a0 };
}

EqBandDesign::Coefficients EqBandDesign::design (int band, double fs, double frequencyHz, double q, double gainDb) noexcept
{
    return biquadOf (band, svf (band, fs, frequencyHz, q, gainDb));
}
