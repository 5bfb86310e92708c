#include "engine/Ringing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestra
{
double Ringing::samplesToFallBy (double nepers) const noexcept
{
    if (order <= 0 || poleRadius <= 0.0)
        return delaySamples;

    if (! (poleRadius < 1.0))
        return std::numeric_limits<double>::infinity();

    // x = nepers + (order - 1) ln x - ln (order - 1)!, found by iteration from the pure
    // exponential's x; the logarithm grows so slowly that a few steps settle it.
    const auto fall = std::max (nepers, 0.0);
    const auto extraPoles = order - 1;
    auto x = fall;

    double logFactorial = 0.0; // ln (order - 1)!, summed: the C library's lgamma writes a global

    for (int k = 2; k <= extraPoles; ++k)
        logFactorial += std::log ((double) k);

    for (int step = 0; step < 8 && extraPoles > 0; ++step)
        x = std::max (fall, fall + extraPoles * std::log (std::max (x, 1.0)) - logFactorial);

    return delaySamples + x / -std::log (poleRadius);
}

double Ringing::secondOrderPoleRadius (double a1, double a2) noexcept
{
    const auto discriminant = a1 * a1 - 4.0 * a2;

    if (discriminant < 0.0)
        return std::sqrt (a2);

    const auto root = std::sqrt (discriminant);
    return std::max (std::abs (-a1 + root), std::abs (-a1 - root)) * 0.5;
}

bool Ringing::findRoots (const double* coefficients, int degree, std::complex<double>* roots) noexcept
{
    constexpr int maximumDegree = 8;

    if (degree < 1 || degree > maximumDegree || coefficients[0] == 0.0)
        return false;

    double monic[maximumDegree + 1];
    double bound = 0.0;

    for (int k = 0; k <= degree; ++k)
    {
        monic[k] = coefficients[k] / coefficients[0];
        bound = std::max (bound, std::abs (monic[k]));
    }

    // Start on a circle that holds every root, at angles no symmetry of the roots can share.
    const auto radius = 1.0 + bound;

    for (int k = 0; k < degree; ++k)
        roots[k] = std::polar (radius, 0.4 + 2.0 * 3.141592653589793 * k / degree);

    // Settled once every root makes the polynomial as small as the rounding of its own terms
    // can: a root of a polynomial whose coefficients differ from these by a few ulps.
    const auto settled = [&]
    {
        for (int k = 0; k < degree; ++k)
        {
            std::complex<double> value = 1.0;
            double scale = 1.0;

            for (int j = 1; j <= degree; ++j)
            {
                value = value * roots[k] + monic[j];
                scale = scale * std::abs (roots[k]) + std::abs (monic[j]);
            }

            if (std::abs (value) > 1.0e-12 * scale)
                return false;
        }

        return true;
    };

    for (int iteration = 0; iteration < 2000; ++iteration)
    {
        for (int k = 0; k < degree; ++k)
        {
            std::complex<double> value = 1.0, others = 1.0;

            for (int j = 1; j <= degree; ++j)
                value = value * roots[k] + monic[j];

            for (int j = 0; j < degree; ++j)
                if (j != k)
                    others *= roots[k] - roots[j];

            if (others != 0.0)
                roots[k] -= value / others;
        }

        if (settled())
            return true;
    }

    return false;
}

double Ringing::resonancePeak (double q) noexcept
{
    if (q <= 1.0 / std::sqrt (2.0))
        return 1.0;

    return q / std::sqrt (1.0 - 1.0 / (4.0 * q * q));
}

RingingPath::RingingPath (std::initializer_list<Ringing> partsInOrder) noexcept
{
    for (const auto& part : partsInOrder)
        push_back (part);
}

void RingingPath::push_back (const Ringing& part) noexcept
{
    if (count < capacity)
        parts[(size_t) count++] = part;
    else
        overfull = true;
}

void RingingPath::append (const RingingPath& other) noexcept
{
    for (const auto& part : other)
        push_back (part);

    overfull = overfull || other.overfull;
}

double gainOf (const RingingPath& path) noexcept
{
    double gain = 1.0;

    for (const auto& part : path)
        gain *= part.gain;

    return gain;
}

double samplesToFallBy (const RingingPath& path, double nepers) noexcept
{
    if (path.isOverfull())
        return std::numeric_limits<double>::infinity();

    double samples = 0.0;

    for (const auto& part : path)
        samples += part.samplesToFallBy (nepers);

    return samples;
}
} // namespace kestra
