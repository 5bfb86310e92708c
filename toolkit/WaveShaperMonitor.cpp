/*
 * Draws the wave shaper's transfer curve over a cached grid. setCurve samples the shaper function
 * at 400 inputs and keeps the path, so paint only strokes it and adds the veil. The path is placed
 * from centre and the height, so it must be rebuilt after a resize.
 */
#include "WaveShaperMonitor.h"

#include <cmath>

namespace
{
const juce::Colour curveColour { 0xffb6babf };

/** The shaper's rational approximation of the hyperbolic tangent. */
double shaperTanh (double x)
{
    const auto a = std::abs (x);
    // Odd in x: the bracket and the denominator depend on x only through |x| and x squared, so the
    // curve is point-symmetric.
    return x * (2.45550750702956 + 2.45550750702956 * a + (0.893229853513558 + 0.821226666969744 * a) * x * x)
           / (2.44506634652299 + (2.44506634652299 + x * x) * std::abs (x + 0.814642734961073 * x * a));
}
} // namespace

MonitorGrid::MonitorGrid()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void MonitorGrid::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto lineColour = curveColour.darker (0.4f);

    g.setColour (lineColour.withAlpha (0.7f));
    g.drawLine (centre.x, 0.0f, centre.x, h);
    g.drawLine (0.0f, centre.y, w, centre.y);

    g.setColour (lineColour.withAlpha (0.45f));
    // Nineteen ticks at twentieths of the width on both axes; the vertical positions use the width
    // too.
    for (int i = 1; i <= 19; ++i)
    {
        const auto s = w / 20.0f * (float) i;
        g.drawLine (s, centre.y - 3.0f, s, centre.y + 3.0f);
        g.drawLine (centre.x - 3.0f, s, centre.x + 3.0f, s);
    }

    g.setColour (lineColour.withAlpha (0.3f));
    for (int i = 1; i <= 9; ++i)
    {
        const auto s = w / 10.0f * (float) i;
        g.drawLine (s, 0.0f, s, h);
        g.drawLine (0.0f, s, w, s);
    }
}

void MonitorGrid::resized()
{
    centre = { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
    repaint();
}

WaveShaperMonitor::WaveShaperMonitor() = default;

void WaveShaperMonitor::paint (juce::Graphics& g)
{
    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (2.1f));

    if (! active)
    {
        g.setColour (curveColour.darker (0.4f).withAlpha (0.45f));
        g.fillRect (getLocalBounds());
    }
}

void WaveShaperMonitor::resized()
{
    centre = { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
}

void WaveShaperMonitor::setCurve (float newShape, float newCeiling)
{
    shape = newShape;
    ceiling = newCeiling;
    curve.clear();

    // Shape 0 gives drive 0.1, shape 1 gives 20.1.
    const auto drive = shape * 20.0f + 0.1f;
    const auto atDrive = (float) shaperTanh (drive);
    // Scales so that input 1 gives exactly the ceiling (shaperTanh(drive) divided by itself); a
    // zero or NaN value falls back to no scaling.
    const auto normaliser = atDrive == 0.0f || std::isnan (atDrive) ? 1.0 : 1.0 / (double) atDrive;
    const auto bottom = (double) getHeight() - (double) offset.y;

    auto x = -1.0f;
    for (int i = 0; i < 400; ++i)
    {
        const auto y = shaperTanh ((double) drive * (double) x) * (double) ceiling * normaliser;
        // Input -1 lands at offset.x and 1 at twice centre.x; output is flipped upwards, so with
        // zero offsets and height 200, output 0 sits at y 100.
        const juce::Point<float> point { (float) (((double) x + 1.0) * centre.x + offset.x),
                                         (float) (bottom - (y + 1.0) * centre.y) };

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);

        // 399 steps of 0.00501 end near 0.999.
        x = (float) ((double) x + 0.00501);
    }

    repaint();
}

void WaveShaperMonitor::setActive (bool shouldBeActive)
{
    if (active != shouldBeActive)
    {
        active = shouldBeActive;
        repaint();
    }
}
