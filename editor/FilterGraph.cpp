/*
 * Draws a filter chain's response and keeps one draggable dot per band. Each band has a
 * FilterResponse, filled by setBandCoefficients, and a FilterControl whose dot setBand places. Dot
 * positions map to frequency and gain through a logarithmic frequency axis and a linear dB axis,
 * and map back through valueUnderDot. paint asks curveFor for the highlighted band's curve and the
 * total curve; each is rebuilt only when its Source (size, scale, axis or coefficientsVersion)
 * changed. Edits by the user reach listeners through notifyBandChanged as the band's index.
 */
#include "editor/FilterGraph.h"

#include "toolkit/FrequencyGrid.h"
#include "toolkit/ResponseCurve.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
const juce::Colour defaultBandColour { 0xff3d6a8e };
} // namespace

FilterGraph::FilterGraph (int bands) : numBands (bands)
{
    // A starting size keeps the axis maths on nonzero pixels before the owner lays the graph out.
    setSize (500, 300);

    for (int n = 0; n < numBands; ++n)
    {
        // responses and controls share indices: band n's biquad and dot are entry n of each.
        responses.add (std::make_unique<FilterResponse>());
        addAndMakeVisible (controls.add (std::make_unique<FilterControl> (*this, defaultBandColour)));
    }
}

FilterGraph::~FilterGraph() = default;

void FilterGraph::addListener (Listener* listener)
{
    // Adding the same listener twice keeps one entry, so it hears each edit once.
    listeners.addIfNotAlreadyThere (listener);
}

void FilterGraph::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void FilterGraph::notifyBandChanged (const FilterControl& control)
{
    // The band is the control's position in controls; a control that is not found sends nothing.
    const auto band = controls.indexOf (&control);

    if (band < 0)
        return;

    // Iterating over a copy and skipping any listener that an earlier callback removed lets
    // listeners remove themselves or others while being told.
    for (auto* listener : juce::Array<Listener*> (listeners))
        if (listeners.contains (listener))
            listener->filterGraphChanged (band);
}

//==============================================================================
void FilterGraph::setBandCoefficients (int band, const FilterResponse::Biquad& biquad, double sampleRate)
{
    auto& response = *responses[band];
    response.sampleRate = sampleRate;
    response.setCoefficients (biquad);
    // Bumping the version makes both cached curves stale, since every Source includes it.
    ++coefficientsVersion;
    repaint();
}

void FilterGraph::setBand (int band, float frequencyHz, float gainDb, float q, float resetFrequencyHz)
{
    auto& control = *controls[band];
    control.q = q;
    control.updateQPosition();

    // Truncated like the movement area's edges, so a value at a range's end reads back as that end.
    const auto x = juce::jmin ((int) (xForFrequency (frequencyHz) - (float) control.getX() - 7.0f), control.getWidth() - dotSize);
    const auto y = juce::jmin ((int) (yForGain (gainDb) - (float) control.getY() - 7.0f), control.getHeight() - dotSize);

    // -1 keeps the stored reset frequency; any other value replaces it.
    if (resetFrequencyHz != -1.0f)
        control.resetFrequency = resetFrequencyHz;

    // The flag is false only while the dot is moved here; any other move sees it true.
    control.notifyListeners = false;
    control.dot.setBounds (x, y, dotSize, dotSize);
    control.notifyListeners = true;
}

void FilterGraph::setBandDragRange (int band, double minFrequencyHz, double maxFrequencyHz, double minGainDb, double maxGainDb)
{
    auto& control = *controls[band];
    // The area starts 7 pixels (half a dot) left of the lowest frequency's pixel and above the
    // highest gain's pixel.
    const auto left = (int) xForFrequency (minFrequencyHz) - 7;
    const auto top = (int) yForGain (maxGainDb) - 7;

    // Wide enough that a dot's centre reaches every point of the range.
    control.setBounds (left, top, (int) xForFrequency (maxFrequencyHz) - left + 7, (int) yForGain (minGainDb) - top + 7);
    control.minFrequency = minFrequencyHz;
    control.maxFrequency = maxFrequencyHz;
    control.minGain = minGainDb;
    control.maxGain = maxGainDb;
}

void FilterGraph::setBandQRange (int band, double minQ, double maxQ, double skew)
{
    auto& control = *controls[band];
    control.qMin = minQ;
    control.qMax = maxQ;
    control.qSkew = skew;
    control.updateQPosition();
}

