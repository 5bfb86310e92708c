/*
 * Provides the helpers that read and write preset XML: root-tag checks, UTF-8 base64 coding, the
 * lock and snapshot lists, size bounds on stored text, and the mapping of legacy attributes onto
 * current parameters. The lock and snapshot lists are "|"-joined texts. They are walked through
 * lists.forEachEntry, which hands each entry over as a byte view. snapshotListText writes "0" for
 * an empty slot, and isRecallable accepts that marker. convertLegacyValue depends on the order of
 * its name tests and on legacyPreGainText to turn an old gain value into text the current
 * parameter can parse.
 */
#include "processor/PresetDocument.h"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace PresetDocument
{
bool isPresetRoot (const juce::XmlElement& element)
{
    // Documents written under the legacy root tag are accepted as well.
    return element.hasTagName (rootName) || element.hasTagName (legacyRootName);
}

juce::String toText (const juce::XmlElement& element)
{
    return element.toString();
}

juce::String toBase64 (const juce::String& text)
{
    // Encodes the text's UTF-8 bytes, and fromBase64 decodes back to UTF-8.
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String fromBase64 (const juce::String& base64)
{
    juce::MemoryOutputStream bytes;

    // Input that fails to decode gives an empty string rather than partial text.
    if (! juce::Base64::convertFromBase64 (bytes, base64))
        return {};

    return bytes.toUTF8();
}

juce::StringArray lockableNamesIn (const juce::String& lockText, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<juce::String> names;
    // Reserving first means the vector does not reallocate while it is filled. The map's keys view
    // the bytes held by these strings, so names must stay alive and unchanged while the map is
    // used.
    names.reserve ((size_t) parameters.size());

    for (const auto* parameter : parameters)
        names.push_back (parameter->getName (100));

    // Entries are compared as the text's own bytes: no entry of the text is copied unless kept.
    std::unordered_map<std::string_view, bool> taken;

    for (const auto& name : names)
        taken.emplace (std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8()), false);

    juce::StringArray locked;

    lists.forEachEntry (lockText, [&] (const kestra::ListSplitter::Entry& entry)
    {
        // Only entries naming a parameter are kept, each at most once and in the order of the lock
        // text. Repeats and unknown names are dropped.
        if (const auto found = taken.find (entry.bytes); found != taken.end() && ! found->second)
        {
            found->second = true;
            locked.add (entry.toString());
        }
    });

    return locked;
}

namespace
{
bool isRecallable (std::string_view entry)
{
    // "0" is the empty-slot marker, so it is accepted before the length check.
    if (entry == "0")
        return true;

    if (entry.empty() || (juce::int64) entry.size() > maximumSnapshotEntryChars)
        return false;

    // Every other entry may hold only base64 characters.
    for (const auto c : entry)
        if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '='))
            return false;

    return true;
}
} // namespace

bool isRecallableSnapshotEntry (const juce::String& entry)
{
    return isRecallable (std::string_view (entry.toRawUTF8(), TextLimits::bytesOf (entry)));
}

juce::String snapshotListText (const juce::StringArray& entries)
{
    juce::StringArray written;

    // Always writes exactly numSnapshots entries. Missing or unrecallable entries become "0", and
    // entries beyond the count are left out.
    for (int i = 0; i < numSnapshots; ++i)
        written.add (i < entries.size() && isRecallableSnapshotEntry (entries[i]) ? entries[i] : juce::String ("0"));

    return written.joinIntoString ("|");
}

bool isWritableSnapshotList (const juce::String& text)
{
    int count = 0;
    auto writable = true;

    lists.forEachEntry (text, [&] (const kestra::ListSplitter::Entry& entry)
    {
        // An entry passes only if it lies within the first numSnapshots and is recallable. The
        // lambda returns that result to forEachEntry.
        writable = ++count <= numSnapshots && isRecallable (entry.bytes);
        return writable;
    });

    return writable;
}

juce::String lockTextToKeep (const juce::String& lockText, const juce::StringArray& lockedNames)
{
    // A lock text within the byte limit is kept exactly as stored. A longer one is rebuilt from
    // the names actually found, then bounded.
    if (TextLimits::bytesOf (lockText) <= (size_t) TextLimits::maximumTextChars)
        return lockText;

    return TextLimits::bounded (lockedNames.joinIntoString ("|"));
}

