/*
 * Gives the preset table a header whose column menu opens asynchronously at the mouse inside the
 * top-level window. It also passes every header change to its change listeners as a change
 * message, and then lets the framework's table react as usual.
 */
#include "library/KestraTableListBox.h"

void KestraTableHeader::showColumnChooserMenu (int columnIdClicked)
{
    juce::PopupMenu menu;
    addMenuItems (menu, columnIdClicked);

    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (&getLookAndFeel());
    // The menu outlives this call. The SafePointer becomes null if the header is deleted before a
    // choice is made, so a late choice is dropped, and a result of 0 (menu dismissed) does
    // nothing.
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (getTopLevelComponent()).withMousePosition(),
                        [header = juce::Component::SafePointer<KestraTableHeader> (this), columnIdClicked] (int result)
                        {
                            if (header != nullptr && result != 0)
                                header->reactToMenuItem (result, columnIdClicked);
                        });
}

KestraTableListBox::KestraTableListBox (const juce::String& name, juce::TableListBoxModel* tableModel)
    : juce::TableListBox (name, tableModel)
{
    setHeader (std::make_unique<KestraTableHeader>());
}

void KestraTableListBox::tableColumnsChanged (juce::TableHeaderComponent* changedHeader)
{
    // The message is only queued, so listeners hear of it after the base class below has reacted
    // and see the updated header.
    sendChangeMessage();
    juce::TableListBox::tableColumnsChanged (changedHeader);
}

void KestraTableListBox::tableColumnsResized (juce::TableHeaderComponent* changedHeader)
{
    sendChangeMessage();
    juce::TableListBox::tableColumnsResized (changedHeader);
}

void KestraTableListBox::tableSortOrderChanged (juce::TableHeaderComponent* changedHeader)
{
    sendChangeMessage();
    juce::TableListBox::tableSortOrderChanged (changedHeader);
}

void KestraTableListBox::tableColumnDraggingChanged (juce::TableHeaderComponent* changedHeader, int draggedColumnId)
{
    sendChangeMessage();
    juce::TableListBox::tableColumnDraggingChanged (changedHeader, draggedColumnId);
}
