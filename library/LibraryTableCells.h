#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drawing and the editable name cell that the preset table, the bank list and the
    category list share. [message thread] */
namespace LibraryTableCells
{
/** A selected row in 0xffa6a7a7 at alpha 0.3; an odd row in the look-and-feel's list
    background moved 3 % towards its list text colour; an even row is left as it is. */
void paintRowBackground (juce::Graphics&, juce::LookAndFeel&, int row, int width, int height, bool rowIsSelected);

/** The text, shown as one line (kestra::ShownText::oneLine), in the list text colour (brighter by
    0.3 when selected), from x 2 over width - 4, left-aligned, vertically centred, with an
    ellipsis when it does not fit. */
void paintCellText (juce::Graphics&, juce::LookAndFeel&, const juce::String& text, const juce::Font&, int width, int height,
                    bool rowIsSelected);

/** The column separator at a cell's right edge: black at x = width - 1, 0xff3c4f5d at x = width. */
void paintColumnSeparator (juce::Graphics&, int width, int height);

/** A cell showing a name in font height 14: a click selects its row as a mouse-down on the
    table would (by the modifier keys), a right click asks for the row's context menu, a double
    click edits the text, and losing the focus keeps the edit. The owner hears of a text the
    person changed (a refresh of the cell while editing drops the edit); a cell left as it was
    shown reports nothing, so a text shown cut is never written back cut. Typing stops at
    TextLimits::maximumTextChars characters. */
class EditableCell : public juce::Label
{
public:
    explicit EditableCell (juce::ListBox& table);

    /** The row the cell shows; set by the owner each time it refreshes the cell. */
    int row = -1;

    /** Shows the text as one line (kestra::ShownText::oneLine), without a notification, and
        keeps the text itself for an edit. */
    void showText (const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;

protected:
    virtual void rightClicked() = 0;
    virtual void edited (const juce::String& newText) = 0;

    void textWasEdited() override;
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    juce::ListBox& table;

    // The text the cell shows, and what its editor stood for when it closed: an edit hands on
    // the text itself (a name's bytes that are no UTF-8 included), not the form shown.
    juce::String wholeText, editedText;
};
} // namespace LibraryTableCells
