#pragma once

#include "toolkit/ControlCommands.h"
#include "toolkit/ControlTimers.h"

namespace kestra
{
/** What the value and image selectors share: a list of entries that a left click opens as a
    pop-up menu (the current entry ticked), that the mouse wheel steps through (up: towards the
    first entry), and whose choice by the user is announced as a change message; with the lock
    menu (commands 5 to 8), overlay and messages of ControlCommands. Not bound to a parameter.

    For 50 ms after the list closes the wheel does nothing, so the scroll that often follows a
    pick does not undo it.

    [message thread]
*/
class EntrySelector : public juce::Component,
                      public ControlTimers,
                      public juce::ChangeBroadcaster,
                      public ControlCommands
{
public:
    ~EntrySelector() override;

    /** The entries: their texts, one value each (the number of values is the number of
        entries), and their menu ids minus 1 ({ -1 }: numbered by position). Rebuilds the list
        and shows the selection; sends nothing. */
    void setEntries (const juce::StringArray& texts, const juce::Array<double>& values, const juce::Array<int>& ids = { -1 });

    /** Selects an entry by position (-1 for none) and shows it; sends nothing. */
    void setSelectedIndex (int);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback (int) override;

    /** Never shown: turns wheel events into a position 0..1 (1 = the first entry). */
    juce::Slider wheelSlider;
    juce::StringArray entryTexts;
    juce::Array<double> entryValues;
    juce::Array<int> entryIds { -1 };
    /** Positions before which the list shows a separator (value selector). */
    juce::Array<int> separatorPositions;
    int selectedIndex = -1;
    juce::PopupMenu valueMenu;

protected:
    EntrySelector (double wheelInterval, bool lockOffered, int menuItemHeight);

    /** Shows the selected entry (text or picture). */
    virtual void showSelection() = 0;
    /** The component the menus are shown over. */
    virtual juce::Component& menuTargetComponent() = 0;
    /** The list's options beyond target, position and item height. */
    virtual juce::PopupMenu::Options withListOptions (juce::PopupMenu::Options options) { return options; }

private:
    static void listCallback (int result, EntrySelector*);
    bool numberedByPosition() const { return entryIds.isEmpty() || entryIds.getFirst() == -1; }
    /** Steps 2 to 6 of a pick: k is a position, or an entry id when the entries carry ids. */
    void pick (int k);
    void rebuildList();

    const int contextMenuItemHeight;
};
} // namespace kestra
