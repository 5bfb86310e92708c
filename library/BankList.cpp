/*
 * Lists the bank folders under banksRoot in a NameList table and lets the person select, rename,
 * delete or reveal them. refreshBanks reads the folders into banks, shows limitLabel when the
 * listing stopped at listingLimits, and rowsChanged rebuilds banksTree and the table from that
 * list. Rename and delete ask through interaction. Their callbacks hold a SafePointer and the
 * folder captured when asking, so they act on that folder even if a refresh has moved its row.
 * suppressSelectionMessages keeps selections made by code from sending a change message.
 */
#include "library/BankList.h"

using vesk::library::BankDeletion;
using vesk::library::BankRename;

namespace
{
// Item ids start at 1 because a JUCE PopupMenu result of 0 means nothing was picked.
enum BankMenuItems
{
    showInFolderItem = 1,
    deleteBankItem
};
} // namespace

BankList::BankList()
    : NameList ("Banks", false),
      banksTree (std::make_unique<juce::XmlElement> ("BANKS"))
{
    addButton.setTooltip ("Add a new Bank");
    importButton.setButtonText ("import_icon");
    importButton.setTooltip ("Import a Bank");
    removeButton.setTooltip ("Remove selected Bank");

    menu.addItem (showInFolderItem, "Show in Folder");
    menu.addSeparator();
    menu.addItem (deleteBankItem, "Delete Bank");

    addChildComponent (limitLabel);
    limitLabel.setFont (juce::Font (11.0f));
    limitLabel.setJustificationType (juce::Justification::topLeft);
    limitLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb6babf));
    // A scale of 1 keeps the note's letters from being squeezed to fit; the tooltip set in
    // refreshBanks carries the whole text.
    limitLabel.setMinimumHorizontalScale (1.0f);
}

void BankList::resized()
{
    // The base class lays out the table first; the note's height is then cut from the table's
    // bottom.
    NameList::resized();

    // The note takes the bottom of the panel, above the buttons.
    if (limitLabel.isVisible())
    {
        // With a 300-pixel table, the rows keep 256 pixels and the note gets 40 (44 less 2 at top
        // and bottom), inset 4 at each side.
        constexpr int noteHeight = 44;
        auto tableBounds = table.getBounds();
        limitLabel.setBounds (tableBounds.removeFromBottom (noteHeight).reduced (4, 2));
        table.setBounds (tableBounds);
    }
}

juce::String BankList::getRowName (int row) const
{
    return banks.names[row];
}

void BankList::rowsChanged()
{
    // banksTree is rebuilt on every change, so an owner reading it sees the current row order.
    banksTree = banks.createTree();
    numRows = banks.size();
    table.updateContent();
    table.repaint();
}

void BankList::refreshBanks()
{
    // The whole list is replaced, so any order chosen in the header is lost here.
    banks = vesk::library::BankRows::list (banksRoot, listingLimits);
    limitLabel.setText (banks.limitNote, juce::dontSendNotification);
    limitLabel.setTooltip (banks.limitNote);
    limitLabel.setVisible (banks.limitNote.isNotEmpty());
    // Layout comes before the rows so the table's height already allows for the note being shown
    // or hidden.
    resized();
    rowsChanged();
}

void BankList::selectBankByName (const juce::String& name)
{
    // The flag spans both the deselect and the select, so neither reaches selectedRowsChanged as a
    // pick.
    suppressSelectionMessages = true;
    // The name is kept even when no listed bank matches it.
    selectedBankName = name;
    table.deselectAllRows();

    if (const auto row = banks.indexOf (name); row >= 0)
        table.selectRow (row);

    suppressSelectionMessages = false;
    table.updateContent();
}

void BankList::reselect (const juce::String& name)
{
    // The flag is not set here, so a found row goes through selectedRowsChanged, which updates
    // selectedBankName and sends a change message.
    table.deselectAllRows();

    if (const auto row = banks.indexOf (name); row >= 0)
        table.selectRow (row);
}

void BankList::selectedRowsChanged (int lastRowSelected)
{
    // A negative row means the selection was cleared; selectedBankName then keeps the last bank.
    if (suppressSelectionMessages || lastRowSelected < 0)
        return;

    selectedBankName = banks.names[lastRowSelected];
    sendChangeMessage();
}

