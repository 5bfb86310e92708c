#include "SettingsTestSupport.h"
#include "processor/GlobalSettings.h"
#include "processor/SafeXml.h"
#include "support/TestProcesses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// What a save writes, the next session reads back: a save whose file its own reader would refuse
// writes nothing and says so once, so the file and every other product's settings in it stay as
// they were. Each session runs in a process of its own, as in a host: within one process the
// changes that could not be written still wait for the next save, and a second store would read
// them from there rather than from the file.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace globalSettingsReadBackTests
{
using vesk::test::bytesOf;
using vesk::test::DataHome;

namespace
{
constexpr const char* dataHomeVariable = "VESK_TEST_DATA_HOME";
constexpr const char* fileVariable = "VESK_TEST_SETTINGS_FILE";
constexpr const char* reportVariable = "VESK_TEST_REPORT";

constexpr size_t megabyte = (size_t) SafeXml::maximumSettingsBytes;

const std::string declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
const std::string makerRoot ("<MERROWVALE_GLOBAL_SETTINGS");
const std::string ours (" MV-LHMouse=\"1\"");   // what a session adds to the maker-wide file's root

/** What one session saw: the switch as it read it (-1: missing), and the problems it was told of
    after each of its changes. */
struct Session
{
    int read = -2;
    juce::StringArray toldAfterEachChange;
};

/** The switch a session flips in the file, as the person flips one in the editor. */
juce::String switchIn (const juce::String& file)
{
    return file == "maker" ? "MV-LHMouse" : "SoftClip";
}

/** A maker-wide file whose root start tag, full of another product's settings, ends `before`
    bytes short of the first megabyte; more of that product's data follows the tag, but in the
    file of exactly a megabyte, which blank lines fill. */
std::string makerFile (const std::string& layout, size_t before)
{
    const auto tagEnd = megabyte - before;

    if (layout == "a long attribute")
    {
        const auto start = declaration + makerRoot + " Other=\"";
        return start + std::string (tagEnd - start.size() - 2, 'v') + "\">"
               + "\r\n  <OTHER_PRODUCT Theme=\"dark\"/>\r\n</MERROWVALE_GLOBAL_SETTINGS>\r\n";
    }

    if (layout == "a self-closing root")
    {
        std::string start = declaration + makerRoot;

        for (int i = 0; i < 2000; ++i)
            start += " O" + std::to_string (i) + "=\"1\"";

        start += " Pad=\"";
        return start + std::string (tagEnd - start.size() - 3, 'p') + "\"/>" + "\r\n<!-- " + std::string (64 * 1024, 'c') + " -->\r\n";
    }

    // Exactly a megabyte: the root closes itself, and blank lines fill what is left.
    const auto start = declaration + makerRoot + " Other=\"";
    return start + std::string (tagEnd - start.size() - 3, 'v') + "\"/>" + std::string (before, '\n');
}

/** The same file with the session's key added at the end of the root's start tag. */
std::string withOursAdded (const std::string& file, size_t before)
{
    const auto closing = file[megabyte - before - 2] == '/' ? 2u : 1u;
    auto added = file;
    added.insert (megabyte - before - closing, ours);
    return added;
}

/** A product file in the form the plug-in writes it, of that many bytes, with one long value. */
std::string productFileOfSize (size_t bytes)
{
    const auto write = [] (const juce::String& value)
    {
        juce::XmlElement root ("VeskConvolver2_GLOBAL_SETTINGS");
        root.setAttribute ("Other", value);
        juce::MemoryOutputStream text;
        root.writeTo (text);
        return text.toString().toStdString();
    };

    return write (juce::String::repeatedString ("v", (int) (bytes - write ({}).size())));
}

/** A product file with as many settings as a settings element may hold. */
std::string productFileOfMostSettings()
{
    juce::XmlElement root ("VeskConvolver2_GLOBAL_SETTINGS");

    for (int i = 0; i < SafeXml::maximumSettingsAttributes; ++i)
        root.setAttribute ("Other" + juce::String (i), 1);

    juce::MemoryOutputStream text;
    root.writeTo (text);
    return text.toString().toStdString();
}

/** One session of the plug-in in a process of its own. */
Session runSession (const DataHome& home, const juce::String& file)
{
    const auto report = home.folder.get().getChildFile ("session-report.txt");
    report.deleteFile();
    const auto codes = vesk::test::runThisProgramInChildren ("GlobalSettingsReadBackSessionChild.*", 1,
                                                             { { dataHomeVariable, home.folder.get().getFullPathName() },
                                                               { fileVariable, file },
                                                               { reportVariable, report.getFullPathName() } },
                                                             60000);
    EXPECT_EQ (codes, std::vector<int> { 0 });

    // A line each: "read:" and what it read, then "told:" and what it was told after each change.
    auto lines = juce::StringArray::fromLines (report.loadFileAsString());
    lines.removeEmptyStrings();
    Session session;

    if (lines.size() != 4 || ! lines[0].startsWith ("read:"))
    {
        ADD_FAILURE() << "the session left no report";
        return session;
    }

    session.read = lines[0].fromFirstOccurrenceOf (":", false, false).getIntValue();

    for (int i = 1; i < lines.size(); ++i)
        session.toldAfterEachChange.add (lines[i].fromFirstOccurrenceOf ("told:", false, false));

    return session;
}
} // namespace

// One session: reads the switch, then flips it on, off and on again, saving each time, as the
// person does in the options menu; says what it read and what it was told. Run only by the test
// below, in a process of its own.
TEST (GlobalSettingsReadBackSessionChild, DISABLED_flipsASwitchThreeTimes)
{
    const auto* dataHome = std::getenv (dataHomeVariable);
    const auto* file = std::getenv (fileVariable);
    const auto* reportPath = std::getenv (reportVariable);
    ASSERT_NE (dataHome, nullptr);
    ASSERT_NE (file, nullptr);
    ASSERT_NE (reportPath, nullptr);

    const vesk::test::ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome);
    const auto maker = juce::String (file) == "maker";
    const auto key = switchIn (file);
    juce::StringArray report;

    {
        kestra::GlobalSettings settings;
        report.add ("read:" + juce::String (maker ? settings.getMakerInt (key, -1) : settings.getProductInt (key, -1)));

        for (const auto on : { 1, 0, 1 })
        {
            if (maker)
                settings.setMakerInt (key, on, true);
            else
                settings.setProductInt (key, on, true);

            ASSERT_TRUE (vesk::test::settingsWorkerIdle());
            juce::StringArray told;

            for (const auto& problem : kestra::takeSettingsSaveProblems())
                told.add (problem.file.getFileName() + ": " + problem.reason);

            report.add ("told:" + told.joinIntoString (" | "));
        }
    }

    ASSERT_TRUE (juce::File (reportPath).replaceWithText (report.joinIntoString ("\n") + "\n"));
}

