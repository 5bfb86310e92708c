/*
 * Shows a bank's categories as table rows and keeps three orders in step: categories.names in the
 * settings file's order, categoriesTree with one ITEM per row in the shown order, and rowNames
 * indexing that tree by row. Changes run on the settings worker through changeCategories, which
 * rebuilds the rows from the names the file then holds. The selection travels as
 * selectedCategories, names joined by "|". It is written on every selection the person makes and
 * read back by selectCategoriesByName without a change message.
 */
#include "library/CategoryList.h"

#include "library/BankFolders.h"
#include "library/LibraryFiles.h"
#include "library/NamesInText.h"

namespace
{
enum CategoryMenuItems
{
    // Ids start at 1, because 0 is the result of a dismissed popup menu.
    deleteCategoryItem = 1,
    orderByNameItem
};

/** The rows' attribute, looked up once rather than once per row. */
const juce::Identifier& nameAttribute()
{
    static const juce::Identifier name ("name");
    return name;
}

struct RowOrder
{
    int direction;

    int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const
    {
        // direction is 1 or -1, so a descending sort only negates the natural comparison.
        return direction * vesk::library::compareNamesNaturally (a->getStringAttribute (nameAttribute()), b->getStringAttribute (nameAttribute()));
    }
};
} // namespace

CategoryList::CategoryList()
    : NameList ("Categories", true),
      categoriesTree (std::make_unique<juce::XmlElement> ("DATA"))
{
    addButton.setTooltip ("Add a new Category");
    removeButton.setTooltip ("Remove selected Category");
    deselectButton.setButtonText ("deselect_icon");
    deselectButton.setTooltip ("Deselect All");
    deselectButton.onClick = [this] { table.deselectAllRows(); };

    menu.addItem (orderByNameItem, "Order By Name");
    menu.addSeparator();
    menu.addItem (deleteCategoryItem, "Delete Category");
}

juce::String CategoryList::getRowName (int row) const
{
    // A row outside the list yields an empty name rather than failing.
    return juce::isPositiveAndBelow (row, (int) rowNames.size()) ? rowNames[(size_t) row] : juce::String();
}

int CategoryList::rowOf (const juce::String& name) const
{
    // Walks rowNames ignoring case, and the first match wins; -1 means no row has the name.
    for (int row = 0; row < numRows; ++row)
        if (getRowName (row).equalsIgnoreCase (name))
            return row;

    return -1;
}

void CategoryList::indexRows()
{
    rowNames.clear();
    // The tree is built from categories.names, so its size is the row count.
    rowNames.reserve ((size_t) categories.names.size());

    for (const auto* item : categoriesTree->getChildIterator())
        rowNames.push_back (item->getStringAttribute (nameAttribute()));

    numRows = (int) rowNames.size();
}

void CategoryList::rebuildRows()
{
    categoriesTree = std::make_unique<juce::XmlElement> ("DATA");
    const juce::String itemTag ("ITEM");

    // Appending walks the whole list of children each time; prepending from the end does not.
    for (int i = categories.names.size(); --i >= 0;)
    {
        auto* item = new juce::XmlElement (itemTag);
        item->setAttribute (nameAttribute(), categories.names[i]);
        categoriesTree->prependChildElement (item);
    }

    // Copied from the names rather than read back from the new tree, which holds the same order.
    rowNames.assign (categories.names.begin(), categories.names.end());
    numRows = (int) rowNames.size();
    table.updateContent();
    table.repaint();
}

void CategoryList::showBank (const juce::String& name)
{
    if (name != bankName)
        selectedCategories.clear();

    bankName = name;
    table.deselectAllRows();
    reloadCategories();
}

void CategoryList::reloadCategories()
{
    categories.setBankFolder (vesk::library::findBankFolder (banksRoot, bankName));
    // Rows are rebuilt from whatever names the reload left, so a failed read shows no rows.
    const auto outcome = categories.reload (vesk::library::BankCategories::NewFile::byTheWorker);
    rebuildRows();

    // The list is read again after every pick, save and load: a file that stays unreadable is
    // reported once, not on each of them.
    if (outcome.message != reportedReadProblem)
        interaction->report (outcome);

    // Remembered even when empty. Problem A, then A again, is reported once; problem A, a good
    // read, then A is reported twice.
    reportedReadProblem = outcome.message;
}

void CategoryList::saveCategories()
{
    // The names are copied now, so edits to categories.names before the worker runs don't reach
    // the file.
    changeCategories ([names = categories.names] (vesk::library::BankCategories& onDisk)
    {
        onDisk.names = names;
        return onDisk.save();
    });
}

void CategoryList::changeCategories (vesk::library::BankCategories::Change change, std::function<void (const vesk::library::Outcome&)> then)
{
    // Captured so that the reply can tell whether the same bank is still shown.
    const auto folder = categories.getBankFolder();

    vesk::library::BankCategories::changeOnTheWorker (folder, std::move (change),
                                                      [list = juce::Component::SafePointer<CategoryList> (this), folder, then = std::move (then)]
                                                      (const vesk::library::Outcome& outcome, const juce::StringArray& names)
    {
        // The list is gone: the reply is dropped and nothing is reported.
        if (list == nullptr)
            return;

        if (list->categories.getBankFolder() != folder)
            return list->interaction->report (outcome);

        // The rows follow the names the worker reports from the file, not the local edit.
        list->categories.names = names;
        list->rebuildRows();

        if (then != nullptr)
            then (outcome);
        else
            list->interaction->report (outcome);
    });
}

