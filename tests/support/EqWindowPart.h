#pragma once

#include "editor/EQWrapperEditor.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <optional>

namespace vesk::test
{
/** What the editor window does for one slot's EQ, until the window exists: it shows the
    processor's EQ editor of the slot at its place, bound to the slot's EQ parameters, and hears
    the enable button's commands. The processor's first editor must have made the EQ editors. */
struct EqWindowPart : juce::Component,
                      juce::ActionListener
{
    EqWindowPart (VeskConvolver2AudioProcessor& p, int slot)
    {
        using Processor = VeskConvolver2AudioProcessor;
        setSize (1100, 700);

        const Processor::SlotRow rows[] { Processor::eqHighPassQRow, Processor::eqHighPassFreqRow,
                                          Processor::eqBand1GainRow, Processor::eqBand1FreqRow, Processor::eqBand1QRow,
                                          Processor::eqBand2GainRow, Processor::eqBand2FreqRow, Processor::eqBand2QRow,
                                          Processor::eqBand3GainRow, Processor::eqBand3FreqRow, Processor::eqBand3QRow,
                                          Processor::eqLowPassQRow, Processor::eqLowPassFreqRow };
        EQWrapperEditor::Parameters parameters;

        for (size_t i = 0; i < parameters.size(); ++i)
            parameters[i] = dynamic_cast<kestra::KestraParameterFloat*> (p.slotParameters[rows[i]][(size_t) slot]);

        auto* enable = dynamic_cast<kestra::KestraParameterBool*> (p.slotParameters[Processor::eqEnableRow][(size_t) slot]);
        attachment.emplace (*p.eqEditors[(size_t) slot], *this, bounds, parameters, enable, *this);
    }

    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    /** The EQ area of the window. */
    static inline const juce::Rectangle<int> bounds { 445, 92, 412, 216 };

    juce::StringArray messages;
    std::optional<EQWrapperEditor::WindowAttachment> attachment;
};
} // namespace vesk::test
