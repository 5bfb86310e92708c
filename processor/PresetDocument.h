#pragma once

#include "processor/ListSplitter.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"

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

constexpr int numSnapshots = 10;

//==============================================================================
/** What the plug-in writes, it reads back: the largest document each of its writers can make
    stays below the cap its reader has for that kind (SafeXml), by construction.

    Every text from outside is bounded where it comes in and again where it is written
    (TextLimits): a path (IR 1, IR 2, the photo, the preset) takes at most
    TextLimits::maximumWrittenPathBytes as written, a descriptive text (category, tags, rating,
    author, bank, the lock list) at most TextLimits::maximumWrittenTextBytes. The rest of a
    document holds only values of the plug-in's own: every parameter, the generator's values, the
    slot shown, the version and the room, whose values are bounded as numbers
    (TextLimits::maximumNumberChars). That rest takes about 10 KB in the default format, which
    also breaks and indents a long element's attributes; maximumValuesBytes allows far more, and
    a test holds the largest one against it.

    A preset document (a preset file, a snapshot, the clipboard) holds three paths and four
    descriptive texts. A host state holds the document, on its root the preset path and six
    descriptive texts (the four of the document a second time, the bank and the lock list), and
    the ten snapshots: only entries that can be recalled are written, each the Base64 text of at
    most a preset's cap, so the ten take less than 14 MB. */
constexpr juce::int64 maximumValuesBytes = 64 * 1024;

constexpr juce::int64 maximumDocumentBytes = maximumValuesBytes + 3 * TextLimits::maximumWrittenPathBytes
                                             + 4 * TextLimits::maximumWrittenTextBytes;

/** The longest snapshot entry that can be recalled: the Base64 text (4 characters for every 3
    bytes begun) of a document as large as a preset may be. */
constexpr juce::int64 maximumSnapshotEntryChars = 4 * ((SafeXml::maximumPresetBytes + 2) / 3);

/** The framework's binary form adds 9 bytes; the root's eight attribute names and quotes about 100. */
constexpr juce::int64 maximumStateBytes = 1024 + maximumDocumentBytes + TextLimits::maximumWrittenPathBytes
                                          + 6 * TextLimits::maximumWrittenTextBytes
                                          + numSnapshots * (maximumSnapshotEntryChars + 1);

/** What the framework's reader pays for the references in a state's values (see
    SafeXml::maximumAttributeCopying): a value costs its pieces (at most one per character, or per
    byte of a path) times its written length. The plug-in's own values (the room's numbers, the
    choices' texts) cost well under maximumValuesCopying; the snapshots and the room are Base64,
    one piece each. */
constexpr juce::int64 maximumTextCopying = (juce::int64) TextLimits::maximumTextChars * TextLimits::maximumWrittenTextBytes;
constexpr juce::int64 maximumPathCopying = (juce::int64) TextLimits::maximumPathBytes * TextLimits::maximumWrittenPathBytes;
constexpr juce::int64 maximumValuesCopying = 16 * 1024 * 1024;
constexpr juce::int64 maximumStateCopying = 10 * maximumTextCopying + 4 * maximumPathCopying + maximumValuesCopying;

static_assert (maximumTextCopying <= SafeXml::maximumValueCopying && maximumPathCopying <= SafeXml::maximumValueCopying,
               "the reader must take any one text or path the plug-in writes");
static_assert (maximumStateCopying <= SafeXml::maximumAttributeCopying, "the reader must take all the texts of a state at once");

// The margins: a document of ours at most half a preset's cap, a state at most 90 % of its cap.
static_assert (maximumDocumentBytes <= SafeXml::maximumPresetBytes / 2, "a preset document must fit its reader's cap with room to spare");
static_assert (maximumStateBytes <= SafeXml::maximumHostStateBytes / 10 * 9, "a host state must fit its reader's cap with room to spare");

//==============================================================================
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

/** Whether a snapshot entry may ever be recalled, as far as its text tells: an empty slot ("0"),
    or a text of Base64 characters no longer than maximumSnapshotEntryChars. Any other entry
    (longer, or holding characters no Base64 text has) gives no sound when recalled; such entries
    are kept out of what the plug-in writes. */
bool isRecallableSnapshotEntry (const juce::String& entry);

/** The host state's "Snapshot" text for the ten entries: joined by "|", an entry that can never be
    recalled written as an empty slot ("0"). */
juce::String snapshotListText (const juce::StringArray& entries);

/** Whether a "Snapshot" text is one snapshotListText could have made: at most numSnapshots
    entries, each of them recallable. One pass over the text. */
bool isWritableSnapshotList (const juce::String& text);

/** The "ParameterLock" text to keep: the text itself when it is no longer than a descriptive
    text may be, else only what can be used of it, the locked parameters' names joined by "|"
    (the whole parameter set's names take less than the bound). */
juce::String lockTextToKeep (const juce::String& lockText, const juce::StringArray& lockedNames);

/** Removes from the room's written form (the framework's XML of its value tree) every attribute
    whose value is longer than any number: the room's values are numbers, and a document may have
    put any text in. */
void boundRoomValues (juce::XmlElement& room);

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
