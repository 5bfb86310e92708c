#include "EditorSnapshots.h"

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/VeskConvolver2AudioProcessor.h"

namespace EditorSnapshots
{
std::unique_ptr<juce::Component> makeEditor (VeskConvolver2AudioProcessor& processor, State state)
{
    processor.currentPage = state.page;
    processor.currentIrSlot = state.slot;
    processor.uiScale = state.scale;

    // As a host opens it: prepared, so the displays that show the audio path's state (the
    // filter curves) show what the parameters set.
    processor.prepareToPlay (44100.0, 256);

    if (state.irLink)
        processor.irLinkParameter->setValueNotifyingHost (1.0f);

    std::unique_ptr<juce::Component> editor (processor.createEditor());

    // As the editor looks once its refresh has run, and its folders have been read (on threads of
    // their own): nothing may move on the first tick.
    if (auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow())
    {
        for (int i = 0; i < 20000 && (window->browserWrapper.browser.isListing() || window->presetBox.isScanning()); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        window->timerCallback (VeskConvolver2PluginWindow::refreshTimerId);
    }

    return editor;
}

std::unique_ptr<juce::Component> makeEditorWithAlert (VeskConvolver2AudioProcessor& processor, double scale)
{
    auto editor = makeEditor (processor, { 0, 0, false, scale });

    if (auto* window = dynamic_cast<VeskConvolver2ProcessorEditor&> (*editor).getWindow())
    {
        auto& saveWindow = window->browserWrapper.saveWindow;
        saveWindow.nameEditor.clear();
        saveWindow.savePreset();
    }

    return editor;
}
} // namespace EditorSnapshots
