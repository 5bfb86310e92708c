#pragma once

#include <juce_core/juce_core.h>

namespace vesk::library
{
/** The IR paths a preset document stores in "STATE" ("WaveFile", "WaveFile2"), with every
    backslash turned into "/"; empty when missing. */
struct StoredIrPaths
{
    juce::String waveFile, waveFile2;
};

StoredIrPaths readStoredIrPaths (const juce::XmlElement& presetRoot);

/** What the preset table shows of one preset file. */
struct PresetInfo
{
    juce::String category, tags, rating, author, mode;  // as stored
    int irCount = 0;                                      // stored IR paths that are not empty
    juce::String waveFile, waveFile2;                     // stored IR paths, not yet resolved
};

/** Reads one preset file for the table: only the values the table shows, without building the
    document. A file that can't be parsed, is larger than any preset (refused by its size before it
    is read), or has no "ATTRIBUTES" gives an empty record (no IR paths, count 0). The root's name
    is not looked at; "STATE" and "ATTRIBUTES" are found without case. [any thread] */
PresetInfo readPresetInfo (const juce::File& presetFile);

/** The file a stored IR path names: "/" and "~" paths as they are, any other taken against
    the folder that holds the preset file ("." and ".." followed). No file for an empty path. */
juce::File irFileOf (const juce::File& presetFile, const juce::String& storedPath);

/** irFileOf's full path when it names an existing file (not a folder), else empty. */
juce::String existingIrPath (const juce::File& presetFile, const juce::String& storedPath);
} // namespace vesk::library