// Root start tags that end a few bytes before the first megabyte, the most of the maker-wide file
// that is read for settings (the session's key takes 15 bytes more); and product files that the
// session's key would take past what the reader takes. Two sessions, each flipping the switch:
// either the second reads the first's choice back, or each was told once and wrote nothing.
// Nothing is ever set aside, and the other product's settings stay in the live file, byte for byte.
TEST (GlobalSettingsReadBack, aSaveNeverLeavesAFileItsReaderRefuses)
{
    struct Case
    {
        std::string name;
        juce::String file;                  // "maker" or "product"
        std::string before;
        std::optional<std::string> after;   // the file once the key went in; nothing: too large, not written
    };

    std::vector<Case> cases;

    for (const std::string layout : { "a long attribute", "a self-closing root", "a file of exactly 1 MB" })
    {
        for (const size_t before : { 1u, 10u, 14u, 15u, 20u })
        {
            const auto file = makerFile (layout, before);
            const auto fits = before >= ours.size();
            const auto distance = std::to_string (before) + (before == 1 ? " byte" : " bytes");
            cases.push_back ({ layout + ", the tag ending " + distance + " before the first MB", "maker", file,
                               fits ? std::optional<std::string> (withOursAdded (file, before)) : std::nullopt });
        }
    }

    cases.push_back ({ "a product file 10 bytes short of the largest settings file", "product", productFileOfSize (megabyte - 10), std::nullopt });
    cases.push_back ({ "a product file with as many settings as an element may hold", "product", productFileOfMostSettings(), std::nullopt });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.file != "maker" || c.before.size() >= megabyte) << "the fixture reaches the bound";

        DataHome home;
        const auto live = c.file == "maker" ? home.makerFile() : home.productFile();
        home.settingsFolder().createDirectory();
        ASSERT_TRUE (live.replaceWithData (c.before.data(), c.before.size()));

        const auto first = runSession (home, c.file);
        const auto second = runSession (home, c.file);

        EXPECT_EQ (first.read, -1);
        EXPECT_EQ (second.read, c.after.has_value() ? 1 : -1) << "the second session reads the first's choice, or the first was told";
        EXPECT_TRUE (bytesOf (live) == c.after.value_or (c.before)) << "the live file lost or changed other settings";
        EXPECT_TRUE (home.settingsFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable-*").isEmpty()) << "a file was set aside";

        for (const auto* session : { &first, &second })
        {
            ASSERT_EQ (session->toldAfterEachChange.size(), 3);

            if (c.after.has_value())
            {
                EXPECT_EQ (session->toldAfterEachChange.joinIntoString (""), "") << "a save that went in was told as failed";
                continue;
            }

            // Told at the first change, with the reader's reason; not again at every change.
            EXPECT_TRUE (session->toldAfterEachChange[0].startsWith (live.getFileName() + ": Written with them, the file could not be read back ("))
                << session->toldAfterEachChange[0];
            EXPECT_EQ (session->toldAfterEachChange[1] + session->toldAfterEachChange[2], "");
        }
    }
}
} // namespace globalSettingsReadBackTests
