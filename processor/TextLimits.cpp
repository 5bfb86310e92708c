#include "processor/TextLimits.h"

namespace TextLimits
{
bool isPath (const juce::String& text)
{
    // Measured without building the bytes of a text that may hold megabytes: a character takes
    // at least one byte, and one of U+DC80 ... U+DCFF (a byte that is no UTF-8) exactly one.
    if (text.isEmpty() || text.getNumBytesAsUTF8() <= maximumPathBytes)
        return text.isNotEmpty();

    return (size_t) text.length() <= maximumPathBytes && text.toByteString().size() <= maximumPathBytes;
}

juce::String pathOrEmpty (const juce::String& text)
{
    return isPath (text) ? text : juce::String();
}

juce::String bounded (const juce::String& text)
{
    return text.getNumBytesAsUTF8() <= (size_t) maximumTextChars ? text : text.substring (0, maximumTextChars);
}

juce::String shortened (const juce::String& text, int maximumChars)
{
    // Counted without walking a text of megabytes: a character takes at least one byte.
    if (text.getNumBytesAsUTF8() <= (size_t) maximumChars || text.length() <= maximumChars)
        return text;

    const auto kept = juce::jmax (1, (maximumChars - 3) / 2);
    return text.substring (0, kept) + "..." + text.substring (text.length() - kept);
}
} // namespace TextLimits