void boundRoomValues (juce::XmlElement& room)
{
    // Walks the attributes backwards, so removing one does not shift the indices still to be
    // visited.
    for (int i = room.getNumAttributes(); --i >= 0;)
        if (room.getAttributeValue (i).length() > TextLimits::maximumNumberChars)
            room.removeAttribute (room.getAttributeName (i));

    // Applies the same bound to every nested element.
    for (auto* child : room.getChildIterator())
        boundRoomValues (*child);
}

juce::String legacyPreGainText (double preGain)
{
    double decibels = -100.0;

    // Both branches meet at preGain 0.71 with a gain of 1, which is 0 dB. Example: 0.5 gives a
    // power of about 0.496, which is -6.09 dB and so the text "-6.1".
    if (preGain <= 0.71)
    {
        const auto g = preGain * 1.4084507;
        const auto power = g * g;

        if (power > 0.0)
            decibels = juce::jmax (-100.0, 20.0 * std::log10 (power));
    }
    else
    {
        const auto g = (preGain - 0.71) * 3.4482756 + 1.0;

        if (g > 0.0)
            decibels = juce::jmax (-100.0, 20.0 * std::log10 (g));
    }

    const auto text = juce::String (decibels, 1);

    // Silence and the -100 floor become the text "-inf ", for the parameter to parse.
    if (text.contains ("-100"))
        return "-inf ";

    // The old curve lands a hair below half gain; old presets meant the usual -6 dB.
    if (text == "-6.1")
        return "-6.0";

    return text;
}

double convertLegacyValue (const juce::AudioProcessorParameter& parameter, const juce::XmlElement& state, double x)
{
    const auto name = parameter.getName (100);
    const auto read = [&state] (const char* attribute, double fallback) { return state.getDoubleAttribute (attribute, fallback); };

    // Names are matched as substrings and the tests run in this order, so a later match overwrites
    // an earlier one. "Fade In Curve" also contains "Fade In", and "EQ Band1 Gain" also contains
    // "Gain", yet the later tests decide both. Each read falls back to the value so far.
    if (name.contains ("Pitch"))             x = 1.0 - read ("Stretch", x);
    if (name.contains ("Pre-Delay"))         x = read ("PreDelay", x);
    if (name.contains ("Start"))             x = read ("Start", x);
    if (name.contains ("End"))               x = read ("End", x);
    if (name.contains ("Fade In"))           x = read ("FadeIn", x);
    if (name.contains ("Fade Out"))          x = 1.0 - read ("FadeOut", x);
    if (name.contains ("Fade In Curve"))     x = 1.0 - read ("FadeInCurve", x);
    if (name.contains ("Fade Out Curve"))    x = 1.0 - read ("FadeOutCurve", x);
    if (name.contains ("Reverse"))           x = read ("Reverse", x);
    // The old gain goes through text, so the current parameter's own parsing places it on its
    // travel.
    if (name.contains ("Gain"))              x = parameter.getValueForText (legacyPreGainText (read ("PreGain", x)));
    if (name.contains ("EQ LowPass Freq"))   x = read ("LowPass", x);
    if (name.contains ("EQ HighPass Freq"))  x = read ("HighPass", x);

    if (name.contains ("EQ Band1 Gain") || name.contains ("EQ Band2 Gain") || name.contains ("EQ Band3 Gain"))
        x = 0.5;

    // The old flag is an on/off switch; the mode list has "TRUE STEREO" in the middle, so the
    // flag picks that entry by its text rather than standing for a position.
    if (name.contains ("Convolution Mode"))
        x = read ("TrueStereo", 0.0) >= 0.5 ? (double) parameter.getValueForText ("TRUE STEREO") : 0.0;

    return x;
}

juce::File fileAt (const juce::String& path)
{
    // Relative paths give a default File rather than one resolved against the current directory.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String fileNameOf (const juce::String& path)
{
    // The text after the last "/", or the whole path when there is no "/".
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace PresetDocument
