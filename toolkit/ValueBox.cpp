/*
 * Shows an entry selector's choice in a label laid over the whole selector, which lets clicks pass
 * through to it, and shapes its popup list.
 */
#include "ValueBox.h"

namespace kestra
{
ValueBox::ValueBox() : EntrySelector (0.001, true, 0)
{
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (juce::Font (16.0f));
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);
    // Called here so the label shows "x" before any entries arrive.
    showSelection();
}

void ValueBox::resized()
{
    valueLabel.setBounds (getLocalBounds());
}

void ValueBox::showSelection()
{
    if (entryValues.isEmpty())
        valueLabel.setText ("x", juce::dontSendNotification);
    else
        valueLabel.setText (entryTexts[selectedIndex], juce::dontSendNotification);
}

juce::Component& ValueBox::menuTargetComponent()
{
    // Set once on first use; the selector stays the target from then on unless the owner assigns
    // another.
    if (menuTarget == nullptr)
        menuTarget = this;

    return *menuTarget;
}

juce::PopupMenu::Options ValueBox::withListOptions (juce::PopupMenu::Options options)
{
    return options.withMinimumWidth (getWidth()).withMaximumNumColumns (1);
}
} // namespace kestra
