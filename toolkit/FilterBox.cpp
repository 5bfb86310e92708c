/*
 * Draws the filter's magnitude response as a closed path that is stroked and filled, over an
 * optional frequency grid. paint clips to the rounded box, draws the grid, then rebuilds the path
 * on every call: buildResponsePath samples x positions across the width, maps each one to a
 * frequency on the logarithmic axis, and asks levelAt for the decibels there. The coefficients are
 * computed once per path and passed to the private overload, while the public overload computes
 * them again on each call.
 */
#include "FilterBox.h"

#include "toolkit/FrequencyGrid.h"
#include "toolkit/ResponseCurve.h"

#include <cmath>
#include <complex>
#include <vector>

FilterBox::FilterBox() = default;

void FilterBox::resized()
{
    // No combo-box layout: the box shows the curve, not its item text.
    cachedWidth = getWidth();
    cachedHeight = getHeight();
    repaint();
}

double FilterBox::levelAt (double frequencyHz, bool applyMagnification) const
{
    return levelAt (StateVariableFilter::coefficientsFor (filter.cutoffHz, filter.resonance, filter.sampleRate), frequencyHz,
                    applyMagnification);
}

double FilterBox::levelAt (const StateVariableFilter::Coefficients& coefficients, double frequencyHz, bool applyMagnification) const
{
    const auto magnitude = std::abs (StateVariableFilter::responseAt (coefficients, filter.output, frequencyHz, filter.sampleRate));

    auto level = magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : -100.0;

    // The negated test also catches NaN, since NaN > -100 is false, and raises anything below the
    // floor to -100.
    if (! (level > -100.0))
        level = -100.0;

    // Two identical stages multiply their magnitudes, so the decibels double: -30 dB becomes -60
    // dB.
    return applyMagnification && magnified ? 2.0 * level : level;
}

double FilterBox::topFrequency() const
{
    // At a 32000 Hz rate the top is 16000 Hz, not 20000.
    return juce::jmin ((double) curveMaxFrequency, 0.5 * filter.sampleRate);
}

float FilterBox::xForFrequency (double frequencyHz) const
{
    // Log mapping: with 20 to 20000 Hz, about 632 Hz (their geometric mean) lands at the middle of
    // the span.
    return axisStart + axisSpan() * (float) (std::log (frequencyHz / curveMinFrequency) / std::log ((double) curveMaxFrequency / curveMinFrequency));
}

double FilterBox::frequencyForX (double x) const
{
    // Clamping makes any x outside the axis give the end frequency nearer to it, so the curve runs
    // level out to the box edges.
    const auto proportion = juce::jlimit (0.0, 1.0, (x - axisStart) / axisSpan());
    return curveMinFrequency * std::pow ((double) curveMaxFrequency / curveMinFrequency, proportion);
}

void FilterBox::paintGrid (juce::Graphics& g)
{
    const auto width = (float) cachedWidth;
    const auto height = (float) cachedHeight;
    const kestra::FrequencyGrid grid (gridMinFrequency, gridMaxFrequency);

    grid.drawVerticalLines (g, axisStart, axisSpan(), 2.5f, height - 2.5f);
    grid.drawLabels (g, axisStart, axisSpan(), height * 0.5f + 3.0f, juce::Colour (0xaaffffff).withMultipliedAlpha (0.5f));
    kestra::FrequencyGrid::drawHorizontalLines (g, width, height, gridLineCount);

    g.setColour (juce::Colour (0xaaffffff).withMultipliedAlpha (0.25f));
    g.drawLine (1.0f, (float) (cachedHeight / 2), width - 1.0f, (float) (cachedHeight / 2));
}

void FilterBox::buildResponsePath()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto t = curveThickness;
    const auto top = topFrequency();
    // The curve runs past both edges by half its stroke, so that the clip cuts its ends off,
    // unless half the rate ends it inside the box: there it stops.
    const auto end = top < curveMaxFrequency ? xForFrequency (top) : w + t * 0.5f;
    // 0 dB sits at mid-height and dbRange at the top edge: with h = 200 and dbRange 20, -10 dB
    // gives y = 150.
    const auto yFor = [this, h] (double level) { return (float) (h * 0.5 - level * h / (2.0 * dbRange)); };
    // The closing corners lie below the visible area (the clip hides them).
    const auto bottom = h + (float) getY() - t * 0.5f;

    std::vector<double> positions { -t * 0.5 };
    // Samples every half stroke width (0.625 px at the default thickness), never closer than 0.01
    // px.
    const auto step = juce::jmax (0.01f, t * 0.5f);

    for (auto x = 0.0f; x < end; x += step)
        positions.push_back (x);

    positions.push_back (end);

    // The coefficients hold for every frequency: worked out once for the whole curve.
    const auto coefficients = StateVariableFilter::coefficientsFor (filter.cutoffHz, filter.resonance, filter.sampleRate);
    const juce::Range<double> axis (axisStart, top < curveMaxFrequency ? end : axisStart + axisSpan());
    const auto curve = kestra::ResponseCurve::through (positions, axis, [this, top, &coefficients] (double x)
    {
        // Clamping to top keeps every sampled frequency at or below half the rate.
        return levelAt (coefficients, juce::jmin (top, frequencyForX (x)), true);
    });

    responsePath.clear();
    // The path starts below the left edge, so the fill closes under the curve.
    responsePath.startNewSubPath (-t * 0.5f, bottom);

    for (const auto& point : curve)
        responsePath.lineTo ((float) point.x, yFor (point.y));

    responsePath.lineTo (end, bottom);
    responsePath.closeSubPath();
}

void FilterBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.reduceClipRegion ([&]
    {
        juce::Path clip;
        // The clip is inset by half a pixel and never gets a negative size.
        clip.addRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cornerSize);
        return clip;
    }(), {});

    if (drawGrid)
        paintGrid (g);

    // With no width there is nothing to sample, but the grid has already been painted.
    if (getWidth() <= 0)
        return;

    buildResponsePath();
    g.setColour (juce::Colour (0xff588ca4).withMultipliedAlpha (0.8f));
    g.strokePath (responsePath, juce::PathStrokeType (curveThickness));
    // The fill is drawn at alpha 154 of 255.
    g.setColour (fillColour.withAlpha ((juce::uint8) 154));
    g.fillPath (responsePath);
}
