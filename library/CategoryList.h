#pragma once

#include "library/BankCategories.h"
#include "library/NameList.h"

/** The category column of the BROWSER page: the categories of the current bank, as its bank
    settings file "settings.mvs" holds them (see vesk::library::BankCategories). The person
    selects any number of them, renames one in place (double click), removes categories, clears
    the selection, and puts them into name order; the owner supplies the add button's action.

    After every selection change that is not suppressed (an empty selection included) a change
    message is sent, with selectedCategories (the selected names in row order, joined by "|")
    rebuilt first.

    The bank's folder is found with vesk::library::findBankFolder: a bank name that is not one
    existing bank folder of the banks root shows no categories and nothing is created anywhere.
    [message thread] */
class CategoryList : public NameList
{
public:
    CategoryList();

    using EditableTextCustomComponent = NameCell;

    juce::String selectedCategories;    // the selection text
    juce::String bankName;              // the bank whose categories are shown
    juce::TextButton& deselectButton = thirdButton;
    juce::File banksRoot;               // set by the owner when the root exists
    std::unique_ptr<juce::XmlElement> categoriesTree;   // "DATA", one "ITEM" (name) per row

    /** The bank's categories and its settings file; categories.names is the file's order. */
    vesk::library::BankCategories categories;

    /** Shows another bank: a new name clears selectedCategories; the selection is cleared
        (broadcast when rows were selected) and the categories are read again. */
    void showBank (const juce::String& name);

    /** Reads the current bank's categories (the settings worker makes an empty settings file in
        an existing bank folder that has none) and rebuilds the rows in the file's order. A
        settings file that can't be read shows no rows and is reported with its reason, once for
        as long as it stays so. */
    void reloadCategories();

    /** Has categories.names written into the bank's settings file; a failure is reported. */
    void saveCategories();

    /** Hands a change of the shown bank's categories to the settings worker (the host's thread
        neither waits for the bank's lock nor writes). Once it is known, while this bank is still
        shown, the rows show the names the file then holds and then runs with the outcome (by
        default: a problem is reported); with another bank shown meanwhile, a problem is
        reported and nothing else happens. */
    void changeCategories (vesk::library::BankCategories::Change change, std::function<void (const vesk::library::Outcome&)> then = {});

    /** Restores a selection text without a change message: every row whose name occurs in the
        text, compared without case, is selected. All names are looked for in one reading of
        the text. At most maximumRestoredRuns runs of adjacent rows are selected (the first
        ones): the table's selection costs each run as many steps as there are runs. */
    void selectCategoriesByName (const juce::String& selectionText);

    static constexpr int maximumRestoredRuns = 1000;

    /** Asks, then removes the category the row shows (the one the question named). */
    void deleteSelectedCategory (int row);

    juce::String getRowName (int row) const override;
    void showRightClickMenu (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void buttonClicked (juce::Button*) override;

private:
    void nameEdited (int row, const juce::String& newName) override;
    void rebuildRows();
    void indexRows();
    int rowOf (const juce::String& name) const;

    // Every row's name in row order, as categoriesTree holds them: the tree's children form a
    // list that can only be walked from its start, so rows are never looked up there by number.
    std::vector<juce::String> rowNames;

    // Why the settings file read last could not be read; empty when it could.
    juce::String reportedReadProblem;
};
