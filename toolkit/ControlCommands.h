#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestra
{
/** The lock and MIDI-learn command layer that every parameter-bound control carries: the flags
    its owner reads and sets, the right-click menu built from them, the padlock overlay, and one
    action message to the owner for every command.

    The messages are plain strings without a sender; a receiver that must know which control
    changed reads the flags. Nothing in the system switches MIDI learn on; its submenu and
    messages work as described once an owner does.

    [message thread]
*/
class ControlCommands : public juce::ActionBroadcaster
{
public:
    /** The menu layout and command numbers a control uses. */
    enum class Kind
    {
        knob,     // commands 1-8, lock items in a submenu, "Edit Value" first
        button,   // commands 1-7, lock items in the menu itself unless MIDI learn is offered
        box,      // commands 5-11, laid out as the button
        selector  // commands 5-8, the lock submenu only
    };

    /** The number each command carries in a kind's menu; 0 where the kind has no such command. */
    struct CommandNumbers
    {
        int lock, unlock, lockAll, unlockAll, learn, stopLearning, removeLearnt, editValue;
    };

    static CommandNumbers numbersFor (Kind) noexcept;

    static constexpr const char* lockUpdateMessage = "LockParameterUpdate";
    static constexpr const char* lockAllMessage = "LockParameterAll";
    static constexpr const char* unlockAllMessage = "unLockParameterAll";
    static constexpr const char* learnMessage = "midiLearning";
    static constexpr const char* learnCancelMessage = "midiLearnCancel";
    static constexpr const char* removeLearntMessage = "removeMidiLearned";

    /** Clears contextMenu and adds the items of the control's layout for the current flags. */
    void showContextMenu();

    /** Runs the command with this menu number; 0 (a dismissed menu) and unknown numbers do
        nothing. Every command sends exactly one message, after the flags have changed. */
    void handleMenuResult (int result);

    /** The result handler the menus are shown with. It is bound to the control, so it receives
        null (and does nothing) when the control was deleted while its menu was open. */
    static void menuCallback (int result, juce::Component* control);

    /** Makes the overlay a hidden child of the control's parent at the control's top left + 2,
        or of the control itself at (2, 2) when it has no parent yet; 13 x 13 either way. */
    void placeLockOverlay();

    /** Shows the overlay exactly while the control is visible and locked (and, where the
        control says so, lockEnabled). */
    void updateLockOverlay();

    bool lockEnabled = false;
    bool locked = false;
    bool randomLockEnabled = false;
    bool randomLocked = false;
    bool midiLearnEnabled = false;
    int midiLearnState = 0; // 0 idle, 1 learning, 2 a controller has been learnt
    int midiLearnedController = -1;
    bool midiLearnRemoveRequested = false;
    /** Swaps the left and right mouse buttons before a press is interpreted. */
    bool leftHandedMouse = false;

    /** Rebuilt from scratch every time the menu opens. */
    juce::PopupMenu contextMenu;
    /** 13 x 13, showing the embedded padlock; never takes a click. */
    juce::ImageComponent lockOverlay;

protected:
    enum class OverlayRule
    {
        visibleAndLocked,                // knob, box
        visibleLockedAndLockEnabled,     // button
        followsCommands                  // selectors: shown on Lock, hidden on Unlock
    };

    ControlCommands (juce::Component& control, Kind, OverlayRule);
    ~ControlCommands() override;

    /** The press as the control interprets it: left and right buttons swapped while
        leftHandedMouse is set. */
    juce::MouseEvent interpretPress (const juce::MouseEvent&) const;

    /** A right-button press, or a left-button press with Ctrl, as given. */
    static bool isPopupMenuClick (const juce::MouseEvent&) noexcept;

    /** Shows contextMenu asynchronously at the mouse over the target (the control unless
        given); itemHeight 0 keeps the look-and-feel's item height. An empty menu is not shown. */
    void openContextMenu (int itemHeight, juce::Component* target = nullptr);

    /** Gives contextMenu the control's current look-and-feel (construction, lookAndFeelChanged). */
    void takeMenuLookAndFeel();

    /** Whether the knob's "Edit Value" item is offered, and what it does. */
    virtual bool offersValueEditing() const { return false; }
    virtual void editValueFromMenu() {}

private:
    void addLockItems (juce::PopupMenu&) const;
    juce::PopupMenu lockSubmenu() const;
    juce::PopupMenu learnSubmenu() const;
    void setLocked (bool);

    juce::Component& control;
    const Kind kind;
    const OverlayRule overlayRule;
    const CommandNumbers numbers;
};
} // namespace kestra
