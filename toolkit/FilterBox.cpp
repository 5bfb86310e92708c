#include "FilterBox.h"

#include "toolkit/FrequencyGrid.h"

#include <complex>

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
    const auto coefficients = StateVariableFilter::coefficientsFor (filter.cutoffHz, filter.resonance, filter.sampleRate);
    const auto magnitude = std::abs (StateVariableFilter::responseAt (coefficients, filter.output, frequencyHz, filter.sampleRate));

    auto level = magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : -100.0;

    if (! (level > -100.0))
        level = -100.0;

    return applyMagnification && magnified ? 2.0 * level : level;
}

double FilterBox::topFrequency() const
{
    return juce::jmin ((double) curveMaxFrequency, 0.5 * filter.sampleRate);
}

void FilterBox::paintGrid (juce::Graphics& g)
{
    const auto width = (float) cachedWidth;
    const auto height = (float) cachedHeight;
    const kestra::FrequencyGrid grid (gridMinFrequency, gridMaxFrequency);
    const auto span = (float) getWidth() - 7.0f;

    grid.drawVerticalLines (g, 2.5f, span, 2.5f, height - 2.5f);
    grid.drawLabels (g, 2.5f, span, height * 0.5f + 3.0f, juce::Colour (0xaaffffff).withMultipliedAlpha (0.5f));
    kestra::FrequencyGrid::drawHorizontalLines (g, width, height, gridLineCount);

    g.setColour (juce::Colour (0xaaffffff).withMultipliedAlpha (0.25f));
    g.drawLine (1.0f, (float) (cachedHeight / 2), width - 1.0f, (float) (cachedHeight / 2));
}

void FilterBox::buildResponsePath()
{
    const auto ratio = (double) curveMaxFrequency / curveMinFrequency;
    const auto top = topFrequency();
    const auto w = (float) (getWidth() * std::log (top / curveMinFrequency) / std::log (ratio));
    const auto h = (float) getHeight();
    const auto t = curveThickness;
    const auto yFor = [this, h] (double level) { return (float) (h * 0.5 - level * h / (2.0 * dbRange)); };
    // The closing corners lie below the visible area (the clip hides them).
    const auto bottom = h + (float) getY() - t * 0.5f;

    responsePath.clear();
    responsePath.startNewSubPath (-t * 0.5f, bottom);
    responsePath.lineTo (-t * 0.5f, yFor (levelAt (curveMinFrequency, true)));

    const auto step = juce::jmax (0.01f, t * 0.5f);
    const auto width = (double) getWidth();

    for (auto x = 0.0f;; x += step)
    {
        responsePath.lineTo (x, yFor (levelAt (juce::jmin (top, curveMinFrequency * std::pow (ratio, (double) x / width)), true)));

        if (x >= w)
            break;
    }

    responsePath.lineTo (w + t * 0.5f, yFor (levelAt (top, true)));
    responsePath.lineTo (w + t * 0.5f, bottom);
    responsePath.closeSubPath();
}

void FilterBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.reduceClipRegion ([&]
    {
        juce::Path clip;
        clip.addRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cornerSize);
        return clip;
    }(), {});

    if (drawGrid)
        paintGrid (g);

    if (getWidth() <= 0)
        return;

    buildResponsePath();
    g.setColour (juce::Colour (0xff588ca4).withMultipliedAlpha (0.8f));
    g.strokePath (responsePath, juce::PathStrokeType (curveThickness));
    g.setColour (fillColour.withAlpha ((juce::uint8) 154));
    g.fillPath (responsePath);
}
