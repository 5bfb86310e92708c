/*
 * Base for the bank and category lists: the list is its own table model, so the table asks it for
 * rows, painting and cells. Subclasses set numRows and answer getRowName, showRightClickMenu and
 * nameEdited. Each NameCell forwards right clicks and edits to them with the row it was last
 * refreshed for. Menus go through interaction, and an answer is passed on only while the list
 * still exists.
 */
#include "library/NameList.h"

// The cell keeps a reference to the list, so it must not outlive it; the table that holds the
// cells is a member of the list.
NameList::NameCell::NameCell (NameList& list)
    : LibraryTableCells::EditableCell (list.table), owner (list)
{
}

void NameList::NameCell::rightClicked()
{
    // row is the value refreshComponentForCell last gave this cell, so a reused cell reports its
    // current row.
    owner.showRightClickMenu (row);
}

void NameList::NameCell::edited (const juce::String& newText)
{
    owner.nameEdited (row, newText);
}

NameList::NameList (const juce::String& columnTitle, bool multipleSelection)
{
    addAndMakeVisible (background);
    background.cornerSize = 9;
    background.fillColour = juce::Colour (0xff202c39);
    background.outlineColour = juce::Colour (0xff100f11);
    background.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);
    background.repaint();

    addAndMakeVisible (table);
    table.setHeader (std::make_unique<KestraTableHeader>());
    table.setModel (this);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    table.setMultipleSelectionEnabled (multipleSelection);
    table.setAutoSizeMenuOptionShown (false);
    table.getViewport()->setScrollBarsShown (true, false);

    // Only the remove button is listened to here; the add button's action is set by the owner.
    for (auto* button : { &addButton, &removeButton, &thirdButton })
        addAndMakeVisible (button);

    addButton.setButtonText ("+");
    removeButton.setButtonText ("-");
    removeButton.addListener (this);

    // listLookAndFeel is declared after menu and so is destroyed first, which is why the
    // destructor takes it off the menu.
    menu.setLookAndFeel (&listLookAndFeel);

    // Column id 1, starting 152 wide, between 152 and 452; resized then sets it to the list's
    // width.
    table.getHeader().addColumn (columnTitle, 1, 152, 152, 452,
                                 juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                                     | juce::TableHeaderComponent::appearsOnColumnMenu | juce::TableHeaderComponent::sortable);
}

NameList::~NameList()
{
    // An open menu's answer would reach a list that is gone.
    table.setModel (nullptr);
    // Menus are dismissed after the model is cleared, and before the members they draw with and
    // answer to are destroyed.
    menu.setLookAndFeel (nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    removeButton.removeListener (this);
}

void NameList::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // With a 200 by 300 list: the table is 196 by 263 at (2, 2), the panel is 200 by 271, and the
    // three 35-wide buttons sit at x 32, 82 and 132, y 273, centred as a 135-wide group.
    table.setBounds (2, 2, w - 4, h - 37);
    table.getHeader().setColumnWidth (1, w - 2);
    background.setBounds (0, 0, w, h - 29);

    const auto x = (w - 135) / 2;
    addButton.setBounds (x, h - 27, 35, 20);
    removeButton.setBounds (x + 50, h - 27, 35, 20);
    thirdButton.setBounds (x + 100, h - 27, 35, 20);
}

void NameList::cellClicked (int row, int, const juce::MouseEvent& event)
{
    // Only a popup-menu click opens the menu here; other clicks are left to the table's own
    // selection.
    if (event.mods.isPopupMenu())
        showRightClickMenu (row);
}

void NameList::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected)
{
    LibraryTableCells::paintRowBackground (g, getLookAndFeel(), row, width, height, rowIsSelected);
}

void NameList::paintCell (juce::Graphics& g, int row, int, int width, int height, bool rowIsSelected)
{
    LibraryTableCells::paintCellText (g, getLookAndFeel(), getRowName (row), font, width, height, rowIsSelected);
}

juce::Component* NameList::refreshComponentForCell (int row, int, bool, juce::Component* existing)
{
    // existing may be null or a component of another type. Anything that is not a NameCell is
    // deleted and replaced, and the table keeps what is returned.
    auto* cell = dynamic_cast<NameCell*> (existing);

    if (cell == nullptr)
    {
        delete existing;
        cell = new NameCell (*this);
    }

    cell->row = row;
    cell->showText (getRowName (row));
    return cell;
}

void NameList::showMenuForRow (std::function<void (int itemId)> chosen)
{
    interaction->showMenu (menu, juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                           [list = juce::Component::SafePointer<NameList> (this), chosen = std::move (chosen)] (int itemId)
                           {
                               // The SafePointer is null once the list is deleted. Item 0 means
                               // the menu closed with nothing chosen, so chosen is not called.
                               if (list != nullptr && itemId != 0)
                                   chosen (itemId);
                           });
}
