#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Four dots in the corners of a small square that mirror which of the four panels of a page
    are switched on; each dot shows while its flag is set. */
class EffectPreview : public juce::Component
{
public:
    EffectPreview();
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Stores the four flags and repaints, unless all four are as stored already. */
    void setCorners (bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);

    bool topLeft = false, topRight = false, bottomLeft = false, bottomRight = false;
    int dotSize = 4;
    /** Offset of a dot's top left corner from the top and left edges. */
    int nearInset = 2;
    /** Offset of a dot's top left corner from the bottom and right edges. */
    int farInset = 6;
};
