/*
 * Builds on forEachEntry to copy the first entries out, or to cut the text after a count of
 * entries, stopping the walk as soon as it has what it needs.
 */
#include "processor/ListSplitter.h"

namespace kestra
{
juce::StringArray ListSplitter::split (const juce::String& text, int maximumEntries) const
{
    juce::StringArray entries;

    if (maximumEntries <= 0)
        return entries;

    forEachEntry (text, [&] (const Entry& entry)
    {
        entries.add (entry.toString());
        // With a maximum of 2, "a,b,c" gives "a" and "b".
        return entries.size() < maximumEntries;
    });

    return entries;
}

juce::String ListSplitter::remainderAfterEntries (const juce::String& text, int count) const
{
    if (count <= 0)
        return text;

    const char* rest = nullptr;
    int seen = 0;

    forEachEntry (text, [&] (const Entry& entry)
    {
        if (seen++ < count)
            return true;

        // This entry starts right after the separator that ended entry number count.
        rest = entry.bytes.data() - 1;
        return false;
    });

    if (rest == nullptr)
        return {};

    const auto* const end = text.toRawUTF8() + text.getNumBytesAsUTF8();
    // With a count of 1, "a,b,c" gives ",b,c"; "a,b" with a count of 2 reaches here with rest null
    // and gives empty.
    return juce::String::fromUTF8 (rest, (int) (end - rest));
}
} // namespace kestra
