/*
 * Checks that SafeOpener passes a folder, file or https address to xdg-open as exactly one
 * argument, refuses anything else without starting a process, and reports when no opener can be
 * found. Each test gets a FakeXdgOpen built in the fixture's temporary folder. waitForArguments
 * returns what that opener recorded for the last launch, and the test compares it with a list
 * built by args. The record file doubles as proof that nothing was started: it must not exist
 * after refusals.
 */
#include "LibraryTestSupport.h"
#include "support/FakeOpener.h"
#include "toolkit/SafeOpener.h"

#include <gtest/gtest.h>

using namespace vesk;
using kestra::SafeOpener;

namespace
{
// Builds a StringArray from a brace list so that expected records can be written inline and
// compared with EXPECT_EQ.
juce::StringArray args (std::initializer_list<juce::String> items)
{
    juce::StringArray result;

    for (const auto& item : items)
        result.add (item);

    return result;
}

/** A stand-in "xdg-open" first on PATH that records its arguments. */
struct FakeOpener : ::testing::Test
{
    test::ScopedTempFolder work;
    // Must be declared after work, because members are initialised in declaration order and the
    // opener is built inside work's folder.
    test::FakeXdgOpen opener { work.get() };
    // The file the opener writes when it is launched; the refusal test checks that it never
    // appears.
    const juce::File& record = opener.record;

    juce::StringArray waitForArguments() { return opener.waitForArguments(); }
};
} // namespace

TEST_F (FakeOpener, aFolderNameIsOneArgumentAndRunsNothing)
{
    // The folder name holds command substitutions, backticks, a quote and a semicolon. If any part
    // of it reached a shell, a "pwned" file would be created somewhere.
    const auto bank = test::makeFolder (work.get(), "x$(touch pwned)`touch pwned2`\"; touch pwned3");
    const auto preset = test::writeFile (bank, "a.mvp");

    ASSERT_TRUE (SafeOpener::showInFolder (bank).wasOk());
    EXPECT_EQ (waitForArguments(), args ({ "1", bank.getFullPathName() }));

    // Showing a file shows the folder that holds it, so the expected argument is still the bank's
    // path rather than the preset's.
    ASSERT_TRUE (SafeOpener::showInFolder (preset).wasOk());
    EXPECT_EQ (waitForArguments(), args ({ "1", bank.getFullPathName() }));

    ASSERT_TRUE (SafeOpener::open (preset).wasOk());
    EXPECT_EQ (waitForArguments(), args ({ "1", preset.getFullPathName() }));

    // Checks every place a shell might have run touch in: the temporary folder, the bank, the
    // working directory and the home folder.
    for (const auto& place : { work.get(), bank, juce::File::getCurrentWorkingDirectory(), juce::File ("~") })
        for (const auto& name : { "pwned", "pwned2", "pwned3" })
            EXPECT_FALSE (place.getChildFile (name).exists()) << place.getFullPathName() << " " << name;
}

TEST_F (FakeOpener, opensHttpsAddressesAsTheyAre)
{
    // The query keeps "&", "$(", backticks and ";". It must reach the opener byte for byte, and
    // none of it may be run.
    const juce::String address ("https://example.org/news?a=1&b=$(touch%20pwned)`touch%20pwned`;x");
    ASSERT_TRUE (SafeOpener::openLink (address).wasOk());
    EXPECT_EQ (waitForArguments(), args ({ "1", address }));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (FakeOpener, refusesWhatIsNotAnExistingPlaceOrAnHttpsAddress)
{
    EXPECT_TRUE (SafeOpener::showInFolder (work.get().getChildFile ("missing")).failed());
    EXPECT_TRUE (SafeOpener::open (work.get().getChildFile ("missing.wav")).failed());
    EXPECT_TRUE (SafeOpener::open (juce::File()).failed());

    // Refused addresses: a scheme other than https, https with no host or an empty host, a space
    // in the host, an embedded newline, a leading dash, and the empty string.
    for (const auto& address : { "http://example.org", "file:///etc/passwd", "javascript:alert(1)", "https://",
                                 "https:///etc/passwd", "https://exa mple.org", "https://example.org/\n--help",
                                 "-https://example.org", "" })
    {
        SCOPED_TRACE (address);
        EXPECT_TRUE (SafeOpener::openLink (address).failed());
    }

    // Refusals start nothing at all, so no opener can have written its record.
    EXPECT_FALSE (record.existsAsFile());
}

TEST_F (FakeOpener, saysSoWhenNoOpenerIsInstalled)
{
    // PATH is pointed at a child folder that is never created, so no xdg-open can be found. The
    // error must name the opener it looked for.
    const test::ScopedEnvironment noOpener ("PATH", work.get().getChildFile ("empty").getFullPathName());
    const auto result = SafeOpener::showInFolder (work.get());
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("xdg-open"));
}
