/*
 * Checks the wave-shaper monitor's curve by reading its path back. pointsOf collects the vertices,
 * heightAt interpolates between them, and Monitor maps heights on a 100 by 100 component to output
 * levels from -1 to 1. The tests cover where the curve starts and how many points it has, its
 * point symmetry, the tanh drive each shape gives, and a resize that moves only the centre.
 */
#include "toolkit/WaveShaperMonitor.h"

#include <gtest/gtest.h>

#include <cmath>

// The wave-shaper curve: its ends, its symmetry and its drive.

namespace
{
// Only the vertices of moves and straight lines are collected; the curve is drawn as a polyline.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator i (path); i.next();)
        if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ i.x1, i.y1 });
    return points;
}

/** The curve's height at a horizontal position, read off the polyline. */
float heightAt (const std::vector<juce::Point<float>>& points, float x)
{
    // Interpolates between the first vertex at or past x and the one before it. Past the last
    // vertex, its height is returned. The points must run left to right.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x >= x)
        {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }

    return points.back().y;
}

struct Monitor
{
    explicit Monitor (float shape, float ceiling)
    {
        monitor.setSize (100, 100);
        monitor.setCurve (shape, ceiling);
        points = pointsOf (monitor.curve);
    }

    /** The output level -1..1 that a screen height stands for. */
    float levelAt (float inputLevel) const
    {
        // An input from -1 to 1 maps to x from 0 to 100; the bottom edge, y = 100, is level -1.
        const auto y = heightAt (points, (inputLevel + 1.0f) * 50.0f);
        return (100.0f - y) / 50.0f - 1.0f;
    }

    WaveShaperMonitor monitor;
    std::vector<juce::Point<float>> points;
};
} // namespace

TEST (WaveShaperMonitor, curveRunsFromMinusTheCeilingAcrossTheWidth)
{
    for (const auto& [shape, ceiling] : { std::pair { 0.0f, 0.5f }, std::pair { 0.5f, 0.8f }, std::pair { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (juce::String (shape) + " " + juce::String (ceiling));
        const Monitor m (shape, ceiling);
        ASSERT_EQ (m.points.size(), 400u);
        EXPECT_FLOAT_EQ (m.points.front().x, 0.0f);
        // The left end sits at level minus the ceiling: with ceiling 0.5 that is y = 100 - 0.5 *
        // 50 = 75, which is level -0.5.
        EXPECT_NEAR (m.points.front().y, 100.0f - (1.0f - ceiling) * 50.0f, 1.0e-3f);
        EXPECT_NEAR (m.points.back().x, 99.9f, 0.05f);
        EXPECT_EQ (m.monitor.shape, shape);
        EXPECT_EQ (m.monitor.ceiling, ceiling);
    }
}

TEST (WaveShaperMonitor, curveIsPointSymmetricAboutTheCentre)
{
    for (const auto shape : { 0.0f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (shape);
        const Monitor m (shape, 0.7f);

        for (const auto& p : m.points)
        {
            const auto mirroredX = 100.0f - p.x;
            if (mirroredX < m.points.front().x || mirroredX > m.points.back().x)
                continue;

            // Steeper shapes, above 0.5, change faster between vertices, so they are allowed 1
            // pixel instead of 0.05.
            EXPECT_NEAR (heightAt (m.points, mirroredX), 100.0f - p.y, shape > 0.5f ? 1.0f : 0.05f);
        }
    }
}

TEST (WaveShaperMonitor, driveFollowsTheShape)
{
    // Normalised to reach the ceiling at full input: gentle at drive 0.1, nearly square at 20.1.
    for (const auto& [shape, drive] : { std::pair { 0.0f, 0.1 }, std::pair { 0.25f, 5.1 }, std::pair { 1.0f, 20.1 } })
    {
        SCOPED_TRACE (shape);
        const Monitor m (shape, 1.0f);

        for (const auto input : { 0.1f, 0.3f, 0.5f })
            EXPECT_NEAR (m.levelAt (input), std::tanh (drive * input) / std::tanh (drive), 0.02);
    }
}

TEST (WaveShaperMonitor, resizeMovesTheCentreWithoutRebuilding)
{
    WaveShaperMonitor monitor;
    monitor.setSize (100, 100);
    monitor.setCurve (0.5f, 0.5f);
    // A copy of the path, to show that the resize leaves the curve's points unchanged.
    const auto before = monitor.curve;

    monitor.setSize (60, 60);
    EXPECT_EQ (monitor.centre, juce::Point<float> (30.0f, 30.0f));
    EXPECT_EQ (monitor.curve, before);

    monitor.setActive (false);
    EXPECT_FALSE (monitor.active);
}
