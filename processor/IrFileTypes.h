#pragma once

#include <juce_core/juce_core.h>

/** File types told by the end of the name alone, in any letter case. */
namespace FileTypes
{
/** Whether the path ends in one of the extensions (given in lower case, with their dot). */
bool hasExtension (const juce::String& path, const juce::StringArray& lowerCaseExtensions);

/** The file-chooser patterns of the extensions, each in lower and in upper case, joined by ";"
    (the framework's wildcard match is case-sensitive on this system). */
juce::String getChooserPatterns (const juce::StringArray& lowerCaseExtensions);
} // namespace FileTypes

/** The one list of impulse-response file types that the whole system takes: drops, file
    choosers and drag tests all ask here, so that no place forgets a type. What a file holds is
    the loader's business. */
namespace IrFileTypes
{
/** ".wav", ".aif", ".aiff", ".flac", in lower case. */
const juce::StringArray& getExtensions();

/** Whether the path ends in one of the extensions, in any letter case. */
bool isAccepted (const juce::String& path);

/** The chooser patterns of the extensions, in lower and in upper case. */
juce::String getChooserPatterns();
} // namespace IrFileTypes