void CategoryList::selectCategoriesByName (const juce::String& selectionText)
{
    selectedCategories = selectionText;

    if (numRows == 0)
        return;

    // occurs[i] tells whether rowNames[i] occurs in the text.
    const auto occurs = vesk::library::NamesInText (rowNames).findIn (selectionText);
    juce::SparseSet<int> rows;
    // runs counts the runs started; lastRow is the last row of the last run closed.
    int runs = 0, runStart = -1, lastRow = -1;

    // Whole runs join the set, each at its end, so that the set sorts itself once per run.
    for (int row = 0; row <= numRows; ++row)
    {
        // The loop goes one past the end, so a run reaching the last row is closed there. For
        // occurs T,T,F,T it adds rows 0–1 and 3, and lastRow is 3.
        const auto selected = row < numRows && occurs[(size_t) row];

        if (selected && runStart < 0)
        {
            // The run that would pass the limit is never added; the runs before it stay.
            if (++runs > maximumRestoredRuns)
                break;

            runStart = row;
        }
        else if (! selected && runStart >= 0)
        {
            rows.addRange ({ runStart, row });
            lastRow = row - 1;
            runStart = -1;
        }
    }

    // While set, selectedRowsChanged ignores the calls below, so no change message goes out.
    suppressSelectionMessages = true;
    // A text that matches nothing leaves no rows selected.
    table.deselectAllRows();

    // The last row selected is the one a shift-click extends from, as if the rows had been
    // clicked in order.
    if (lastRow >= 0)
    {
        // lastRow is taken out so that selectRow below adds it last, without scrolling and keeping
        // the others.
        rows.removeRange ({ lastRow, lastRow + 1 });
        table.setSelectedRows (rows, juce::dontSendNotification);
        table.selectRow (lastRow, true, false);
    }

    suppressSelectionMessages = false;
    table.updateContent();
}

void CategoryList::selectedRowsChanged (int)
{
    if (suppressSelectionMessages)
        return;

    juce::StringArray names;

    const auto selected = table.getSelectedRows();

    // Ranges are clipped to numRows, so a selection reaching past a shrunk list adds no names.
    for (const auto& range : selected.getRanges())
        for (auto row = range.getStart(); row < juce::jmin (range.getEnd(), numRows); ++row)
            names.add (getRowName (row));

    // The names come in row order, because SparseSet ranges are sorted. An empty selection gives
    // an empty text and still sends the message.
    selectedCategories = names.joinIntoString ("|");
    sendChangeMessage();
}

void CategoryList::sortOrderChanged (int, bool isForwards)
{
    RowOrder order { isForwards ? 1 : -1 };
    categoriesTree->sortChildElements (order);
    // Only the shown order changes; categories.names and the file keep theirs, and the next
    // rebuild restores it.
    indexRows();
    table.updateContent();
    table.repaint();
}

void CategoryList::buttonClicked (juce::Button* button)
{
    if (button != &removeButton)
        return;

    const auto selected = table.getSelectedRows();

    // selected[i] is the i-th selected row, walked from the last; each row gets a question of its
    // own.
    for (int i = selected.size(); --i >= 0;)
        deleteSelectedCategory (selected[i]);
}

void CategoryList::showRightClickMenu (int row)
{
    const auto name = getRowName (row);

    // The name is taken when the menu opens, and its row is found again when an item is chosen,
    // because worker replies may rebuild the rows meanwhile.
    showMenuForRow ([list = juce::Component::SafePointer<CategoryList> (this), name] (int itemId)
                    {
                        if (itemId == orderByNameItem)
                            list->changeCategories ([] (vesk::library::BankCategories& onDisk) { return onDisk.orderByName(); });

                        if (itemId == deleteCategoryItem)
                            if (const auto rowNow = list->rowOf (name); rowNow >= 0)
                                list->deleteSelectedCategory (rowNow);
                    });
}

void CategoryList::deleteSelectedCategory (int row)
{
    const auto name = getRowName (row);

    // An out-of-range row asks nothing.
    if (row < 0 || row >= numRows)
        return;

    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, "Delete Category", "Are you sure you want to delete " + name + "?",
                              [list = juce::Component::SafePointer<CategoryList> (this), name] (bool ok)
                              {
                                  if (list == nullptr || ! ok)
                                      return;

                                  // The removal goes by name, so the category the question named
                                  // is removed even if rows moved.
                                  list->changeCategories ([name] (vesk::library::BankCategories& onDisk) { return onDisk.remove (name); });
                              });
}

void CategoryList::nameEdited (int row, const juce::String& newName)
{
    // The old name is read now, before the worker runs.
    changeCategories ([oldName = getRowName (row), newName] (vesk::library::BankCategories& onDisk) { return onDisk.rename (oldName, newName); },
                      [this, newName] (const vesk::library::Outcome& outcome)
                      {
                          // Passing then replaces the default report, so a problem has to be
                          // reported here.
                          if (outcome.isProblem())
                              return interaction->report (outcome);

                          table.deselectAllRows();

                          // Found by the new name with case ignored; if no row has it, nothing is
                          // selected.
                          if (const auto renamedRow = rowOf (newName); renamedRow >= 0)
                              table.selectRow (renamedRow);
                      });
}
