#pragma once

#include "library/Outcome.h"

#include <juce_core/juce_core.h>

namespace vesk::library
{
class PresetCatalogue;

/** Held around every read-modify-write, rename and trashing of a preset file, so that a cell
    edit and a bulk rewrite running beside it never lose each other's change, nor write a
    file back under a name that was just renamed or trashed. Shared by every instance in the
    process; held for one file at a time. */
juce::CriticalSection& presetFileLock();

enum class AttributeWrite
{
    written,
    notEditable,    // the file can't be parsed, or has no "ATTRIBUTES": nothing is written
    refused,        // the value, or the document with it, would not read back: nothing is written
    failed          // the file could not be written; it keeps its old content
};

/** Sets one attribute of the file's "ATTRIBUTES" element (found without case; an existing
    value is replaced, a new one added at the end) and writes the whole document back. Every
    other element and attribute keeps its content; the text takes the framework's default
    XML format. A file without "ATTRIBUTES" is left byte for byte as it was.

    Refused, leaving the file as it was: a value longer than TextLimits::maximumTextChars, or a
    document that the system's reader would not take back as a preset with that value
    (checkedLibraryBytes). why, when given, receives the reason of a refusal or a failure, a
    clause to show. [any thread] */
AttributeWrite writePresetAttribute (const juce::File& presetFile, const juce::String& attribute, const juce::String& value,
                                     juce::String* why = nullptr);

/** Renames the preset file within its folder to newName + ".mvp". Refused, with the reason:
    a name that can't be a file name (checkNameForPath), or one that a file or folder already
    has ("Another Preset with the same name already exists!"). Nothing is ever replaced; IR
    files stay where they are. [any thread] */
Outcome renamePreset (const juce::File& presetFile, const juce::String& newName);

/** The file write behind an edited cell of the row: column 1 renames, 2 sets "Category", 3
    "Tags", 4 "Rating" (from the rating menu entry), 5 "Author"; other columns do nothing.
    A refusal or failed write comes back as a problem to show; the owner refreshes the list
    in every case. [message thread] */
Outcome applyCellEdit (const PresetCatalogue& catalogue, int columnId, int row, const juce::String& text);
} // namespace vesk::library
