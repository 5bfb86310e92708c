#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A label that runs a callback when clicked; while it has one, the mouse shows the pointing
    hand over it. Everything else is juce::Label. [message thread] */
class KestraLabel : public juce::Label
{
public:
    using juce::Label::Label;
    ~KestraLabel() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Called with the press after the label's own handling; empty by default. */
    std::function<void (const juce::MouseEvent&)> onClick;
};
