#include "EditorSnapshots.h"

#include "processor/VeskConvolver2AudioProcessor.h"

namespace EditorSnapshots
{
std::unique_ptr<juce::Component> makeEditor (VeskConvolver2AudioProcessor& processor, State state)
{
    processor.currentPage = state.page;
    processor.currentIrSlot = state.slot;
    processor.uiScale = state.scale;

    if (state.irLink)
        processor.irLinkParameter->setValueNotifyingHost (1.0f);

    return std::unique_ptr<juce::Component> (processor.createEditor());
}
} // namespace EditorSnapshots
