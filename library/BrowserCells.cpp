// The preset table's cell components.

#include "library/Browser.h"

#include "toolkit/EmbeddedIcons.h"
#include "toolkit/GroupedMenu.h"
#include "toolkit/ShownText.h"

#include <BinaryData.h>

//==============================================================================
Browser::EditableTextCustomComponent::EditableTextCustomComponent (Browser& browser)
    : LibraryTableCells::EditableCell (browser.table), owner (browser)
{
}

// Paints the label's own text and background first, then the column separator on top, so the
// divider line is never covered by the label's fill.
void Browser::EditableTextCustomComponent::paint (juce::Graphics& g)
{
    juce::Label::paint (g);
    LibraryTableCells::paintColumnSeparator (g, getWidth(), getHeight());
}

// Opens the owner's preset context menu for the row this cell currently stands for.
void Browser::EditableTextCustomComponent::rightClicked()
{
    owner.showRightClickMenu (row);
}

// Hands the new text to the owner with this cell's column and row; the owner applies it to the
// catalogue, refreshes the list for name to author columns and reports any problem.
void Browser::EditableTextCustomComponent::edited (const juce::String& newText)
{
    owner.cellTextEdited (columnId, row, newText);
}

//==============================================================================
Browser::ComboboxCustomComponent::ComboboxCustomComponent (Browser& browser)
    : owner (browser)
{
    // Not editable by typing: a value can only be picked from the popup menu that mouseDown shows.
    setFont (juce::Font (14.0f));
    setEditable (false, false, false);
    menu.setLookAndFeel (&listLookAndFeel);
}

Browser::ComboboxCustomComponent::~ComboboxCustomComponent()
{
    // Detaches the menu from listLookAndFeel, so the menu keeps no pointer to it once this cell is
    // destroyed.
    menu.setLookAndFeel (nullptr);
}

void Browser::ComboboxCustomComponent::showText (const juce::String& text)
{
    // The full text is kept apart from the one-line label text, because addItem compares choices
    // against it to tick the current value.
    cellText = text;
    setText (kestra::ShownText::oneLine (text), juce::dontSendNotification);
}

void Browser::ComboboxCustomComponent::clearItems()
{
    // The menu and choices are cleared together, so a menu item's id stays its index in choices
    // plus one.
    menu.clear();
    choices.clear();
}

void Browser::ComboboxCustomComponent::addItem (const juce::String& text)
{
    choices.add (text);
    // The id is the new size, so it is the index plus one: the third choice gets id 3 and is found
    // again as picks[2]. No item gets id 0, which the menu sends on dismissal.
    menu.addItem (choices.size(), kestra::ShownText::oneLine (text), true, text == cellText);
}

void Browser::ComboboxCustomComponent::addItemsInGroups (const juce::StringArray& texts)
{
    // Grouped items are numbered from the next free id, and the texts are appended in the same
    // order. With two choices already present, the first grouped text gets id 3.
    kestra::addItemsInGroups (menu, texts, choices.size() + 1, cellText);
    choices.addArray (texts);
}

void Browser::ComboboxCustomComponent::addSeparator()
{
    menu.addSeparator();
}

void Browser::ComboboxCustomComponent::mouseDown (const juce::MouseEvent& event)
{
    // A popup-menu click on this cell opens the row's context menu instead of the choices.
    if (event.mods.isPopupMenu())
    {
        owner.showRightClickMenu (row);
        return;
    }

    owner.fillChoices (*this);

    // The pick is written to the preset this cell shows now, wherever a refresh puts its row.
    owner.interaction->showMenu (menu, juce::PopupMenu::Options().withParentComponent (&owner).withMousePosition(),
                                 [browser = juce::Component::SafePointer<Browser> (&owner), presetPath = owner.getPresetPath (row),
                                  column = columnId, picks = choices] (int itemId)
                                 {
                                     // Id 0 means the menu was dismissed. The row is looked up
                                     // again by path, and picks is a copy taken when the menu
                                     // opened, so a refresh or refill since then cannot shift
                                     // which text an id means.
                                     if (browser != nullptr && itemId > 0)
                                         browser->cellTextEdited (column, browser->rowOfPreset (presetPath), picks[itemId - 1]);
                                 });
}

void Browser::ComboboxCustomComponent::paint (juce::Graphics& g)
{
    juce::Label::paint (g);
    LibraryTableCells::paintColumnSeparator (g, getWidth(), getHeight());
}

//==============================================================================
Browser::IRCustomComponent::IRCustomComponent (Browser& browser)
    : owner (browser)
{
    // The dragging-hand cursor marks the cell as a source of files that can be dragged out.
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void Browser::IRCustomComponent::paint (juce::Graphics& g)
{
    LibraryTableCells::paintColumnSeparator (g, getWidth(), getHeight());

    const auto colour = getLookAndFeel().findColour (juce::Label::textColourId);

    // The icon is rebuilt only on the first paint or after the label text colour changes, for
    // example after a look-and-feel switch.
    if (icon == nullptr || colour != iconColour)
    {
        icon = kestra::EmbeddedIcons::create (BinaryData::fileregular_svg, BinaryData::fileregular_svgSize, colour);
        iconColour = colour;
    }

    const auto h = getHeight();

    // For a row height of 24, the icon box is 15 by 16 at (4, 4).
    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (4, 4, h - 9, h - 8).toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    g.setColour (colour);
    g.setFont (juce::Font (12.0f));
    // The count is centred over the icon: for h = 24, that is a 14 by 15 box at (4, 5).
    g.drawText (countText, 4, 5, h - 10, h - 9, juce::Justification::centred, false);
}

void Browser::IRCustomComponent::mouseDown (const juce::MouseEvent& event)
{
    // Each new press may start one drag again.
    dragStarted = false;

    if (event.mods.isPopupMenu())
        owner.showRightClickMenu (row);
}

void Browser::IRCustomComponent::mouseDrag (const juce::MouseEvent& event)
{
    // Starts at most one drag per press, and only when there are files, the button is not the
    // popup-menu button and the mouse has actually moved.
    if (dragStarted || dragFiles.isEmpty() || event.mods.isPopupMenu() || ! event.mouseWasDraggedSinceMouseDown())
        return;

    dragStarted = true;
    // With false for canMoveFiles, the drop target may only copy the files and not move them.
    performExternalDragDropOfFiles (dragFiles, false, this);
}
