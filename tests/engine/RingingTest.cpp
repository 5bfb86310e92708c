#include <gtest/gtest.h>

#include "engine/Ringing.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
/** Runs the recursion y[n] = x[n] - a1 y[n-1] - a2 y[n-2] on a unit impulse and returns the
    first n from which |y| stays below e^-nepers (searched up to limit). */
int measuredFall (double a1, double a2, double nepers, int limit)
{
    double y1 = 0.0, y2 = 0.0;
    int lastLoud = -1;
    const auto level = std::exp (-nepers);

    for (int n = 0; n < limit; ++n)
    {
        const auto y = (n == 0 ? 1.0 : 0.0) - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;

        if (std::abs (y) >= level)
            lastLoud = n;
    }

    return lastLoud + 1;
}

/** The largest |1 / (1 + a1 z^-1 + a2 z^-2)| on the unit circle. */
double peakGain (double a1, double a2)
{
    double peak = 0.0;

    for (double w = 0.0; w <= 3.1416; w += 1.0e-5)
        peak = std::max (peak, 1.0 / std::abs (1.0 + a1 * std::polar (1.0, -w) + a2 * std::polar (1.0, -2.0 * w)));

    return peak;
}
} // namespace

// Second-order recursions with complex, real and coinciding poles: the radius is the slower
// pole's, and with the section's peak gain added to the fall (as the processor gives it), the
// time to fall covers the impulse response without overshooting it by much.
TEST (Ringing, secondOrderSectionsFallWithinTheirRingTime)
{
    struct Case { const char* name; double a1, a2, radius; };
    const Case cases[] {
        { "complex pair at 0.999",    -2.0 * 0.999 * std::cos (0.01), 0.999 * 0.999, 0.999 },
        { "real poles 0.99 and 0.5",  -(0.99 + 0.5), 0.99 * 0.5, 0.99 },
        { "double pole at 0.995",     -2.0 * 0.995, 0.995 * 0.995, 0.995 },
        { "negative pole -0.98",      -(-0.98 + 0.1), -0.98 * 0.1, 0.98 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (kestra::Ringing::secondOrderPoleRadius (c.a1, c.a2), c.radius, 1.0e-9);

        const kestra::Ringing ringing { 0.0, c.radius, 2, 1.0 };
        const auto predicted = ringing.samplesToFallBy (20.0 + std::log (peakGain (c.a1, c.a2)));
        const auto measured = measuredFall (c.a1, c.a2, 20.0, 1000000);
        EXPECT_GE (predicted, measured);
        EXPECT_LE (predicted, 1.5 * measured + 100.0);
    }
}

TEST (Ringing, delaysAndRingTimesAddAlongAPathAndGainsMultiply)
{
    const kestra::RingingPath path { { 100.0, 0.0, 0, 2.0 }, { 0.0, std::exp (-0.01), 1, 3.0 }, { 50.0, 0.0, 0, 0.5 } };

    EXPECT_DOUBLE_EQ (kestra::gainOf (path), 3.0);
    EXPECT_NEAR (kestra::samplesToFallBy (path, 10.0), 100.0 + 1000.0 + 50.0, 1.0e-6);

    const kestra::RingingPath endless { { 10.0, 0.0, 0, 1.0 }, { 0.0, 1.0, 1, 1.0 } };
    EXPECT_EQ (kestra::samplesToFallBy (endless, 10.0), std::numeric_limits<double>::infinity());
}

TEST (Ringing, resonancePeakIsTheSecondOrderLowPassMaximum)
{
    for (const auto q : { 0.5, 0.7071, 1.0, 3.0, 25.0 })
    {
        // |H (jw)|^2 = 1 / ((1 - w^2)^2 + (w / q)^2), searched over w.
        double peak = 0.0;

        for (double w = 0.001; w < 3.0; w += 0.00001)
            peak = std::max (peak, 1.0 / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q)));

        EXPECT_NEAR (kestra::Ringing::resonancePeak (q), peak, 1.0e-3 * peak) << q;
    }
}

// Clustered roots are found as well as their conditioning allows: far closer than a pole radius
// needs to be known.
TEST (Ringing, findRootsOfPolynomialsWithKnownRoots)
{
    using C = std::complex<double>;
    struct Case { const char* name; double leading; std::vector<C> roots; };
    const Case cases[] {
        { "linear", 2.0, { 0.5 } },
        { "real and complex", 1.0, { 1.0, C (0.0, 1.0), C (0.0, -1.0) } },
        { "seventh degree with close roots", 0.004, { 0.99, 0.995, 0.999, -0.5, 0.3, C (0.2, 0.9), C (0.2, -0.9) } },
        { "eighth degree, a cluster on a circle", 1.0, { C (0.9, 0.01), C (0.9, -0.01), C (0.89, 0.0), C (0.91, 0.0),
                                                          C (-0.2, 0.5), C (-0.2, -0.5), 250.0, -0.01 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The coefficients of leading x prod (x - root), highest power first.
        std::vector<C> product { c.leading };

        for (const auto& root : c.roots)
        {
            product.push_back (0.0);

            for (auto k = product.size() - 1; k > 0; --k)
                product[k] -= root * product[k - 1];
        }

        std::vector<double> coefficients;

        for (const auto& v : product)
            coefficients.push_back (v.real());

        const auto degree = (int) c.roots.size();
        C found[8];
        ASSERT_TRUE (kestra::Ringing::findRoots (coefficients.data(), degree, found));

        for (const auto& expected : c.roots)
        {
            double nearest = 1.0e9;

            for (int k = 0; k < degree; ++k)
                nearest = std::min (nearest, std::abs (found[k] - expected));

            EXPECT_LT (nearest, 1.0e-6 * (1.0 + std::abs (expected))) << expected;
        }
    }
}
