/*
 * Gives the knob's value and edit bubbles their shared frame and fades. fadeIn makes a fully
 * transparent bubble visible and animates it to the knob's bubbleAlpha. fadeOut, which the timer
 * also runs, first completes any running fade, then fades a bubble that still has opacity out and
 * leaves it hidden at alpha 0.
 */
#include "KestraKnobFadingBubble.h"

namespace kestra
{
KestraKnob::FadingBubble::FadingBubble (KestraKnob& k) : knob (k)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
}

KestraKnob::FadingBubble::~FadingBubble()
{
    animator.cancelAllAnimations (false);
    setLookAndFeel (nullptr);
}

void KestraKnob::FadingBubble::finishAnimation()
{
    // Passing true applies the fade's end state at once, so fadeOut tests the alpha the fade would
    // have reached.
    animator.cancelAnimation (this, true);
}

void KestraKnob::FadingBubble::fadeIn()
{
    if (getAlpha() > 0.0f)
        return;

    setVisible (true);
    animator.animateComponent (this, getBounds(), knob.bubbleAlpha, 300, false, 1.0, 1.0);
}

void KestraKnob::FadingBubble::fadeOut()
{
    stopTimer (0);
    finishAnimation();

    if (getAlpha() <= 0.0f)
        return;

    animator.fadeOut (this, 300);
    setVisible (false);
    setAlpha (0.0f);
}

void KestraKnob::FadingBubble::paintFrame (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (area, 9.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (area, 9.0f, 1.0f);
}
} // namespace kestra
