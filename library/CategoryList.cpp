#include "library/CategoryList.h"

#include "library/BankFolders.h"
#include "library/LibraryFiles.h"

namespace
{
enum CategoryMenuItems
{
    deleteCategoryItem = 1,
    orderByNameItem
};

struct RowOrder
{
    int direction;

    int compareElements (const juce::XmlElement* a, const juce::XmlElement* b) const
    {
        return direction * vesk::library::compareNamesNaturally (a->getStringAttribute ("name"), b->getStringAttribute ("name"));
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
    if (row < 0)
        return {};

    if (const auto* item = categoriesTree->getChildElement (row))
        return item->getStringAttribute ("name");

    return {};
}

int CategoryList::rowOf (const juce::String& name) const
{
    for (int row = 0; row < numRows; ++row)
        if (getRowName (row).equalsIgnoreCase (name))
            return row;

    return -1;
}

void CategoryList::rebuildRows()
{
    categoriesTree = std::make_unique<juce::XmlElement> ("DATA");

    for (const auto& name : categories.names)
        categoriesTree->createNewChildElement ("ITEM")->setAttribute ("name", name);

    numRows = categoriesTree->getNumChildElements();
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
    categories.reload();
    rebuildRows();
}

void CategoryList::saveCategories()
{
    interaction->report (categories.save());
}

void CategoryList::selectCategoriesByName (const juce::String& selectionText)
{
    selectedCategories = selectionText;

    if (numRows == 0)
        return;

    suppressSelectionMessages = true;
    table.deselectAllRows();

    for (int row = 0; row < numRows; ++row)
        if (selectionText.containsIgnoreCase (getRowName (row)))
            table.selectRow (row, true, false);

    suppressSelectionMessages = false;
    table.updateContent();
}

void CategoryList::selectedRowsChanged (int)
{
    if (suppressSelectionMessages)
        return;

    juce::StringArray names;

    for (int row = 0; row < numRows; ++row)
        if (table.isRowSelected (row))
            names.add (getRowName (row));

    selectedCategories = names.joinIntoString ("|");
    sendChangeMessage();
}

void CategoryList::sortOrderChanged (int, bool isForwards)
{
    RowOrder order { isForwards ? 1 : -1 };
    categoriesTree->sortChildElements (order);
    table.updateContent();
    table.repaint();
}

void CategoryList::buttonClicked (juce::Button* button)
{
    if (button != &removeButton)
        return;

    const auto selected = table.getSelectedRows();

    for (int i = selected.size(); --i >= 0;)
        deleteSelectedCategory (selected[i]);
}

void CategoryList::showRightClickMenu (int row)
{
    const auto name = getRowName (row);

    showMenuForRow ([list = juce::Component::SafePointer<CategoryList> (this), name] (int itemId)
                    {
                        if (itemId == orderByNameItem)
                        {
                            list->interaction->report (list->categories.orderByName());
                            list->rebuildRows();
                        }

                        if (itemId == deleteCategoryItem)
                            if (const auto row = list->rowOf (name); row >= 0)
                                list->deleteSelectedCategory (row);
                    });
}

void CategoryList::deleteSelectedCategory (int row)
{
    const auto name = getRowName (row);

    if (row < 0 || row >= numRows)
        return;

    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, "Delete Category", "Are you sure you want to delete " + name + "?",
                              [list = juce::Component::SafePointer<CategoryList> (this), name] (bool ok)
                              {
                                  if (list == nullptr || ! ok)
                                      return;

                                  const auto outcome = list->categories.remove (name);
                                  list->rebuildRows();
                                  list->interaction->report (outcome);
                              });
}

void CategoryList::nameEdited (int row, const juce::String& newName)
{
    const auto outcome = categories.rename (getRowName (row), newName);
    rebuildRows();

    if (outcome.isProblem())
    {
        interaction->report (outcome);
        return;
    }

    table.deselectAllRows();

    if (const auto renamedRow = rowOf (newName); renamedRow >= 0)
        table.selectRow (renamedRow);
}
