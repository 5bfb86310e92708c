/*
 * Paints a vertical line near the left edge in one of two styles, cached as an image.
 */
#include "VerticalSeparator.h"

#include "toolkit/ConnectorLines.h"

VerticalSeparator::VerticalSeparator()
{
    setBufferedToImage (true);
}

void VerticalSeparator::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();

    if (separatorStyle == 0)
    {
        g.setColour (juce::Colour (0xff1e2020).darker (0.7f));
        g.drawLine (1.0f, 0.0f, 1.0f, h);
        g.setColour (juce::Colour (0xff373938).brighter (0.05f).withAlpha (0.6f));
        g.drawLine (2.0f, 0.0f, 2.0f, h);
    }
    else if (separatorStyle == 1)
    {
        g.setColour (kestra::connectorColour().withAlpha (0.6f));
        g.drawLine (1.0f, 0.0f, 1.0f, h);
    }
}

void VerticalSeparator::resized()
{
    // Repaints so the cached line is drawn over the new height.
    repaint();
}
