/*
 * Checks how text from outside is made showable. ShownText::oneLine turns line breaks, tabs,
 * control characters and undecodable bytes into a replacement mark and cuts at maximumTextChars
 * with an ellipsis. message keeps line feeds, cuts each line at maximumShownLineChars and the
 * whole at maximumShownLines. fittedMessage and heightOf size an alert's text to a font and an
 * area, and both embedded faces are checked for visible marks. TextField shows oneLine of its text
 * but hands back the text it was given until an edit, and it stops typing at the character limit
 * for text and at the UTF-8 byte limit for paths.
 */
#include "processor/TextLimits.h"
#include "toolkit/EmbeddedFonts.h"
#include "toolkit/ShownText.h"
#include "toolkit/TextField.h"

#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// How a text from outside shows: the one-line and message forms that every field, label, cell,
// menu, alert and tooltip of the editor takes, and the text field that shows a bounded form
// while it keeps the text itself.

namespace
{
using kestra::ShownText::ellipsis;
using kestra::ShownText::replacementMark;
using kestra::TextField;

// One-character strings, so that the expected texts can be built by concatenation.
const auto mark = juce::String::charToString (replacementMark);
const auto dots = juce::String::charToString (ellipsis);

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** The bytes as a name read from the file system holds them (a byte that is no UTF-8 as one of
    U+DC80 ... U+DCFF). */
juce::String fromBytes (const char* bytes)
{
    // The cases count one mark per byte that is not UTF-8: one for the single bad byte, two for
    // the overlong pair.
    return juce::String::fromUTF8 (bytes);
}

/** Types the text at the caret, as keys or a paste would bring it. */
void type (juce::TextEditor& editor, const juce::String& text)
{
    // This goes through the editor's input filter, so the limits that TextField sets apply here
    // just as they apply to keys.
    editor.insertTextAtCaret (text);
}
} // namespace

TEST (ShownText, everyTextShowsBoundedWithWhatCantBeDrawnMarked)
{
    // 1 << 20 is 1,048,576 characters, far beyond every limit.
    const auto megabyte = repeated ("W", 1 << 20);
    const auto longest = repeated ("x", TextLimits::maximumTextChars);

    struct Case
    {
        const char* what;
        juce::String text, oneLine, message;
    };

    // oneLine marks CR and LF separately, so CR LF becomes two marks, while message turns CR LF
    // and a lone CR into one line feed. In the last case, 16 is the 15 characters of "Original
    // path: " plus the ellipsis, so the cut line ends exactly at the limit and message keeps the
    // lines after it.
    const Case cases[] {
        { "empty", {}, {}, {} },
        { "plain", "Large Hall", "Large Hall", "Large Hall" },
        { "XML escapes are characters", "a &amp; <b> \"c\" 'd'", "a &amp; <b> \"c\" 'd'", "a &amp; <b> \"c\" 'd'" },
        { "a line feed", "two\nlines", "two" + mark + "lines", "two\nlines" },
        { "CR LF and CR", "a\r\nb\rc", "a" + mark + mark + "b" + mark + "c", "a\nb\nc" },
        { "a tab and DEL", "a\tb\x7f" "c", "a" + mark + "b" + mark + "c", "a" + mark + "b" + mark + "c" },
        { "a C1 control", juce::String::charToString (0x85) + "x", mark + "x", mark + "x" },
        { "Latin-1 byte of a name", fromBytes ("Caf\xe9 Hall.wav"), "Caf" + mark + " Hall.wav", "Caf" + mark + " Hall.wav" },
        { "overlong C0 80", fromBytes ("\xc0\x80.wav"), mark + mark + ".wav", mark + mark + ".wav" },
        { "lone E2 82 and FF", fromBytes ("\xe2\x82|\xff"), mark + mark + "|" + mark, mark + mark + "|" + mark },
        { "valid UTF-8 stays", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac")), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac")),
          juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac")) },
        { "exactly the longest line", longest, longest, repeated ("x", TextLimits::maximumShownLineChars - 1) + dots },
        { "one character more", longest + "y", repeated ("x", TextLimits::maximumTextChars - 1) + dots,
          repeated ("x", TextLimits::maximumShownLineChars - 1) + dots },
        { "a megabyte of W", megabyte, repeated ("W", TextLimits::maximumTextChars - 1) + dots,
          repeated ("W", TextLimits::maximumShownLineChars - 1) + dots },
        { "a cut line, then more", "Original path: " + megabyte + "\n\nDo you want to locate it?",
          "Original path: " + repeated ("W", TextLimits::maximumTextChars - 16) + dots,
          "Original path: " + repeated ("W", TextLimits::maximumShownLineChars - 16) + dots + "\n\nDo you want to locate it?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto line = kestra::ShownText::oneLine (c.text);
        EXPECT_EQ (line, c.oneLine);
        // This holds even for the megabyte, so no shown line passes the limit.
        EXPECT_LE (line.length(), TextLimits::maximumTextChars);
        // fitsOneLine judges the text's own length, not the length of its shown form.
        EXPECT_EQ (kestra::ShownText::fitsOneLine (c.text), c.text.length() <= TextLimits::maximumTextChars);
        EXPECT_EQ (kestra::ShownText::message (c.text), c.message);
    }
}

