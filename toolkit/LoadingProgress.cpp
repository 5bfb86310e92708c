/*
 * Draws a rounded progress bar that disappears once progress reaches 1. A brighter marker bar
 * bounces inside the filled part each time the same value is reported again, so a stalled load
 * still shows motion. setProgress clamps new values to the range 0 to 1 and repaints.
 */
#include "LoadingProgress.h"

#include "toolkit/ConnectorLines.h"

LoadingProgress::LoadingProgress()
{
    setInterceptsMouseClicks (false, false);
}

void LoadingProgress::paint (juce::Graphics& g)
{
    if (progress >= 1.0)
        return;

    const juce::Colour barColour { 0xff727a81 };
    const auto inner = getLocalBounds().toFloat().reduced (1.0f);
    const auto widthOf = [&inner] (double fraction) { return inner.withWidth (inner.getWidth() * (float) fraction); };

    g.setColour (barColour);
    g.fillRoundedRectangle (widthOf (progress), 4.0f);
    g.setColour (kestra::connectorColour());
    g.drawRoundedRectangle (inner, 4.0f, 1.0f);
    g.setColour (barColour.brighter (0.4f));
    g.fillRoundedRectangle (widthOf (markerPosition), 4.0f);
}

void LoadingProgress::setProgress (double value)
{
    if (value != progress)
    {
        progress = value < 0.0 ? 0.0 : juce::jmin (value, 1.0);
        repaint();
    }
    else if (progress < 1.0)
    {
        markerPosition += markerStep;

        // Reversing when the marker passes progress or drops below 0.01 keeps it moving back and
        // forth inside the filled bar.
        if (markerPosition > progress || markerPosition < 0.01)
            markerStep = -markerStep;

        repaint();
    }
}
