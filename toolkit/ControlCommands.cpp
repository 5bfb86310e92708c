/*
 * Builds each parameter-bound control's lock and MIDI-learn right-click menu and carries out its
 * commands. numbersFor() gives every kind its own item numbers. showContextMenu() rebuilds
 * contextMenu from the current flags and the kind's layout, and openContextMenu() shows it
 * asynchronously with menuCallback bound to the control. The result reaches handleMenuResult(),
 * which changes the flags and then broadcasts one action message. The padlock overlay sits over
 * the control's corner, and updateLockOverlay() shows or hides it according to the kind's
 * OverlayRule.
 */
#include "ControlCommands.h"

#include "toolkit/EmbeddedIcons.h"
#include "toolkit/EmbeddedImages.h"

#include "BinaryData.h"

namespace kestra
{
ControlCommands::CommandNumbers ControlCommands::numbersFor (Kind kind) noexcept
{
    switch (kind)
    {
        // A number of 0 marks a command the kind does not offer; handleMenuResult() returns on 0
        // before any comparison, so such a command can never be chosen.
        case Kind::knob:     return { 1, 2, 3, 4, 5, 6, 7, 8 };
        case Kind::button:   return { 1, 2, 3, 4, 5, 6, 7, 0 };
        case Kind::box:      return { 5, 6, 7, 8, 9, 10, 11, 0 };
        case Kind::selector: return { 5, 6, 7, 8, 0, 0, 0, 0 };
    }

    // Reached only for an out-of-range Kind; every number is then 0.
    return {};
}

ControlCommands::ControlCommands (juce::Component& c, Kind k, OverlayRule rule)
    : control (c), kind (k), overlayRule (rule), numbers (numbersFor (k))
{
    // The padlock ignores clicks, so presses on it reach the control underneath.
    lockOverlay.setImage (EmbeddedImages::get (BinaryData::lock_png, BinaryData::lock_pngSize));
    lockOverlay.setInterceptsMouseClicks (false, false);
    lockOverlay.setSize (13, 13);
    takeMenuLookAndFeel();
}

ControlCommands::~ControlCommands()
{
    // Detached so the menu keeps no pointer to the control's look-and-feel after this object is
    // gone.
    contextMenu.setLookAndFeel (nullptr);
}

void ControlCommands::takeMenuLookAndFeel()
{
    contextMenu.setLookAndFeel (&control.getLookAndFeel());
}

void ControlCommands::addLockItems (juce::PopupMenu& menu) const
{
    // The icons take the control's label text colour, so they match its text.
    const auto iconColour = control.findColour (juce::Label::textColourId);

    // Only one of Lock and Unlock is offered: the one that would change the current state.
    if (locked)
        menu.addItem (numbers.unlock, "Unlock", true, false,
                      EmbeddedIcons::create (BinaryData::locksolid_svg, BinaryData::locksolid_svgSize, iconColour));
    else
        menu.addItem (numbers.lock, "Lock", true, false,
                      EmbeddedIcons::create (BinaryData::unlocksolid_svg, BinaryData::unlocksolid_svgSize, iconColour));

    menu.addSeparator();
    menu.addItem (numbers.lockAll, "Lock All");
    menu.addItem (numbers.unlockAll, "Unlock All");
}

juce::PopupMenu ControlCommands::lockSubmenu() const
{
    juce::PopupMenu submenu;
    addLockItems (submenu);
    return submenu;
}

juce::PopupMenu ControlCommands::learnSubmenu() const
{
    juce::PopupMenu submenu;

    switch (midiLearnState)
    {
        case 0:
            submenu.addItem (numbers.learn, "Learn...");
            break;
        case 1:
            submenu.addItem (numbers.learn, "Learning...", false);
            submenu.addItem (numbers.stopLearning, "Stop Learning");
            break;
        case 2:
            // With controller 74 the item reads "Remove CC(74)".
            submenu.addItem (numbers.removeLearnt, "Remove CC(" + juce::String (midiLearnedController) + ")");
            break;
        default:
            break;
    }

    return submenu;
}

void ControlCommands::showContextMenu()
{
    contextMenu.clear();
    // Taken again at every opening, so the menu follows a look-and-feel the control has changed
    // since construction.
    takeMenuLookAndFeel();

    switch (kind)
    {
        case Kind::knob:
            if (offersValueEditing())
            {
                contextMenu.addItem (numbers.editValue, "Edit Value");

                // Returns early when Edit Value is the knob's only item, so no separator follows
                // it.
                if (! midiLearnEnabled && ! lockEnabled)
                    return;

                contextMenu.addSeparator();
            }

            if (midiLearnEnabled)
            {
                contextMenu.addSubMenu ("MIDI Learn", learnSubmenu(), true);
                contextMenu.addSeparator();
            }

            if (lockEnabled)
                contextMenu.addSubMenu ("Parameter Lock", lockSubmenu(), true);

            break;

        // With MIDI learn on, the lock items move into a submenu above the learn submenu; without
        // it, they are added straight into the menu.
        case Kind::button:
        case Kind::box:
            if (midiLearnEnabled)
            {
                if (lockEnabled)
                {
                    contextMenu.addSubMenu ("Parameter Lock", lockSubmenu(), true);
                    contextMenu.addSeparator();
                }

                contextMenu.addSubMenu ("MIDI Learn", learnSubmenu(), true);
                contextMenu.addSeparator();
            }
            else if (lockEnabled)
            {
                addLockItems (contextMenu);
            }

            break;

        case Kind::selector:
            if (lockEnabled)
                contextMenu.addSubMenu ("Parameter Lock", lockSubmenu(), true);

            break;
    }
}

void ControlCommands::setLocked (bool shouldBeLocked)
{
    // The update message goes out even when lockEnabled is false and no flag changed; receivers
    // read the flags.
    if (lockEnabled)
    {
        locked = shouldBeLocked;

        // randomLocked follows locked only while randomLockEnabled is set.
        if (randomLockEnabled)
            randomLocked = shouldBeLocked;

        updateLockOverlay();
    }

    sendActionMessage (lockUpdateMessage);
}

void ControlCommands::handleMenuResult (int result)
{
    if (result == 0)
        return;

    if (result == numbers.lock)
        setLocked (true);
    else if (result == numbers.unlock)
        setLocked (false);
    else if (result == numbers.lockAll)
        sendActionMessage (lockAllMessage);
    else if (result == numbers.unlockAll)
        sendActionMessage (unlockAllMessage);
    else if (result == numbers.learn)
    {
        // The state changes before the message, so a receiver already sees learning; nothing in
        // this file sets state 2.
        midiLearnState = 1;
        sendActionMessage (learnMessage);
    }
    else if (result == numbers.stopLearning)
    {
        midiLearnState = 0;
        sendActionMessage (learnCancelMessage);
    }
    else if (result == numbers.removeLearnt)
    {
        midiLearnState = 0;
        // Set for the receiver of the message to read; this file never clears it.
        midiLearnRemoveRequested = true;
        sendActionMessage (removeLearntMessage);
    }
    else if (result == numbers.editValue)
        editValueFromMenu();
}

void ControlCommands::menuCallback (int result, juce::Component* control)
{
    // Handles the result only when the control component is itself a ControlCommands; a control
    // deleted while its menu was open arrives as null, and the cast fails.
    if (auto* commands = dynamic_cast<ControlCommands*> (control))
        commands->handleMenuResult (result);
}

void ControlCommands::placeLockOverlay()
{
    if (auto* parent = control.getParentComponent())
    {
        // As a sibling, the padlock is positioned in the parent's coordinates, using the control's
        // position at the time of this call.
        parent->addChildComponent (lockOverlay);
        lockOverlay.setBounds (control.getX() + 2, control.getY() + 2, 13, 13);
    }
    else
    {
        // Without a parent, the control's own coordinates are used.
        control.addChildComponent (lockOverlay);
        lockOverlay.setBounds (2, 2, 13, 13);
    }

    updateLockOverlay();
}

void ControlCommands::updateLockOverlay()
{
    switch (overlayRule)
    {
        case OverlayRule::visibleAndLocked:
            lockOverlay.setVisible (control.isVisible() && locked);
            break;

        case OverlayRule::visibleLockedAndLockEnabled:
            lockOverlay.setVisible (control.isVisible() && lockEnabled && locked);

            // Brought to the front without taking focus, so siblings added later do not cover it.
            if (lockOverlay.isVisible())
                lockOverlay.toFront (false);

            break;

        case OverlayRule::followsCommands:
            // This rule ignores whether the control is visible.
            lockOverlay.setVisible (locked);
            break;
    }
}

juce::MouseEvent ControlCommands::interpretPress (const juce::MouseEvent& e) const
{
    if (! leftHandedMouse)
        return e;

    // Both button bits are cleared and then set swapped: a left press comes out as a right press,
    // and a press with both buttons stays as both.
    auto flags = e.mods.getRawFlags() & ~(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);

    if (e.mods.isLeftButtonDown())
        flags |= juce::ModifierKeys::rightButtonModifier;

    if (e.mods.isRightButtonDown())
        flags |= juce::ModifierKeys::leftButtonModifier;

    // Rebuilds the event, copying every field except the modifiers.
    return { e.source, e.position, juce::ModifierKeys (flags), e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
             e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime,
             e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown() };
}

bool ControlCommands::isPopupMenuClick (const juce::MouseEvent& e) noexcept
{
    // Ctrl with the left button also opens the menu.
    return e.mods.isRightButtonDown() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown());
}

void ControlCommands::openContextMenu (int itemHeight, juce::Component* target)
{
    // An empty menu, such as a selector's with locking off, is never shown.
    if (contextMenu.getNumItems() == 0)
        return;

    auto* menuTarget = target != nullptr ? target : &control;
    auto options = juce::PopupMenu::Options().withTargetComponent (menuTarget).withMousePosition();

    if (itemHeight > 0)
        options = options.withStandardItemHeight (itemHeight);

    // Bound to the control, so the callback receives null when the control has been deleted before
    // the menu closes.
    contextMenu.showMenuAsync (options, juce::ModalCallbackFunction::forComponent (menuCallback, &control));
}
} // namespace kestra