void FilterGraph::setBandColour (int band, juce::Colour colour)
{
    auto& dot = controls[band]->dot;
    dot.colour = colour;
    dot.repaint();
}

float FilterGraph::getBandFrequency (int band) const
{
    const auto& control = *controls[band];
    // The dot's centre is its x plus 7: a dot at x 0 has its centre 7 pixels into the area, which
    // valueUnderDot reads as the minimum frequency.
    return valueUnderDot (control.dot.getX() + 7, control.getX(), xForFrequency (control.minFrequency), xForFrequency (control.maxFrequency),
                          control.minFrequency, control.maxFrequency, [this] (float x) { return frequencyForX (x); });
}

float FilterGraph::getBandGain (int band) const
{
    const auto& control = *controls[band];
    // Gain grows upwards, so the first end is maxGain's pixel and the last is minGain's.
    return valueUnderDot (control.dot.getY() + 7, control.getY(), yForGain (control.maxGain), yForGain (control.minGain),
                          control.maxGain, control.minGain, [this] (float y) { return gainForY (y); });
}

float FilterGraph::valueUnderDot (int centre, int areaStart, float firstEnd, float lastEnd, double firstValue, double lastValue,
                                  const std::function<double (float)>& valueAt)
{
    // Whole pixels, as the movement area's edges: a dot at either edge reads the range's end exactly.
    if (centre <= (int) (firstEnd - (float) areaStart))
        return (float) firstValue;

    // The -1 gives the far end a pixel of slack, so a centre one pixel short of it still reads the
    // range's end.
    if (centre >= (int) (lastEnd - (float) areaStart) - 1)
        return (float) lastValue;

    // Between the ends, the centre is moved into the graph's pixels and converted by the axis
    // function.
    return (float) valueAt ((float) (centre + areaStart));
}

float FilterGraph::getBandQ (int band) const
{
    return controls[band]->q;
}

void FilterGraph::setMaxDecibels (float decibels)
{
    maxDecibels = decibels;
    repaint();
}

//==============================================================================
double FilterGraph::bandMagnitudeDb (int band, double frequencyHz) const
{
    return FilterResponse::toDecibels (responses[band]->getResponse (frequencyHz).magnitude);
}

double FilterGraph::totalMagnitudeDb (double frequencyHz) const
{
    // Magnitudes multiply, so the chain's dB is the sum of the bands' dB; with no bands the
    // product stays 1, which is 0 dB.
    auto magnitude = 1.0;

    for (const auto* response : responses)
        magnitude *= response->getResponse (frequencyHz).magnitude;

    return FilterResponse::toDecibels (magnitude);
}

float FilterGraph::xForFrequency (double frequencyHz) const
{
    // For example, with axisEnd 506 (a span of 500), 200 Hz is a third of the way from 20 Hz to 20
    // kHz in log terms and lands at 6 + 500/3, about 172.7.
    return axisStart + (axisEnd() - axisStart) * (float) (std::log (frequencyHz / lowFrequency) / std::log ((double) highFrequency / lowFrequency));
}

double FilterGraph::frequencyForX (float x) const
{
    const auto span = axisEnd() - axisStart;
    // x is clamped to the axis, so a position left of it gives lowFrequency and one right of it
    // gives highFrequency.
    const auto t = juce::jlimit (0.0f, span, x - axisStart);
    return lowFrequency * std::pow ((double) highFrequency / lowFrequency, (double) (t / span));
}

double FilterGraph::highestDrawnFrequency() const
{
    auto highest = (double) highFrequency;

    // The slowest band's Nyquist frequency limits the curve; with no bands highFrequency stands.
    for (const auto* response : responses)
        highest = std::min (highest, 0.5 * response->sampleRate);

    return highest;
}

float FilterGraph::yForGain (double gainDb) const
{
    const auto n = (float) numHorizontalLines;
    const auto h = (float) getHeight();
    // The gain axis is linear around the vertical centre: with 7 lines, a height of 300 and
    // maxDecibels 20, each dB is 6·293/320, about 5.49 pixels, so +10 dB lands near y 95.
    return h / 2.0f + (1.0f - n) * (h - 7.0f) / ((n + 1.0f) * maxDecibels * 2.0f) * (float) gainDb;
}

double FilterGraph::gainForY (float y) const
{
    const auto n = (float) numHorizontalLines;
    const auto h = (float) getHeight();
    // Solves yForGain for the gain, undoing it exactly.
    return -(n + 1.0f) * maxDecibels * 2.0f / ((n - 1.0f) * (h - 7.0f)) * (y - h / 2.0f);
}

