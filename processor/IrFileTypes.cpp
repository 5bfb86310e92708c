/*
 * Tests paths against lower-case extension lists by lowering the path and matching its end, and
 * builds chooser patterns listing every extension in both cases; the IR functions apply both to
 * one static list.
 */
#include "processor/IrFileTypes.h"

namespace FileTypes
{
bool hasExtension (const juce::String& path, const juce::StringArray& lowerCaseExtensions)
{
    // Only the path is lowered, so the extensions must already be lower case; "Hall.WAV" becomes
    // "hall.wav" and matches ".wav".
    const auto lowerCase = path.toLowerCase();

    for (const auto& extension : lowerCaseExtensions)
        if (lowerCase.endsWith (extension))
            return true;

    return false;
}

juce::String getChooserPatterns (const juce::StringArray& lowerCaseExtensions)
{
    juce::StringArray patterns;

    for (const auto& extension : lowerCaseExtensions)
        patterns.add ("*" + extension);

    for (const auto& extension : lowerCaseExtensions)
        patterns.add ("*" + extension.toUpperCase());

    // For ".wav" and ".flac" this gives "*.wav;*.flac;*.WAV;*.FLAC", all lower-case patterns
    // first.
    return patterns.joinIntoString (";");
}
} // namespace FileTypes

namespace IrFileTypes
{
const juce::StringArray& getExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac" };
    return extensions;
}

bool isAccepted (const juce::String& path)
{
    return FileTypes::hasExtension (path, getExtensions());
}

juce::String getChooserPatterns()
{
    return FileTypes::getChooserPatterns (getExtensions());
}
} // namespace IrFileTypes
