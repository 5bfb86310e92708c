/*
 * A one-line message bubble that starts hidden and fully transparent and is faded in by its owner;
 * a click while it shows fades it out over 300 ms and tells change listeners.
 */
#include "KestraBubble.h"

namespace kestra
{
KestraBubble::KestraBubble()
{
    setAlwaysOnTop (true);
    setAlpha (0.0f);
    setVisible (false);
}

void KestraBubble::mouseDown (const juce::MouseEvent&)
{
    // Any alpha above zero counts, so a click during a fade-in also dismisses it, while a fully
    // transparent bubble ignores clicks.
    if (getAlpha() > 0.0f)
    {
        animator.fadeOut (this, 300);
        sendChangeMessage();
    }
}

void KestraBubble::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);

    // The bubble's own colours, or its look-and-feel's, never a parent's.
    g.setColour (findColour (juce::BubbleComponent::backgroundColourId, false));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (juce::BubbleComponent::outlineColourId, false));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    g.setFont (font);
    // Unlike the frame colours, the text colour may come from a parent.
    g.setColour (findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}

void KestraBubble::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void KestraBubble::setFont (const juce::Font& newFont)
{
    if (newFont != font)
    {
        font = newFont;
        repaint();
    }
}
} // namespace kestra
