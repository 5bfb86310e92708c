#pragma once

#include "processor/ListSplitter.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Free helpers of the preset document: its names, its text forms and the conversion of
    documents written by the first product generation (no "Version" in "STATE").

    A preset document is one element "VeskConvolver2_SETTINGS" with the children "STATE" and
    "ATTRIBUTES"; the same document serves preset files, the host state, snapshots and the
    clipboard. Everything here is plain text work. [any thread but audio]
*/
namespace PresetDocument
{
constexpr const char* rootName = "VeskConvolver2_SETTINGS";
constexpr const char* legacyRootName = "VeskConvolver_SETTINGS";
constexpr const char* version = "2.4.0";

/** Whether the element is the root of a preset document, of either generation. */
bool isPresetRoot (const juce::XmlElement&);

/** The element as text in the framework's default XML format (declaration, empty line,
    CR LF line breaks, two-space indentation). */
juce::String toText (const juce::XmlElement&);

/** UTF-8 bytes of the text in standard Base64, without line breaks. */
juce::String toBase64 (const juce::String& text);

/** The text whose UTF-8 bytes the Base64 text holds; empty when it is no valid Base64. */
juce::String fromBase64 (const juce::String& base64);

/** The lists of a host state ("ParameterLock", "Snapshot") join their entries with "|". */
constexpr kestra::ListSplitter lists { '|' };

/** The distinct entries of a "ParameterLock" text that name one of the parameters, in the
    text's order. Only a parameter can be locked, so however long the text, the list is no longer
    than the parameter set, and looking a name up in it stays cheap. */
juce::StringArray lockableNamesIn (const juce::String& lockText, const juce::Array<juce::AudioProcessorParameter*>& parameters);

/** The gain text an old "PreGain" position stands for, as the gain parameters read it:
    one decimal ("-6.0"), or "-inf " for silence. */
juce::String legacyPreGainText (double preGain);

/** The normalised value x becomes for the parameter of a legacy document's "STATE".
    Tests on the parameter's name run in order and a later match wins, so "Fade In Curve 1"
    ends with its curve, not its length. The old true-stereo flag selects "TRUE STEREO". */
double convertLegacyValue (const juce::AudioProcessorParameter& parameter, const juce::XmlElement& state, double x);

/** The file a path names when it is absolute; no file for an empty or relative path (which
    must never be taken against the working folder). */
juce::File fileAt (const juce::String& path);

/** The last element of a path with "/" separators. */
juce::String fileNameOf (const juce::String& path);
} // namespace PresetDocument
