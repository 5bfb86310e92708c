#include "processor/SafeXml.h"

#include <algorithm>
#include <cstring>
#include <map>

// Finding the root's start tag in a document's bytes and changing its attributes there, for a
// writer that must keep every other byte of a document it shares with other programs.

namespace SafeXml
{
namespace
{
    /** The document's code units: UTF-16 after its byte-order mark, else single bytes (after a
        UTF-8 mark, when there is one). */
    class Units
    {
    public:
        Units (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data))
        {
            if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
            {
                width = 2;
                bigEndian = bytes[0] == 0xfe;
                start = 2;
            }
            else if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
            {
                start = 3;
            }

            count = size >= start ? (size - start) / width : 0;
        }

        /** The unit at index i; -1 past the end. */
        int operator[] (size_t i) const noexcept
        {
            if (i >= count)
                return -1;

            const auto* unit = bytes + start + i * width;

            if (width == 1)
                return unit[0];

            return bigEndian ? (unit[0] << 8) | unit[1] : (unit[1] << 8) | unit[0];
        }

        size_t offsetOf (size_t i) const noexcept { return start + i * width; }
        size_t size() const noexcept { return count; }
        size_t unitBytes() const noexcept { return width; }
        bool isBigEndian() const noexcept { return bigEndian; }

    private:
        const juce::uint8* bytes;
        size_t start = 0, width = 1, count = 0;
        bool bigEndian = false;
    };

