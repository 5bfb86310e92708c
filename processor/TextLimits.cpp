#include "processor/TextLimits.h"

#include <cstring>

namespace TextLimits
{
size_t bytesOf (const juce::String& text) noexcept
{
    // The string keeps its text as UTF-8 (a byte that is no UTF-8 as the three bytes of its
    // character), which is what the framework's count gives too.
    return std::strlen (text.toRawUTF8());
}

namespace
{
/** Whether the text has more than count characters, found by walking at most count + 1 of them
    (a text may hold megabytes). */
bool hasMoreCharactersThan (const juce::String& text, size_t count)
{
    // A character takes at least one byte.
    if (bytesOf (text) <= count)
        return false;

    auto p = text.getCharPointer();

    for (size_t i = 0; i < count; ++i)
        if (p.getAndAdvance() == 0)
            return false;

    return ! p.isEmpty();
}
} // namespace

bool isPath (const juce::String& text)
{
    // Measured without building the bytes of a text that may hold megabytes: a character takes
    // at least one byte, and one of U+DC80 ... U+DCFF (a byte that is no UTF-8) exactly one.
    if (text.isEmpty() || bytesOf (text) <= maximumPathBytes)
        return text.isNotEmpty();

    return ! hasMoreCharactersThan (text, maximumPathBytes) && text.toByteString().size() <= maximumPathBytes;
}

juce::String pathOrEmpty (const juce::String& text)
{
    return isPath (text) ? text : juce::String();
}

juce::String bounded (const juce::String& text)
{
    return bytesOf (text) <= (size_t) maximumTextChars ? text : text.substring (0, maximumTextChars);
}

juce::String shortened (const juce::String& text, int maximumChars)
{
    if (! hasMoreCharactersThan (text, (size_t) juce::jmax (0, maximumChars)))
        return text;

    const auto kept = juce::jmax (1, (maximumChars - 3) / 2);

    // The end is found from the end, without walking all of the text.
    const auto end = text.getCharPointer().findTerminatingNull();
    auto start = end;

    for (int i = 0; i < kept; ++i)
        --start;

    return text.substring (0, kept) + "..." + juce::String (start, end);
}
} // namespace TextLimits
