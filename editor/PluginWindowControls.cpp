#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"

// What the window does when one of its controls reports a user action: it writes the bound
// parameter inside the host's change gesture and brings the displays that depend on it up to
// date. Values come back into the controls only through the refresh timer.

namespace
{
using Processor = VeskConvolver2AudioProcessor;

kestra::KestraParameter* knobParameter (juce::Slider* slider)
{
    auto* knob = dynamic_cast<kestra::KestraKnob*> (slider);
    return knob != nullptr ? knob->parameter : nullptr;
}

template <typename Control, size_t size>
bool isOneOf (const std::array<Control, size>& controls, const juce::Component* control)
{
    return std::any_of (controls.begin(), controls.end(), [control] (const Control& c) { return &c == control; });
}
} // namespace

void VeskConvolver2PluginWindow::writeInGesture (juce::AudioProcessorParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

//==============================================================================
void VeskConvolver2PluginWindow::sliderValueChanged (juce::Slider* slider)
{
    // Inside the gesture the knob opened: a drag, a reset or a typed value through its drag
    // notification, a wheel burst by the knob itself.
    if (auto* parameter = knobParameter (slider))
        parameter->setValueNotifyingHost ((float) slider->getValue());

    for (int s = 0; s < numSlots; ++s)
    {
        if (isOneOf (fadeKnobs[(size_t) s], slider))
            updateFadeDisplay (s);

        if (isOneOf (filterKnobs[(size_t) s], slider))
            refreshFilterBox (s, false);
    }
}

void VeskConvolver2PluginWindow::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = knobParameter (slider))
        parameter->beginChangeGesture();
}

void VeskConvolver2PluginWindow::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = knobParameter (slider))
        parameter->endChangeGesture();
}

//==============================================================================
bool VeskConvolver2PluginWindow::writeBoundButton (juce::Button* button)
{
    auto* bound = dynamic_cast<kestra::KestraButton*> (button);

    if (bound == nullptr || bound->parameter == nullptr)
        return false;

    writeInGesture (bound->parameter, bound->getToggleState() ? 1.0f : 0.0f);
    return true;
}

bool VeskConvolver2PluginWindow::writeSlotToggle (juce::Button* button)
{
    for (int s = 0; s < numSlots; ++s)
    {
        const auto slot = (size_t) s;

        if (button == &playButtons[slot])
        {
            // The player takes a copy of the processed IR as it is now, from its beginning.
            processor.auditionSlot (s, playButtons[slot].getToggleState());
            return true;
        }

        const std::pair<juce::Button*, Processor::SlotRow> toggles[] {
            { &reverseButtons[slot], Processor::reverseRow },
            { &phaseButtons[slot], Processor::phaseInvertRow },
            { &irBypassButtons[slot], Processor::irBypassRow },
        };

        for (const auto& [toggle, row] : toggles)
        {
            if (button == toggle)
            {
                writeInGesture (processor.slotParameters[(size_t) row][slot], toggle->getToggleState() ? 1.0f : 0.0f);
                return true;
            }
        }
    }

    return false;
}

void VeskConvolver2PluginWindow::selectFilterMode (int slot, int position)
{
    // The middle position lies just above one half, so that it rounds to the middle choice.
    static constexpr float positions[] { 0.0f, 0.501f, 1.0f };

    if (juce::isPositiveAndBelow (slot, numSlots) && juce::isPositiveAndBelow (position, (int) std::size (positions)))
        writeInGesture (processor.filterParameters[Processor::filterModeRow][(size_t) slot], positions[position]);
}

//==============================================================================
void VeskConvolver2PluginWindow::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto* box = dynamic_cast<kestra::KestraBox*> (comboBox);

    if (box == nullptr)
        return;

    if (box->parameter != nullptr)
        writeInGesture (box->parameter, box->getSelectedNormalisedValue());

    for (int s = 0; s < numSlots; ++s)
    {
        if (box == &filterBoxes[(size_t) s])
        {
            writeInGesture (processor.filterParameters[Processor::filterTypeRow][(size_t) s], box->getSelectedNormalisedValue());
            refreshFilterBox (s, true);
        }
    }
}
