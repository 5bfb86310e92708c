#include "processor/SafeXml.h"

#include "engine/RegularFile.h"
#include "processor/TextLimits.h"

#include <cstring>
#include <limits>

namespace SafeXml
{
namespace
{
using Text = juce::String::CharPointerType;

/** The characters the framework's reader takes into a tag or attribute name, ASCII only: a
    name it would continue past them is refused here rather than read differently. */
bool isNameChar (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isHexDigit (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::getHexDigitValue (c) >= 0;
}

/** One pass over the text in the reader's own terms. Wherever this scanner accepts, the
    framework's reader sees the same structure, so the depth counted here is the depth it
    recurses to; wherever the two could read a construct differently, this scanner refuses. */
class Scanner
{
public:
    /** What a scan gathers of the root's children for readChildAttributes. */
    struct Collector
    {
        explicit Collector (const std::vector<ChildAttribute>& w) : wanted (w)
        {
            for (size_t i = 0; i < wanted.size(); ++i)
                found.values.add ({});
        }

        const std::vector<ChildAttribute>& wanted;
        FoundAttributes found;
        std::vector<bool> taken = std::vector<bool> (wanted.size(), false);
    };

    explicit Scanner (const juce::String& text, Collector* c = nullptr, int maximumAttributes = std::numeric_limits<int>::max())
        : p (text.getCharPointer()), collector (c), attributesPerElement (maximumAttributes)
    {
    }

    juce::Result run()
    {
        if (! prolog() || ! startsWith ("<") || ! isNameChar (p[1]))
            return juce::Result::fail (startsWith ("<!DOCTYPE") ? "a document type declaration, which may name other files"
                                                                : "no root element");

        tag();

        // The reader stops when the root ends; so does this scan.
        while (error.isEmpty() && depth > 0)
        {
            const auto c = *p;

            if (c == 0)
                fail ("the document ends inside an element");
            else if (c == '&')
                reference();
            else if (c == '<')
                markup();
            else
                ++p;
        }

        return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
    }

private:
    void fail (const char* reason)
    {
        if (error.isEmpty())
            error = reason;
    }

    bool startsWith (const char* literal) const noexcept
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (literal), (int) std::strlen (literal)) == 0;
    }

    /** Moves past the next occurrence of the literal; false when there is none. */
    bool skipPast (const char* literal) noexcept
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (literal));

        if (at < 0)
            return false;

        p += at + (int) std::strlen (literal);
        return true;
    }

    void skipWhitespace() noexcept
    {
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }

    /** Whitespace, comments and instructions (the XML declaration among them) before the root.
        A document type declaration is refused. */
    bool prolog()
    {
        for (;;)
        {
            skipWhitespace();

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** Markup inside an element: a tag, an end tag, a comment or CDATA. */
    void markup()
    {
        if (startsWith ("</"))
        {
            // The reader does not compare the end tag's name; it closes the innermost element.
            if (! skipPast (">"))
                fail ("unterminated end tag");
            else
                --depth;

            return;
        }

        if (startsWith ("<!--"))
        {
            if (! skipPast ("-->"))
                fail ("unterminated comment");

            return;
        }

        if (startsWith ("<![CDATA["))
        {
            if (! skipPast ("]]>"))
                fail ("unterminated CDATA section");

            return;
        }

        if (startsWith ("<?"))
        {
            // The reader skips an instruction here and then steps back onto it for ever when
            // text follows it.
            fail ("processing instruction inside an element");
            return;
        }

        if (! isNameChar (p[1]))
        {
            fail ("markup that is neither an element nor a comment");
            return;
        }

        tag();
    }

    /** "<name", attributes, then "/>" or ">". */
    void tag()
    {
        ++p;
        const auto nameStart = p;

        while (isNameChar (*p))
            ++p;

        // A child of the root that a collector wants: only the first of each name counts.
        juce::String collectedChild;

        if (collector != nullptr && depth == 1)
            collectedChild = firstWantedChild (juce::String (nameStart, p));

        for (int attributes = 0;; ++attributes)
        {
            skipWhitespace();

            if (attributes > attributesPerElement)
            {
                fail ("an element with more attributes than any document of its kind has");
                return;
            }

            if (startsWith ("/>"))
            {
                p += 2;
                return;
            }

            if (*p == '>')
            {
                ++p;

                if (++depth > maximumDepth)
                    fail ("elements nested too deep");

                return;
            }

            if (! isNameChar (*p))
            {
                fail ("unexpected character in a tag");
                return;
            }

            const auto attributeStart = p;

            while (isNameChar (*p))
                ++p;

            const auto attributeEnd = p;
            skipWhitespace();

            if (*p != '=')
            {
                fail ("attribute without a value");
                return;
            }

            ++p;
            skipWhitespace();

            const auto quote = *p;

            if (quote != '"' && quote != '\'')
            {
                fail ("attribute value without quotes");
                return;
            }

            ++p;
            const auto valueStart = p;
            juce::int64 length = 0, pieces = 0;
            auto inPlainRun = false;

            while (*p != quote)
            {
                if (*p == 0)
                {
                    fail ("unterminated attribute value");
                    return;
                }

                if (*p == '&')
                {
                    const auto before = p;

                    if (! reference())
                        return;

                    length += (juce::int64) (p.getAddress() - before.getAddress());
                    ++pieces;
                    inPlainRun = false;
                }
                else
                {
                    if (! inPlainRun)
                        ++pieces;

                    inPlainRun = true;
                    ++length;
                    ++p;
                }
            }

            if (pieces > 1)
            {
                attributeCopying += pieces * length;

                if (pieces * length > maximumValueCopying || attributeCopying > maximumAttributeCopying)
                {
                    fail ("attribute values made of too many character references");
                    return;
                }
            }

            if (collectedChild.isNotEmpty())
                collect (collectedChild, juce::String (attributeStart, attributeEnd), valueStart, p, quote);

            ++p;
        }
    }

    /** The wanted child's name as asked for, when the name is one and no earlier child had it. */
    juce::String firstWantedChild (const juce::String& name)
    {
        for (const auto& w : collector->wanted)
        {
            if (w.child.equalsIgnoreCase (name))
            {
                if (collector->found.children.contains (w.child))
                    return {};

                collector->found.children.add (w.child);
                return w.child;
            }
        }

        return {};
    }

    void collect (const juce::String& child, const juce::String& attribute, Text valueStart, Text valueEnd, juce::juce_wchar quote)
    {
        for (size_t i = 0; i < collector->wanted.size(); ++i)
        {
            const auto& w = collector->wanted[i];

            if (collector->taken[i] || w.child != child || w.attribute != attribute)
                continue;

            collector->taken[i] = true;
            juce::String raw (valueStart, valueEnd);

            // References are decoded by the framework's own reader, on this value alone.
            if (raw.containsChar ('&'))
            {
                const juce::String q = juce::String::charToString (quote);

                if (const auto single = juce::parseXML ("<v a=" + q + raw + q + "/>"))
                    raw = single->getStringAttribute ("a");
            }

            collector->found.values.set ((int) i, raw);
        }
    }

    /** "&name;", "&#digits;" or "&#xhex;": the reader lands right after the ';' of each. Any
        other '&' makes it jump to the next ';' wherever that is, so it is refused. */
    bool reference()
    {
        ++p;
        int count = 0;

        if (*p == '#' && (p[1] == 'x' || p[1] == 'X'))
        {
            p += 2;

            while (isHexDigit (*p) && count < 8)
            {
                ++p;
                ++count;
            }
        }
        else if (*p == '#')
        {
            ++p;

            while (*p >= '0' && *p <= '9' && count < 12)
            {
                ++p;
                ++count;
            }
        }
        else
        {
            while (isNameChar (*p))
            {
                ++p;
                ++count;
            }
        }

        if (count == 0 || *p != ';')
        {
            fail ("malformed character or entity reference");
            return false;
        }

        ++p;
        return true;
    }

    Text p;
    Collector* collector = nullptr;
    const int attributesPerElement;
    int depth = 0;
    juce::int64 attributeCopying = 0;
    juce::String error;
};

    juce::String sizeText (juce::int64 bytes)
    {
        return bytes < 1024 * 1024 ? juce::String ((bytes + 1023) / 1024) + " KB"
                                   : juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
    }

    juce::Result tooLarge (juce::int64 bytes, Kind kind)
    {
        const auto* what = kind == Kind::settings ? "settings file" : kind == Kind::preset ? "preset document" : "host state";
        return juce::Result::fail ("it is larger (" + sizeText (bytes) + ") than any " + what + " of this system can be ("
                                   + sizeText (maximumBytes (kind)) + ")");
    }

    void setWhy (juce::Result* why, const juce::Result& result)
    {
        if (why != nullptr)
            *why = result;
    }
} // namespace

