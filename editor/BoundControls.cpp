/*
 * Turns lock messages into flags on the bound controls and keeps the processor's lock list in step
 * with those flags. Lock All and Unlock All set the flags through the applyLock overloads, and
 * then rebuildParameterLockList() rewrites the list from scratch. restoreLocks() goes the other
 * way, from a stored list to flags, without touching the list. The randomiser reads the same flags
 * through randomiserTargets().
 */
#include "editor/BoundControls.h"

#include "toolkit/ControlCommands.h"

bool BoundControls::handleLockMessage (const juce::String& message, KestraProcessor& processor) const
{
    using Commands = kestra::ControlCommands;

    if (message == Commands::lockAllMessage || message == Commands::unlockAllMessage)
    {
        setAllLocked (message == Commands::lockAllMessage, processor);
        return true;
    }

    if (message == Commands::lockUpdateMessage)
    {
        rebuildParameterLockList (processor);
        return true;
    }

    return false;
}

namespace
{
/** One control's part of Lock All / Unlock All and of a stored lock list being applied. */
void applyLock (kestra::KestraKnob& knob, bool lock)
{
    if (knob.lockEnabled)
    {
        // A lockable knob takes both flags here. A knob that is not lockable but offers the random
        // lock still gets randomLocked from the assignment below.
        knob.locked = knob.randomLocked = lock;
        knob.updateLockOverlay();
    }
    else
    {
        knob.lockOverlay.setVisible (false);
    }

    if (knob.randomLockEnabled)
        knob.randomLocked = lock;
}

void applyLock (kestra::KestraButton& button, bool lock)
{
    // A button without the lock offer stays locked: the bypass switch, which nothing may change.
    button.locked = true;

    if (button.lockEnabled)
    {
        button.locked = lock;
        button.lockOverlay.toFront (false);
        button.updateLockOverlay();
    }
}

void applyLock (kestra::KestraBox& box, bool lock)
{
    if (box.lockEnabled)
    {
        box.locked = box.randomLocked = lock;
        box.updateLockOverlay();
    }
}
} // namespace

void BoundControls::setAllLocked (bool lock, KestraProcessor& processor) const
{
    for (auto* knob : knobs)
        applyLock (*knob, lock);

    for (auto* button : buttons)
        applyLock (*button, lock);

    for (auto* box : boxes)
        applyLock (*box, lock);

    for (auto* lfoBox : lfoBoxes)
    {
        lfoBox->locked = lock;
        lfoBox->updateLockOverlay();
    }

    rebuildParameterLockList (processor);
}

void BoundControls::restoreLocks (const juce::StringArray& lockedParameterNames) const
{
    const auto isListed = [&lockedParameterNames] (const juce::AudioProcessorParameter* parameter)
    {
        // Names are read at 50 characters, the same length rebuildParameterLockList() writes them
        // with, so a stored name matches its parameter again.
        return parameter != nullptr && lockedParameterNames.contains (parameter->getName (50));
    };

    // Listed controls are locked. Unlisted ones are never unlocked here, so locks already set on
    // the window stay.
    for (auto* knob : knobs)
        if (isListed (knob->parameter))
            applyLock (*knob, true);

    for (auto* box : boxes)
        if (isListed (box->parameter))
            applyLock (*box, true);

    for (auto* button : buttons)
        if (isListed (button->parameter))
            applyLock (*button, true);

    // A restored project brings its EQ lock back too; otherwise the next change of any lock
    // would drop the EQ's names from the list.
    for (auto* button : eqEnableButtons)
        if (button != nullptr && isListed (button->parameter))
            applyLock (*button, true);

    for (auto* lfoBox : lfoBoxes)
        lfoBox->restoreLock (lockedParameterNames);
}

void BoundControls::rebuildParameterLockList (KestraProcessor& processor) const
{
    auto& names = processor.lockedParameterNames;
    // The list is rebuilt from empty on every call, so it reflects only the current flags.
    names.clear();

    for (const auto* knob : knobs)
        if (knob->parameter != nullptr && knob->locked)
            names.add (knob->parameter->getName (50));

    for (const auto* button : buttons)
        if (button->parameter != nullptr && button->locked)
            names.add (button->parameter->getName (50));

    // Unlike knobs and buttons, a box must also have lockEnabled to be listed.
    for (const auto* box : boxes)
        if (box->parameter != nullptr && box->lockEnabled && box->locked)
            names.add (box->parameter->getName (50));

    for (const auto* lfoBox : lfoBoxes)
        if (lfoBox->locked)
            names.addArray (lfoBox->getParameterNames());

    // A slot counts only while its EQ editor exists and its enable switch is bound to a parameter.
    for (int slot = 0; slot < (int) eqEnableButtons.size(); ++slot)
        if (const auto* enable = eqEnableButtons[(size_t) slot]; enable != nullptr && enable->parameter != nullptr && enable->locked)
            names.addArray (eqParameterNames (slot));

    // The same list joined with '|' characters; for example, names A and B become A|B.
    processor.parameterLockText = names.joinIntoString ("|");
}

ParameterRandomiser::Targets BoundControls::randomiserTargets() const
{
    ParameterRandomiser::Targets targets;

    // The third field is zero for knobs and switches, while boxes pass their item count.
    for (const auto* knob : knobs)
        targets.knobs.push_back ({ knob->parameter, knob->randomLocked || knob->locked, 0 });

    for (const auto* button : buttons)
        targets.switches.push_back ({ button->parameter, button->locked, 0 });

    for (const auto* box : boxes)
        targets.boxes.push_back ({ box->parameter, box->randomLocked || box->locked, box->getNumItems() });

    return targets;
}

juce::StringArray BoundControls::eqParameterNames (int slot)
{
    static const char* const baseNames[] { "EQ HighPass Freq ", "EQ Band1 Freq ", "EQ Band2 Freq ", "EQ Band3 Freq ",
                                           "EQ LowPass Freq ", "EQ HighPass Q ", "EQ Band1 Q ", "EQ Band2 Q ",
                                           "EQ Band3 Q ", "EQ LowPass Q ", "EQ Band1 Gain ", "EQ Band2 Gain ",
                                           "EQ Band3 Gain ", "EQ Enable " };
    juce::StringArray names;

    // Slot numbers are written 1-based: slot 0 gives fourteen names ending in " 1", such as EQ
    // HighPass Freq 1.
    for (const auto* base : baseNames)
        names.add (base + juce::String (slot + 1));

    return names;
}
