/*
 * Builds the plugin's whole editor in a chosen state so it can be captured as a picture.
 * makeEditor writes the page, slot and scale into the processor and prepares it at the host rate.
 * It then creates the editor, pumps the message loop until the browser's listing and the preset
 * scan stop, and runs one refresh tick by hand. The other functions either set parameters before
 * calling makeEditor, or call it and then drive its window into a state: a failed save, an alert
 * overlay, or an ended export. Each dynamic_cast to a reference throws std::bad_cast if
 * createEditor returns another type, and each step on the window is skipped when getWindow gives
 * null.
 */
#include "EditorSnapshots.h"

#include <algorithm>

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/MessageFamilies.h"
#include "toolkit/AlertOverlay.h"

namespace EditorSnapshots
{
std::unique_ptr<juce::Component> makeEditor (VeskConvolver2AudioProcessor& processor, State state)
{
    // These fields are written before createEditor runs, so the editor is built over the requested
    // page, slot and scale.
    processor.currentPage = state.page;
    processor.currentIrSlot = state.slot;
    processor.uiScale = state.scale;

    // As a host opens it: prepared, so the displays that show the audio path's state (the
    // filter curves) show what the parameters set.
    processor.prepareToPlay (state.hostRate, 256);

    // Only a true value touches the parameter; false leaves IR link however it already stood.
    if (state.irLink)
        processor.irLinkParameter->setValueNotifyingHost (1.0f);

    std::unique_ptr<juce::Component> editor (processor.createEditor());

    // As the editor looks once its refresh has run, and its folders have been read (on threads of
    // their own): nothing may move on the first tick.
    if (auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow())
    {
        // Each pass dispatches for 1 ms, so the wait gives up after about 20000 passes (roughly 20
        // s) even if listing or scanning never finishes.
        for (int i = 0; i < 20000 && (window->browserWrapper.browser.isListing() || window->presetBox.isScanning()); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // Calling the callback directly with the refresh id makes the first refresh happen now,
        // not when the timer next fires.
        window->timerCallback (VeskConvolver2PluginWindow::refreshTimerId);
    }

    return editor;
}

// Sets both slots' filters first, then builds the editor on page 5 so the curves reflect these
// parameters once prepared at hostRate.
std::unique_ptr<juce::Component> makeFiltersPage (VeskConvolver2AudioProcessor& processor, float resonance, float cutoffHz,
                                                  double hostRate)
{
    using Processor = VeskConvolver2AudioProcessor;

    // s is the slot index: 0 gets the 2-pole low-pass and 1 the 4-pole one.
    for (size_t s = 0; s < 2; ++s)
    {
        auto& type = *processor.filterParameters[Processor::filterTypeRow][s];
        auto& cutoff = *processor.filterParameters[Processor::filterCutoffRow][s];
        processor.filterParameters[Processor::filterEnableRow][s]->setValueNotifyingHost (1.0f);
        processor.filterParameters[Processor::filterResonanceRow][s]->setValueNotifyingHost (resonance);
        // getValueForText turns the choice's display text into the normalised value
        // setValueNotifyingHost expects.
        type.setValueNotifyingHost (type.getValueForText (s == 0 ? "LowPass 2-pole" : "LowPass 4-pole"));
        // cutoffHz is in hertz and is mapped through the parameter's own range, e.g. the default
        // 2000 Hz becomes its normalised position.
        cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (cutoffHz));
    }

    return makeEditor (processor, { 5, 0, false, 1.0, hostRate });
}

std::unique_ptr<juce::Component> makeEditorWithAlert (VeskConvolver2AudioProcessor& processor, double scale)
{
    // hostRate is left at its default of 44100 here.
    auto editor = makeEditor (processor, { 0, 0, false, scale });

    if (auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow())
    {
        auto& saveWindow = window->browserWrapper.saveWindow;
        // An empty name makes savePreset fail, which raises the alert the picture is meant to
        // show.
        saveWindow.nameEditor.clear();
        saveWindow.savePreset();
    }

    return editor;
}

std::unique_ptr<juce::Component> makeEditorWithFamilyMessage (VeskConvolver2AudioProcessor& processor, const juce::String& id)
{
    std::vector<vesk::test::FamilyMessage> messages;

    {
        // A temp file path is made into a folder only for makeFamilyMessages and is deleted as
        // soon as the list is built, before the editor exists.
        const auto folder = juce::File::createTempFile ("messages");
        folder.createDirectory();
        messages = vesk::test::makeFamilyMessages (folder);
        folder.deleteRecursively();
    }

    auto editor = makeEditor (processor, {});
    auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow();
    // Looks the message up by id; an unknown id leaves message at end().
    const auto message = std::find_if (messages.begin(), messages.end(), [&id] (const auto& m) { return m.id == id; });

    // A found message picks the warning icon when warns is set, otherwise info; an unknown id
    // still shows an info alert titled with the id itself.
    if (window != nullptr && message != messages.end())
        kestra::AlertOverlay::show (*window, message->warns ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                                    message->title, message->text, "OK", {}, {});
    else if (window != nullptr)
        kestra::AlertOverlay::show (*window, juce::MessageBoxIconType::InfoIcon, id, "Not made here: it needs a file system mounted.",
                                    "OK", {}, {});

    return editor;
}
// No export runs: a Result is filled by hand and passed to the export page as if one had just
// ended.
std::unique_ptr<juce::Component> makeEditorAfterExport (VeskConvolver2AudioProcessor& processor, const juce::String& ending)
{
    auto editor = makeEditor (processor, { VeskConvolver2PluginWindow::exportPageIndex, 0, false, 1.0 });

    if (auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow())
    {
        vesk::library::IrExport::Result result;
        result.file = processor.exportFile.getSiblingFile ("VeskConvolver-Export (2).wav");

        // Only the exact string "clipped" gives the written-with-clipping result; any other ending
        // gives the failure result.
        if (ending == "clipped")
        {
            result.status = vesk::library::IrExport::Result::Status::written;
            result.clippedSamples = 432;
        }
        else
        {
            result.problem = vesk::library::Outcome::problem ("Problem exporting IR", "The IR could not be converted from 96000 Hz to 44100 Hz: "
                                                              "malloc failed. VeskConvolver-Export (2).wav was not written.");
        }

        window->exportPage.exportEnded (result);
    }

    return editor;
}
} // namespace EditorSnapshots
