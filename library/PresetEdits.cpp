/*
 * Reads, changes and renames preset files for the table's edits. presetFileLock gives one
 * process-wide lock that every read-modify-write and rename here holds, so two edits of one file
 * cannot interleave. writePresetAttribute parses the file, sets one attribute under "ATTRIBUTES",
 * has the new bytes checked and read back, and only then writes the whole file. renamePreset
 * checks the name and moves the file within its folder without replacing anything. applyCellEdit
 * maps a table column to one of the two and turns the result into an Outcome to show.
 */
#include "library/PresetEdits.h"

#include "library/LibraryFiles.h"
#include "library/LibraryXml.h"
#include "library/NameCheck.h"
#include "library/PresetCatalogue.h"
#include "processor/TextLimits.h"

#include <cerrno>

namespace vesk::library
{
juce::CriticalSection& presetFileLock()
{
    // A function-local static is built once, on the first call, with thread-safe initialisation,
    // so every caller in the process gets the same lock.
    static juce::CriticalSection lock;
    return lock;
}

AttributeWrite writePresetAttribute (const juce::File& presetFile, const juce::String& attribute, const juce::String& value,
                                     juce::String* why)
{
    // The reason is stored only when the caller passed why; a notEditable result returns without
    // one, so why keeps whatever it held before.
    const auto tell = [why] (AttributeWrite result, const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;

        return result;
    };

    // The length is checked before the lock is taken and before the file is read, so a value that
    // is too long never touches the file.
    if (value.length() > TextLimits::maximumTextChars)
        return tell (AttributeWrite::refused, "its " + attribute + " may have at most " + juce::String (TextLimits::maximumTextChars)
                                                  + " characters");

    // Held from the parse to the write, so another edit that saves the same file cannot land
    // between this read and this write-back and be lost.
    const juce::ScopedLock scope (presetFileLock());

    if (presetFile == juce::File() || ! presetFile.existsAsFile())
        return AttributeWrite::notEditable;

    const auto root = parseLibraryFile (presetFile);
    // root is null when the file can't be parsed; both cases give notEditable, and nothing is
    // written.
    auto* attributes = root != nullptr ? findChildIgnoringCase (*root, "ATTRIBUTES") : nullptr;

    if (attributes == nullptr)
        return AttributeWrite::notEditable;

    attributes->setAttribute (attribute, value);

    juce::String reason;
    std::unique_ptr<juce::XmlElement> readBack;
    // When no bytes come back, checkedLibraryBytes has already put its own reason into reason,
    // which is passed on unchanged.
    const auto bytes = checkedLibraryBytes (*root, SafeXml::Kind::preset, replacedBytesAt (presetFile), reason, &readBack);

    if (! bytes.has_value())
        return tell (AttributeWrite::refused, reason);

    // Read back as the table reads it: the first "ATTRIBUTES", its first attribute of the name.
    const auto* attributesBack = findChildIgnoringCase (*readBack, "ATTRIBUTES");

    // Nothing has been written yet, so a refusal here leaves the file exactly as it was.
    if (attributesBack == nullptr || attributesBack->getStringAttribute (attribute) != value)
        return tell (AttributeWrite::refused, "its " + attribute + " would not read back as it was written");

    // The write comes last, after every check has passed; its error message becomes the reason for
    // the caller.
    if (const auto written = kestra::writeWholeFile (presetFile, *bytes); written.failed())
        return tell (AttributeWrite::failed, written.getErrorMessage());

    return AttributeWrite::written;
}

Outcome renamePreset (const juce::File& presetFile, const juce::String& newName)
{
    const juce::String title ("Problem renaming Preset");
    const auto nameCheck = checkNameForPath (newName, "Preset", ".mvp");

    if (nameCheck.failed())
        return Outcome::problem (title, nameCheck.getErrorMessage());

    // The lock is taken only after the name check, and it covers both the target check and the
    // move, so no rename or trash made in this process can come between them.
    const juce::ScopedLock scope (presetFileLock());
    const auto target = childOf (presetFile.getParentDirectory(), newName + ".mvp");

    // A file or a folder both count. Renaming "Lead" to "Lead" lands here, because the target is
    // the preset file itself.
    if (somethingExistsAt (target))
        return Outcome::problem (title, "Another Preset with the same name already exists!");

    if (! presetFile.existsAsFile())
        return Outcome::problem (title, "The Preset file \"" + presetFile.getFullPathName() + "\" no longer exists.");

    // A file created by another process after the check above still makes the move fail with
    // EEXIST, which gets the same message.
    auto error = 0;
    const auto moved = moveWithoutReplacing (presetFile, target, &error);

    if (error == EEXIST)
        return Outcome::problem (title, "Another Preset with the same name already exists!");

    if (moved.failed())
        return Outcome::problem (title, "\"" + presetFile.getFileName() + "\" could not be renamed: " + moved.getErrorMessage());

    return Outcome::done();
}

Outcome applyCellEdit (const PresetCatalogue& catalogue, int columnId, int row, const juce::String& text)
{
    const juce::File presetFile (catalogue.getPresetPath (row));

    if (columnId == nameColumn)
        return renamePreset (presetFile, text);

    juce::String attribute, value (text);

    switch (columnId)
    {
        case categoryColumn: attribute = "Category"; break;
        case tagsColumn:     attribute = "Tags"; break;
        case ratingColumn:   attribute = "Rating"; value = ratingValueFor (text); break;
        case authorColumn:   attribute = "Author"; break;
        // Columns that have no attribute return without touching the file.
        default:             return Outcome::done();
    }

    // This is checked before the lock so that a vanished file gets a message naming its path;
    // writePresetAttribute checks again under the lock.
    if (! presetFile.existsAsFile())
        return Outcome::problem ("Problem editing Preset", "The Preset file \"" + presetFile.getFullPathName() + "\" no longer exists.");

    juce::String why;

    switch (writePresetAttribute (presetFile, attribute, value, &why))
    {
        case AttributeWrite::written:
            return Outcome::done();

        case AttributeWrite::notEditable:
            return Outcome::problem ("Problem editing Preset",
                                     "\"" + presetFile.getFileName() + "\" holds no Preset attributes to edit, so nothing was changed.");

        case AttributeWrite::refused:
            return Outcome::problem ("Problem editing Preset", "\"" + presetFile.getFileName() + "\" was left as it is: " + why + ".");

        case AttributeWrite::failed:
            // why holds the write's error message here, and the full path is shown instead of the
            // file name.
            break;
    }

    return Outcome::problem ("Problem editing Preset", "\"" + presetFile.getFullPathName() + "\" could not be written: " + why);
}
} // namespace vesk::library
