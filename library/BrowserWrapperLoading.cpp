#include "library/BrowserWrapper.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ConfirmOverlay.h"

// The load rule of a preset pick, and the question before a whole preset replaces what IR 2
// shows.

void BrowserWrapper::presetPicked()
{
    const auto row = getSelectedRow();

    // A change to no selection asks for nothing to be loaded.
    if (row < 0)
        return;

    if (processor->loadIrOnlyIntoSlot)
    {
        loadIrOnly (processor->currentIrSlot, browser.getRowWaveFile (0, row));
        return;
    }

    if (processor->currentIrSlot == 1 && processor->askForIr2)
    {
        // A pick that arrives while the question is open is answered by it: the answer acts
        // on the row selected at that moment.
        if (overlay == nullptr)
            overlay = ConfirmOverlay::show (*this, "You are loading a full preset!",
                                            "Do you want to load just the IR into IR2 instead?\nYou can change this behavior in the Settings.",
                                            [page = juce::Component::SafePointer<BrowserWrapper> (this)] (ConfirmOverlay::Result result)
                                            {
                                                if (page != nullptr)
                                                    page->onLoadFullPresetChoice (result.confirmed, result.toggleOn);
                                            },
                                            "Load IR", "Load Preset", "Don't ask again");
        return;
    }

    loadWholePreset (row);
}

void BrowserWrapper::onLoadFullPresetChoice (bool loadIrOnlyChosen, bool dontAskAgain)
{
    const auto row = getSelectedRow();

    if (dontAskAgain)
    {
        processor->askForIr2 = false;

        if (loadIrOnlyChosen)
            processor->loadIrOnlyIntoSlot = true;

        processor->saveGlobalSettings();
    }

    if (loadIrOnlyChosen)
        loadIrOnly (1, browser.getRowWaveFile (0, row));
    else if (row >= 0)
        loadWholePreset (row);
}

void BrowserWrapper::loadIrOnly (int slot, const juce::String& irPath)
{
    // A row whose IR is missing has no path: the slot keeps the IR it has.
    if (irPath.isEmpty())
        return;

    processor->requestIRSwap (slot, irPath, true);
}

void BrowserWrapper::loadWholePreset (int row)
{
    // A file that holds no preset changes nothing: the person hears why, and the row stays
    // selected, so that the keys move on from it.
    if (const auto loaded = processor->loadPresetFile (browser.getPresetPath (row)); loaded.failed())
    {
        interaction->report (vesk::library::Outcome::problem ("Problem loading Preset", loaded.getErrorMessage()));
        return;
    }

    processor->browserLayout = browser.table.getHeader().toString();
    sendChangeMessage();
}