TEST (ShownText, aMessageShowsAFewLinesAndSaysWhenItGoesOn)
{
    juce::StringArray lines;

    for (int i = 1; i <= 20; ++i)
        lines.add ("line " + juce::String (i));

    // The shown message is split back into lines so that they can be counted.
    const auto shown = juce::StringArray::fromLines (kestra::ShownText::message (lines.joinIntoString ("\n")));

    // Twenty lines become eleven lines and then a line holding only the ellipsis; the indices show
    // that maximumShownLines is 12.
    ASSERT_EQ (shown.size(), TextLimits::maximumShownLines);
    EXPECT_EQ (shown[0], "line 1");
    EXPECT_EQ (shown[TextLimits::maximumShownLines - 2], "line 11");
    EXPECT_EQ (shown[TextLimits::maximumShownLines - 1], dots);

    // As many lines as may show, with or without a last line break, show whole.
    lines.removeRange (TextLimits::maximumShownLines, 100);
    const auto twelve = lines.joinIntoString ("\n");
    EXPECT_EQ (kestra::ShownText::message (twelve), twelve);
    // A last line break does not count as a further line.
    EXPECT_EQ (kestra::ShownText::message (twelve + "\n"), twelve + "\n");
}

// An alert's message as it fits an area: whole when it fits (a paragraph of several hundred
// characters included, which a message of a few short lines would cut), else cut after the last
// line that fits, with an ellipsis; the longest text the bounds let through then fits too.
TEST (ShownText, anAlertsMessageFitsItsAreaWholeOrEndsAfterTheLastLineThatFits)
{
    const auto font = kestra::EmbeddedFonts::regular (15.0f);
    const auto paragraph = "The settings could not be written to \"/home/someone/.local/share/Merrowvale/Settings/VeskConvolver2.mvs\": "
                           + repeated ("the system's reason, ", 12) + "They stay in effect, and go into the file with the next save that can write it.";
    // The paragraph must be longer than a message line; only then does the first case show that
    // alerts are not cut by the message's line limit.
    ASSERT_GT (paragraph.length(), TextLimits::maximumShownLineChars);

    struct Case
    {
        const char* what;
        juce::String text;
        float width, height;
        bool whole;
    };

    // The third case fills the area with the widest letter at every bound of an alert. The fourth
    // is a single word of 3000 letters with no space at which to break.
    const Case cases[] {
        { "a paragraph longer than a message's line", paragraph, 424.0f, 500.0f, true },
        { "the same in too little room", paragraph, 424.0f, 40.0f, false },
        { "the longest lines of the widest letter", repeated (repeated ("W", TextLimits::maximumAlertLineChars) + "\n", TextLimits::maximumAlertLines),
          1024.0f, 500.0f, false },
        { "a word wider than the area", repeated ("p", 3000), 424.0f, 100.0f, false },
        { "nothing", {}, 424.0f, 100.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fitted = kestra::ShownText::fittedMessage (c.text, font, c.width, c.height);

        // Checked for every case: the fitted text, wrapped at the width, never needs more height
        // than the area has.
        EXPECT_LE (kestra::ShownText::heightOf (fitted, font, c.width), c.height);

        if (c.whole)
        {
            EXPECT_EQ (fitted, c.text);
            continue;
        }

        EXPECT_TRUE (fitted.endsWith (dots)) << fitted;
        // The fitted text without its ellipsis must be a prefix of the bounded alert text, so
        // fitting only removes text from the end.
        EXPECT_TRUE (kestra::ShownText::alertMessage (c.text).startsWith (fitted.dropLastCharacters (1))) << "what shows is the start";
        // One more line must reach past a line's height above the bottom; otherwise there was room
        // left and the cut came too early.
        EXPECT_GT (kestra::ShownText::heightOf (fitted + " one more line to show", font, c.width), c.height - font.getHeight())
            << "cut no earlier than it needs";
    }
}

TEST (ShownText, theEmbeddedTypefacesDrawTheMarksAndTheEllipsis)
{
    // Both faces are tried at 24 points, each with both characters.
    for (const auto& font : { kestra::EmbeddedFonts::regular (24.0f), kestra::EmbeddedFonts::bold (24.0f) })
    {
        for (const auto shown : { replacementMark, ellipsis })
        {
            SCOPED_TRACE (juce::String::toHexString ((int) shown));
            // A transparent 40 by 30 image; the glyph is drawn in white, centred.
            juce::Image image (juce::Image::ARGB, 40, 30, true);
            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::white);
                g.setFont (font);
                g.drawText (juce::String::charToString (shown), image.getBounds(), juce::Justification::centred, false);
            }

            // Counts pixels more than half opaque. More than 8 of them, together with an advance
            // over 4 pixels, shows that the glyph is drawn with ink.
            auto inked = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

            EXPECT_GT (inked, 8) << "the mark must be visible";
            EXPECT_GT (font.getStringWidthFloat (juce::String::charToString (shown)), 4.0f);
        }
    }
}

