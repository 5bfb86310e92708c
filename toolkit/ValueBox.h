#pragma once

#include "toolkit/EntrySelector.h"

namespace kestra
{
/** A selector that shows the chosen entry's text ("x" while it has no entries); its list is at
    least as wide as the selector, in one column, with separators where asked. Offers the lock
    commands by default. [message thread] */
class ValueBox : public EntrySelector
{
public:
    ValueBox();

    void resized() override;

    /** The component the menus are shown over; the selector itself from the first click on
        when none is set. Not owned. */
    juce::Component* menuTarget = nullptr;
    /** Fills the selector, centred, 16 pixels high; takes no clicks. */
    juce::Label valueLabel;

private:
    void showSelection() override;
    juce::Component& menuTargetComponent() override;
    juce::PopupMenu::Options withListOptions (juce::PopupMenu::Options) override;
};
} // namespace kestra