void BankList::sortOrderChanged (int, bool isForwards)
{
    banks.sortByName (isForwards);
    rowsChanged();
}

void BankList::buttonClicked (juce::Button* button)
{
    // Only the selected row is removed, because multiple selection is not used.
    if (button == &removeButton && table.getNumSelectedRows() > 0)
        deleteSelectedBank (table.getSelectedRow());
}

void BankList::showRightClickMenu (int row)
{
    // The folder is taken now so the menu's action follows the bank, not the row number, if the
    // list is refreshed while the menu is open.
    const auto folder = banks.folders[row];

    showMenuForRow ([list = juce::Component::SafePointer<BankList> (this), folder] (int itemId)
                    {
                        if (itemId == showInFolderItem && folder.isDirectory())
                            list->interaction->showInFolder (folder);

                        // The bank's row is looked up again by folder; if the folder is no longer
                        // listed, nothing is deleted.
                        if (itemId == deleteBankItem)
                            if (const auto rowNow = list->banks.folders.indexOf (folder); rowNow >= 0)
                                list->deleteSelectedBank (rowNow);
                    });
}

void BankList::setText (int row, const juce::String& newName)
{
    BankRename rename;

    // prepare fills rename; when it reports a problem, the refresh puts the old name back in the
    // edited cell before the message shows.
    if (const auto prepared = BankRename::prepare (banks.folders[row], newName, rename); prepared.isProblem())
    {
        refreshBanks();
        interaction->report (prepared);
        return;
    }

    // While the question is open the folder keeps its old name: the cell shows it again.
    refreshBanks();
    // The folder still has its old name, so this clears the selection and selects a row only if
    // one already matches newName, compared without case.
    reselect (newName);

    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, rename.getQuestionTitle(), rename.getQuestionText(),
                              [list = juce::Component::SafePointer<BankList> (this), rename] (bool ok)
                              {
                                  // Nothing happens on Cancel, or when the list has been deleted
                                  // before the answer came.
                                  if (list == nullptr || ! ok)
                                      return;

                                  const auto outcome = rename.perform();
                                  list->refreshBanks();
                                  // When the rename fails, the bank under its old folder name is
                                  // selected again.
                                  list->reselect (outcome.wasDone() ? rename.newName : rename.folder.getFileName());
                                  list->interaction->report (outcome);
                              });
}

void BankList::deleteSelectedBank (int row)
{
    // The plan holds the folder named in the questions; a default juce::File means the row has no
    // bank to delete.
    const auto deletion = BankDeletion::plan (banks, row);

    if (deletion.folder == juce::File())
        return;

    // A folder that can never be moved is refused here, before any question.
    if (const auto refusal = deletion.checkBeforeAsking(); refusal.isProblem())
    {
        interaction->report (refusal);
        return;
    }

    // The second answer's handler is built first so the first question's handler can capture it.
    auto afterSecondAnswer = [list = juce::Component::SafePointer<BankList> (this), deletion] (bool ok)
    {
        // A folder that vanished between the questions is skipped without a message.
        if (list == nullptr || ! ok || ! deletion.folder.exists())
            return;

        const auto outcome = deletion.perform();

        // Only a done deletion refreshes and clears the selection; the change message tells the
        // owner that its selected bank is gone.
        if (outcome.wasDone())
        {
            list->refreshBanks();
            list->table.deselectAllRows();
            list->sendChangeMessage();
        }

        list->interaction->report (outcome);
    };

    interaction->askOkCancel (juce::MessageBoxIconType::WarningIcon, deletion.getQuestionTitle(), deletion.getFirstQuestionText(),
                              [list = juce::Component::SafePointer<BankList> (this), deletion, afterSecondAnswer] (bool ok)
                              {
                                  if (list != nullptr && ok)
                                      list->interaction->askOkCancel (juce::MessageBoxIconType::WarningIcon, deletion.getQuestionTitle(),
                                                                      deletion.getSecondQuestionText(), afterSecondAnswer);
                              });
}
