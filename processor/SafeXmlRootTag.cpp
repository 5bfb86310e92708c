#include "processor/SafeXml.h"

#include <cstring>

// Finding the root's start tag of a document the guarded reader may refuse, for edits in place.

namespace SafeXml
{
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
} // namespace SafeXml
