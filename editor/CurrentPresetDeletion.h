#pragma once

#include "library/BrowserInteraction.h"

#include <juce_core/juce_core.h>

#include <functional>

class KestraProcessor;

/** The top bar's delete: the preset the processor loaded last goes to the trash, after a
    question.

    Only the current preset is ever deleted, and only when it is a preset file (an existing
    regular ".mvp" file): nothing is asked for "Init" or for no preset. The answer acts on the
    file asked about, whatever has been loaded since; the file goes to the desktop's trash, and
    a move that fails is reported ("Problem deleting Preset", with the reason). The sound that
    plays and the processor's current preset stay as they are.

    The owner (the window) keeps this object as a member: an answer that arrives after the
    object is gone (the host closed the editor while the question was open) does nothing.
    [message thread] */
class CurrentPresetDeletion
{
public:
    /** answered runs after every OK, whether or not the move succeeded (the window rescans its
        preset selector and the browser's list then). */
    CurrentPresetDeletion (KestraProcessor&, vesk::library::BrowserInteraction&, std::function<void()> answered);
    ~CurrentPresetDeletion();

    /** The file a delete would act on now; no file when there is none to delete. */
    static juce::File getDeletableFile (const KestraProcessor&);

    /** Asks whether to delete the current preset; returns false, asking nothing, when there is
        none to delete. */
    bool ask();

private:
    void deleteAnswered (const juce::File& preset);

    KestraProcessor& processor;
    vesk::library::BrowserInteraction& interaction;
    std::function<void()> onAnswered;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CurrentPresetDeletion)
    JUCE_DECLARE_NON_COPYABLE (CurrentPresetDeletion)
};
