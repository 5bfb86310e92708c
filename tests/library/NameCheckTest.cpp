/*
 * Checks checkNameForPath against names it must refuse, each with a fragment of the message it
 * must give, and names it must accept. The length checks show that the limit counts bytes of the
 * name plus any extension. For example, 251 'x' plus ".mvp" is 255 bytes and passes, while 252 'x'
 * plus ".mvp" is 256 bytes and fails.
 */
#include "LibraryTestSupport.h"
#include "library/NameCheck.h"

#include <gtest/gtest.h>

using vesk::library::checkNameForPath;

TEST (NameCheck, refusesNamesThatWouldNotStayOnePlainPathComponent)
{
    const auto check = [] (const juce::String& name)
    {
        const auto result = checkNameForPath (name, "Preset", ".mvp");
        // The outcome carries the marker "refused" only on failure, together with the message, so
        // expectRefusals can match each name's message against the fragment paired with it.
        return vesk::library::Outcome { result.failed() ? "refused" : "", result.getErrorMessage() };
    };

    // Only a slash, a leading dot, control characters, an empty or all-blank name and excess
    // length are refused here. The last entry repeats a two-byte sequence 126 times, which is 252
    // bytes, so with ".mvp" it is refused even though it is only 126 characters long.
    vesk::test::expectRefusals ({ { "", "The Preset name is empty" },
                                  { "   ", "is empty" },
                                  { "a/b", "A Preset name must not contain \"/\"" },
                                  { "/etc", "\"/\"" },
                                  { "..", "begin with \".\"" },
                                  { ".", "begin with \".\"" },
                                  { ".hidden", "begin with \".\"" },
                                  { "../outside", "\"/\"" },
                                  { "line\nbreak", "control characters" },
                                  { "tab\there", "control characters" },
                                  { juce::String::repeatedString ("x", 252), "too long" },  // with ".mvp" past 255 bytes
                                  { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 126), "too long" } },
                                "refused", check);
}

TEST (NameCheck, acceptsOrdinaryNamesUpToTheLongestFileName)
{
    // Shell characters, a pipe, an inner dot and a leading blank are all accepted.
    for (const auto& name : { juce::String ("Hall A"), juce::String ("Vol.2"), juce::String ("x$(touch pwned)"),
                              juce::String (" leading blank"), juce::String ("Bright|Dark"),
                              juce::String::repeatedString ("x", 251) })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (checkNameForPath (name, "Preset", ".mvp").wasOk());
    }

    // Without an extension the whole 255 bytes go to the name: 255 passes and 256 fails.
    EXPECT_TRUE (checkNameForPath (juce::String::repeatedString ("x", 255), "Bank").wasOk());
    EXPECT_TRUE (checkNameForPath (juce::String::repeatedString ("x", 256), "Bank").failed());

    // A byte of a name that is no UTF-8 takes one byte of the name, as it does on the disk.
    const auto latin1 = juce::String::fromUTF8 (std::string (255, '\xe9').c_str());
    EXPECT_EQ (latin1.toByteString().size(), 255u);
    EXPECT_TRUE (checkNameForPath (latin1, "Bank").wasOk());
    EXPECT_TRUE (checkNameForPath (latin1 + "x", "Bank").failed());
}
