/*
 * Builds the browser page from its lists, table, width handles and panels, and routes each pick
 * back into the processor's bank, category and preset state. The page listens to every child. A
 * bank pick clears the category when the bank really changes, then shows that bank's categories
 * and presets. A category pick refilters the table only when something differs. The save panel
 * toggles in place of the table. After a save, a one-shot timer calls syncWithProcessor, which
 * binds every part to the processor again.
 */
#include "library/BrowserWrapper.h"

#include "library/BankFolders.h"
#include "processor/VeskConvolver2AudioProcessor.h"

BrowserWrapper::BrowserWrapper (VeskConvolver2AudioProcessor* p)
    : saveWindow (p), processor (p)
{
    // Every handler and init() dereference processor without a check, so a null pointer is caught
    // here in debug builds.
    jassert (processor != nullptr);

    for (auto* child : std::initializer_list<juce::Component*> { &bankList, &bankHandle, &categoryList, &categoryHandle, &browser,
                                                                 &browserSizeButton })
        addAndMakeVisible (child);

    // The panels start hidden and are shown only when their own open() runs.
    for (auto* panel : std::initializer_list<juce::Component*> { &saveWindow, &addBankWindow, &addCategoryWindow, &importWindow })
        addChildComponent (panel);

    // changeListenerCallback tells sources apart by pointer, so a broadcaster missing from
    // getBroadcasters would be neither heard nor removed in the destructor.
    for (auto* broadcaster : getBroadcasters())
        broadcaster->addChangeListener (this);

    browser.addActionListener (this);
    // The table's own load request goes through loadIrOnly, so an empty path leaves the slot's IR
    // unchanged.
    browser.onLoadIr = [this] (int slot, const juce::File& irFile) { loadIrOnly (slot, irFile.getFullPathName()); };

    bankList.addButton.onClick = [this] { addBankWindow.open(); };
    bankList.importButton.onClick = [this] { importWindow.open(); };
    categoryList.addButton.onClick = [this] { addCategoryWindow.open(); };
    // Cancelling only asks the thread to stop; the import timer's next poll sees it has ended and
    // runs finishImport.
    importWindow.onCancelImport = [this] { importThread.signalThreadShouldExit(); };

    browserSizeButton.setButtonText ("browserSize_icon");
    browserSizeButton.setTooltip ("Enlarge/Shrink Browser");
    // browserSizeClicked reads this toggle state to choose between the normal and enlarged bounds.
    browserSizeButton.setClickingTogglesState (true);
    browserSizeButton.onClick = [this] { browserSizeClicked(); };

    // Interaction and timers are in place before init(), so the children already share the
    // interaction and timer ticks already reach timerCallback.
    setInteraction (std::make_shared<vesk::library::SystemBrowserInteraction> (this));
    setTimers (std::make_unique<vesk::library::FrameworkTimers>(), std::make_unique<vesk::library::FrameworkTimers>());
    init();
}

BrowserWrapper::~BrowserWrapper()
{
    // The timers go first so that no tick reaches timerCallback while the import thread and the
    // children are being torn down.
    timers = nullptr;
    importThread.stop();

    for (auto* broadcaster : getBroadcasters())
        broadcaster->removeChangeListener (this);

    browser.removeActionListener (this);
    browser.onLoadIr = nullptr;

    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

// The array size must match the entries: nine broadcasters, one for each branch of
// changeListenerCallback.
std::array<juce::ChangeBroadcaster*, 9> BrowserWrapper::getBroadcasters()
{
    return { &bankList, &categoryList, &browser, &saveWindow, &addBankWindow, &addCategoryWindow, &importWindow, &bankHandle, &categoryHandle };
}

void BrowserWrapper::setInteraction (std::shared_ptr<vesk::library::BrowserInteraction> newInteraction)
{
    // The lists, table, save panel and import panel all hold the same shared object, so replacing
    // it here replaces it for each of them.
    interaction = std::move (newInteraction);
    bankList.interaction = interaction;
    categoryList.interaction = interaction;
    browser.interaction = interaction;
    saveWindow.interaction = interaction;
    importWindow.interaction = interaction;
}

void BrowserWrapper::setTimers (std::unique_ptr<vesk::library::ComponentTimers> pageTimers,
                                std::unique_ptr<vesk::library::ComponentTimers> tableTimers)
{
    timers = std::move (pageTimers);
    // Both timer ids arrive through this one callback; the table's timers are separate and go
    // straight to it.
    timers->onTick = [this] (int timerId) { timerCallback (timerId); };
    browser.setTimers (std::move (tableTimers));
}

void BrowserWrapper::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d1c));
}

