#include "library/NameCheck.h"

#include <gtest/gtest.h>

using vesk::library::checkNameForPath;

TEST (NameCheck, refusesNamesThatWouldNotStayOnePlainPathComponent)
{
    struct Case { juce::String name, messagePart; };
    const Case cases[] {
        { "", "is empty" },
        { "   ", "is empty" },
        { "a/b", "\"/\"" },
        { "/etc", "\"/\"" },
        { "..", "begin with \".\"" },
        { ".", "begin with \".\"" },
        { ".hidden", "begin with \".\"" },
        { "../outside", "\"/\"" },
        { "line\nbreak", "control characters" },
        { "tab\there", "control characters" },
        { juce::String::repeatedString ("x", 252), "too long" },      // 252 + ".mvp" > 255 bytes
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 126), "too long" },  // 252 bytes of UTF-8
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.quoted());
        const auto result = checkNameForPath (c.name, "Preset", ".mvp");
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.messagePart)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("Preset")) << result.getErrorMessage();
    }
}

TEST (NameCheck, acceptsOrdinaryNamesUpToTheLongestFileName)
{
    for (const auto& name : { juce::String ("Hall A"), juce::String ("Vol.2"), juce::String ("x$(touch pwned)"),
                              juce::String (" leading blank"), juce::String ("Bright|Dark"),
                              juce::String::repeatedString ("x", 251) })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (checkNameForPath (name, "Preset", ".mvp").wasOk());
    }

    EXPECT_TRUE (checkNameForPath (juce::String::repeatedString ("x", 255), "Bank").wasOk());
    EXPECT_TRUE (checkNameForPath (juce::String::repeatedString ("x", 256), "Bank").failed());
}
