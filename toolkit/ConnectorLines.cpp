/*
 * Defines the shared connector colour and three small connector components drawn in it: an
 * L-shaped link with a dot, a horizontal link with a dot, and a plain vertical line. Each one is
 * buffered to an image, so its path is rebuilt only when it is repainted. All coordinates are
 * inset a few pixels so the 1.25-pixel stroke and the 4-pixel dots stay inside the bounds.
 */
#include "ConnectorLines.h"

namespace kestra
{
juce::Colour connectorColour()
{
    // The colour is computed again at every call.
    return juce::Colour (0xff727a81).brighter (0.16f);
}
} // namespace kestra

namespace
{
constexpr float lineThickness = 1.25f;
constexpr float dotSize = 4.0f;
} // namespace

FadeLink::FadeLink()
{
    setBufferedToImage (true);
}

void FadeLink::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::Path link;
    // The path runs from the dot along the bottom and then up the right edge to 2 pixels below the
    // top.
    link.startNewSubPath (4.0f, h - 3.0f);
    link.lineTo (w - 2.0f, h - 3.0f);
    link.lineTo (w - 2.0f, 2.0f);

    g.setColour (kestra::connectorColour());
    g.strokePath (link, juce::PathStrokeType (lineThickness));
    // A 4-pixel dot at (2, h - 5) is centred on (4, h - 3), where the path starts.
    g.fillEllipse (2.0f, h - 5.0f, dotSize, dotSize);
}

StraightLink::StraightLink()
{
    setBufferedToImage (true);
}

void StraightLink::paint (juce::Graphics& g)
{
    juce::Path link;
    link.startNewSubPath ((float) getWidth() - 2.0f, 4.0f);
    link.lineTo (4.0f, 4.0f);

    g.setColour (kestra::connectorColour());
    g.strokePath (link, juce::PathStrokeType (lineThickness));
    // The dot is centred on (4, 4), the left end of the line.
    g.fillEllipse (2.0f, 2.0f, dotSize, dotSize);
}

StraightLine::StraightLine()
{
    setBufferedToImage (true);
}

void StraightLine::paint (juce::Graphics& g)
{
    juce::Path line;
    line.startNewSubPath (3.0f, 3.0f);
    line.lineTo (3.0f, (float) getHeight() - 3.0f);

    g.setColour (kestra::connectorColour());
    g.strokePath (line, juce::PathStrokeType (lineThickness));
}
