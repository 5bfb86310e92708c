#include "LabelBracket.h"

#include "toolkit/ConnectorLines.h"

namespace
{
/** The two halves of a bracket: each runs from endY along its side (sideInset in from the
    left or right) to the gapped edge at edgeY, then along that edge to the gap. */
juce::Path bracketPath (const juce::Component& bracket, int gap, float sideInset, float edgeY, float endY)
{
    const auto w = (float) bracket.getWidth();
    const auto a = (float) ((bracket.getWidth() - 7 - gap) / 2);

    juce::Path path;
    path.startNewSubPath (sideInset, endY);
    path.lineTo (sideInset, edgeY);
    path.lineTo (a, edgeY);
    path.startNewSubPath (w - a, edgeY);
    path.lineTo (w - sideInset, edgeY);
    path.lineTo (w - sideInset, endY);
    return path;
}

void setUpBracket (juce::Component& bracket)
{
    bracket.setInterceptsMouseClicks (false, false);
    bracket.setBufferedToImage (true);
}
} // namespace

LabelBracket::LabelBracket()
{
    setUpBracket (*this);
}

void LabelBracket::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffd0d5d8));
    g.strokePath (bracketPath (*this, labelGap, 7.0f, 7.0f, (float) getHeight() - 1.0f), juce::PathStrokeType (1.25f));
}

LabelBracketReversed::LabelBracketReversed()
{
    setUpBracket (*this);
}

void LabelBracketReversed::paint (juce::Graphics& g)
{
    g.setColour (kestra::connectorColour());
    g.strokePath (bracketPath (*this, labelGap, 1.0f, (float) getHeight() - 7.0f, 1.0f), juce::PathStrokeType (1.25f));
}