//==============================================================================
void FilterGraph::addCurve (CurvePaths& paths, const std::function<double (double)>& decibelsAt) const
{
    // A point every pixel from the left edge to the right, or to the Nyquist frequency where it
    // lies within the axis: the curve and its fill end there.
    const auto top = highestDrawnFrequency();
    // end is the Nyquist pixel when that frequency lies below highFrequency, otherwise 2.5 pixels
    // short of the right edge.
    const auto end = top < highFrequency ? xForFrequency (top) : (float) getWidth() - 2.5f;
    // For a 500-pixel graph without a Nyquist cut, the samples are 1.5, 2.5, and so on up to
    // 496.5, then the end at 497.5.
    std::vector<double> positions { 1.5 };

    for (auto x = 2.5f; x < end; x += 1.0f)
        positions.push_back (x);

    positions.push_back (end);

    const juce::Range<double> axis (axisStart, top < highFrequency ? end : axisEnd());
    const auto curve = kestra::ResponseCurve::through (positions, axis, [&] (double x) { return decibelsAt (frequencyForX ((float) x)); });
    const auto y0 = (float) getHeight() / 2.0f;
    const auto pointAt = [this] (juce::Point<double> p) { return juce::Point<float> ((float) p.x, yForGain (p.y)); };

    paths.stroke.startNewSubPath (pointAt (curve.front()));
    paths.fill.startNewSubPath (1.5f, y0);
    paths.fill.lineTo (pointAt (curve.front()));

    for (auto point = std::next (curve.begin()); point != curve.end(); ++point)
    {
        paths.stroke.lineTo (pointAt (*point));
        paths.fill.lineTo (pointAt (*point));
    }

    // The 0 dB line is a second sub-path of the stroke, and the fill returns along it to close at
    // its start.
    paths.stroke.startNewSubPath (1.5f, y0);
    paths.stroke.lineTo (end, y0);
    paths.fill.lineTo (end, y0);
    paths.fill.closeSubPath();
}

const FilterGraph::Curve& FilterGraph::curveFor (Curve& curve, int band)
{
    // Every input to the curve's pixels is in the key, so a change in any of them rebuilds the
    // paths; otherwise the cached ones are returned untouched.
    const Curve::Source source { band, getWidth(), getHeight(), numHorizontalLines, lowFrequency, highFrequency, maxDecibels, coefficientsVersion };

    if (curve.source != source)
    {
        curve.paths = {};

        if (band < 0)
            addCurve (curve.paths, [this] (double f) { return totalMagnitudeDb (f); });
        else
            addCurve (curve.paths, [this, band] (double f) { return bandMagnitudeDb (band, f); });

        curve.source = source;
    }

    return curve;
}

const FilterGraph::CurvePaths& FilterGraph::getCurve (int band)
{
    // One cache serves every single band: highlighting another band rebuilds bandCurve, because
    // the band is part of its Source.
    return band < 0 ? curveFor (totalCurve, -1).paths : curveFor (bandCurve, band).paths;
}

void FilterGraph::paint (juce::Graphics& g)
{
    const juce::PathStrokeType curveStroke (1.25f);

    // The highlighted band is drawn first, beneath the total curve, and only for a valid index.
    if (highlightVisible && juce::isPositiveAndBelow (highlightedBand, numBands))
    {
        const auto& band = getCurve (highlightedBand);
        g.setColour (controls[highlightedBand]->dot.colour.brighter (0.25f).withAlpha (0.45f));
        g.strokePath (band.stroke, curveStroke);
        g.setColour (juce::Colour (0xff588ca4).brighter (0.25f).withAlpha (0.44f));
        g.fillPath (band.fill);
    }

    const auto& total = getCurve (-1);
    g.setColour (curveColour.brighter (0.15f));
    g.strokePath (total.stroke, curveStroke);
    g.setColour (juce::Colour (0xff3d6a8e).withAlpha ((juce::uint8) 154));
    g.fillPath (total.fill);

    // The frequency labels sit just below the 0 dB line, on the same axis as the curves.
    kestra::FrequencyGrid (lowFrequency, highFrequency)
        .drawLabels (g, axisStart, axisEnd() - axisStart, (float) getHeight() / 2.0f + 3.0f,
                     juce::Colour (0xaaffffff).withAlpha (0.5f));
}