//==============================================================================
void BrowserWrapper::init()
{
    // The category list and table get the root only when it is a directory, so a missing root
    // leaves them on their earlier one; the bank list always takes it.
    banksRootPath = kestra::getSamplesFolder (settings).getFullPathName();
    const juce::File banksRoot (banksRootPath);
    const auto rootExists = banksRoot.isDirectory();

    bankList.banksRoot = banksRoot;
    bankList.refreshBanks();
    bankList.menu.setLookAndFeel (&bankList.listLookAndFeel);
    bankList.selectBankByName (processor->bankName);

    if (rootExists)
        categoryList.banksRoot = banksRoot;

    categoryList.menu.setLookAndFeel (&categoryList.listLookAndFeel);
    // Categories are shown before the table, because showBankInTable copies
    // categoryList.categories.names into the table's filter.
    showCategoriesOfCurrentBank();

    if (rootExists)
        browser.banksRoot = banksRoot;

    browser.contextMenu.setLookAndFeel (&browser.listLookAndFeel);
    browser.searchSubfolders = processor->searchSubfolders;
    showBankInTable();
    // The row is selected only after the table has refreshed for the current bank and category.
    selectCurrentPresetRow();

    // The save panel's boxes are filled from the lists just refreshed, then set to the processor's
    // bank, category and preset.
    saveWindow.bankNames = bankList.getBanks().names;
    saveWindow.categoryNames = categoryList.categories.names;
    saveWindow.refreshBoxes();
    saveWindow.selectBank (processor->bankName);
    saveWindow.selectCategory (processor->categoryName);
    saveWindow.setPresetFile (processor->currentPresetPath);
}

int BrowserWrapper::getSelectedRow() const
{
    return browser.table.getSelectedRow();
}

void BrowserWrapper::showCategoriesOfCurrentBank()
{
    // Showing a bank clears the list's selection; that is no pick of the person's.
    categoryList.suppressSelectionMessages = true;
    categoryList.showBank (processor->bankName);
    categoryList.suppressSelectionMessages = false;
    categoryList.selectCategoriesByName (processor->categoryName);
}

void BrowserWrapper::showBankInTable()
{
    browser.bankName = processor->bankName;
    // The table's folder is looked up by bank name under its own root, which init() may have left
    // unchanged.
    browser.bankFolder = vesk::library::findBankFolder (browser.banksRoot, browser.bankName);

    // With messages suppressed, the deselect is not heard by this page as a preset pick.
    browser.suppressSelectionMessages = true;
    browser.table.deselectAllRows();
    browser.categoryFilter = processor->categoryName;
    browser.categoryNames = categoryList.categories.names;
    browser.suppressSelectionMessages = false;

    browser.refreshPresetList();
}

void BrowserWrapper::selectCurrentPresetRow()
{
    // Only the row of exactly that file: "Init" (no preset file) selects none. A row still to
    // arrive is selected when it does.
    browser.selectPresetQuietly (processor->currentPresetPath);
}

//==============================================================================
void BrowserWrapper::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &bankList)
        bankPicked();
    else if (source == &categoryList)
        categoryPicked();
    else if (source == &browser)
        presetPicked();
    else if (source == &saveWindow)
    {
        // If the panel has already hidden itself, the flag becomes true and openSaveWindow flips
        // it back to false, taking the close path. If the panel is still visible, the flag becomes
        // false and the call keeps it open and refills it.
        saveWindowOpen = ! saveWindow.isVisible();
        openSaveWindow();
    }
    else if (source == &addBankWindow)
        createBank();
    else if (source == &addCategoryWindow)
        addCategory();
    else if (source == &importWindow)
        importBank();
    else if (source == &bankHandle)
        bankHandleMoved();
    else if (source == &categoryHandle)
        categoryHandleMoved();
}

void BrowserWrapper::actionListenerCallback (const juce::String& message)
{
    // Any other action message from the table is ignored.
    if (message != "UpdateBrowserLayout")
        return;

    // The header's column layout is kept as text in the processor and written out with the global
    // settings.
    processor->browserLayout = browser.table.getHeader().toString();
    processor->saveGlobalSettings();
}

