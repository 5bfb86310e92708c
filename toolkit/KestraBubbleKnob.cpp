/*
 * A fading read-out of the knob's value, drawn as centred text over the shared bubble frame.
 */
#include "KestraBubbleKnob.h"

namespace kestra
{
KestraKnob::KestraBubbleKnob::KestraBubbleKnob (KestraKnob& k)
    : FadingBubble (k), font (k.getLookAndFeel().getSliderPopupFont (k))
{
    // Clicks fall through to whatever lies beneath the read-out.
    setInterceptsMouseClicks (false, false);
}

void KestraKnob::KestraBubbleKnob::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void KestraKnob::KestraBubbleKnob::paint (juce::Graphics& g)
{
    paintFrame (g);
    g.setColour (knob.findColour (juce::TooltipWindow::textColourId));
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
} // namespace kestra
