#pragma once

#include "toolkit/KestraLookAndFeel.h"

/** The style of the editor's page tabs and of the two icon buttons that link and lock the IR
    slots.

    The tabs "IR 1", "IR 2" and "BROWSER" ... "SETTINGS" are drawn as two groups of joined
    segments: the button text decides which corners are rounded. A button whose text is
    "irLink_icon" or "irLock_icon" shows the embedded link or lock icon for its toggle state, in
    its text colour. Tab colours: 0xff4a5059 selected, 0xff232c38 otherwise, text 0xffd7d7d7.
    [message thread]
*/
class NavigationLookAndFeel : public kestra::KestraLookAndFeel
{
public:
    NavigationLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    /** The icon drawable made by the last icon paint, kept until the next one. */
    std::unique_ptr<juce::Drawable> currentIcon;
};