//==============================================================================
TEST (TextField, showsABoundedFormAndGivesTheWholeTextBackWhileUnedited)
{
    struct Case
    {
        const char* what;
        TextField::Kind kind;
        juce::String text;
    };

    const Case cases[] {
        { "a megabyte of tags", TextField::Kind::text, repeated ("W", 1 << 20) },
        { "one character more than a line", TextField::Kind::text, repeated ("x", TextLimits::maximumTextChars + 1) },
        { "a line feed in tags", TextField::Kind::text, "warm\ndark" },
        { "a path of a million characters", TextField::Kind::path, "/" + repeated ("p", 1000000) },
        { "a path with a Latin-1 byte", TextField::Kind::path, fromBytes ("/irs/Caf\xe9 Hall.wav") },
        { "a path with 0x80 and C0 80", TextField::Kind::path, fromBytes ("/irs/\x80/\xc0\x80.wav") },
        { "empty", TextField::Kind::path, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TextField field (c.kind);
        field.setBounds (0, 0, 160, 24);
        field.setText (c.text, false);

        // The base class gives what the editor shows, the oneLine form, while TextField::getText
        // gives the whole text that was set.
        EXPECT_EQ (field.juce::TextEditor::getText(), kestra::ShownText::oneLine (c.text));
        EXPECT_EQ (field.getText(), c.text);
        // The byte forms are compared too, so undecodable bytes come back unchanged.
        EXPECT_EQ (field.getText().toByteString(), c.text.toByteString());

        // Drawing it neither breaks nor changes anything, and neither do focus and caret moves.
        vesk::test::snapshot (field);
        // Moving the caret to either end must leave the kept text as it was.
        field.moveCaretToEnd();
        field.moveCaretToTop (false);
        EXPECT_EQ (field.getText(), c.text);
    }
}

TEST (TextField, anEditKeepsTheCharactersOutsideTheEditedSpanAndACutTextBecomesWhatShows)
{
    const auto path = fromBytes ("/irs/Caf\xe9 Hall.wav");
    TextField field (TextField::Kind::path);
    field.setText (path, false);

    field.moveCaretToEnd();
    type (field, "x");
    // Typing at the end keeps the earlier undecodable byte exactly, not as a mark.
    EXPECT_EQ (field.getText().toByteString(), std::string ("/irs/Caf\xe9 Hall.wavx"));

    // Replacing a span at the start also keeps the bytes outside that span.
    field.setHighlightedRegion ({ 0, 4 }); // "/irs"
    type (field, "/samples");
    EXPECT_EQ (field.getText().toByteString(), std::string ("/samples/Caf\xe9 Hall.wavx"));

    // Undoing every edit gives back the text set.
    while (field.undo())
    {
    }

    EXPECT_EQ (field.getText(), path);

    // A text shown cut and then edited stands for what the field shows.
    TextField tags;
    tags.setText (repeated ("W", 100000), false);
    // Selecting everything a cut text shows and typing over it replaces the whole text, hidden
    // part included.
    tags.setHighlightedRegion ({ 0, TextLimits::maximumTextChars });
    type (tags, "warm");
    EXPECT_EQ (tags.getText(), "warm");
}

TEST (TextField, typingStopsAtWhatCanBeSaved)
{
    struct Case
    {
        const char* what;
        TextField::Kind kind;
        juce::String before, typed, expected;
    };

    const auto longest = repeated ("t", TextLimits::maximumTextChars);
    // The path limit counts bytes: "/" plus maximumPathBytes - 1 letters fill it exactly.
    const auto longestPath = "/" + repeated ("p", (int) TextLimits::maximumPathBytes - 1);
    const auto e = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));

    // Two-byte characters stop at a whole character: the slash and 2047 of them make 4095 bytes,
    // and one more would not fit. A key into text already past the limit leaves that text as it
    // was. A pasted tab and bad byte become marks as they are inserted.
    const Case cases[] {
        { "a pasted megabyte into empty tags", TextField::Kind::text, {}, repeated ("W", 1 << 20), repeated ("W", TextLimits::maximumTextChars) },
        { "a key into full tags", TextField::Kind::text, longest, "u", longest },
        { "a key into tags shown cut", TextField::Kind::text, longest + "more", "u", longest + "more" },
        { "two-byte characters into a path", TextField::Kind::path, "/", repeated (e, 4096), "/" + repeated (e, 2047) },
        { "a key into the longest path", TextField::Kind::path, longestPath, "q", longestPath },
        { "a pasted tab and bytes", TextField::Kind::text, {}, fromBytes ("a\tb\x80"), "a" + mark + "b" + mark },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TextField field (c.kind);
        field.setText (c.before, false);
        field.moveCaretToEnd();
        type (field, c.typed);
        EXPECT_EQ (field.getText(), c.expected);
    }

    // The same limit holds in the editors the framework makes for labels.
    juce::TextEditor labelEditor;
    // The same filter is put on a plain TextEditor, so typing in label editors stops at the same
    // character limit.
    TextField::limitTyping (labelEditor, TextField::Kind::text);
    type (labelEditor, repeated ("W", 5000));
    EXPECT_EQ (labelEditor.getText().length(), TextLimits::maximumTextChars);
}
