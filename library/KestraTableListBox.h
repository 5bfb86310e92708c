#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A table header whose column menu (the columns to show or hide) opens at the mouse inside
    the editor's window, instead of as a window of its own. */
class KestraTableHeader : public juce::TableHeaderComponent
{
public:
    void showColumnChooserMenu (int columnIdClicked) override;
};

/** The preset table's table: it tells its change listeners about every change of its header
    (a column shown, hidden, moved or resized, the sort changed, a column drag started or
    ended) with an asynchronous change message, before it reacts as the framework's table
    does. Several changes before the message loop runs give one message. Its header is a
    KestraTableHeader. [message thread] */
class KestraTableListBox : public juce::TableListBox,
                           public juce::ChangeBroadcaster
{
public:
    explicit KestraTableListBox (const juce::String& name = {}, juce::TableListBoxModel* tableModel = nullptr);

    void tableColumnsChanged (juce::TableHeaderComponent*) override;
    void tableColumnsResized (juce::TableHeaderComponent*) override;
    void tableSortOrderChanged (juce::TableHeaderComponent*) override;
    void tableColumnDraggingChanged (juce::TableHeaderComponent*, int draggedColumnId) override;
};
