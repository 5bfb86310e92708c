#include "toolkit/ResponseCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The points a filter display draws its curve through: peaks and dips narrower than the spacing
// of the samples are drawn where they are, at their height.

namespace
{
/** A resonance of the given height (dB, negative for a dip) at a position, a few hundredths of
    a sample wide, over a level floor. */
struct Resonance
{
    double centre, heightDb, width;

    double operator() (double x) const
    {
        const auto d = (x - centre) / width;
        return heightDb / (1.0 + d * d);
    }
};
} // namespace

TEST (ResponseCurve, aPeakOrDipBetweenTwoSamplesIsDrawnAtItsPositionAndHeight)
{
    struct Case
    {
        const char* what;
        Resonance resonance;
        double axisEnd;
    };

    // Samples at 0, 1, ... 20.
    const Case cases[] {
        { "a peak between two samples", { 10.37, 24.0, 0.05 }, 20.0 },
        { "a dip midway between two samples", { 3.5, -24.0, 0.05 }, 20.0 },
        { "a peak in the last interval", { 19.6, 12.0, 0.05 }, 20.0 },
        { "a peak in the first interval", { 0.3, 12.0, 0.05 }, 20.0 },
        { "a peak just inside the axis' end, level beyond it", { 15.1, 12.0, 0.3 }, 15.3 },
    };

    std::vector<double> positions;

    for (int x = 0; x <= 20; ++x)
        positions.push_back (x);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto points = kestra::ResponseCurve::through (positions, { 0.0, c.axisEnd }, c.resonance);

        ASSERT_TRUE (std::is_sorted (points.begin(), points.end(), [] (auto a, auto b) { return a.x < b.x; }));

        const auto extreme = c.resonance.heightDb > 0.0
                                 ? *std::max_element (points.begin(), points.end(), [] (auto a, auto b) { return a.y < b.y; })
                                 : *std::min_element (points.begin(), points.end(), [] (auto a, auto b) { return a.y < b.y; });
        EXPECT_NEAR (extreme.x, c.resonance.centre, 1.0e-5);
        EXPECT_NEAR (extreme.y, c.resonance.heightDb, 1.0e-6);

        // Every sample is there, beyond the axis at the level of its end.
        for (const auto x : positions)
        {
            const auto at = std::find_if (points.begin(), points.end(), [x] (auto p) { return p.x == x; });
            ASSERT_NE (at, points.end()) << x;
            EXPECT_EQ (at->y, c.resonance (std::min (x, c.axisEnd))) << x;
        }
    }
}

TEST (ResponseCurve, aLevelWithoutPeaksOrDipsGainsNoPoints)
{
    const std::vector<double> positions { 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0 };

    for (const auto& level : { kestra::ResponseCurve::LevelAt ([] (double) { return 0.0; }),
                               kestra::ResponseCurve::LevelAt ([] (double x) { return -6.0 * x; }) })
        EXPECT_EQ (kestra::ResponseCurve::through (positions, { 0.0, 3.0 }, level).size(), positions.size());
}
