// The preset table's context menu and everything with which it changes preset files.

#include "library/Browser.h"

#include "library/PresetDeletion.h"
#include "library/PresetEdits.h"
#include "processor/TextLimits.h"

namespace
{
// Ids start at 1 because the menu sends 0 when it is dismissed.
enum PresetMenuItems
{
    showPresetItem = 1,
    showIr1Item,
    showIr2Item,
    loadIr1InSlot1Item,
    loadIr1InSlot2Item,
    loadIr2InSlot1Item,
    loadIr2InSlot2Item,
    resetRatingsItem,
    setAuthorItem,
    deletePresetItem,
    deleteWithIrsItem
};

bool isExistingFile (const juce::String& path)
{
    // An empty path counts as no file, without asking the file system.
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}
} // namespace

// Builds a fresh menu for every right-click. An IR entry appears only when that IR's file exists
// now.
void Browser::showRightClickMenu (int row)
{
    // The IR files as they are now; the preset the other entries act on is found again by its path.
    const auto presetPath = getPresetPath (row);
    // A listed IR that has since gone from disk gives an empty string, so it gets no load or show
    // entries.
    const auto irFile1 = isExistingFile (getRowWaveFile (0, row)) ? getRowWaveFile (0, row) : juce::String();
    const auto irFile2 = isExistingFile (getRowWaveFile (1, row)) ? getRowWaveFile (1, row) : juce::String();
    const auto both = irFile1.isNotEmpty() && irFile2.isNotEmpty();

    contextMenu = juce::PopupMenu();
    contextMenu.setLookAndFeel (&listLookAndFeel);

    if (irFile1.isNotEmpty())
    {
        // The number appears only when both IRs exist: "Load IR 1 in IR 2" with two, and "Load IR
        // in IR 2" with one.
        contextMenu.addItem (loadIr1InSlot1Item, juce::String ("Load IR ") + (both ? "1 " : "") + "in IR 1");
        contextMenu.addItem (loadIr1InSlot2Item, juce::String ("Load IR ") + (both ? "1 " : "") + "in IR 2");
    }

    contextMenu.addSeparator();

    if (irFile2.isNotEmpty())
    {
        contextMenu.addItem (loadIr2InSlot1Item, "Load IR 2 in IR 1");
        contextMenu.addItem (loadIr2InSlot2Item, "Load IR 2 in IR 2");
    }

    contextMenu.addSeparator();

    juce::PopupMenu show;
    show.addItem (showPresetItem, "Show Preset in Folder");

    if (irFile1.isNotEmpty())
        show.addItem (showIr1Item, "Show IR 1 in Folder");

    if (irFile2.isNotEmpty())
        show.addItem (showIr2Item, "Show IR 2 in Folder");

    contextMenu.addSubMenu ("Show", show);
    contextMenu.addSeparator();

    juce::PopupMenu erase;
    erase.addItem (deletePresetItem, "Delete Preset");
    erase.addItem (deleteWithIrsItem, "Delete Preset + IRs");
    contextMenu.addSubMenu ("Delete", erase);
    contextMenu.addSeparator();

    // They act on every listed preset: not before all have arrived.
    const auto wholeList = ! isShowingPartialListing();
    juce::PopupMenu attributes;
    // Passing false disables these two entries while the listing is still partial.
    attributes.addItem (resetRatingsItem, "Reset all Ratings", wholeList);
    attributes.addItem (setAuthorItem, "Set Author for all", wholeList);
    contextMenu.addSubMenu ("Attributes", attributes);

    // The paths are captured by value, so the choice acts on the files that were listed when the
    // menu opened. If the browser has been deleted, the choice is ignored.
    interaction->showMenu (contextMenu, juce::PopupMenu::Options().withParentComponent (this).withMousePosition(),
                           [browser = juce::Component::SafePointer<Browser> (this), presetPath, irFile1, irFile2] (int itemId)
                           {
                               if (browser != nullptr)
                                   browser->handleMenuChoice (itemId, presetPath, irFile1, irFile2);
                           });
}

void Browser::handleMenuChoice (int itemId, const juce::String& presetPath, const juce::String& irFile1, const juce::String& irFile2)
{
    // Slot 0 is IR 1 and slot 1 is IR 2. Nothing happens when no onLoadIr handler is set.
    auto loadIr = [this] (int slot, const juce::String& file)
    {
        if (onLoadIr != nullptr)
            onLoadIr (slot, juce::File (file));
    };

    auto showInFolder = [this] (const juce::String& path)
    {
        // The file is checked again at choice time, since it may have been removed after the menu
        // opened.
        if (isExistingFile (path))
            interaction->showInFolder (juce::File (path));
    };

    switch (itemId)
    {
        case loadIr1InSlot1Item: loadIr (0, irFile1); break;
        case loadIr1InSlot2Item: loadIr (1, irFile1); break;
        case loadIr2InSlot1Item: loadIr (0, irFile2); break;
        case loadIr2InSlot2Item: loadIr (1, irFile2); break;
        case showPresetItem:     showInFolder (presetPath); break;
        case showIr1Item:        showInFolder (irFile1); break;
        case showIr2Item:        showInFolder (irFile2); break;
        // Asks first, then rewrites every listed preset; it needs no row.
        case resetRatingsItem:   resetAllRating(); break;

        case setAuthorItem:
        case deletePresetItem:
        case deleteWithIrsItem:
        {
            // A refresh since the menu opened may have moved the preset to another row, or
            // taken it away.
            const auto row = rowOfPreset (presetPath);

            // A negative row means the preset is no longer listed, so the choice does nothing.
            if (row < 0)
                break;

            if (itemId == setAuthorItem)
                setAuthorForAll (row);
            else
                deleteSelectedPreset (row, itemId == deleteWithIrsItem);

            break;
        }

        default:
            break;
    }
}

