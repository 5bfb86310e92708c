/*
 * Paints the rounded panels through three shared helpers: fillBody for the fill, drawOutlines for
 * the two outlines, and ignoreClicksAndBuffer for setup, so each panel class differs only in which
 * ones it calls. RoundedBoxWithSeparator draws its own split fill and a dividing line.
 */
#include "RoundedBox.h"

namespace
{
// Every panel's body is (1, 1, w - 2, h - 3); the outer outline reaches one pixel lower.

void fillBody (juce::Graphics& g, const juce::Component& panel, int cornerSize, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) panel.getWidth() - 2.0f, (float) panel.getHeight() - 3.0f, (float) cornerSize);
}

void drawOutlines (juce::Graphics& g, const juce::Component& panel, int cornerSize, juce::Colour outline, juce::Colour outerOutline)
{
    const auto w = (float) panel.getWidth() - 2.0f;
    const auto h = (float) panel.getHeight();

    g.setColour (outerOutline);
    // The outer outline goes first and is one pixel taller; the outline drawn over it hides all of
    // it but the row below the bottom edge.
    g.drawRoundedRectangle (1.0f, 1.0f, w, h - 2.0f, (float) cornerSize, 1.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (1.0f, 1.0f, w, h - 3.0f, (float) cornerSize, 1.0f);
}

void ignoreClicksAndBuffer (juce::Component& panel)
{
    panel.setInterceptsMouseClicks (false, false);
    // A buffered panel repaints from a cached image until repaint is called; KestraTopBox skips
    // this and paints each time.
    panel.setBufferedToImage (true);
}
} // namespace

namespace kestra
{
RoundedBox::RoundedBox()
{
    ignoreClicksAndBuffer (*this);
}

void RoundedBox::paint (juce::Graphics& g)
{
    fillBody (g, *this, cornerSize, fillColour);
    drawOutlines (g, *this, cornerSize, outlineColour, outerOutlineColour);
}

KestraTopBox::KestraTopBox()
{
    setInterceptsMouseClicks (false, false);
}

void KestraTopBox::paint (juce::Graphics& g)
{
    fillBody (g, *this, cornerSize, fillColour);
    drawOutlines (g, *this, cornerSize, outlineColour, outerOutlineColour);
}

RoundedBoxBack::RoundedBoxBack()
{
    ignoreClicksAndBuffer (*this);
}

void RoundedBoxBack::paint (juce::Graphics& g)
{
    fillBody (g, *this, cornerSize, fillColour);
}

void RoundedBoxBack::resized()
{
    // The cached image was painted at the old size, so a resize asks for a fresh one.
    repaint();
}

RoundedBoxFront::RoundedBoxFront()
{
    ignoreClicksAndBuffer (*this);
}

void RoundedBoxFront::paint (juce::Graphics& g)
{
    drawOutlines (g, *this, cornerSize, outlineColour, outerOutlineColour);
}

void RoundedBoxFront::resized()
{
    repaint();
}
} // namespace kestra

RoundedBoxWithSeparator::RoundedBoxWithSeparator()
{
    ignoreClicksAndBuffer (*this);
}

void RoundedBoxWithSeparator::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth() - 2.0f;
    const auto corner = (float) cornerSize;
    // Top of the footer and y of the dividing line: with height 100 and footerHeight 30, f is 67.
    const auto f = (float) (getHeight() - footerHeight - 3);

    juce::Path body, footer;
    // Only the body's top corners and the footer's bottom corners are rounded, so the two meet
    // square at f.
    body.addRoundedRectangle (1.0f, 1.0f, w, f, corner, corner, true, true, false, false);
    footer.addRoundedRectangle (1.0f, f, w, (float) footerHeight, corner, corner, false, false, true, true);

    g.setColour (fillColour);
    g.fillPath (body);
    g.setColour (fillColour.brighter (0.02f));
    g.fillPath (footer);

    g.setColour (outerOutlineColour);
    g.drawRoundedRectangle (1.0f, 1.0f, w, (float) getHeight() - 2.0f, corner, 1.0f);
    g.setColour (outlineColour);
    g.drawLine (1.0f, f, (float) getWidth() - 1.0f, f);
    g.drawRoundedRectangle (1.0f, 1.0f, w, (float) getHeight() - 3.0f, corner, 1.0f);
}
