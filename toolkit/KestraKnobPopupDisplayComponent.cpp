/*
 * Shows the knob's value text in a framework bubble that points at the knob. The bubble is sized
 * from the text in the look-and-feel's slider pop-up font and painted in the tooltip text colour.
 * The knob fills and positions it, and when its timer fires the knob destroys it.
 */
#include "KestraKnobPopupDisplayComponent.h"

namespace kestra
{
KestraKnob::PopupDisplayComponent::PopupDisplayComponent (KestraKnob& k)
    : font (k.getLookAndFeel().getSliderPopupFont (k)), knob (k)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (knob.bubbleAlpha);
    setAllowedPlacement (knob.bubblePlacement);
}

KestraKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    setLookAndFeel (nullptr);
}

void KestraKnob::PopupDisplayComponent::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void KestraKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    // A text 40 pixels wide in a 14-pixel font gives 58 by 22, since 14 × 1.6 = 22.4 is cut to 22.
    width = font.getStringWidth (text) + 18;
    height = (int) (font.getHeight() * 1.6f);
}

void KestraKnob::PopupDisplayComponent::paintContent (juce::Graphics& g, int width, int height)
{
    g.setFont (font);
    g.setColour (knob.findColour (juce::TooltipWindow::textColourId));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

void KestraKnob::PopupDisplayComponent::timerCallback (int)
{
    knob.popupDisplay.reset(); // deletes this: nothing may follow
}
} // namespace kestra
