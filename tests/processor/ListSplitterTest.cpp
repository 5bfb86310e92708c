/*
 * Checks ListSplitter, which cuts a text into the entries between single-character separators:
 * split returns them as an array, forEachEntry hands each to a visitor that can stop the walk, and
 * remainderAfterEntries returns what follows a given number of entries, starting at its separator.
 */
#include "processor/ListSplitter.h"

#include <gtest/gtest.h>

namespace
{
// One splitter on '|' serves every test here.
const kestra::ListSplitter bars { '|' };

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (ListSplitter, entriesAreTheTextsBetweenSeparators)
{
    struct Case { juce::String text; juce::StringArray entries; };
    const Case cases[] {
        { "", {} },
        { "a", { "a" } },
        { "Hall|Plate", { "Hall", "Plate" } },
        { "|", { "", "" } },
        { "a||b|", { "a", "", "b", "" } },
        { " x | y ", { " x ", " y " } },
        // Characters of several bytes, one of them ending in the separator's bits elsewhere.
        { utf8 ("Gr\xc3\xb6\xc3\x9f" "e|\xe2\x80\xbc|\xf0\x9f\x8e\xb9"), { utf8 ("Gr\xc3\xb6\xc3\x9f" "e"), utf8 ("\xe2\x80\xbc"), utf8 ("\xf0\x9f\x8e\xb9") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (bars.split (c.text), c.entries);

        juce::StringArray visited;
        bars.forEachEntry (c.text, [&] (const kestra::ListSplitter::Entry& entry) { visited.add (entry.toString()); });
        EXPECT_EQ (visited, c.entries);

        // Joined again, the entries give the text back.
        EXPECT_EQ (c.entries.joinIntoString ("|"), c.text);
    }

    EXPECT_EQ (kestra::ListSplitter (':').split ("/usr/bin::/bin"), juce::StringArray ({ "/usr/bin", "", "/bin" }));
}

TEST (ListSplitter, stopsWhereItIsToldAndKeepsTheRest)
{
    EXPECT_EQ (bars.split ("a|b|c|d", 2), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (bars.split ("a|b", 5), juce::StringArray ({ "a", "b" }));
    // A count larger than the entries gives them all; a count of 0 gives none.
    EXPECT_TRUE (bars.split ("a|b", 0).isEmpty());

    int visits = 0;
    // The visitor stops after "b", so it runs twice.
    bars.forEachEntry ("a|b|c", [&] (const kestra::ListSplitter::Entry& entry) { ++visits; return entry.bytes != "b"; });
    EXPECT_EQ (visits, 2) << "false from the visitor stops the walk";

    struct Case { juce::String text; int count; juce::String remainder; };
    // The remainder starts at the separator after the last counted entry, so split text plus
    // remainder gives the text back.
    const Case cases[] { { "a|b|c", 1, "|b|c" }, { "a|b|c", 2, "|c" }, { "a|b|c", 3, "" }, { "a|b|", 2, "|" },
                         { "a|b", 5, "" }, { "", 1, "" }, { "a|b", 0, "a|b" }, { utf8 ("\xc3\xa9|\xc3\xa8|x"), 1, utf8 ("|\xc3\xa8|x") } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + " after " + juce::String (c.count));
        EXPECT_EQ (bars.remainderAfterEntries (c.text, c.count), c.remainder);

        if (c.count > 0)
        {
            EXPECT_EQ (bars.split (c.text, c.count).joinIntoString ("|") + c.remainder, c.text);
        }
    }
}
