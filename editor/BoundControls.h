#pragma once

#include "editor/LFOBoxComponent.h"
#include "processor/KestraProcessor.h"
#include "processor/ParameterRandomiser.h"
#include "toolkit/KestraBox.h"
#include "toolkit/KestraButton.h"
#include "toolkit/KestraKnob.h"

#include <array>
#include <vector>

/** The window's parameter-bound controls, in binding order, as the lock commands and the
    randomiser walk them. The window fills the lists while it binds its controls; the pointers
    must stay valid while the lists are used. [message thread] */
struct BoundControls
{
    std::vector<kestra::KestraKnob*> knobs;
    std::vector<kestra::KestraButton*> buttons;
    std::vector<kestra::KestraBox*> boxes;
    std::vector<LFOBoxComponent*> lfoBoxes;
    /** The enable switch of each slot's EQ editor; null while that editor does not exist. */
    std::array<kestra::KestraButton*, 2> eqEnableButtons {};

    /** The controls' reaction to a lock message of any of them: "LockParameterUpdate" rebuilds
        the processor's lock list, "LockParameterAll" and "unLockParameterAll" first lock or
        unlock every lockable control (setAllLocked). Returns whether the message was one of
        these three; any other message changes nothing. */
    bool handleLockMessage (const juce::String& message, KestraProcessor&) const;

    /** Lock All (true) and Unlock All (false) over every control, then the lock list rebuilt:
        - knobs with lockEnabled: locked and randomLocked; the padlock follows; a knob without
          lockEnabled hides its padlock; a knob with randomLockEnabled also takes randomLocked;
        - buttons with lockEnabled: locked, the padlock brought to the front; a button without
          lockEnabled stays locked (the bypass switch, which nothing may change);
        - boxes with lockEnabled: locked and randomLocked, the padlock follows;
        - LFO boxes: locked, the padlock follows. */
    void setAllLocked (bool lock, KestraProcessor&) const;

    /** A stored lock list applied to the controls: every control whose parameter is listed
        (an LFO box: either of its two) is locked as Lock All locks it; the others stay as
        they are, LFO boxes follow the list. */
    void restoreLocks (const juce::StringArray& lockedParameterNames) const;

    /** The processor's lock list from the controls' flags, in this order: the parameter names
        of the locked knobs, of the locked buttons, of the lockEnabled and locked boxes, the
        two names of each locked LFO box; then for slot 1 and slot 2 whose EQ enable switch is
        bound and locked, that slot's fourteen EQ parameters (eqParameterNames). The list's text
        ("|"-joined) follows, for the host state. */
    void rebuildParameterLockList (KestraProcessor&) const;

    /** The randomiser's view of the knobs, buttons and boxes: a knob or box counts as locked
        with its random lock or its lock, a button with its lock; a box gives its item count. */
    ParameterRandomiser::Targets randomiserTargets() const;

    /** The fourteen EQ parameters of a slot (0 or 1) that its EQ enable lock locks. */
    static juce::StringArray eqParameterNames (int slot);
};
