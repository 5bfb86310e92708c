#include "SettingsTestSupport.h"
#include "processor/GlobalSettings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// The maker-wide settings file is shared by the maker's products, which keep in it whatever they
// like, at any size. Its settings are read from its root's start tag, found by the same scanner
// that the save uses to change them there: a save changes only the plug-in's keys and they read
// back, or, where the tag can't be read, the file is kept aside and the person told.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace makerWideSettingsTests
{
using vesk::test::bytesOf;
using vesk::test::DataHome;

namespace
{
/** The locale set for the object's life. The framework's reader takes more for whitespace under a
    UTF-8 locale (U+2003 among it) than under the C locale. */
class ScopedLocale
{
public:
    explicit ScopedLocale (const char* name)
        : previous (std::setlocale (LC_ALL, nullptr)), set (std::setlocale (LC_ALL, name) != nullptr)
    {
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    bool isSet() const noexcept { return set; }

private:
    const std::string previous;
    const bool set;
};

/** A maker-wide file of that root start tag, with another product's element of that many bytes. */
std::string withOthersElement (const std::string& rootStartTag, size_t elementBytes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + rootStartTag + "\r\n  <OTHER_PRODUCT Data=\""
           + std::string (elementBytes, 'x') + "\"/>\r\n</MERROWVALE_GLOBAL_SETTINGS>\r\n";
}

/** Other products' settings, O<first> to O<first + count - 1>. */
std::string otherSettings (int first, int count)
{
    std::string settings;

    for (int i = first; i < first + count; ++i)
        settings += " O" + std::to_string (i) + "=\"1\"";

    return settings;
}
} // namespace

// Each file holds MV-LHMouse="0", the store sets it and adds MV-AccelerateGUI. Where the root's
// start tag reads, the save changes those bytes alone (the new key added at the tag's end) and
// both read back; where it does not (XML's whitespace is space, tab, CR and LF alone, whatever
// the locale), the file reads as defaults, and the save keeps it aside before it writes anew.
TEST (MakerWideSettings, aSaveChangesOnlyThePluginsKeysOrKeepsTheFileAsideAndSaysSo)
{
    const std::string root ("<MERROWVALE_GLOBAL_SETTINGS");
    const std::string ours (" MV-LHMouse=\"0\""), oursSaved (" MV-LHMouse=\"1\""), added (" MV-AccelerateGUI=\"1\"");
    const std::string element ("\r\n  <OTHER_PRODUCT Theme=\"dark\"/>\r\n</MERROWVALE_GLOBAL_SETTINGS>\r\n");

    struct Case { const char* name; std::string before, after; };   // after empty: kept aside
    const Case cases[] {
        { "another product's element, 1.1 MB", withOthersElement (root + " Other=\"1\"" + ours + ">", 1100 * 1024),
          withOthersElement (root + " Other=\"1\"" + oursSaved + added + ">", 1100 * 1024) },
        { "another product's element, 5 MB", withOthersElement (root + " Other=\"1\"" + ours + ">", 5 * 1024 * 1024),
          withOthersElement (root + " Other=\"1\"" + oursSaved + added + ">", 5 * 1024 * 1024) },
        { "a look-alike root in a comment opened at \"<!-->\"",
          "<!--><MERROWVALE_GLOBAL_SETTINGS decoy=\"1\" MV-LHMouse=\"5\"/>-->\n" + root + " Other=\"1\"" + ours + ">" + element,
          "<!--><MERROWVALE_GLOBAL_SETTINGS decoy=\"1\" MV-LHMouse=\"5\"/>-->\n" + root + " Other=\"1\"" + oursSaved + added + ">" + element },
        { "a look-alike root in an instruction opened at \"<?>\"",
          "<?><MERROWVALE_GLOBAL_SETTINGS decoy=\"1\" MV-LHMouse=\"5\"/>?>\n" + root + " Other=\"1\"" + ours + ">" + element,
          "<?><MERROWVALE_GLOBAL_SETTINGS decoy=\"1\" MV-LHMouse=\"5\"/>?>\n" + root + " Other=\"1\"" + oursSaved + added + ">" + element },
        { "as many settings as an element holds, ours among them, then one more of ours",
          root + otherSettings (0, 1023) + ours + "/>", root + otherSettings (0, 1023) + oursSaved + added + "/>" },
        { "five thousand other products' settings around ours",
          root + otherSettings (0, 2500) + ours + otherSettings (2500, 2500) + ">" + element,
          root + otherSettings (0, 2500) + oursSaved + otherSettings (2500, 2500) + added + ">" + element },
        { "a vertical tab after the root's name", root + "\vOther=\"1\"" + ours + ">" + element, {} },
        { "a form feed after the root's name", root + "\fOther=\"1\"" + ours + ">" + element, {} },
        { "a vertical tab inside a key", root + " Other=\"1\" MV-LHMouse\v=\"0\">" + element, {} },
        { "a form feed inside a key", root + " Other=\"1\" MV-LHMouse\f=\"0\">" + element, {} },
        { "U+2003 after the root's name", root + "\xe2\x80\x83Other=\"1\"" + ours + ">" + element, {} },
        { "the root's start tag past the first megabyte", "<!-- " + std::string (1100 * 1024, '-') + "-->" + root + ours + "/>", {} },
    };

    const ScopedLocale utf8 ("C.UTF-8");
    ASSERT_TRUE (utf8.isSet());
    kestra::takeSetAsideSettingsFiles();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inPlace = ! c.after.empty();
        DataHome home;
        home.settingsFolder().createDirectory();
        ASSERT_TRUE (home.makerFile().replaceWithData (c.before.data(), c.before.size()));

        {
            kestra::GlobalSettings settings;
            EXPECT_EQ (settings.getMakerInt ("MV-LHMouse", 7), inPlace ? 0 : 7) << "what the file holds, or the default";
            settings.setMakerInt ("MV-LHMouse", 1, false);
            settings.setMakerInt ("MV-AccelerateGUI", 1, false);
            settings.saveMakerSettings();
        }

        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        kestra::GlobalSettings reader;
        EXPECT_EQ (reader.getMakerInt ("MV-LHMouse", 7), 1);
        EXPECT_EQ (reader.getMakerInt ("MV-AccelerateGUI", 7), 1);
        const auto setAside = kestra::takeSetAsideSettingsFiles();

        if (inPlace)
        {
            EXPECT_TRUE (bytesOf (home.makerFile()) == c.after) << "the save changed more than the plug-in's keys";
            EXPECT_EQ (home.filesBesideTheLocks(), juce::StringArray ("Merrowvale.mvs"));
            EXPECT_TRUE (setAside.empty());
            continue;
        }

        const auto kept = home.settingsFolder().findChildFiles (juce::File::findFiles, false, "Merrowvale.mvs.unreadable-*");
        EXPECT_EQ (kept.size(), 1);
        EXPECT_EQ (setAside.size(), 1u) << "the person is told";

        if (kept.size() != 1 || setAside.size() != 1)
            continue;

        EXPECT_TRUE (bytesOf (kept[0]) == c.before) << "the file kept aside is not the original";
        EXPECT_EQ (setAside[0].original, home.makerFile());
        EXPECT_EQ (setAside[0].keptAs, kept[0]);
        EXPECT_TRUE (setAside[0].reason.isNotEmpty());
    }
}
} // namespace makerWideSettingsTests
