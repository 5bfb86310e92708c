/*
 * Keeps the entries in parallel arrays and mirrors them into valueMenu with rebuildList. Every
 * user choice, from the list or the wheel, goes through pick, which updates the selection, the
 * wheel position, the display and the listeners. Timer 0 of ControlTimers starts when the list
 * closes and blocks wheel picks until its first firing stops it.
 */
#include "EntrySelector.h"

namespace kestra
{
EntrySelector::EntrySelector (double wheelInterval, bool lockOffered, int menuItemHeight)
    : ControlCommands (*this, Kind::selector, OverlayRule::followsCommands),
      contextMenuItemHeight (menuItemHeight)
{
    lockEnabled = lockOffered;
    wheelSlider.setMouseDragSensitivity (4);
    // The hidden slider spans 0 to 1 in steps of wheelInterval, and position 1 stands for the
    // first entry.
    wheelSlider.setRange (0.0, 1.0, wheelInterval);
    addChildComponent (lockOverlay);
    lockOverlay.setBounds (2, 2, 13, 13);
    // Set again at each left click in mouseDown, so the list follows a look-and-feel changed
    // later.
    valueMenu.setLookAndFeel (&getLookAndFeel());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

EntrySelector::~EntrySelector()
{
    // Both menus drop their look-and-feel pointer before the component goes.
    valueMenu.setLookAndFeel (nullptr);
    contextMenu.setLookAndFeel (nullptr);
}

void EntrySelector::setEntries (const juce::StringArray& texts, const juce::Array<double>& values, const juce::Array<int>& ids)
{
    entryTexts = texts;
    entryValues = values;
    entryIds = ids;
    rebuildList();
    showSelection();
}

void EntrySelector::setSelectedIndex (int index)
{
    selectedIndex = index;
    rebuildList();
    showSelection();
}

void EntrySelector::mouseDown (const juce::MouseEvent& original)
{
    const auto e = interpretPress (original);

    if (isPopupMenuClick (e))
    {
        // The context menu opens only when a lock is offered; otherwise a right click does
        // nothing.
        if (lockEnabled || randomLockEnabled)
        {
            showContextMenu();
            openContextMenu (contextMenuItemHeight, &menuTargetComponent());
        }

        return;
    }

    valueMenu.setLookAndFeel (&getLookAndFeel());
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&menuTargetComponent())
                             .withMousePosition()
                             .withStandardItemHeight (24);
    // forComponent hands listCallback a null selector when the component was deleted while the
    // menu was open.
    valueMenu.showMenuAsync (withListOptions (options), juce::ModalCallbackFunction::forComponent (listCallback, this));
}

void EntrySelector::listCallback (int result, EntrySelector* selector)
{
    if (selector == nullptr)
        return;

    // Started whether or not anything was picked, since a dismissed list is often followed by a
    // scroll too.
    selector->startTimer (0, 50);

    // Menu item ids are the position or entry id plus 1, so result 0 means the menu was dismissed
    // and result - 1 is what pick expects.
    if (result != 0)
        selector->pick (juce::jmin (result - 1, selector->entryValues.size() - 1));
}

void EntrySelector::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    wheelSlider.mouseWheelMove (e, wheel);

    const auto n = entryValues.size();

    if (n == 0)
        return;

    // Maps the wheel value to a position: 1 gives 0 and 0 gives n - 1; with n = 5, a value of 0.5
    // gives (int) (0.5 × 4) = 2.
    const auto k = juce::jmin ((int) ((1.0 - wheelSlider.getValue()) * (n - 1)), n - 1);

    if (k == selectedIndex || isTimerRunning (0))
        return;

    // The wheel yields a position, while pick expects an id when the entries carry ids.
    pick (numberedByPosition() ? k : entryIds[k]);
}

void EntrySelector::pick (int k)
{
    const auto n = entryValues.size();
    // indexOf gives -1 for an unknown id, which leaves nothing selected.
    selectedIndex = numberedByPosition() ? k : entryIds.indexOf (k);

    // One entry has nowhere to travel: it sits at the top of the wheel's range.
    wheelSlider.setValue (n > 1 ? 1.0 - (double) selectedIndex / (n - 1) : 1.0, juce::dontSendNotification);

    showSelection();

    if (! entryIds.isEmpty())
        rebuildList();

    sendChangeMessage();
}

void EntrySelector::rebuildList()
{
    valueMenu.clear();

    for (int i = 0; i < entryValues.size(); ++i)
    {
        if (separatorPositions.contains (i))
            valueMenu.addSeparator();

        // Uses the same plus-one scheme that listCallback undoes.
        const auto id = numberedByPosition() ? i + 1 : entryIds[i] + 1;
        valueMenu.addItem (id, entryTexts[i], true, i == selectedIndex);
    }
}

void EntrySelector::timerCallback (int)
{
    // A one-shot: the first firing ends the 50 ms block on the wheel.
    stopTimer (0);
}
} // namespace kestra