//==============================================================================
void Browser::cellTextEdited (int columnId, int row, const juce::String& text)
{
    // Only columns from name to author, by their numeric order, trigger a refresh. The outcome is
    // always passed on, and report shows it only when it is a problem.
    const auto outcome = vesk::library::applyCellEdit (catalogue, columnId, row, text);

    if (columnId >= vesk::library::nameColumn && columnId <= vesk::library::authorColumn)
        refreshPresetList();

    interaction->report (outcome);
}

bool Browser::writePresetAttribute (int row, const juce::String& attribute, const juce::String& value, bool refreshAfter)
{
    // Succeeds only when the write result is exactly written; any other result counts as failure.
    const auto written = vesk::library::writePresetAttribute (juce::File (getPresetPath (row)), attribute, value)
                         == vesk::library::AttributeWrite::written;

    // Callers pass false for refreshAfter to write many rows and refresh once at the end.
    if (written && refreshAfter)
        refreshPresetList();

    return written;
}

void Browser::deleteSelectedPreset (int row, bool withIRs)
{
    const auto presetPath = getPresetPath (row);

    // A row with no preset path is ignored.
    if (presetPath.isEmpty())
        return;

    const juce::File presetFile (presetPath);
    const auto presetName = catalogue.getRowAttribute (row, "name");
    // The bank folder is copied, so the walk does not read the catalogue while it runs.
    const auto bank = catalogue.bankFolder;

    if (! withIRs)
    {
        // Without the IRs, no walk is needed, so the plan is made here and the question follows at
        // once.
        askToDelete (vesk::library::PresetDeletion::plan (presetFile, presetName, bank, false));
        return;
    }

    // Which IRs other presets use takes a walk of the bank: the question comes when it ends.
    deletionThread.start ([this, presetFile, presetName, bank] (const vesk::library::WalkThread::Job& job)
    {
        // The stop check lets the walk end early when the job is stopped or replaced. The question
        // is handed on through deliver only after the plan is complete.
        const auto deletion = vesk::library::PresetDeletion::plan (presetFile, presetName, bank, true, [&job] { return job.shouldStop(); });
        job.deliver ([this, deletion] { askToDelete (deletion); });
    });
}

void Browser::askToDelete (const vesk::library::PresetDeletion& deletion)
{
    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, deletion.getQuestionTitle(), deletion.getQuestionText(),
                              [browser = juce::Component::SafePointer<Browser> (this), deletion] (bool ok)
                              {
                                  // Deletes only on OK, and only if the browser still exists; the
                                  // plan captured here is the one acted on.
                                  if (browser != nullptr && ok)
                                      browser->performDeletion (deletion);
                              });
}

void Browser::performDeletion (const vesk::library::PresetDeletion& deletion)
{
    auto finished = [this] (const vesk::library::Outcome& outcome)
    {
        // The list is refreshed only when the deletion was done, but the outcome is reported
        // either way.
        if (outcome.wasDone())
            refreshPresetList();

        interaction->report (outcome);
    };

    if (! deletion.walksTheBank())
    {
        // A plan without IRs to weigh is performed right here, on the calling thread.
        finished (deletion.perform());
        return;
    }

    // The files it moves are moved whatever comes after: their outcome is always heard of.
    deletionThread.start ([deletion, finished] (const vesk::library::WalkThread::Job& job)
    {
        const auto outcome = deletion.perform ([&job] { return job.shouldStop(); });
        job.deliver ([finished, outcome] { finished (outcome); }, vesk::library::WalkThread::Replaced::deliver);
    });
}

void Browser::resetAllRating()
{
    // The paths are taken when the question is asked, so a list change before OK does not change
    // which presets are reset.
    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, "Reset Ratings", "Are you sure you want to reset all ratings?",
                              [browser = juce::Component::SafePointer<Browser> (this), paths = catalogue.getListedPresetPaths()] (bool ok)
                              {
                                  if (browser != nullptr && ok)
                                      browser->startRewrite (browser->ratingThread, paths, {});
                              });
}

void Browser::setAuthorForAll (int row)
{
    // The author to copy comes from the right-clicked row.
    const auto author = catalogue.getRowAttribute (row, "author");

    // Read from a file, so of any length; every preset would refuse it.
    if (author.length() > TextLimits::maximumTextChars)
        return interaction->showMessage (juce::MessageBoxIconType::WarningIcon, "Problem setting Author",
                                         "The Author of this Preset is longer than the " + juce::String (TextLimits::maximumTextChars)
                                             + " characters a Preset's Author may have, so no Preset was changed.");

    // The listed paths and the author are captured when the question is asked. The rewrite runs on
    // authorThread, apart from the ratings rewrite.
    interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, "Set Author for all",
                              juce::translate ("Are you sure you want to set " + author + " as author for all presets?"),
                              [browser = juce::Component::SafePointer<Browser> (this), paths = catalogue.getListedPresetPaths(), author] (bool ok)
                              {
                                  if (browser != nullptr && ok)
                                      browser->startRewrite (browser->authorThread, paths, author);
                              });
}
