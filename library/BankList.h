#pragma once

#include "library/BankFolders.h"
#include "library/NameList.h"

/** The bank column of the BROWSER page: the banks of the banks root (its immediate sub-folders
    whose names do not begin with "."), in natural order of their names. The person picks the
    current bank, renames a bank in place (double click), moves a bank to the trash, and opens
    a bank's folder; the owner supplies the actions of the add and import buttons.

    A change message is sent when the person's selection makes a row the selected one
    (selectedBankName then holds its name) and after a bank was moved to the trash; not while
    suppressSelectionMessages is set, nor for an empty selection.

    Rename and delete ask first, unless they are refused at once. What they act on is taken when
    they ask: the folder the question names, checked again when the answer comes.

    A banks root holding more entries than a listing reads (listingLimits) lists the banks
    found among those read, and limitLabel says so under the rows. [message thread] */
class BankList : public NameList
{
public:
    BankList();

    using EditableTextCustomComponent = NameCell;

    juce::String selectedBankName;      // the bank of the row last selected; read by the owner
    juce::TextButton& importButton = thirdButton;
    juce::File banksRoot;               // set by the owner before the first refresh
    std::unique_ptr<juce::XmlElement> banksTree;    // "BANKS", one "ITEM" (name) per row
    vesk::library::WalkLimits listingLimits;        // how many entries of the root a refresh reads
    juce::Label limitLabel;                         // shown when a refresh stopped at that limit

    /** The banks in row order. */
    const vesk::library::BankRows& getBanks() const noexcept { return banks; }

    /** Lists the banks root again (in ascending order, whatever the header shows). */
    void refreshBanks();

    /** Selects the row of that bank (compared without case; none when it is not listed)
        without a change message, and makes it selectedBankName. */
    void selectBankByName (const juce::String& name);

    /** Renames the row's bank: a name that can't be a bank folder, or one in use, is refused
        with a message; otherwise asks, and on OK renames unless something took the name
        meanwhile, then selects the renamed bank. */
    void setText (int row, const juce::String& newName);

    /** Asks twice, then moves the row's bank folder (the one the questions named) to the trash.
        A folder that can never go (a drive is mounted on it) is refused at once, unasked. */
    void deleteSelectedBank (int row);

    void resized() override;
    juce::String getRowName (int row) const override;
    void showRightClickMenu (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void buttonClicked (juce::Button*) override;

private:
    void nameEdited (int row, const juce::String& newName) override { setText (row, newName); }
    void rowsChanged();
    /** Clears the selection, then selects the row of that name (without case), as the person would. */
    void reselect (const juce::String& name);

    vesk::library::BankRows banks;
};
