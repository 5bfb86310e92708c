#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical separator line over the whole height. Style 0: a dark line with a faint light
    line beside it, as if cut into the panel; style 1: one line in the connector colour; any
    other style draws nothing. */
class VerticalSeparator : public juce::Component
{
public:
    VerticalSeparator();
    void paint (juce::Graphics&) override;
    void resized() override;

    int separatorStyle = 0;
};
