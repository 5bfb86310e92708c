#pragma once

#include "toolkit/KestraLookAndFeel.h"

/** The light-on-dark style of the preset lists, their tool buttons and the media buttons of
    the IR slots: pale text, a narrow scroll bar, table headers with bold captions and separator
    lines, and icon buttons drawn as vector shapes chosen by the button's text.

    A button whose text is one of the keys "play_icon", "photo_icon", "reverse_icon",
    "phase_icon", "browserSize_icon", "import_icon", "deselect_icon", "irEnable_icon", "+" or "-"
    shows that icon instead of the text (keys compare exactly); any other text is drawn as
    text. Everything else is drawn as kestra::KestraLookAndFeel draws it. [message thread]
*/
class ListLookAndFeel : public kestra::KestraLookAndFeel
{
public:
    ListLookAndFeel();

    int getDefaultScrollbarWidth() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                                int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
};
