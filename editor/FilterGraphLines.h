#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The grid behind the EQ's filter graph: numLines evenly spaced horizontal lines and the
    frequency grid's vertical lines between lowFrequency and highFrequency, on the graph's
    frequency axis (a graph of the same size). [message thread] */
class FilterGraphLines : public juce::Component
{
public:
    FilterGraphLines (int numLines, float lowFrequency, float highFrequency);

    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }

    int numLines;
    float lowFrequency;
    float highFrequency;
};
