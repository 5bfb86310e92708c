#include "toolkit/ResponseCurve.h"

#include <algorithm>
#include <cmath>

namespace kestra
{
namespace
{
using Point = juce::Point<double>;

/** Steps that shrink a bracket of two samples to well below a millionth of a pixel. */
constexpr int searchSteps = 48;

/** Levels closer than this count as equal: a flat stretch holds no peak to look for. */
constexpr double levelToleranceDb = 1.0e-9;

/** The point of [a, b] where direction x level is largest, for a level with one peak (or dip,
    direction -1) there: golden-section search. */
Point searchExtreme (double a, double b, double direction, const ResponseCurve::LevelAt& levelAt)
{
    const auto ratio = (std::sqrt (5.0) - 1.0) / 2.0;
    auto c = b - ratio * (b - a), d = a + ratio * (b - a);
    auto atC = direction * levelAt (c), atD = direction * levelAt (d);

    for (int step = 0; step < searchSteps; ++step)
    {
        if (atC > atD)
        {
            b = d;
            d = c;
            atD = atC;
            c = b - ratio * (b - a);
            atC = direction * levelAt (c);
        }
        else
        {
            a = c;
            c = d;
            atC = atD;
            d = a + ratio * (b - a);
            atD = direction * levelAt (d);
        }
    }

    return atC > atD ? Point (c, direction * atC) : Point (d, direction * atD);
}
} // namespace

std::vector<juce::Point<double>> ResponseCurve::through (const std::vector<double>& positions, juce::Range<double> axis,
                                                         const LevelAt& levelAt)
{
    const auto onAxis = [axis] (double x) { return axis.clipValue (x); };
    std::vector<Point> points;
    points.reserve (positions.size());

    for (const auto x : positions)
        points.emplace_back (x, levelAt (onAxis (x)));

    std::vector<Point> extremes;

    for (size_t i = 0; i < points.size(); ++i)
    {
        // At either end the bracket is the one interval beside it.
        const auto& here = points[i];
        const auto& before = points[i > 0 ? i - 1 : i];
        const auto& after = points[i + 1 < points.size() ? i + 1 : i];

        for (const auto direction : { 1.0, -1.0 })
        {
            const auto level = direction * here.y, levelBefore = direction * before.y, levelAfter = direction * after.y;

            if (level < levelBefore || level < levelAfter || level - std::min (levelBefore, levelAfter) <= levelToleranceDb)
                continue;

            // Searched within the axis only: beyond it the level stays put, and a search that
            // met such a stretch could not tell on which side of it the peak lies.
            const auto from = onAxis (before.x), to = onAxis (after.x);

            if (! (from < to))
                continue;

            const auto extreme = searchExtreme (from, to, direction, levelAt);

            if (direction * extreme.y > level)
                extremes.push_back (extreme);
        }
    }

    if (extremes.empty())
        return points;

    points.insert (points.end(), extremes.begin(), extremes.end());
    std::stable_sort (points.begin(), points.end(), [] (const Point& a, const Point& b) { return a.x < b.x; });
    return points;
}
} // namespace kestra