void BrowserWrapper::timerCallback (int timerId)
{
    if (timerId == syncTimer)
    {
        // Stopping on the first tick makes the sync run once, one syncDelayMs after the save.
        timers->stop (syncTimer);
        syncWithProcessor();
    }
    else if (timerId == importTimer)
    {
        // The import timer keeps ticking until pollImport sees that the thread has ended.
        pollImport();
    }
}

//==============================================================================
void BrowserWrapper::bankPicked()
{
    // Picking the same bank again keeps its category selection; only a different bank clears it.
    if (processor->bankName != bankList.selectedBankName)
        processor->categoryName.clear();

    processor->bankName = bankList.selectedBankName;
    showCategoriesOfCurrentBank();
    showBankInTable();

    saveWindow.categoryNames = categoryList.categories.names;
    saveWindow.refreshBoxes();

    // openSaveWindow toggles, so a bank pick made while the save panel is open closes the panel.
    if (saveWindowOpen)
        openSaveWindow();
}

void BrowserWrapper::categoryPicked()
{
    processor->categoryName = categoryList.selectedCategories;

    // The comparison uses the old values. For example, a pick that leaves both the names and the
    // filter unchanged skips refreshPresetList.
    const auto changed = browser.categoryNames != categoryList.categories.names || browser.categoryFilter != processor->categoryName;
    browser.categoryNames = categoryList.categories.names;
    browser.categoryFilter = processor->categoryName;

    browser.suppressSelectionMessages = true;
    browser.table.deselectAllRows();
    browser.suppressSelectionMessages = false;

    if (changed)
        browser.refreshPresetList();

    saveWindow.categoryNames = categoryList.categories.names;
    saveWindow.refreshBoxes();

    if (saveWindowOpen)
        openSaveWindow();

    // The current preset's row is selected again under the new filter, if it is listed.
    selectCurrentPresetRow();
}

void BrowserWrapper::syncWithProcessor()
{
    bankList.selectBankByName (processor->bankName);
    showCategoriesOfCurrentBank();
    showBankInTable();
    selectCurrentPresetRow();

    saveWindow.selectBank (processor->bankName);
    saveWindow.setPresetFile (processor->currentPresetPath);
}

//==============================================================================
void BrowserWrapper::openSaveWindow()
{
    // The flag is flipped first; the visibility of the table and the save panel follow from its
    // new value.
    saveWindowOpen = ! saveWindowOpen;
    browser.setVisible (! saveWindowOpen);
    saveWindow.setVisible (saveWindowOpen);

    for (auto* list : std::initializer_list<juce::Component*> { &bankList, &categoryList })
        list->setAlpha (saveWindowOpen ? 0.25f : 1.0f);

    if (saveWindowOpen)
    {
        // The fill runs on opening only; closing falls through to the sync check.
        fillSaveWindowFromProcessor();
        return;
    }

    // std::exchange reads saved and resets it, so a close starts the delayed sync only once per
    // save and never after a cancel.
    if (std::exchange (saveWindow.saved, false))
        timers->start (syncTimer, syncDelayMs);
}

void BrowserWrapper::fillSaveWindowFromProcessor()
{
    saveWindow.bankNames = bankList.getBanks().names;
    saveWindow.categoryNames = categoryList.categories.names;
    saveWindow.refreshBoxes();
    saveWindow.selectBank (processor->bankName);

    const auto& categories = categoryList.categories.names;

    // If the processor's category is not in this bank, the panel offers the first category; an
    // empty list selects none.
    if (categories.contains (processor->categoryName))
        saveWindow.selectCategory (processor->categoryName);
    else if (! categories.isEmpty())
        saveWindow.selectCategory (categories[0]);

    saveWindow.tagsEditor.setText (processor->presetTags, false);
    saveWindow.authorEditor.setText (processor->presetAuthor, false);
    saveWindow.setPresetFile (processor->currentPresetPath);

    saveWindow.ir1PathEditor.setText (processor->getIrPath (0), false);
    // The copy-samples state is updated after each IR path, so it reflects both editors by the
    // end.
    saveWindow.updateCopySamplesState();
    saveWindow.ir2PathEditor.setText (processor->getIrPath (1), false);
    saveWindow.updateCopySamplesState();

    saveWindow.saveButton.setWantsKeyboardFocus (true);
}
