#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A bracket that frames the area below a section title: up the left edge, along the top with
    a centred gap of labelGap pixels for the title's text, and down the right edge, 7 pixels in
    from the sides and the top. Owners give it the bounds of the title. */
class LabelBracket : public juce::Component
{
public:
    LabelBracket();
    void paint (juce::Graphics&) override;

    /** Width in pixels of the gap in the top edge. */
    int labelGap = 10;
};

/** The same frame open upward, with the gap in the middle of its bottom edge, in the
    connector colour. */
class LabelBracketReversed : public juce::Component
{
public:
    LabelBracketReversed();
    void paint (juce::Graphics&) override;

    /** Width in pixels of the gap in the bottom edge. */
    int labelGap = 10;
};
