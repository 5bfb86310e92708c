#include "processor/SafeXmlScanner.h"

#include <cstring>

namespace SafeXml
{
namespace
{
    /** The characters the framework's reader takes into a name whatever the system's locale:
        a name it would continue past them (by the locale) is refused rather than read
        differently. */
    bool isAsciiNameChar (int c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** A unit of a name: an ASCII name character, or any unit of a character beyond ASCII in
        whatever encoding the document has (the markup around names is all ASCII). */
    bool isNameUnit (int c) noexcept
    {
        return isAsciiNameChar (c) || c >= 0x80;
    }

    /** XML's own whitespace, whatever the locale: the framework's reader takes more (a vertical
        tab, a form feed, and by the locale U+2003 and its like), which XML has no place for in
        markup, so a document that needs them there is refused. */
    bool isXmlWhitespace (int c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    int hexDigitValue (int c) noexcept
    {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }

    /** What the framework's reader makes of a reference by name: the five it knows (in any
        case), else the name itself, as it finds no document type to look the name up in. */
    juce::juce_wchar predefinedEntity (const juce::String& name)
    {
        if (name.equalsIgnoreCase ("amp"))  return '&';
        if (name.equalsIgnoreCase ("quot")) return '"';
        if (name.equalsIgnoreCase ("apos")) return '\'';
        if (name.equalsIgnoreCase ("lt"))   return '<';
        if (name.equalsIgnoreCase ("gt"))   return '>';
        return 0;
    }

    void appendCharacters (std::vector<juce::juce_wchar>& characters, const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            characters.push_back (p.getAndAdvance());
    }
} // namespace

//==============================================================================
Units::Units (const void* data, size_t size, Form form)
    : bytes (static_cast<const juce::uint8*> (data))
{
    // The byte-order marks the framework's reading of a file's bytes knows.
    if (form == Form::fileBytes && size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        width = 2;
        bigEndian = bytes[0] == 0xfe;
        start = 2;
    }
    else if (form == Form::fileBytes && size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        start = 3;
    }

    count = size >= start ? (size - start) / width : 0;
}

juce::String Units::textOf (size_t begin, size_t end) const
{
    if (width == 1)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + offsetOf (begin), (int) (offsetOf (end) - offsetOf (begin)));

    // The framework takes each unit of UTF-16 for a character of its own.
    std::vector<juce::juce_wchar> characters;

    for (auto k = begin; k < end && (*this)[k] != 0; ++k)
        characters.push_back ((juce::juce_wchar) (*this)[k]);

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String Units::attributeValue (size_t begin, size_t end) const
{
    // Gathered as characters and made into a text once: a text the framework builds piece by
    // piece copies all it has for every piece.
    std::vector<juce::juce_wchar> characters;
    auto runStart = begin;

    for (auto k = begin; k < end;)
    {
        if ((*this)[k] != '&')
        {
            ++k;
            continue;
        }

        appendCharacters (characters, textOf (runStart, k));
        ++k;

        if ((*this)[k] == '#')
        {
            const auto hex = (*this)[k + 1] == 'x' || (*this)[k + 1] == 'X';
            juce::int64 code = 0;

            for (k += hex ? 2 : 1; k < end && (*this)[k] != ';'; ++k)
                code = hex ? (code << 4) | hexDigitValue ((*this)[k]) : code * 10 + ((*this)[k] - '0');

            // As the framework appends the code: cut to its character type; a zero adds nothing.
            if (const auto character = (juce::juce_wchar) code; character != 0)
                characters.push_back (character);
        }
        else
        {
            const auto nameStart = k;

            while (k < end && (*this)[k] != ';')
                ++k;

            const auto name = textOf (nameStart, k);

            if (const auto character = predefinedEntity (name); character != 0)
                characters.push_back (character);
            else
                appendCharacters (characters, name);
        }

        runStart = ++k;
    }

    if (runStart < end)
        appendCharacters (characters, textOf (runStart, end));

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

//==============================================================================
Scanner::Collector::Collector (const std::vector<ChildAttribute>& w) : wanted (w)
{
    for (size_t k = 0; k < wanted.size(); ++k)
        found.values.add ({});
}

Scanner::Scanner (Units u, Extent e, int maximumAttributes, Collector* c)
    : units (u), extent (e), attributesPerElement (maximumAttributes), collector (c)
{
}

juce::Result Scanner::run()
{
    if (! prolog())
        return juce::Result::fail (error);

    if (unit() != '<' || ! isNameUnit (unit (1)))
        return juce::Result::fail ("no root element");

    tag (true);

    // The framework's reader stops when the root ends; so does this scan.
    while (extent == Extent::wholeDocument && error.isEmpty() && depth > 0)
    {
        const auto c = unit();

        if (c == 0)
            fail ("the document ends inside an element");
        else if (c == '&')
            reference();
        else if (c == '<')
            markup();
        else
            ++i;
    }

    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
}

void Scanner::fail (const char* reason)
{
    if (error.isEmpty())
        error = reason;
}

bool Scanner::startsWith (const char* literal) const noexcept
{
    for (size_t k = 0; literal[k] != 0; ++k)
        if (unit (k) != (juce::uint8) literal[k])
            return false;

    return true;
}

bool Scanner::skipPast (const char* literal) noexcept
{
    for (; unit() != 0; ++i)
    {
        if (startsWith (literal))
        {
            i += std::strlen (literal);
            return true;
        }
    }

    return false;
}

void Scanner::skipWhitespace() noexcept
{
    while (isXmlWhitespace (unit()))
        ++i;
}

bool Scanner::skipDeclaration() noexcept
{
    // Its internal subset included: quoted texts, comments and instructions may hold any bracket
    // or ">".
    auto brackets = 0;

    for (i += 2;;)
    {
        const auto c = unit();

        if (c == 0)
            return false;

        if (c == '"' || c == '\'')
        {
            for (++i; unit() != c; ++i)
                if (unit() == 0)
                    return false;

            ++i;
        }
        else if (startsWith ("<!--"))
        {
            i += 4;

            if (! skipPast ("-->"))
                return false;
        }
        else if (startsWith ("<?"))
        {
            i += 2;

            if (! skipPast ("?>"))
                return false;
        }
        else
        {
            brackets = c == '[' ? brackets + 1 : c == ']' ? std::max (0, brackets - 1) : brackets;
            ++i;

            if (c == '>' && brackets == 0)
                return true;
        }
    }
}

bool Scanner::prolog()
{
    for (;;)
    {
        skipWhitespace();

        if (startsWith ("<!--"))
        {
            i += 4;

            if (! skipPast ("-->"))
            {
                fail ("unterminated comment");
                return false;
            }
        }
        else if (startsWith ("<?"))
        {
            i += 2;

            if (! skipPast ("?>"))
            {
                fail ("unterminated processing instruction");
                return false;
            }
        }
        else if (startsWith ("<!"))
        {
            // A declaration may name files to read and entities that expand without bound: the
            // framework's reader is never given one. Of a shared document only the root's start
            // tag is read, past the declaration, which is never acted on.
            if (extent == Extent::wholeDocument)
            {
                fail (startsWith ("<!DOCTYPE") ? "a document type declaration, which may name other files" : "no root element");
                return false;
            }

            if (! skipDeclaration())
            {
                fail ("unterminated declaration");
                return false;
            }
        }
        else
        {
            return true;
        }
    }
}

void Scanner::markup()
{
    if (startsWith ("</"))
    {
        // The framework's reader does not compare the end tag's name; it closes the innermost
        // element.
        i += 2;

        if (! skipPast (">"))
            fail ("unterminated end tag");
        else
            --depth;

        return;
    }

    if (startsWith ("<!--"))
    {
        i += 4;

        if (! skipPast ("-->"))
            fail ("unterminated comment");

        return;
    }

    if (startsWith ("<![CDATA["))
    {
        i += 9;

        if (! skipPast ("]]>"))
            fail ("unterminated CDATA section");

        return;
    }

    if (startsWith ("<?"))
    {
        // The framework's reader skips an instruction here and then steps back onto it for ever
        // when text follows it.
        fail ("processing instruction inside an element");
        return;
    }

    if (! isNameUnit (unit (1)))
    {
        fail ("markup that is neither an element nor a comment");
        return;
    }

    tag (false);
}

bool Scanner::name (size_t& end)
{
    auto ascii = true;

    for (; isNameUnit (unit()); ++i)
        ascii = ascii && unit() < 0x80;

    end = i;

    if (! ascii && extent == Extent::wholeDocument)
        fail ("a name beyond ASCII, which the framework's reader reads by the system's locale");

    return error.isEmpty();
}

void Scanner::tag (bool isRoot)
{
    const auto bytesOf = [this] (size_t begin, size_t end)
    {
        return std::string (reinterpret_cast<const char*> (units.data()) + units.offsetOf (begin), units.offsetOf (end) - units.offsetOf (begin));
    };

    const auto open = i++;
    const auto nameStart = i;
    size_t nameEnd = 0;

    if (! name (nameEnd))
        return;

    RootStartTag found;

    if (isRoot)
    {
        found.unitBytes = units.unitBytes();
        found.bigEndian = units.isBigEndian();
        found.start = units.offsetOf (open);
        found.name = bytesOf (nameStart, nameEnd);
    }

    // A child of the root that a collector wants: only the first of each name counts.
    juce::String collectedChild;

    if (collector != nullptr && depth == 1)
        collectedChild = firstWantedChild (units.textOf (nameStart, nameEnd));

    for (int attributes = 0;; ++attributes)
    {
        skipWhitespace();

        if (attributes > attributesPerElement)
        {
            fail ("an element with more attributes than any document of its kind has");
            return;
        }

        if (const auto empty = startsWith ("/>"); empty || unit() == '>')
        {
            if (isRoot)
            {
                found.end = units.offsetOf (i);
                rootTag = std::move (found);
            }

            i += empty ? 2 : 1;

            if (! empty && ++depth > maximumDepth)
                fail ("elements nested too deep");

            return;
        }

        if (! isNameUnit (unit()))
        {
            fail ("unexpected character in a tag");
            return;
        }

        const auto attributeStart = i;
        size_t attributeEnd = 0;

        if (! name (attributeEnd))
            return;

        skipWhitespace();

        if (unit() != '=')
        {
            fail ("attribute without a value");
            return;
        }

        ++i;
        skipWhitespace();

        const auto quote = unit();

        if (quote != '"' && quote != '\'')
        {
            fail ("attribute value without quotes");
            return;
        }

        const auto valueStart = ++i;
        juce::int64 length = 0, pieces = 0;
        auto inPlainRun = false;

        while (unit() != quote)
        {
            if (unit() == 0)
            {
                fail ("unterminated attribute value");
                return;
            }

            if (unit() == '&')
            {
                const auto before = i;

                if (! reference())
                    return;

                length += (juce::int64) (i - before);
                ++pieces;
                inPlainRun = false;
            }
            else
            {
                if (! inPlainRun)
                    ++pieces;

                inPlainRun = true;
                ++length;
                ++i;
            }
        }

        // What the framework's reader would copy for the value (see maximumValueCopying).
        if (pieces > 1 && extent == Extent::wholeDocument)
        {
            attributeCopying += pieces * length;

            if (pieces * length > maximumValueCopying || attributeCopying > maximumAttributeCopying)
            {
                fail ("attribute values made of too many character references");
                return;
            }
        }

        if (isRoot)
            found.attributes.push_back ({ bytesOf (attributeStart, attributeEnd), units.offsetOf (valueStart), units.offsetOf (i) });

        if (collectedChild.isNotEmpty())
            collect (collectedChild, units.textOf (attributeStart, attributeEnd), valueStart, i);

        ++i;
    }
}

bool Scanner::reference()
{
    // "&name;", "&#digits;" or "&#xhex;": the framework's reader lands right after the ';' of
    // each. Any other '&' makes it jump to the next ';' wherever that is, so it is refused.
    ++i;
    int count = 0;

    if (unit() == '#' && (unit (1) == 'x' || unit (1) == 'X'))
    {
        for (i += 2; hexDigitValue (unit()) >= 0 && count < 8; ++i)
            ++count;
    }
    else if (unit() == '#')
    {
        for (++i; unit() >= '0' && unit() <= '9' && count < 12; ++i)
            ++count;
    }
    else
    {
        for (; isAsciiNameChar (unit()); ++i)
            ++count;
    }

    if (count == 0 || unit() != ';')
    {
        fail ("malformed character or entity reference");
        return false;
    }

    ++i;
    return true;
}

juce::String Scanner::firstWantedChild (const juce::String& childName)
{
    for (const auto& w : collector->wanted)
    {
        if (w.child.equalsIgnoreCase (childName))
        {
            if (collector->found.children.contains (w.child))
                return {};

            collector->found.children.add (w.child);
            return w.child;
        }
    }

    return {};
}

void Scanner::collect (const juce::String& child, const juce::String& attribute, size_t valueStart, size_t valueEnd)
{
    for (size_t k = 0; k < collector->wanted.size(); ++k)
    {
        const auto& w = collector->wanted[k];

        if (collector->taken[k] || w.child != child || w.attribute != attribute)
            continue;

        collector->taken[k] = true;
        collector->found.values.set ((int) k, units.attributeValue (valueStart, valueEnd));
    }
}
} // namespace SafeXml