juce::Result check (const juce::String& text)
{
    return Scanner (text).run();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Kind kind, juce::Result* why)
{
    const auto bytes = (juce::int64) TextLimits::bytesOf (text);
    const auto checked = bytes > maximumBytes (kind)   ? tooLarge (bytes, kind)
                         : kind == Kind::settings       ? Scanner (text, nullptr, maximumSettingsAttributes).run()
                                                        : check (text);
    setWhy (why, checked);

    if (checked.failed())
        return {};

    auto document = juce::parseXML (text);

    if (document == nullptr)
        setWhy (why, juce::Result::fail ("it is no XML document"));

    return document;
}

std::optional<juce::MemoryBlock> readFileBytes (const juce::File& file, Kind kind, juce::Result* why)
{
    setWhy (why, juce::Result::ok());

    // Refused from the directory entry, before anything is read.
    if (const auto size = file.getSize(); size > maximumBytes (kind) && kestra::isRegularFile (file))
    {
        setWhy (why, tooLarge (size, kind));
        return {};
    }

    juce::MemoryBlock bytes;

    if (! kestra::readRegularFile (file, maximumBytes (kind), bytes))
    {
        setWhy (why, juce::Result::fail ("it cannot be read as a file"));
        return {};
    }

    return bytes;
}

juce::String textOfFile (const juce::MemoryBlock& bytes)
{
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

std::optional<juce::String> readFileText (const juce::File& file, Kind kind, juce::Result* why)
{
    const auto bytes = readFileBytes (file, kind, why);
    return bytes.has_value() ? std::optional<juce::String> (textOfFile (*bytes)) : std::nullopt;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Kind kind, juce::Result* why)
{
    const auto text = readFileText (file, kind, why);
    return text.has_value() ? parse (*text, kind, why) : nullptr;
}

std::optional<FoundAttributes> readChildAttributes (const juce::String& text, const std::vector<ChildAttribute>& wanted)
{
    Scanner::Collector collector (wanted);

    if (Scanner (text, &collector).run().failed())
        return {};

    return std::move (collector.found);
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, juce::Result* why)
{
    // The framework's layout: a little-endian magic number, the text's length, the text.
    constexpr juce::uint32 magic = 0x21324356;
    setWhy (why, juce::Result::fail ("it is no state of this system"));

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto textBytes = juce::jmin (sizeInBytes - 8, length);

    if (textBytes > maximumHostStateBytes)
    {
        setWhy (why, tooLarge (textBytes, Kind::hostState));
        return {};
    }

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, textBytes), Kind::hostState, why);
}
} // namespace SafeXml
