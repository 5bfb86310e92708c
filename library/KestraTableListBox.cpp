#include "library/KestraTableListBox.h"

void KestraTableHeader::showColumnChooserMenu (int columnIdClicked)
{
    juce::PopupMenu menu;
    addMenuItems (menu, columnIdClicked);

    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (getTopLevelComponent()).withMousePosition(),
                        [header = juce::Component::SafePointer<KestraTableHeader> (this), columnIdClicked] (int result)
                        {
                            if (header != nullptr && result != 0)
                                header->reactToMenuItem (result, columnIdClicked);
                        });
}

KestraTableListBox::KestraTableListBox (const juce::String& componentName, juce::TableListBoxModel* model)
    : juce::TableListBox (componentName, model)
{
    setHeader (std::make_unique<KestraTableHeader>());
}

void KestraTableListBox::tableColumnsChanged (juce::TableHeaderComponent* header)
{
    sendChangeMessage();
    juce::TableListBox::tableColumnsChanged (header);
}

void KestraTableListBox::tableColumnsResized (juce::TableHeaderComponent* header)
{
    sendChangeMessage();
    juce::TableListBox::tableColumnsResized (header);
}

void KestraTableListBox::tableSortOrderChanged (juce::TableHeaderComponent* header)
{
    sendChangeMessage();
    juce::TableListBox::tableSortOrderChanged (header);
}

void KestraTableListBox::tableColumnDraggingChanged (juce::TableHeaderComponent* header, int columnIdNowBeingDragged)
{
    sendChangeMessage();
    juce::TableListBox::tableColumnDraggingChanged (header, columnIdNowBeingDragged);
}
