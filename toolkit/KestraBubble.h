#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** A small message bubble with one line of text. It is created hidden and transparent; its
    owner fades it in with its animator. A click on it while it shows at all fades it out over
    300 ms and sends a change message. Always on top. */
class KestraBubble : public juce::Component,
                     public juce::ChangeBroadcaster
{
public:
    KestraBubble();
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Stores the text and repaints. */
    void setText (const juce::String&);
    /** Stores the font and repaints, unless it is the current one. */
    void setFont (const juce::Font&);

    juce::Font font;
    juce::String text;
    juce::ComponentAnimator animator;
};
} // namespace kestra
