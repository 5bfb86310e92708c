#include "processor/SafeXml.h"

#include "engine/RegularFile.h"

#include <cstring>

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
    explicit Scanner (const juce::String& text) : p (text.getCharPointer()) {}

    juce::Result run()
    {
        if (! prolog() || ! startsWith ("<") || ! isNameChar (p[1]))
            return juce::Result::fail ("no root element");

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

        while (isNameChar (*p))
            ++p;

        for (;;)
        {
            skipWhitespace();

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

            while (isNameChar (*p))
                ++p;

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

            while (*p != quote)
            {
                if (*p == 0)
                {
                    fail ("unterminated attribute value");
                    return;
                }

                if (*p == '&')
                {
                    if (! reference())
                        return;
                }
                else
                {
                    ++p;
                }
            }

            ++p;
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
    int depth = 0;
    juce::String error;
};
} // namespace

juce::Result check (const juce::String& text)
{
    return Scanner (text).run();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (check (text).failed())
        return {};

    return juce::parseXML (text);
}

std::optional<juce::String> readFileText (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! kestra::readRegularFile (file, maximumFileBytes, bytes))
        return {};

    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    const auto text = readFileText (file);
    return text.has_value() ? parse (*text) : nullptr;
}

std::optional<RootStartTag> findRootStartTag (const juce::String& text)
{
    // A forward walk that counts characters, so that every step costs the same.
    auto p = text.getCharPointer();
    int index = 0;

    const auto advance = [&] (int count = 1)
    {
        for (int i = 0; i < count && ! p.isEmpty(); ++i)
        {
            ++p;
            ++index;
        }
    };

    const auto startsWith = [&] (const char* literal)
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (literal), (int) std::strlen (literal)) == 0;
    };

    const auto skipPast = [&] (const char* literal)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (literal));

        if (at < 0)
            return false;

        advance (at + (int) std::strlen (literal));
        return true;
    };

    const auto skipWhitespace = [&]
    {
        while (juce::CharacterFunctions::isWhitespace (*p))
            advance();
    };

    /** Past the closing quote of the quoted text that starts here; false when it never closes. */
    const auto skipQuoted = [&]
    {
        const auto quote = *p;
        advance();

        while (! p.isEmpty() && *p != quote)
            advance();

        if (p.isEmpty())
            return false;

        advance();
        return true;
    };

    /** A document type declaration, its internal subset included: quoted texts and comments may
        hold any bracket or ">". */
    const auto skipDeclaration = [&]
    {
        int depth = 0;
        advance (2);

        while (! p.isEmpty())
        {
            if (*p == '"' || *p == '\'')
            {
                if (! skipQuoted())
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (*p == '[')
            {
                ++depth;
                advance();
            }
            else if (*p == ']')
            {
                depth = juce::jmax (0, depth - 1);
                advance();
            }
            else if (*p == '>' && depth == 0)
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
    };

    for (;;)
    {
        skipWhitespace();

        if (startsWith ("<?"))
        {
            if (! skipPast ("?>"))
                return {};
        }
        else if (startsWith ("<!--"))
        {
            if (! skipPast ("-->"))
                return {};
        }
        else if (startsWith ("<!"))
        {
            if (! skipDeclaration())
                return {};
        }
        else
        {
            break;
        }
    }

    const auto endsName = [] (juce::juce_wchar c)
    {
        return c == 0 || juce::CharacterFunctions::isWhitespace (c) || c == '/' || c == '>' || c == '=' || c == '<'
               || c == '"' || c == '\'';
    };

    if (*p != '<' || endsName (p[1]))
        return {};

    advance();

    while (! endsName (*p))
        advance();

    RootStartTag tag;

    for (;;)
    {
        skipWhitespace();

        if (startsWith ("/>") || *p == '>')
        {
            tag.end = index;
            return tag;
        }

        RootStartTag::Attribute attribute;
        const auto nameStart = p;

        while (! endsName (*p))
            advance();

        attribute.name = juce::String (nameStart, p);
        skipWhitespace();

        if (attribute.name.isEmpty() || *p != '=')
            return {};

        advance();
        skipWhitespace();

        if (*p != '"' && *p != '\'')
            return {};

        attribute.valueStart = index + 1;

        if (! skipQuoted())
            return {};

        attribute.valueEnd = index - 1;
        tag.attributes.push_back (attribute);
    }
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes)
{
    // The framework's layout: a little-endian magic number, the text's length, the text.
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)));
}
} // namespace SafeXml
