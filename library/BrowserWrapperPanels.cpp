/*
 * Runs the panels over the page. New bank and new category go through library calls, and their
 * outcome is reported to the person. Import checks the name, creates the bank folder and starts a
 * background thread, recording what was made so it can be taken back. A repeating timer polls the
 * thread's progress until it ends. finishImport then removes the bank if no preset came out,
 * refreshes the bank list and shows each result message. Each failure before the thread starts
 * goes through refuse, which shows the problem and takes the panel out of its importing state;
 * failures after the bank exists also take the bank back.
 */
#include "library/BrowserWrapper.h"

#include "library/BankFolders.h"
#include "library/LibraryFiles.h"
#include "library/NameCheck.h"
#include "processor/FolderMaking.h"
#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"

// The panels over the page: a new bank, a new category, and the import of a folder of IRs.

void BrowserWrapper::refreshBankList()
{
    // The list is rebuilt from the stored root path, then reselects the processor's bank, so a new
    // bank appears without changing the selection.
    bankList.banksRoot = juce::File (banksRootPath);
    bankList.refreshBanks();
    bankList.menu.setLookAndFeel (&bankList.listLookAndFeel);
    bankList.selectBankByName (processor->bankName);

    saveWindow.bankNames = bankList.getBanks().names;
    saveWindow.refreshBoxes();
}

void BrowserWrapper::createBank()
{
    // The outcome is reported whether it succeeded or not, and the list is refreshed either way.
    interaction->report (vesk::library::createBank (juce::File (banksRootPath), addBankWindow.nameEditor.getText()));
    refreshBankList();
}

void BrowserWrapper::addCategory()
{
    const juce::String title ("Problem creating Category");
    const auto name = addCategoryWindow.nameEditor.getText();

    // A default-constructed File means no bank is chosen, so there is no folder to hold the
    // category.
    if (categoryList.categories.getBankFolder() == juce::File())
        return interaction->showMessage (juce::MessageBoxIconType::WarningIcon, title, "Please choose a Bank first.");

    if (const auto check = vesk::library::checkNameForPath (name, "Category"); check.failed())
        return interaction->showMessage (juce::MessageBoxIconType::WarningIcon, title, check.getErrorMessage());

    // The category is added on disk; the callback reapplies the processor's selection, then
    // reports. A successful add sends a change message that reaches categoryPicked, which passes
    // the new names on to the table and the save panel.
    categoryList.changeCategories ([name] (vesk::library::BankCategories& onDisk) { return onDisk.add (name); },
                                   [this] (const vesk::library::Outcome& outcome)
                                   {
                                       categoryList.selectCategoriesByName (processor->categoryName);
                                       interaction->report (outcome);

                                       if (outcome.wasDone())
                                           categoryList.sendChangeMessage();
                                   });
}

//==============================================================================
void BrowserWrapper::importBank()
{
    // A second import request is ignored while one is running.
    if (importThread.isThreadRunning())
        return;

    const juce::String title ("Import Error");
    const juce::File banksRoot (banksRootPath);
    const auto name = importWindow.nameEditor.getText();
    const auto sourceText = importWindow.sourceEditor.getText();

    const auto refuse = [this] (const juce::String& problemTitle, const juce::String& message)
    {
        interaction->showMessage (juce::MessageBoxIconType::WarningIcon, problemTitle, message);
        importWindow.setImporting (false);
    };

    if (const auto check = vesk::library::checkNameForPath (name, "Bank"); check.failed())
        return refuse (title, check.getErrorMessage());

    const auto bankFolder = vesk::library::childOf (banksRoot, name);

    if (vesk::library::somethingExistsAt (bankFolder))
        return refuse (title, "A Bank with the same name is already installed. Please, rename the destination to continue.");

    juce::Array<juce::File> madeFolders;

    // madeFolders collects the folders createBank made, so that takeBackImportedBank can remove
    // exactly those.
    if (const auto created = vesk::library::createBank (banksRoot, name, &madeFolders); created.isProblem())
        return refuse (created.title, created.message);

    // This is recorded before the remaining steps, so any later failure can undo the new bank.
    importedBank = { bankFolder, madeFolders };

    vesk::library::BankImportJob job;
    job.bankFolder = bankFolder;
    job.copySamples = importWindow.importSamplesToggle.getToggleState();
    job.searchForPhotos = processor->searchForPhotos;
    job.soundTemplate = std::shared_ptr<const juce::XmlElement> (processor->getPresetXML (false));

    if (job.copySamples)
    {
        // Samples and Photos subfolders are made only when samples are copied into the bank.
        for (const auto* folder : { "Samples", "Photos" })
        {
            if (const auto made = kestra::makeFolders (vesk::library::childOf (bankFolder, folder)); ! made.succeeded())
            {
                takeBackImportedBank();
                return refuse (title, made.describeFailure());
            }
        }
    }

    // Only a full path names a source; anything else (a text longer than a path, too) finds no
    // IRs, and is said so at the end.
    const auto source = TextLimits::isPath (sourceText) && juce::File::isAbsolutePath (sourceText) ? juce::File (sourceText) : juce::File();

    // If the thread will not start, the new bank is taken back before the problem is shown.
    if (! importThread.start (source, importWindow.checkTrueStereoToggle.getToggleState(), std::move (job)))
    {
        takeBackImportedBank();
        return refuse (title, "The import could not be started.");
    }

    importWindow.setImporting (true);
    // From here on, pollImport runs every 50 ms until the thread ends.
    timers->start (importTimer, importPollMs);
}

void BrowserWrapper::takeBackImportedBank()
{
    vesk::library::takeBackNewBank (importedBank.folder, importedBank.madeFolders);
    // The record is cleared so that a later take-back finds nothing left to remove.
    importedBank = {};
}

void BrowserWrapper::pollImport()
{
    if (importThread.isThreadRunning())
        importWindow.showProgress (importThread.getProgress());
    else
        finishImport();
}

void BrowserWrapper::finishImport()
{
    // Stopping first makes finishImport run once, even though the timer repeats.
    timers->stop (importTimer);

    const auto result = importThread.getResult();

    // An import that made no preset leaves no bank behind.
    if (result.presets.isEmpty())
        takeBackImportedBank();

    // The list is refreshed after any take-back, so a removed bank no longer shows.
    refreshBankList();
    importWindow.setImporting (false);
    importWindow.close();

    // Each message from describeImport is shown with a warning or an info icon, according to its
    // warns flag.
    for (const auto& message : vesk::library::describeImport (result, importThread.getNumFound()))
        interaction->showMessage (message.warns ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                                  message.title, message.text);
}
