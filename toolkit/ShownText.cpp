#include "toolkit/ShownText.h"

#include "processor/TextLimits.h"

#include <cstring>
#include <vector>

namespace kestra::ShownText
{
namespace
{
    using Characters = std::vector<juce::juce_wchar>;

    juce::String toString (const Characters& characters)
    {
        return characters.empty() ? juce::String()
                                  : juce::String (juce::CharPointer_UTF32 (characters.data()), characters.size());
    }

    bool isLineBreak (juce::juce_wchar c) noexcept
    {
        return c == '\n' || c == '\r';
    }

    /** Appends the characters from text up to the end (or, with stopAtLineBreak, up to a line
        break), at most maxChars of them: maxChars - 1 and an ellipsis when there are more, each
        marked one as the mark. Leaves text at the first character it did not show; true when
        something was cut or marked. Reads at most maxChars characters. */
    bool appendRun (Characters& out, juce::CharPointer_UTF8& text, int maxChars, bool stopAtLineBreak)
    {
        auto changed = false;

        for (int count = 0; ! text.isEmpty(); ++count)
        {
            if (stopAtLineBreak && isLineBreak (*text))
                return changed;

            if (count == maxChars - 1)
            {
                // One more character fits only when it is the last one of the run.
                auto next = text;
                const auto c = next.getAndAdvance();

                if (next.isEmpty() || (stopAtLineBreak && isLineBreak (*next)))
                {
                    out.push_back (isMarked (c) ? replacementMark : c);
                    text = next;
                    return changed || isMarked (c);
                }

                out.push_back (ellipsis);
                return true;
            }

            const auto c = text.getAndAdvance();
            changed = changed || isMarked (c);
            out.push_back (isMarked (c) ? replacementMark : c);
        }

        return changed;
    }

    /** Whether the text shows as it is on one line of at most maxChars characters, seen without
        copying it (most texts do, and cells ask on every paint). */
    bool showsAsItIs (juce::CharPointer_UTF8 text, int maxChars)
    {
        for (int count = 0; ! text.isEmpty(); ++count)
            if (count == maxChars || isMarked (text.getAndAdvance()))
                return false;

        return true;
    }

    /** The same for a message: lines broken by LF alone, each short enough, few enough. */
    bool showsAsItIsAsMessage (juce::CharPointer_UTF8 text, int maxLines, int maxLineChars)
    {
        for (int line = 0, count = 0; ! text.isEmpty();)
        {
            if (const auto c = text.getAndAdvance(); c == '\n')
            {
                if (++line == maxLines)
                    return false;

                count = 0;
            }
            else if (++count > maxLineChars || isMarked (c))
            {
                return false;
            }
        }

        return true;
    }

    /** The text laid out as an alert lays it out: from the top left of the area, lines no wider
        than width. */
    juce::GlyphArrangement layOut (const juce::String& text, const juce::Font& font, float width)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, text, 0.0f, font.getAscent(), width, juce::Justification::horizontallyCentred);
        return glyphs;
    }

    float bottomOf (juce::GlyphArrangement& glyphs, const juce::Font& font)
    {
        // A line's ink may be lower or higher than the font's box: the box is what a line takes.
        auto bottom = 0.0f;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            bottom = juce::jmax (bottom, glyphs.getGlyph (i).getBaselineY() + font.getDescent());

        return bottom;
    }

    /** The next line break in the text (CR, LF or the CR of CR LF), or null. The rest of a cut
        line is skipped without being read character by character. */
    const char* findLineBreak (juce::CharPointer_UTF8 text)
    {
        return std::strpbrk (text.getAddress(), "\r\n");
    }

    /** Just after the line break (CR LF counts as one). */
    juce::CharPointer_UTF8 afterLineBreak (const char* lineBreak)
    {
        return juce::CharPointer_UTF8 (lineBreak + (lineBreak[0] == '\r' && lineBreak[1] == '\n' ? 2 : 1));
    }
} // namespace

bool isMarked (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0xd800 && c <= 0xdfff);
}

juce::String oneLine (const juce::String& text)
{
    if (showsAsItIs (text.getCharPointer(), TextLimits::maximumTextChars))
        return text;

    Characters shown;
    auto rest = text.getCharPointer();
    appendRun (shown, rest, TextLimits::maximumTextChars, false);
    return toString (shown);
}

bool fitsOneLine (const juce::String& text)
{
    auto rest = text.getCharPointer();

    for (int count = 0; count <= TextLimits::maximumTextChars; ++count)
        if (rest.getAndAdvance() == 0)
            return true;

    return false;
}

juce::String message (const juce::String& text)
{
    return message (text, TextLimits::maximumShownLines, TextLimits::maximumShownLineChars);
}

juce::String alertMessage (const juce::String& text)
{
    return message (text, TextLimits::maximumAlertLines, TextLimits::maximumAlertLineChars);
}

float heightOf (const juce::String& text, const juce::Font& font, float width)
{
    auto glyphs = layOut (text, font, width);
    return bottomOf (glyphs, font);
}

juce::String fittedMessage (const juce::String& text, const juce::Font& font, float width, float height)
{
    const auto bounded = alertMessage (text);
    auto glyphs = layOut (bounded, font, width);

    if (bottomOf (glyphs, font) <= height)
        return bounded;

    // The glyphs stand for the characters one to one, in order: the text is cut before the
    // first one whose line does not fit, and then, with its ellipsis, shortened until it fits.
    auto kept = 0;

    while (kept < glyphs.getNumGlyphs() && glyphs.getGlyph (kept).getBaselineY() + font.getDescent() <= height)
        ++kept;

    for (auto cut = bounded.substring (0, kept).trimEnd(); ; cut = cut.dropLastCharacters (1).trimEnd())
    {
        const auto shown = cut + juce::String::charToString (ellipsis);

        if (cut.isEmpty() || heightOf (shown, font, width) <= height)
            return cut.isEmpty() ? juce::String() : shown;
    }
}

juce::String message (const juce::String& text, int maxLines, int maxLineChars)
{
    if (showsAsItIsAsMessage (text.getCharPointer(), maxLines, maxLineChars))
        return text;

    Characters shown;
    auto rest = text.getCharPointer();
    auto changed = false;

    for (int line = 0;; ++line)
    {
        if (line == maxLines - 1)
        {
            // More lines follow the last one that may show: it tells that the message goes on.
            if (const auto* lineBreak = findLineBreak (rest); lineBreak != nullptr && ! afterLineBreak (lineBreak).isEmpty())
            {
                shown.push_back (ellipsis);
                return toString (shown);
            }
        }

        changed = appendRun (shown, rest, maxLineChars, true) || changed;

        if (rest.isEmpty())
            return changed ? toString (shown) : text;

        const auto* lineBreak = findLineBreak (rest);

        if (lineBreak == nullptr)
            return toString (shown); // a cut last line

        changed = changed || lineBreak[0] == '\r';
        rest = afterLineBreak (lineBreak);
        shown.push_back ('\n');
    }
}
} // namespace kestra::ShownText
