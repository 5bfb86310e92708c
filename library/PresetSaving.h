#pragma once

#include "library/AtomicFile.h"
#include "library/Outcome.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vesk::library
{
/** A preset file about to be saved into a bank: the document of the sound (its IR and photo
    paths already relative to the bank folder), where it goes and what happens to its IRs. */
struct PresetSave
{
    juce::File bankFolder;
    juce::File target;                      // bankFolder / name + ".mvp"
    ExistingFile existing = ExistingFile::keep;   // replace only what the person agreed to replace
    std::array<juce::String, 2> irPaths;    // the slots' IR paths as the sound holds them (full paths)
    bool copySamples = false;               // IR files outside the bank are copied into it
    juce::Array<juce::File> renderedIrFolders; // IRs rendered into these (the user's own) are copied in any case
};

/** The full path a slot's IR path names, when it names an existing file outside the bank; no
    file otherwise (an empty path, a relative one, the true-stereo stand-in, a missing file, a
    file inside the bank). */
juce::File irFileOutsideBank (const juce::String& irPath, const juce::File& bankFolder);

/** Writes the preset. IRs to copy (every slot's IR outside the bank with copySamples, and IRs
    in renderedIrFolders always, since those folders are the user's own, where no other user of
    the bank can read them) go into bankFolder / "Samples"
    without replacing anything: a file of that name with the same bytes is used, a different
    one keeps its name and the copy gets a number ("Hall 2.wav"). A rendered IR is named after
    the preset. The document's "WaveFile" and "WaveFile2" then name the copies relative to the
    bank. The file is written whole or not at all; with ExistingFile::keep a file that appeared
    at the target meanwhile is not replaced.

    A document the system's reader would not take back as a preset (checkedLibraryBytes: too
    large, or too costly to read) is refused and not written. On any failure nothing is left
    behind (new copies are taken away again) and the problem ("Problem saving Preset") says
    why. [message thread] */
Outcome savePresetFile (juce::XmlElement& document, const PresetSave& save);
} // namespace vesk::library