    bool isWhitespace (int c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    /** What ends a name: the end, whitespace and the markup that may follow one. */
    bool endsName (int c) noexcept
    {
        return c <= 0 || isWhitespace (c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
    }

    /** A forward walk over the units, every step of the same cost. */
    class Walk
    {
    public:
        explicit Walk (const Units& u) : units (u) {}

        int current() const noexcept { return units[i]; }
        int next() const noexcept { return units[i + 1]; }
        bool atEnd() const noexcept { return i >= units.size(); }
        size_t index() const noexcept { return i; }
        void advance (size_t count = 1) noexcept { i = std::min (units.size(), i + count); }

        bool startsWith (const char* literal) const noexcept
        {
            for (size_t k = 0; literal[k] != 0; ++k)
                if (units[i + k] != (juce::uint8) literal[k])
                    return false;

            return true;
        }

        /** Past the next occurrence of the literal (a few characters); false when there is none. */
        bool skipPast (const char* literal) noexcept
        {
            for (; ! atEnd(); ++i)
            {
                if (startsWith (literal))
                {
                    advance (std::strlen (literal));
                    return true;
                }
            }

            return false;
        }

        void skipWhitespace() noexcept
        {
            while (isWhitespace (current()))
                advance();
        }

        /** Past the closing quote of the quoted text that starts here; false when it never closes. */
        bool skipQuoted() noexcept
        {
            const auto quote = current();
            advance();

            while (! atEnd() && current() != quote)
                advance();

            if (atEnd())
                return false;

            advance();
            return true;
        }

        /** A document type declaration, its internal subset included: quoted texts and comments
            may hold any bracket or ">". */
        bool skipDeclaration() noexcept
        {
            int depth = 0;
            advance (2);

            while (! atEnd())
            {
                if (current() == '"' || current() == '\'')
                {
                    if (! skipQuoted())
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (current() == '[')
                {
                    ++depth;
                    advance();
                }
                else if (current() == ']')
                {
                    depth = std::max (0, depth - 1);
                    advance();
                }
                else if (current() == '>' && depth == 0)
                {
                    advance();
                    return true;
                }
                else
                {
                    advance();
                }
            }

            return false;
        }

    private:
        const Units& units;
        size_t i = 0;
    };

    /** The ASCII text as units of the tag's document. */
    std::string widened (std::string ascii, const RootStartTag& tag)
    {
        if (tag.unitBytes == 1)
            return ascii;

        std::string units;
        units.reserve (ascii.size() * 2);

        for (const auto c : ascii)
        {
            units.push_back (tag.bigEndian ? '\0' : c);
            units.push_back (tag.bigEndian ? c : '\0');
        }

        return units;
    }

    /** The text in the tag's document's encoding: in a document of one-byte units, the bytes the
        text stands for (a character that stands for a byte that is no UTF-8 as that byte). */
    std::string encoded (const juce::String& text, const RootStartTag& tag)
    {
        if (tag.unitBytes == 1)
            return text.toByteString();

        std::string units;

        for (auto c = text.getCharPointer(); ! c.isEmpty();)
        {
            const auto character = (juce::uint32) c.getAndAdvance();
            const auto put = [&] (juce::uint32 unit)
            {
                const auto high = (char) ((unit >> 8) & 0xff), low = (char) (unit & 0xff);
                units.push_back (tag.bigEndian ? high : low);
                units.push_back (tag.bigEndian ? low : high);
            };

            if (character >= 0x10000)
            {
                put (0xd800 + ((character - 0x10000) >> 10));
                put (0xdc00 + ((character - 0x10000) & 0x3ff));
            }
            else
            {
                put (character);
            }
        }

        return units;
    }

    /** A value in ASCII as the framework's reader reads it back: the framework's own form, with
        the apostrophe as a reference too, since the framework leaves it as it is and a value in
        single quotes would end there. */
    std::string attributeValueText (const juce::String& value)
    {
        std::string text;

        for (auto c = value.getCharPointer(); ! c.isEmpty();)
        {
            const auto character = (juce::uint32) c.getAndAdvance();

            // The characters the framework writes as they are, but the apostrophe.
            const auto plain = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
                               || (character >= '0' && character <= '9')
                               || (character < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}\\", (int) character) != nullptr);

            if (plain)
                text.push_back ((char) character);
            else if (character == '&')
                text += "&amp;";
            else if (character == '"')
                text += "&quot;";
            else if (character == '\'')
                text += "&apos;";
            else if (character == '<')
                text += "&lt;";
            else if (character == '>')
                text += "&gt;";
            else
                text += "&#" + std::to_string (character) + ";";
        }

        return text;
    }
} // namespace

std::optional<RootStartTag> findRootStartTag (const void* data, size_t size)
{
    const Units units (data, size);
    Walk walk (units);

    for (;;)
    {
        walk.skipWhitespace();

        if (walk.startsWith ("<?"))
        {
            if (! walk.skipPast ("?>"))
                return {};
        }
        else if (walk.startsWith ("<!--"))
        {
            if (! walk.skipPast ("-->"))
                return {};
        }
        else if (walk.startsWith ("<!"))
        {
            if (! walk.skipDeclaration())
                return {};
        }
        else
        {
            break;
        }
    }

    if (walk.current() != '<' || endsName (walk.next()))
        return {};

    walk.advance();

    while (! endsName (walk.current()))
        walk.advance();

    RootStartTag tag;
    tag.unitBytes = units.unitBytes();
    tag.bigEndian = units.isBigEndian();
    const auto* bytes = static_cast<const char*> (data);

    for (;;)
    {
        walk.skipWhitespace();

        if (walk.startsWith ("/>") || walk.current() == '>')
        {
            tag.end = units.offsetOf (walk.index());
            return tag;
        }

        RootStartTag::Attribute attribute;
        const auto nameStart = units.offsetOf (walk.index());

        while (! endsName (walk.current()))
            walk.advance();

        const auto nameEnd = units.offsetOf (walk.index());
        attribute.name.assign (bytes + nameStart, nameEnd - nameStart);
        walk.skipWhitespace();

        if (attribute.name.empty() || walk.current() != '=')
            return {};

        walk.advance();
        walk.skipWhitespace();

        if (walk.current() != '"' && walk.current() != '\'')
            return {};

        attribute.valueStart = units.offsetOf (walk.index() + 1);

        if (! walk.skipQuoted())
            return {};

        attribute.valueEnd = units.offsetOf (walk.index() - 1);
        tag.attributes.push_back (std::move (attribute));
    }
}

std::optional<std::string> withRootAttributesSet (const void* data, size_t size,
                                                  const std::vector<std::pair<juce::String, juce::String>>& values)
{
    const auto tag = findRootStartTag (data, size);

    if (! tag.has_value())
        return {};

    // Each value as the document writes it, found by its name's bytes there.
    struct Value
    {
        std::string text;
        bool found = false;
    };

    std::map<std::string, Value> byName;
    std::vector<std::string> names;

    for (const auto& [name, value] : values)
    {
        auto encodedName = encoded (name, *tag);

        if (byName.count (encodedName) == 0)
            names.push_back (encodedName);

        byName[std::move (encodedName)].text = widened (attributeValueText (value), *tag);
    }

    const auto* bytes = static_cast<const char*> (data);
    auto resultSize = size;

    for (const auto& [name, value] : byName)
        resultSize += name.size() + value.text.size() + 4 * tag->unitBytes;

    std::string result;
    result.reserve (resultSize);
    size_t copied = 0;

    const auto copyUpTo = [&] (size_t offset)
    {
        result.append (bytes + copied, offset - copied);
        copied = offset;
    };

    // Of a repeated name only the first and the last: the framework's element takes the first,
    // the settings store (which builds its element again, one attribute after another) the last,
    // and a value written at every repeat would let a file of many repeats take a long value as
    // many times over.
    std::map<std::string, size_t> lastOf;

    for (size_t i = 0; i < tag->attributes.size(); ++i)
        if (byName.count (tag->attributes[i].name) != 0)
            lastOf[tag->attributes[i].name] = i;

    for (size_t i = 0; i < tag->attributes.size(); ++i)
    {
        const auto& attribute = tag->attributes[i];

        if (const auto found = byName.find (attribute.name);
            found != byName.end() && (! found->second.found || lastOf[attribute.name] == i))
        {
            copyUpTo (attribute.valueStart);
            result += found->second.text;
            copied = attribute.valueEnd;
            found->second.found = true;
        }
    }

    copyUpTo (tag->end);

    for (const auto& name : names)
        if (const auto& value = byName[name]; ! value.found)
            result += widened (" ", *tag) + name + widened ("=\"", *tag) + value.text + widened ("\"", *tag);

    copyUpTo (size);
    return result;
}
} // namespace SafeXml
