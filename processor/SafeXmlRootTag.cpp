#include "processor/SafeXml.h"

#include "processor/SafeXmlScanner.h"

#include <algorithm>
#include <cstring>
#include <map>

// Finding the root's start tag in a document's bytes and changing its attributes there, for a
// writer that must keep every other byte of a document it shares with other programs.

namespace SafeXml
{
namespace
{
    /** The text of a name's bytes in the tag's document; empty when it holds a unit beyond ASCII,
        which names nothing this system reads. */
    juce::String asciiName (const std::string& bytes, const RootStartTag& tag)
    {
        std::string ascii;
        const auto* b = reinterpret_cast<const juce::uint8*> (bytes.data());

        for (size_t k = 0; k + tag.unitBytes <= bytes.size(); k += tag.unitBytes)
        {
            const auto unit = tag.unitBytes == 1 ? b[k] : tag.bigEndian ? (b[k] << 8) | b[k + 1] : (b[k + 1] << 8) | b[k];

            if (unit == 0 || unit >= 0x80)
                return {};

            ascii.push_back ((char) unit);
        }

        return ascii;
    }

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

std::optional<RootStartTag> findRootStartTag (const void* data, size_t size, juce::Result* why)
{
    Scanner scanner ({ data, size, Units::Form::fileBytes }, Scanner::Extent::rootStartTag);
    const auto result = scanner.run();

    if (why != nullptr)
        *why = result;

    return scanner.getRootStartTag();
}

std::vector<std::pair<juce::String, juce::String>> rootAttributes (const void* data, size_t size, const RootStartTag& tag)
{
    const Units units (data, size, Units::Form::fileBytes);
    std::vector<std::pair<juce::String, juce::String>> attributes;

    for (const auto& attribute : tag.attributes)
        if (const auto name = asciiName (attribute.name, tag); name.isNotEmpty())
            attributes.emplace_back (name, units.attributeValue (units.indexAt (attribute.valueStart), units.indexAt (attribute.valueEnd)));

    return attributes;
}

juce::String rootName (const RootStartTag& tag)
{
    return asciiName (tag.name, tag);
}

std::string withRootAttributesSet (const void* data, size_t size, const RootStartTag& tag,
                                   const std::vector<std::pair<juce::String, juce::String>>& values)
{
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
        auto encodedName = encoded (name, tag);

        if (byName.count (encodedName) == 0)
            names.push_back (encodedName);

        byName[std::move (encodedName)].text = widened (attributeValueText (value), tag);
    }

    const auto* bytes = static_cast<const char*> (data);
    auto resultSize = size;

    for (const auto& [name, value] : byName)
        resultSize += name.size() + value.text.size() + 4 * tag.unitBytes;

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

    for (size_t i = 0; i < tag.attributes.size(); ++i)
        if (byName.count (tag.attributes[i].name) != 0)
            lastOf[tag.attributes[i].name] = i;

    for (size_t i = 0; i < tag.attributes.size(); ++i)
    {
        const auto& attribute = tag.attributes[i];

        if (const auto found = byName.find (attribute.name);
            found != byName.end() && (! found->second.found || lastOf[attribute.name] == i))
        {
            copyUpTo (attribute.valueStart);
            result += found->second.text;
            copied = attribute.valueEnd;
            found->second.found = true;
        }
    }

    copyUpTo (tag.end);

    for (const auto& name : names)
        if (const auto& value = byName[name]; ! value.found)
            result += widened (" ", tag) + name + widened ("=\"", tag) + value.text + widened ("\"", tag);

    copyUpTo (size);
    return result;
}
} // namespace SafeXml
