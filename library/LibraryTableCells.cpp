/*
 * Paints the row, text and separator look shared by the library lists, and implements a name cell
 * that edits the full text rather than the one-line form it shows. showText keeps the full text,
 * editorShown puts it into the TextField, editorAboutToBeHidden reads the field back, and
 * textWasEdited hands that text to edited.
 */
#include "library/LibraryTableCells.h"

#include "toolkit/ShownText.h"
#include "toolkit/TextField.h"

namespace LibraryTableCells
{
void paintRowBackground (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int row, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0xffa6a7a7).withAlpha (0.3f));
        g.fillRect (0, 0, width, height);
    }
    else if (row % 2 == 1)
    {
        // The colour is moved 3 % towards the text colour, which gives a faint stripe on odd rows.
        g.setColour (lookAndFeel.findColour (juce::ListBox::backgroundColourId)
                         .interpolatedWith (lookAndFeel.findColour (juce::ListBox::textColourId), 0.03f));
        g.fillRect (0, 0, width, height);
    }
}

void paintCellText (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, const juce::String& text, const juce::Font& font, int width,
                    int height, bool rowIsSelected)
{
    const auto colour = lookAndFeel.findColour (juce::ListBox::textColourId);
    g.setColour (rowIsSelected ? colour.brighter (0.3f) : colour);
    g.setFont (font);
    g.drawText (kestra::ShownText::oneLine (text), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void paintColumnSeparator (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRect (width - 1, 0, 1, height);
    g.setColour (juce::Colour (0xff3c4f5d));
    g.fillRect (width, 0, 1, height);
}

EditableCell::EditableCell (juce::ListBox& owningTable)
    : table (owningTable)
{
    setFont (juce::Font (14.0f));
    setEditable (false, true, false);
}

void EditableCell::mouseDown (const juce::MouseEvent& event)
{
    // A right click goes only to the owner's context menu; it neither changes the selection nor
    // reaches the label.
    if (event.mods.isPopupMenu())
    {
        rightClicked();
        return;
    }

    // The cell covers the table's row, so it selects the row itself. false marks this as a
    // mouse-down, not a mouse-up, event.
    table.selectRowsBasedOnModifierKeys (row, event.mods, false);
    juce::Label::mouseDown (event);
}

void EditableCell::showText (const juce::String& text)
{
    wholeText = text;
    setText (kestra::ShownText::oneLine (text), juce::dontSendNotification);
}

void EditableCell::textWasEdited()
{
    // The owner receives the field's full text, not the label's own text, which may be the
    // shortened one-line form.
    edited (editedText);
}

juce::TextEditor* EditableCell::createEditorComponent()
{
    // Dressed as the framework dresses a label's own editor: its name, font and colours.
    const std::unique_ptr<juce::TextEditor> dressed (juce::Label::createEditorComponent());
    // The label takes ownership of the returned field. The framework's editor serves only as a
    // pattern for its name, font and colours, and is freed on return.
    auto* field = new kestra::TextField (kestra::TextField::Kind::text);
    field->setName (dressed->getName());
    field->applyFontToAllText (dressed->getFont());
    dressed->copyAllExplicitColoursTo (*field);
    return field;
}

void EditableCell::editorShown (juce::TextEditor* shownEditor)
{
    // The framework filled the editor with the shown form; the field shows that and keeps the
    // text itself.
    if (auto* field = dynamic_cast<kestra::TextField*> (shownEditor))
        field->setText (wholeText, false);

    juce::Label::editorShown (shownEditor);
}

void EditableCell::editorAboutToBeHidden (juce::TextEditor* hiddenEditor)
{
    // Read before the framework deletes the editor and reports the edit.
    if (auto* field = dynamic_cast<kestra::TextField*> (hiddenEditor))
        editedText = field->getText();

    juce::Label::editorAboutToBeHidden (hiddenEditor);
}
} // namespace LibraryTableCells
