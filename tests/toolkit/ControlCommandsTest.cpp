/*
 * Checks the context-menu and command layer shared by knobs, buttons and boxes. menuFor builds a
 * fresh control, sets its lock and MIDI-learn flags through applyFlags, calls showContextMenu and
 * renders contextMenu with describeMenu, so a whole menu is compared as one string. Commands are
 * driven through the static menuCallback with a result number and a control pointer, or through
 * handleMenuResult. Each command is checked for the flags it changes and for the single action
 * message it sends, collected with drainMessages. The lock-overlay tests put controls in a parent
 * component, and the MenuClicks fixture opens real menus in a window and counts them as modal
 * components.
 */
#include "toolkit/ImageBox.h"
#include "toolkit/KestraBox.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"
#include "toolkit/ValueBox.h"

#include "ControlTestFixture.h"

// The lock and MIDI-learn layer every control carries: the menu for each set of flags, the
// command behind each number and the message it sends, the padlock overlay, and when a
// click opens a menu at all.

using namespace vesk::test;

namespace
{
// The case tables fill these in order as {editValue, lockEnabled, midiLearn, locked, learnState}.
// A learnState of 0 offers Learn..., 1 shows a disabled Learning... beside Stop Learning, and 2
// offers Remove CC.
struct Flags
{
    bool editValue = false, lockEnabled = false, midiLearn = false, locked = false;
    int learnState = 0;
};

template <typename Control>
void applyFlags (Control& control, const Flags& flags)
{
    control.lockEnabled = flags.lockEnabled;
    control.midiLearnEnabled = flags.midiLearn;
    control.locked = flags.locked;
    control.midiLearnState = flags.learnState;
    // A fixed controller number, so the learnt case renders as "Remove CC(7)".
    control.midiLearnedController = 7;

    // Only a knob gets editValueEnabled; if constexpr keeps the assignment from being compiled for
    // other control types, which ignore the editValue flag.
    if constexpr (std::is_same_v<Control, kestra::KestraKnob>)
        control.editValueEnabled = flags.editValue;
}

template <typename Control>
juce::String menuFor (const Flags& flags)
{
    Control control;
    applyFlags (control, flags);
    control.showContextMenu();
    return describeMenu (control.contextMenu);
}

// The knob's lock submenu with nothing locked, reused by the right-click test at the end of the
// file.
const juce::String lockSubmenu = "Parameter Lock>[Lock=1 | --- | Lock All=3 | Unlock All=4]";
} // namespace

// On a knob the item IDs are Lock 1, Unlock 2, Lock All 3, Unlock All 4, Learn 5, Stop Learning 6,
// Remove 7 and Edit Value 8. Sections appear as Edit Value, MIDI Learn, Parameter Lock, split by
// separators. A MIDI Learn section with no lock section after it still ends in a separator, and
// with no flags the menu is empty.
TEST (ControlMenus, knobLayouts)
{
    const struct
    {
        Flags flags;
        const char* menu;
    } cases[] {
        { { true, false, false }, "Edit Value=8" },
        { { true, true, false }, "Edit Value=8 | --- | Parameter Lock>[Lock=1 | --- | Lock All=3 | Unlock All=4]" },
        { { true, true, false, true }, "Edit Value=8 | --- | Parameter Lock>[Unlock=2 | --- | Lock All=3 | Unlock All=4]" },
        { { false, true, false }, "Parameter Lock>[Lock=1 | --- | Lock All=3 | Unlock All=4]" },
        { { true, true, true, false, 0 },
          "Edit Value=8 | --- | MIDI Learn>[Learn...=5] | --- | Parameter Lock>[Lock=1 | --- | Lock All=3 | Unlock All=4]" },
        { { false, false, true, false, 1 }, "MIDI Learn>[Learning...=5(off) | Stop Learning=6] | ---" },
        { { false, true, true, false, 2 },
          "MIDI Learn>[Remove CC(7)=7] | --- | Parameter Lock>[Lock=1 | --- | Lock All=3 | Unlock All=4]" },
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu);
        EXPECT_EQ (menuFor<kestra::KestraKnob> (c.flags), c.menu);
    }
}

