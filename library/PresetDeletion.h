#pragma once

#include "library/Outcome.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::library
{
class PresetCatalogue;

/** A delete of one preset, with or without its IR files, captured when the question is asked
    so that the answer acts on the files the person was asked about, whatever the list shows
    by then.

    Of the preset's IR files, only those inside the bank folder (the folder the catalogue
    lists, which may be the banks root itself) and used by no other preset of that bank
    (sub-folders and hidden presets included) go to the trash; the question names both those
    and the ones kept. The answer looks again: an IR that another preset has started to use
    meanwhile stays, and so do the IRs of a preset that could not be moved to the trash. */
class PresetDeletion
{
public:
    /** What deleting the row would do, read from disk now. An empty plan (no preset file)
        for a row that does not exist. With IRs this walks the bank: not on the message
        thread. */
    static PresetDeletion plan (const PresetCatalogue& catalogue, int row, bool withIrs);

    /** The same for a preset file of the bank folder, shown under that name. shouldStop ends
        the walk early (the plan then keeps every IR). [any thread] */
    static PresetDeletion plan (const juce::File& presetFile, const juce::String& presetName, const juce::File& bankFolder,
                                bool withIrs, const std::function<bool()>& shouldStop = {});

    /** Whether perform() walks the bank to look again at which IRs other presets use. */
    bool walksTheBank() const noexcept { return ! irsToTrash.isEmpty(); }

    juce::String getQuestionTitle() const { return "Delete Preset"; }
    juce::String getQuestionText() const;

    /** Moves the preset file, and the IR files planned with it, into the trash; a preset file that no
        longer exists does nothing. A move that fails is reported ("Problem deleting Preset")
        with its reason; what was moved stays in the trash. When walksTheBank(), not on the
        message thread; otherwise on any thread. shouldStop ends the walk early: the preset
        goes, every IR stays. */
    Outcome perform (const std::function<bool()>& shouldStop = {}) const;

    juce::File presetFile;
    juce::String presetName;
    juce::File bankFolder;
    bool withIrs = false;
    juce::Array<juce::File> irsToTrash;     // inside the bank and used by no other preset
    juce::Array<juce::File> irsOutside;     // kept: outside the bank folder
    juce::Array<juce::File> irsShared;      // kept: other presets of the bank use them
    bool bankSearchedWhole = true;          // false: the walk stopped at a limit, so every IR of the bank is kept
};
} // namespace vesk::library
