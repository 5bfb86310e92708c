/*
 * Tests the bounds on texts that come from outside. Paths are measured in UTF-8 bytes, with each
 * U+DCxx character counted as one byte. Long texts are cut to a character count, or shortened for
 * messages so both ends stay visible. The snapshot-list writer swaps any entry that cannot be
 * recalled for "0" and pads the list to ten entries. Each table of cases runs under SCOPED_TRACE,
 * so a failure names its case.
 */
#include "processor/PresetDocument.h"
#include "processor/TextLimits.h"

#include <gtest/gtest.h>

// The one bound of texts from outside, and what the document's writers make of it.

namespace
{
/** A text of count U+DCxx characters: bytes that are no UTF-8, one byte each as a path. */
juce::String bytesThatAreNoUtf8 (int count)
{
    juce::String text;

    // Cycles through the 128 characters U+DC80 to U+DCFF, so count characters stand for exactly
    // count bytes.
    for (int i = 0; i < count; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (0xdc80 + i % 0x80));

    return text;
}
} // namespace

TEST (TextLimits, aPathIsNoLongerThanTheSystemTakes)
{
    const auto longest = "/" + juce::String::repeatedString ("a", (int) TextLimits::maximumPathBytes - 1);
    // 1 + 1365 × 3 = 4096 bytes from only 1366 characters, so a path is judged by its bytes, not
    // its characters.
    const auto euros = "/" + juce::String::repeatedString (juce::String::charToString (0x20ac), 1365); // 4096 bytes

    struct Case { const char* name; juce::String text; bool isPath; };
    const Case cases[] {
        { "empty", {}, false },
        { "the longest", longest, true },
        { "a byte longer", longest + "a", false },
        { "bytes that are no UTF-8, as many as the longest", "/" + bytesThatAreNoUtf8 ((int) TextLimits::maximumPathBytes - 1), true },
        { "bytes that are no UTF-8, one more", "/" + bytesThatAreNoUtf8 ((int) TextLimits::maximumPathBytes), false },
        { "characters of three bytes past the longest", euros, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (TextLimits::isPath (c.text), c.isPath);
        // A path comes back unchanged; anything else comes back empty, never shortened.
        EXPECT_EQ (TextLimits::pathOrEmpty (c.text), c.isPath ? c.text : juce::String());
    }
}

TEST (TextLimits, boundedAndShortenedTexts)
{
    // Each U+1F600 counts as one character although it takes four UTF-8 bytes, so bounding cuts at
    // maximumTextChars characters and drops the tail.
    const auto longText = juce::String::repeatedString (juce::String::charToString (0x1f600), TextLimits::maximumTextChars) + "tail";
    EXPECT_EQ (TextLimits::bounded (longText).length(), TextLimits::maximumTextChars);
    EXPECT_EQ (TextLimits::bounded ("short"), "short");

    // A message shows both ends of a long text: the folders it starts with, the file it names.
    const auto path = "/home/someone/" + juce::String::repeatedString ("x", 1000000) + "/Hall.wav";
    const auto shown = TextLimits::shortened (path);
    EXPECT_LE (shown.length(), TextLimits::maximumMessageChars);
    EXPECT_TRUE (shown.startsWith ("/home/someone/"));
    EXPECT_TRUE (shown.endsWith ("/Hall.wav"));
    EXPECT_TRUE (shown.contains ("..."));
    EXPECT_EQ (TextLimits::shortened ("/short/Hall.wav"), "/short/Hall.wav");
}

TEST (TextLimits, onlySnapshotEntriesThatCanBeRecalledAreWritten)
{
    // Four Base64 characters per repeat, so this entry reaches but does not pass the entry cap.
    const auto longest = juce::String::repeatedString ("QUJD", (int) PresetDocument::maximumSnapshotEntryChars / 4);

    struct Case { const char* name; juce::String entry; bool recallable; };
    const Case cases[] {
        { "an empty slot", "0", true },
        { "Base64", "PD94bWw+PC9hPg==", true },
        { "Base64 as long as a preset may be", longest, true },
        { "longer", longest + "QUJD", false },
        { "no Base64", "QUJD>", false },
        { "empty", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (PresetDocument::isRecallableSnapshotEntry (c.entry), c.recallable);

        const auto written = PresetDocument::snapshotListText ({ c.entry });
        // The written list always has ten entries: this one, or "0" when it cannot be recalled,
        // followed by nine empty slots.
        EXPECT_EQ (written, (c.recallable ? c.entry : juce::String ("0")) + "|0|0|0|0|0|0|0|0|0");
        EXPECT_TRUE (PresetDocument::isWritableSnapshotList (written));
        // A lone entry is read as a list of one; an empty text is also accepted.
        EXPECT_EQ (PresetDocument::isWritableSnapshotList (c.entry), c.recallable || c.entry.isEmpty()) << "a list of no entries is that of a fresh instance";
    }

    EXPECT_FALSE (PresetDocument::isWritableSnapshotList ("0|0|0|0|0|0|0|0|0|0|0")) << "eleven entries";
}