// Buttons keep the knob's numbers while boxes add 4 to each, from Lock 5 to Remove 11. With lock
// alone the lock items stand flat with no submenu. With MIDI learn as well, both sections sit in
// submenus, Parameter Lock first, and a separator ends the menu.
TEST (ControlMenus, buttonAndBoxLayouts)
{
    const struct
    {
        Flags flags;
        const char* button;
        const char* box;
    } cases[] {
        { { false, true }, "Lock=1 | --- | Lock All=3 | Unlock All=4", "Lock=5 | --- | Lock All=7 | Unlock All=8" },
        { { false, true, false, true }, "Unlock=2 | --- | Lock All=3 | Unlock All=4", "Unlock=6 | --- | Lock All=7 | Unlock All=8" },
        { { false, true, true },
          "Parameter Lock>[Lock=1 | --- | Lock All=3 | Unlock All=4] | --- | MIDI Learn>[Learn...=5] | ---",
          "Parameter Lock>[Lock=5 | --- | Lock All=7 | Unlock All=8] | --- | MIDI Learn>[Learn...=9] | ---" },
        { { false, false, true, false, 1 }, "MIDI Learn>[Learning...=5(off) | Stop Learning=6] | ---",
          "MIDI Learn>[Learning...=9(off) | Stop Learning=10] | ---" },
        { { false, false, true, false, 2 }, "MIDI Learn>[Remove CC(7)=7] | ---", "MIDI Learn>[Remove CC(7)=11] | ---" },
        { {}, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        EXPECT_EQ (menuFor<kestra::KestraButton> (c.flags), c.button);
        EXPECT_EQ (menuFor<kestra::KestraBox> (c.flags), c.box);
    }
}

TEST (ControlMenus, selectorLayouts)
{
    // A ValueBox offers the lock submenu without any flag set, numbered like a box from 5. An
    // ImageBox offers nothing until lock is turned on, and a locked one shows Unlock=6.
    kestra::ValueBox values;
    values.showContextMenu();
    EXPECT_EQ (describeMenu (values.contextMenu), "Parameter Lock>[Lock=5 | --- | Lock All=7 | Unlock All=8]");

    kestra::ImageBox images;
    images.showContextMenu();
    EXPECT_EQ (describeMenu (images.contextMenu), "");

    images.lockEnabled = true;
    images.locked = true;
    images.showContextMenu();
    EXPECT_EQ (describeMenu (images.contextMenu), "Parameter Lock>[Unlock=6 | --- | Lock All=7 | Unlock All=8]");
}

TEST (ControlMenus, lockItemsCarryPadlockIcons)
{
    kestra::KestraButton button;
    button.lockEnabled = true;
    button.showContextMenu();

    // The iterator walks the top level only; with lock alone the button's first item is the flat
    // Lock entry, which must carry an image.
    juce::PopupMenu::MenuItemIterator it (button.contextMenu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Lock");
    EXPECT_NE (it.getItem().image, nullptr);
}

TEST (ControlCommands, eachCommandChangesItsFlagsAndSendsOneMessage)
{
    using State = std::tuple<bool, bool, int, bool>; // locked, randomLocked, learn state, remove requested

    // The tuple is (locked, randomLocked, learn state, remove requested). Lock and Unlock set or
    // clear both lock flags together. Lock All and Unlock All leave this control's flags as they
    // were and only send a message. Learn moves state 0 to 1, Stop moves 1 to 0, and Remove moves
    // 2 to 0 and raises the remove request. Each box number is the knob's plus 4.
    const struct
    {
        const char* name;
        int knobNumber, boxNumber;
        State before, after;
        const char* message;
    } cases[] {
        { "lock", 1, 5, { false, false, 0, false }, { true, true, 0, false }, "LockParameterUpdate" },
        { "unlock", 2, 6, { true, true, 0, false }, { false, false, 0, false }, "LockParameterUpdate" },
        { "lock all", 3, 7, { false, false, 0, false }, { false, false, 0, false }, "LockParameterAll" },
        { "unlock all", 4, 8, { true, true, 0, false }, { true, true, 0, false }, "unLockParameterAll" },
        { "learn", 5, 9, { false, false, 0, false }, { false, false, 1, false }, "midiLearning" },
        { "stop learning", 6, 10, { false, false, 1, false }, { false, false, 0, false }, "midiLearnCancel" },
        { "remove learnt", 7, 11, { false, false, 2, false }, { false, false, 0, true }, "removeMidiLearned" },
    };

    // Each run enables lock and random lock and ties in the before state, so a command that clears
    // a flag can be told from one that leaves it alone.
    const auto run = [] (auto& control, int number, const State& before, const State& after, const char* message)
    {
        ActionLog log;
        control.addActionListener (&log);
        control.lockEnabled = true;
        control.randomLockEnabled = true;
        std::tie (control.locked, control.randomLocked, control.midiLearnState, control.midiLearnRemoveRequested) = before;

        // std::remove_reference_t<decltype (control)> recovers the control's class from the auto&
        // parameter, so KestraKnob's or KestraBox's static menuCallback is called the way the menu
        // calls it.
        std::remove_reference_t<decltype (control)>::menuCallback (number, &control);

        EXPECT_EQ (std::tie (control.locked, control.randomLocked, control.midiLearnState, control.midiLearnRemoveRequested), after);
        // drainMessages returns every message sent before its marker, so the command must have
        // sent exactly this one message.
        EXPECT_EQ (drainMessages (control, log), juce::StringArray (message));
        // The listener is removed before log goes out of scope at the end of the lambda.
        control.removeActionListener (&log);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kestra::KestraKnob knob;
        run (knob, c.knobNumber, c.before, c.after, c.message);
        kestra::KestraBox box;
        run (box, c.boxNumber, c.before, c.after, c.message);
    }
}

TEST (ControlCommands, aDismissedMenuOrADeletedControlDoesNothing)
{
    kestra::KestraKnob knob;
    ActionLog log;
    knob.addActionListener (&log);
    knob.lockEnabled = true;

    // Result 0 is what a dismissed menu delivers; it must neither lock the control nor send
    // anything.
    kestra::KestraKnob::menuCallback (0, &knob);
    EXPECT_FALSE (knob.locked);
    EXPECT_TRUE (drainMessages (knob, log).isEmpty());

    // Only a normal return is checked here; no state or message is asserted.
    kestra::KestraKnob::menuCallback (1, nullptr); // what the menu gets once its control is gone
    knob.removeActionListener (&log);
}

TEST (ControlCommands, lockWithoutLockEnabledOnlySendsTheMessage)
{
    kestra::KestraButton button;
    ActionLog log;
    button.addActionListener (&log);

    // lockEnabled keeps its default, so Lock sends LockParameterUpdate while locked stays false.
    button.handleMenuResult (1);

    EXPECT_FALSE (button.locked);
    EXPECT_EQ (drainMessages (button, log), juce::StringArray ("LockParameterUpdate"));
    button.removeActionListener (&log);
}

TEST (ControlCommands, selectorOverlayFollowsTheLockCommands)
{
    kestra::ValueBox values;
    values.setSize (80, 24);
    // 5 is a box's Lock number. The overlay appears at once as a 13-pixel square inset 2 pixels
    // from the box's corner, and 6 (Unlock) hides it.
    values.handleMenuResult (5);
    EXPECT_TRUE (values.locked);
    EXPECT_TRUE (values.lockOverlay.isVisible());
    EXPECT_EQ (values.lockOverlay.getBounds(), juce::Rectangle<int> (2, 2, 13, 13));
    values.handleMenuResult (6);
    EXPECT_FALSE (values.lockOverlay.isVisible());
}

TEST (LockOverlay, showsOnlyWhileTheControlShowsAndIsLocked)
{
    juce::Component page;
    kestra::KestraKnob knob;
    // addChildComponent adds the knob hidden, so the overlay's visibility can be followed as the
    // knob is shown and hidden.
    page.addChildComponent (knob);
    knob.setBounds (40, 30, 80, 80);
    // placeLockOverlay puts the overlay into the knob's parent, 2 pixels in from the knob's
    // origin: (40 + 2, 30 + 2) = (42, 32).
    knob.placeLockOverlay();
    knob.lockEnabled = true;

    EXPECT_EQ (knob.lockOverlay.getParentComponent(), &page);
    EXPECT_EQ (knob.lockOverlay.getBounds(), juce::Rectangle<int> (42, 32, 13, 13));
    bool clicksSelf = true, clicksChildren = true;
    // The overlay takes no clicks for itself or its children, so a click over the padlock still
    // reaches the knob underneath.
    knob.lockOverlay.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf || clicksChildren);

    knob.handleMenuResult (1); // locked while hidden
    EXPECT_TRUE (knob.locked);
    // Locking a hidden knob leaves the overlay hidden; it shows when setVisible (true) shows the
    // knob and hides again with it.
    EXPECT_FALSE (knob.lockOverlay.isVisible());

    knob.setVisible (true);
    EXPECT_TRUE (knob.lockOverlay.isVisible());
    knob.setVisible (false);
    EXPECT_FALSE (knob.lockOverlay.isVisible());
    knob.setVisible (true);
    knob.handleMenuResult (2);
    // Unlock hides the overlay even while the knob stays visible.
    EXPECT_FALSE (knob.lockOverlay.isVisible());
}

TEST (LockOverlay, buttonOverlayNeedsLockEnabledAndSitsOnTop)
{
    vesk::test::ControlTestProcessor processor;
    juce::Component page;
    juce::Component other;
    kestra::KestraButton button;
    page.addAndMakeVisible (button);
    const juce::Image off (juce::Image::ARGB, 40, 40, true), on (juce::Image::ARGB, 40, 40, true);
    // The overlay lands in the page at (12, 22), 2 pixels in from the 10 and 20 passed here.
    button.setupForBoolParameter (processor.reverse, off, on, 10, 20);
    page.addAndMakeVisible (other);

    EXPECT_EQ (button.lockOverlay.getParentComponent(), &page);
    EXPECT_EQ (button.lockOverlay.getBounds(), juce::Rectangle<int> (12, 22, 13, 13));

    // Result 1 shows the overlay although the test never set lockEnabled, while loose below, set
    // up with nullptr, keeps lockEnabled false.
    button.handleMenuResult (1);
    EXPECT_TRUE (button.lockOverlay.isVisible());
    // As the page's last child the overlay sits in front of other, which was added after the
    // button.
    EXPECT_EQ (page.getIndexOfChildComponent (&button.lockOverlay), page.getNumChildComponents() - 1);

    button.lockEnabled = false; // the bypass button: always locked, never shows it
    button.updateLockOverlay();
    EXPECT_FALSE (button.lockOverlay.isVisible());

    kestra::KestraButton loose;
    // With no parent yet, the overlay goes inside the button itself, at (2, 2).
    loose.setupForBoolParameter (nullptr, off, on, 0, 0);
    EXPECT_EQ (loose.lockOverlay.getParentComponent(), &loose);
    EXPECT_EQ (loose.lockOverlay.getBounds(), juce::Rectangle<int> (2, 2, 13, 13));
    EXPECT_FALSE (loose.lockEnabled);
}

//==============================================================================
namespace
{
// Controls go at (20, 20), 100 by 30, inside the fixture's visible window, so a menu opened from
// them has a window to open in.
class MenuClicks : public ControlWindowTest
{
protected:
    template <typename Control>
    void place (Control& control)
    {
        window.addAndMakeVisible (control);
        control.setBounds (20, 20, 100, 30);
    }
};
} // namespace

TEST_F (MenuClicks, rightClickOpensTheMenuInsideTheWindowOnlyWhenItHasItems)
{
    kestra::KestraButton unbound;
    place (unbound);
    // An unbound button has no menu items, so a right press opens nothing.
    unbound.mouseDown (mouseAt (unbound, { 5, 5 }, rightButton));
    EXPECT_EQ (openMenus(), 0);

    kestra::KestraBox box;
    place (box);
    box.midiLearnEnabled = true; // MIDI learn alone opens nothing on a box
    box.mouseDown (mouseAt (box, { 50, 5 }, rightButton));
    EXPECT_EQ (openMenus(), 0);

    box.lockEnabled = true;
    box.mouseDown (mouseAt (box, { 50, 5 }, rightButton));
    // ASSERT, because the next line reads the menu as modal component 0, which would not exist
    // without an open menu.
    ASSERT_EQ (openMenus(), 1);

    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    // The menu is a child of the window rather than a desktop window of its own.
    EXPECT_EQ (menu->getParentComponent(), &window);
    EXPECT_FALSE (menu->isOnDesktop());

    // Dismissed: the result 0 reaches the box, which changes nothing and says nothing.
    box.addActionListener (&actions);
    // Menus close asynchronously, so pumpUntil waits until no modal component remains before the
    // box's state and messages are read.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    EXPECT_FALSE (box.locked);
    EXPECT_TRUE (drainMessages (box, actions).isEmpty());
    box.removeActionListener (&actions);
}

TEST_F (MenuClicks, ctrlClickIsAMenuClickAndLeftHandedSwapsTheButtons)
{
    kestra::KestraButton button;
    place (button);
    const juce::Image off (juce::Image::ARGB, 40, 40, true), on (juce::Image::ARGB, 40, 40, true);
    button.setupForBoolParameter (processor.reverse, off, on, 20, 20);
    button.addListener (&writer);

    // Ctrl with the left button counts as a menu click: a menu opens and the writer records no
    // button click.
    button.mouseDown (mouseAt (button, { 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (openMenus(), 1);
    EXPECT_EQ (writer.clicks, 0);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));

    // With leftHandedMouse the right button acts as the main one. Press and release toggle the
    // button, the writer counts one click and writes 1 to reverse, and the left button then opens
    // the menu.
    button.leftHandedMouse = true;
    button.mouseDown (mouseAt (button, { 5, 5 }, rightButton));
    button.mouseUp (mouseAt (button, { 5, 5 }, {}));
    EXPECT_EQ (openMenus(), 0);
    EXPECT_EQ (writer.clicks, 1);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (processor.reverse->getValue(), 1.0f);

    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    EXPECT_EQ (openMenus(), 1);
    EXPECT_EQ (writer.clicks, 1);
}

TEST_F (MenuClicks, knobOpensItsMenuOnTheRightButton)
{
    kestra::KestraKnob knob;
    window.addAndMakeVisible (knob);
    knob.setupForParameter (processor.gain, numberedStrip (129, 20), 129, 20, 20);

    // The right press opens the menu without moving the knob's value, which stays at 0.5, and the
    // release clears mouseHeld.
    knob.mouseDown (mouseAt (knob, { 5, 5 }, rightButton));
    EXPECT_EQ (openMenus(), 1);
    EXPECT_EQ (describeMenu (knob.contextMenu), "Edit Value=8 | --- | " + lockSubmenu);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    knob.mouseUp (mouseAt (knob, { 5, 5 }, {}));
    EXPECT_FALSE (knob.mouseHeld);
}
