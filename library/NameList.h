#pragma once

#include "library/BrowserInteraction.h"
#include "library/KestraTableListBox.h"
#include "library/LibraryTableCells.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/RoundedBox.h"

#include <memory>

/** What the bank list and the category list share: a one-column table of names on a rounded
    panel (its header's menu opens inside the editor), three buttons below it, editable name
    cells, the row painting, and a context menu that the list's own class fills and answers.
    [message thread] */
class NameList : public juce::Component,
                 public juce::TableListBoxModel,
                 public juce::ChangeBroadcaster,
                 public juce::Button::Listener
{
public:
    ~NameList() override;

    /** While true, selection changes of the table are neither recorded nor broadcast; the
        owner sets it around selections it makes itself. */
    bool suppressSelectionMessages = false;

    juce::TextButton addButton;         // its click action is set by the owner
    juce::TextButton removeButton;      // the list is its listener
    juce::TableListBox table;
    juce::Font font { 12.0f, juce::Font::plain };
    juce::PopupMenu menu;               // built once by the list
    kestra::RoundedBox background;
    ListLookAndFeel listLookAndFeel;    // draws the menu
    std::shared_ptr<vesk::library::BrowserInteraction> interaction = std::make_shared<vesk::library::SystemBrowserInteraction> (this);

    /** A row's name cell: a click selects the row, a right click opens the row's menu, a
        double click edits the name. */
    class NameCell;

    /** The name a row shows; empty for a row that does not exist. */
    virtual juce::String getRowName (int row) const = 0;

    /** Opens the context menu of the row at the mouse. */
    virtual void showRightClickMenu (int row) = 0;

    void resized() override;
    int getNumRows() override { return numRows; }
    int getColumnAutoSizeWidth (int) override { return getWidth(); }
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected, juce::Component* existing) override;

protected:
    /** Builds the panel, the table with one sortable column of that title, and the buttons
        (the third is the list's own: import, or deselect). */
    NameList (const juce::String& columnTitle, bool multipleSelection);

    /** A cell's name was edited by the person. */
    virtual void nameEdited (int row, const juce::String& newName) = 0;

    /** Shows the menu for the row, targeted at the list and placed at the mouse. */
    void showMenuForRow (std::function<void (int itemId)> chosen);

    juce::TextButton thirdButton;
    int numRows = 0;
};

class NameList::NameCell : public LibraryTableCells::EditableCell
{
public:
    explicit NameCell (NameList&);

private:
    void rightClicked() override;
    void edited (const juce::String& newText) override;

    NameList& owner;
};
