/*
 * Saves a sound's document as a preset file into a bank folder. First, for each IR slot whose file
 * lies outside the bank and must be copied in, the file is copied into the bank's "Samples" folder
 * and the slot's attribute is pointed at the copy. Then the whole document is written under the
 * preset file lock. Every file and folder this creates is collected in made, and deleted again on
 * any failure before the problem is returned.
 */
#include "library/PresetSaving.h"

#include "engine/AudioFileCheck.h"
#include "library/LibraryFiles.h"
#include "library/LibraryXml.h"
#include "library/PresetEdits.h"
#include "processor/FolderMaking.h"
#include "processor/PresetDocument.h"

#include <algorithm>

namespace vesk::library
{
namespace
{
    const juce::String problemTitle ("Problem saving Preset");
    // Indexed by slot: irPaths has two entries, so slot 0 sets "WaveFile" and slot 1 sets
    // "WaveFile2".
    constexpr const char* irAttributes[] { "WaveFile", "WaveFile2" };
} // namespace

juce::File irFileOutsideBank (const juce::String& irPath, const juce::File& bankFolder)
{
    const auto file = PresetDocument::fileAt (irPath);

    // A missing file or one already inside the bank needs no copy, so the empty File tells the
    // caller to leave that slot alone.
    if (! file.existsAsFile() || isInsideFolder (file, bankFolder))
        return {};

    return file;
}

Outcome savePresetFile (juce::XmlElement& document, const PresetSave& save)
{
    auto* state = document.getChildByName ("STATE");

    // This is checked before anything is created, so this failure leaves nothing to take away.
    if (state == nullptr)
        return Outcome::problem (problemTitle, "The sound has no state to save.");

    const auto samplesFolder = childOf (save.bankFolder, "Samples");
    juce::Array<juce::File> made;    // new copies (and a new "Samples" folder), taken away again on failure
    // Deletes in reverse order of creation, so the copies go before a "Samples" folder made
    // earlier; a directory can only be deleted once it is empty.
    const auto drop = [&made]
    {
        for (int i = made.size(); --i >= 0;)
            made.getReference (i).deleteFile();
    };
    const auto presetName = save.target.getFileNameWithoutExtension();

    for (size_t slot = 0; slot < save.irPaths.size(); ++slot)
    {
        const auto ir = irFileOutsideBank (save.irPaths[slot], save.bankFolder);

        if (ir == juce::File())
            continue;

        // Empty entries in renderedIrFolders are skipped rather than tested as folders.
        const auto rendered = std::any_of (save.renderedIrFolders.begin(), save.renderedIrFolders.end(),
                                           [&ir] (const juce::File& folder) { return folder != juce::File() && isInsideFolder (ir, folder); });

        // An outside IR that is neither rendered nor to be copied keeps the path the document
        // already holds.
        if (! rendered && ! save.copySamples)
            continue;

        // The folder is only made once some IR really needs copying, so a save without copies
        // leaves no empty "Samples" folder behind.
        const auto madeFolders = kestra::makeFolders (samplesFolder);
        made.addArray (madeFolders.made);

        if (! madeFolders.succeeded())
        {
            drop();
            return Outcome::problem (problemTitle, madeFolders.describeFailure());
        }

        // For example, an IR rendered for preset "Warm Room" is copied as "Warm Room" plus its own
        // extension, while an ordinary IR "Hall.wav" keeps the name "Hall". Files larger than the
        // audio check's maximum are not copied.
        const auto copy = copyWithoutReplacing (ir, samplesFolder, rendered ? presetName : ir.getFileNameWithoutExtension(),
                                                ir.getFileExtension(), {}, kestra::AudioFileCheck::maximumFileBytes);

        if (! copy.succeeded())
        {
            drop();
            return Outcome::problem (problemTitle, "The IR file \"" + ir.getFullPathName() + "\" could not be copied into the Bank: " + copy.error);
        }

        // Only a newly created copy is recorded. An identical file that already existed and was
        // reused is not deleted if the save fails later.
        if (copy.created)
            made.add (copy.file);

        // The slot now names the copy by its path relative to the bank folder, inside "Samples".
        state->setAttribute (irAttributes[slot], copy.file.getRelativePathFrom (save.bankFolder));
    }

    LibraryWrite written;

    {
        // The write takes the shared preset file lock, so other writers holding the same lock
        // cannot interleave with it.
        const juce::ScopedLock scope (presetFileLock());
        written = writeLibraryFile (document, save.target, SafeXml::Kind::preset, save.existing);
    }

    if (! written.wasWritten())
    {
        drop();

        if (written.status == LibraryWrite::Status::refused)
            return Outcome::problem (problemTitle, "The Preset was not saved: " + written.reason + ".");

        // With keep, a file found at the target after a failed write means one appeared after the
        // caller checked. That case gets its own message, since nothing was replaced.
        if (save.existing == ExistingFile::keep && somethingExistsAt (save.target))
            return Outcome::problem (problemTitle, "Another file named \"" + save.target.getFileName() + "\" appeared in the Bank meanwhile; nothing was replaced.");

        return Outcome::problem (problemTitle, "The Preset could not be written to \"" + save.target.getFullPathName() + "\": " + written.reason);
    }

    return Outcome::done();
}
} // namespace vesk::library
