#pragma once

#include "toolkit/KestraKnobFadingBubble.h"

namespace kestra
{
/** The knob's fading value read-out (bubbleMode 2): its text centred on one line in the knob's
    tooltip text colour over the bubble frame. Takes no clicks. [message thread] */
class KestraKnob::KestraBubbleKnob : public KestraKnob::FadingBubble
{
public:
    explicit KestraBubbleKnob (KestraKnob&);

    /** Stores the text and repaints. */
    void setText (const juce::String&);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

    /** The look-and-feel's slider pop-up font for the knob. */
    const juce::Font font;

private:
    juce::String text;
};
} // namespace kestra
