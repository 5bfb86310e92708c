#pragma once

#include "toolkit/KestraKnob.h"

namespace kestra
{
/** The knob's pop-up read-out (bubbleMode 1): a framework bubble beside the knob with the
    value text. When its timer fires the knob deletes it. [message thread] */
class KestraKnob::PopupDisplayComponent : public juce::BubbleComponent,
                                          public ControlTimers
{
public:
    explicit PopupDisplayComponent (KestraKnob&);
    ~PopupDisplayComponent() override;

    /** Stores the text and repaints. */
    void setText (const juce::String&);
    const juce::String& getText() const noexcept { return text; }

    /** Text width + 18 by the whole part of 1.6 font heights. */
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int width, int height) override;
    void timerCallback (int) override;

    /** The look-and-feel's slider pop-up font for the knob. */
    const juce::Font font;

private:
    KestraKnob& knob;
    juce::String text;
};
} // namespace kestra
