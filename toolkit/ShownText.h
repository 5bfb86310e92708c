#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestra
{
/** How a text from outside shows in the editor: decided here, once, for every field, label,
    table cell, menu item, alert and tooltip.

    Texts from outside (names of files, preset attributes, paths kept in states and settings,
    the clipboard) can be megabytes long, and can hold characters that can't be drawn: a byte
    of a file name that is no UTF-8 (kept as one of U+DC80 ... U+DCFF, see
    juce::String::toByteString) or a control character such as a line feed in a file name.
    The framework lays a whole text out before it draws any of it, and a line wider than its
    edge table takes ends the process; so a text is shown only in one of the bounded forms
    made here. Each form marks every character that can't be drawn with the replacement mark,
    and a text that is cut ends in an ellipsis. A form is made from at most the part of the text
    that it shows (a message also looks for line breaks beyond a cut line), so a text of any
    length costs next to nothing; a text that needs no change comes back as it is.

    The forms are for showing only: what is stored is the text itself (see TextField for the
    fields that edit one). [any thread] */
namespace ShownText
{
/** Shown in place of a character that can't be drawn. The embedded typefaces draw it. */
constexpr juce::juce_wchar replacementMark = 0xfffd;

/** Ends a text, or a line of a message, that was cut. */
constexpr juce::juce_wchar ellipsis = 0x2026;

/** Whether the character shows as the replacement mark: a control character (U+0000 to
    U+001F, U+007F to U+009F) or a surrogate (U+D800 to U+DFFF, among them the bytes of a name
    that is no UTF-8). */
bool isMarked (juce::juce_wchar) noexcept;

/** The text as one line: its first TextLimits::maximumTextChars characters, the last of them
    an ellipsis when the text is longer, each marked character (line breaks too) as the
    replacement mark. */
juce::String oneLine (const juce::String& text);

/** Whether oneLine shows every character of the text (marked or not): it has at most
    TextLimits::maximumTextChars characters. */
bool fitsOneLine (const juce::String& text);

/** The text as a message: at most TextLimits::maximumShownLines lines (the last shown line of
    a longer message is an ellipsis), each of at most TextLimits::maximumShownLineChars
    characters (a longer line is cut and ends in an ellipsis); line breaks (CR LF, LF or CR)
    stay line breaks (LF), every other marked character shows as the replacement mark. */
juce::String message (const juce::String& text);

/** The same with other bounds: at most maxLines lines of at most maxLineChars characters. */
juce::String message (const juce::String& text, int maxLines, int maxLineChars);

/** The text as an alert's message: message() with TextLimits::maximumAlertLines and
    TextLimits::maximumAlertLineChars. */
juce::String alertMessage (const juce::String& text);

/** An alert's message as it fits an area: alertMessage() broken into lines no wider than width
    in the font (as juce::GlyphArrangement::addJustifiedText breaks them, which the alert draws
    with), and, when its lines take more than height, cut at the last line that fits, which then
    ends in an ellipsis. A text that fits comes back as alertMessage() gives it, so the bounded
    text always fits the area whole. [message thread] */
juce::String fittedMessage (const juce::String& text, const juce::Font& font, float width, float height);

/** The height the text takes laid out as fittedMessage() and the alert lay it out: lines no
    wider than width in the font. */
float heightOf (const juce::String& text, const juce::Font& font, float width);
} // namespace ShownText
} // namespace kestra
