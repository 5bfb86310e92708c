#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <string_view>

namespace kestra
{
/** The one way the system splits a text of entries joined by a separator: the snapshot and lock
    lists of a host state, the category names of a bank, a search path, the number groups of a
    version. Such texts come from outside (a state may hold 16 MB of them),
    so the text is walked once, every entry costs its own length and nothing more, and an entry
    becomes a juce::String only when its caller keeps it.

    An empty text has no entries; otherwise there is one more entry than there are separators,
    empty entries (two separators side by side, one at either end) included. The separator is an
    ASCII character, which in UTF-8 never occurs inside another character, so the text's bytes
    are searched as they are. [any thread but audio]
*/
class ListSplitter
{
public:
    /** One entry: its UTF-8 bytes inside the split text, valid while that text lives. */
    struct Entry
    {
        std::string_view bytes;

        bool isEmpty() const noexcept { return bytes.empty(); }
        juce::String toString() const { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }
        bool operator== (std::string_view other) const noexcept { return bytes == other; }
    };

    explicit constexpr ListSplitter (char separatorCharacter) noexcept : separator (separatorCharacter) {}

    /** Calls visit (Entry) for every entry, in order. When visit returns bool, false stops. */
    template <typename Visit>
    void forEachEntry (const juce::String& text, Visit&& visit) const
    {
        if (text.isEmpty())
            return;

        const auto* position = text.toRawUTF8();
        const auto* const end = position + text.getNumBytesAsUTF8();

        for (;;)
        {
            const auto* found = static_cast<const char*> (std::memchr (position, separator, (size_t) (end - position)));
            const auto* const entryEnd = found != nullptr ? found : end;
            const Entry entry { std::string_view (position, (size_t) (entryEnd - position)) };

            if constexpr (std::is_same_v<decltype (visit (entry)), bool>)
            {
                if (! visit (entry))
                    return;
            }
            else
            {
                visit (entry);
            }

            if (found == nullptr)
                return;

            position = found + 1;
        }
    }

    /** The entries as texts, at most maximumEntries of them (the first ones). */
    juce::StringArray split (const juce::String& text, int maximumEntries = std::numeric_limits<int>::max()) const;

    /** What split leaves out when given count as its maximum: the rest of the text from the
        separator that ends entry number count on, that separator included, so that the first
        count entries joined by the separator, followed by this, give the text back. Empty when
        the text has no more than count entries. */
    juce::String remainderAfterEntries (const juce::String& text, int count) const;

    const char separator;
};
} // namespace kestra
