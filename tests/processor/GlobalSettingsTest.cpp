#include <gtest/gtest.h>

#include "processor/GlobalSettings.h"
#include "processor/SafeXml.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/TextLimits.h"
#include "SettingsTestSupport.h"
#include "support/OtherUser.h"
#include "support/ScopedMount.h"
#include "support/TestHelpers.h"

#include <functional>
#include <optional>
#include <pwd.h>
#include <regex>
#include <string>
#include <unistd.h>

using vesk::test::bytesOf;
using vesk::test::DataHome;
using vesk::test::ScopedEnvironment;
using vesk::test::ScopedTempFolder;
using vesk::test::utf16;

namespace
{
/** Attributes of that many names, each set to 1. */
juce::String manySettings (int count)
{
    juce::String attributes;

    for (int i = 0; i < count; ++i)
        attributes << " K" << i << "=\"1\"";

    return attributes;
}

juce::StringArray attributeNamesOf (const juce::File& file)
{
    juce::StringArray names;
    if (auto xml = juce::parseXML (file))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add (xml->getAttributeName (i));
    return names;
}
} // namespace

TEST (UserFolders, dataFolderFollowsTheEnvironment)
{
    ScopedTempFolder home;
    kestra::GlobalSettings settings;

    {
        ScopedEnvironment xdg ("XDG_DATA_HOME", juce::String ("  \t "));
        ScopedEnvironment homeVar ("HOME", home.get().getFullPathName());
        EXPECT_EQ (kestra::getUserDataFolderPath (settings), home.get().getFullPathName() + "/.local/share/Merrowvale");
        EXPECT_TRUE (kestra::getUserDataFolder (settings).isDirectory());
    }
    {
        ScopedEnvironment xdg ("XDG_DATA_HOME", home.get().getFullPathName() + "/xdg");
        EXPECT_EQ (kestra::getUserDataFolderPath (settings), home.get().getFullPathName() + "/xdg/Merrowvale");
    }
}

namespace
{
/** The home folder of this process's account entry, as the system's user database gives it. */
juce::String accountHome()
{
    const auto* entry = ::getpwuid (::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? juce::String::fromUTF8 (entry->pw_dir) : juce::String();
}
} // namespace

// A HOME that names no absolute folder gives way to the home folder of the user's account, as
// other desktop programs do: an empty one would put the data under "/" (where a host run as root
// may write), a relative one under whatever folder the host runs in.
TEST (UserFolders, aHomeThatIsNoAbsolutePathGivesWayToTheAccountsHome)
{
    const auto account = accountHome();

    if (! account.startsWithChar ('/'))
        GTEST_SKIP() << "this account has no home folder in the user database";

    const ScopedEnvironment xdg ("XDG_DATA_HOME", std::nullopt);
    const auto standard = account + "/.local/share";

    struct Case { std::optional<juce::String> home; juce::String expectedHome; };
    const Case cases[] { { juce::String(), account }, { juce::String ("  "), account }, { juce::String ("relative/home"), account },
                         { juce::String ("./home"), account }, { std::nullopt, account }, { juce::String ("/elsewhere"), "/elsewhere" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.home.value_or ("(unset)"));
        const ScopedEnvironment home ("HOME", c.home);
        EXPECT_EQ (kestra::getHomePath(), c.expectedHome);
        EXPECT_EQ (kestra::getDataHomePath(), c.expectedHome + "/.local/share");
    }

    const ScopedEnvironment home ("HOME", juce::String());
    kestra::GlobalSettings settings;
    EXPECT_EQ (kestra::getUserDataFolderPath (settings), standard + "/Merrowvale");
}

// A relative XDG_DATA_HOME is ignored, as the desktop's rule says: the data would otherwise land
// in whatever folder the host happens to run in.
TEST (UserFolders, aDataHomeThatIsNoAbsolutePathIsIgnored)
{
    ScopedTempFolder home;
    const ScopedEnvironment homeVar ("HOME", home.get().getFullPathName());
    const auto standard = home.get().getFullPathName() + "/.local/share";
    kestra::GlobalSettings settings;

    struct Case { const char* value; juce::String expectedDataHome; };
    const Case cases[] { { "relative-data", standard }, { "./data", standard }, { "../data", standard },
                         { " /leading/blank", standard }, { "", standard },
                         { "/absolute/data", "/absolute/data" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const ScopedEnvironment xdg ("XDG_DATA_HOME", juce::String (c.value));
        EXPECT_EQ (kestra::getDataHomePath(), c.expectedDataHome);
        EXPECT_EQ (kestra::getUserDataFolderPath (settings), c.expectedDataHome + "/Merrowvale");
    }

    const ScopedEnvironment xdg ("XDG_DATA_HOME", juce::String ("relative-data"));
    EXPECT_EQ (kestra::getUserDataFolder (settings), home.get().getChildFile (".local/share/Merrowvale"));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative-data").exists());
}

// A settings folder that can't be made: the failed save names the folder that could not be made
// and the system's reason, not the write's "No such file or directory"; and a write the drive
// refuses gives its one reason, not two glued together.
TEST (UserFolders, aSettingsWriteThatFailsGivesTheRealReason)
{
    ScopedTempFolder work;
    const auto home = work.get().getChildFile ("Home");
    const auto library = work.get().getChildFile ("Library");
    const auto shared = work.get().getChildFile ("Shared");
    ASSERT_TRUE (home.createDirectory() && shared.createDirectory() && library.getChildFile ("Merrowvale/Settings").createDirectory());

    struct Case
    {
        const char* what;
        std::function<std::optional<vesk::test::ScopedMount>()> prepare;    // the mount it needs, if any
        std::optional<juce::String> home, dataHome;
        bool asOtherUser;
        juce::String reason;
    };

    const Case cases[] {
        { "a read-only home", [&] { return vesk::test::ScopedMount::tmpfs (home, "ro"); }, home.getFullPathName(), std::nullopt, false,
          "No file can be made in \"" + home.getFullPathName() + "/.local/share/Merrowvale/Settings\". The folder \""
              + home.getFullPathName() + "/.local\" could not be made: Read-only file system." },
        { "a file where the data folder should be", [&] { work.get().getChildFile ("Data").create(); return std::nullopt; },
          home.getFullPathName(), work.get().getChildFile ("Data/x").getFullPathName(), false,
          "No file can be made in \"" + work.get().getFullPathName() + "/Data/x/Merrowvale/Settings\". The folder \""
              + work.get().getFullPathName() + "/Data\" could not be made: Not a directory (a file of that name is in the way)." },
        { "a read-only bind mount, for a user who may not write there either", [&] { return vesk::test::ScopedMount::bind (library, shared, true); },
          home.getFullPathName(), shared.getFullPathName(), true,
          "No file can be made in \"" + shared.getFullPathName() + "/Merrowvale/Settings\": Read-only file system." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The settings worker sees the mounts of the thread that started it: one left from the
        // case before would write into that case's file systems, not this one's. It ends once
        // idle, and the next save starts one here.
        ASSERT_TRUE (kestra::SettingsSaveQueue::waitUntilIdle (5000));
        auto mount = c.prepare();

        if (mount.has_value() && ! mount->isMounted())
            GTEST_SKIP() << "no file system can be mounted here (the superuser may)";

        const ScopedEnvironment homeVariable ("HOME", c.home);
        const ScopedEnvironment dataHomeVariable ("XDG_DATA_HOME", c.dataHome);
        kestra::takeSettingsSaveProblems();

        const auto save = [] { kestra::GlobalSettings settings; settings.setProductString ("Key", "value", true); };

        if (! c.asOtherUser)
            save();
        else if (! vesk::test::runAsOtherUser (work.get(), save))
            GTEST_SKIP() << "only the superuser can act as another user here";

        const auto problems = kestra::takeSettingsSaveProblems();
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].reason, c.reason);

        // The place put right, the next save writes the failed change with its own. (It also
        // leaves nothing waiting that a later test's save would write into that test's folder.)
        mount.reset();
        work.get().getChildFile ("Data").deleteFile();
        kestra::GlobalSettings later;
        later.setProductString ("Later", "too", true);
        ASSERT_TRUE (kestra::SettingsSaveQueue::waitUntilIdle (30000));
        EXPECT_TRUE (kestra::takeSettingsSaveProblems().empty());

        const auto xml = juce::parseXML (juce::File (kestra::getProductSettingsFile (later)));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("Key"), "value");
        EXPECT_EQ (xml->getStringAttribute ("Later"), "too");
    }
}

TEST (UserFolders, treeIsCreatedUnderTheLinkTarget)
{
    // The maker's data folder is a link, as when a user moves the data to another disk.
    ScopedTempFolder root;
    const auto target = root.get().getChildFile ("real-data");
    ASSERT_TRUE (target.getChildFile ("Merrowvale").createDirectory());
    const auto xdgFolder = root.get().getChildFile ("xdg");
    ASSERT_TRUE (xdgFolder.createDirectory());
    ASSERT_TRUE (target.getChildFile ("Merrowvale").createSymbolicLink (xdgFolder.getChildFile ("Merrowvale"), true));
    ScopedEnvironment xdg ("XDG_DATA_HOME", xdgFolder.getFullPathName());

    kestra::GlobalSettings settings;
    const auto data = kestra::getUserDataFolder (settings);
    EXPECT_EQ (data, target.getChildFile ("Merrowvale"));

    for (const auto& folder : { kestra::getSettingsFolder (settings), kestra::getTempFolder (settings), kestra::getPresetsFolder (settings) })
    {
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
        EXPECT_TRUE (folder.isAChildOf (target)) << folder.getFullPathName();
    }

    EXPECT_TRUE (kestra::getNewsFolder (settings).isAChildOf (kestra::getTempFolder (settings)));
    EXPECT_TRUE (kestra::getNewsFile (settings).endsWith ("/Temp/News/VeskConvolver2.mvn"));
    EXPECT_FALSE (juce::File (kestra::getNewsFile (settings)).exists());
    EXPECT_EQ (kestra::getProductSettingsFile (settings), kestra::getSettingsFolder (settings).getFullPathName() + "/VeskConvolver2.mvs");
}

TEST (UserFolders, samplesFolderPrefersTheCustomPath)
{
    DataHome home;
    kestra::GlobalSettings settings;

    const auto defaultFolder = juce::File (kestra::getDefaultSamplesFolder (settings));
    EXPECT_FALSE (defaultFolder.exists());
    EXPECT_EQ (kestra::getSamplesFolder (settings), defaultFolder);
    EXPECT_TRUE (defaultFolder.isDirectory());

    const auto custom = home.folder.get().getChildFile ("nowhere/yet");
    const auto other = home.folder.get().getChildFile ("second");
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS CustomSamplesPath=\"" + custom.getFullPathName()
                           + "||" + other.getFullPathName() + "\"/>");

    EXPECT_EQ (kestra::getSamplesFolder (settings), custom);
    EXPECT_FALSE (custom.exists());

    // The repaired value went back to disk.
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    auto xml = juce::parseXML (home.productFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("CustomSamplesPath"), custom.getFullPathName());
}

TEST (GlobalSettings, valuesReadBackInTheirTextForms)
{
    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS Yes=\"yes\" True=\"True\" One=\"1\" Blank=\"  y\""
                           " No=\"no\" Empty=\"\" Twelve=\"12abc\" Letters=\"abc\" Half=\"0.5\" Neg=\"-3\"/>");
    kestra::GlobalSettings settings;

    struct BoolCase { const char* key; bool expected; };
    for (const auto& c : { BoolCase { "Yes", true }, { "True", true }, { "One", true }, { "Blank", true },
                           { "No", false }, { "Empty", false }, { "Letters", false } })
        EXPECT_EQ (settings.getProductBool (c.key, ! c.expected), c.expected) << c.key;

    EXPECT_EQ (settings.getProductInt ("Twelve", 7), 12);
    EXPECT_EQ (settings.getProductInt ("Letters", 7), 0);
    EXPECT_EQ (settings.getProductInt ("Neg", 7), -3);
    EXPECT_EQ (settings.getProductDouble ("Half", 7.0), 0.5);
    EXPECT_EQ (settings.getProductString ("Missing", "fallback"), "fallback");
    EXPECT_EQ (settings.getProductInt ("Missing", 42), 42);
    EXPECT_TRUE (settings.getProductBool ("Missing", true));
}

TEST (GlobalSettings, roundTripsEveryTypeInBothFiles)
{
    DataHome home;
    {
        kestra::GlobalSettings settings;
        settings.setProductString ("Name", "a \"quoted\" <value>", false);
        settings.setProductInt ("Count", -17, false);
        settings.setProductInt ("Flag", true, false);
        settings.setProductDouble ("Scale", 1.25, false);
        EXPECT_TRUE (settings.saveProductSettings());
        settings.setMakerString ("Shared", "x", false);
        settings.setMakerDouble ("Ratio", 0.1, true);
    }

    ASSERT_TRUE (vesk::test::settingsWorkerIdle());

    kestra::GlobalSettings reader;
    EXPECT_EQ (reader.getProductString ("Name", {}), "a \"quoted\" <value>");
    EXPECT_EQ (reader.getProductInt ("Count", 0), -17);
    EXPECT_TRUE (reader.getProductBool ("Flag", false));
    EXPECT_EQ (reader.getProductDouble ("Scale", 0.0), 1.25);
    EXPECT_EQ (reader.getMakerString ("Shared", {}), "x");
    EXPECT_EQ (reader.getMakerDouble ("Ratio", 0.0), 0.1);

    auto maker = juce::parseXML (home.makerFile());
    ASSERT_NE (maker, nullptr);
    EXPECT_EQ (maker->getTagName(), "MERROWVALE_GLOBAL_SETTINGS");
    EXPECT_TRUE (home.productFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST (GlobalSettings, sortedLoadWritesAttributesInCaseBlindOrderAndKeepsForeignRoot)
{
    DataHome home;
    home.writeProductFile ("<SomethingElse b=\"2\" A=\"1\" c=\"3\"><child/></SomethingElse>");

    kestra::GlobalSettings settings;
    settings.loadProductSettings (true);
    EXPECT_EQ (settings.getProductInt ("A", 0), 1);
    settings.setProductInt ("B2", 5, false);
    ASSERT_TRUE (settings.saveProductSettings());
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());

    auto xml = juce::parseXML (home.productFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SomethingElse");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_EQ (attributeNamesOf (home.productFile()), juce::StringArray ({ "A", "b", "B2", "c" }));
}

// A settings file the reader refuses reads as defaults, and reading leaves it alone. Writing
// those defaults over it would lose every setting it held (custom folders and all): a save keeps
// it under a name of its own first. An empty file holds nothing to keep.
TEST (GlobalSettings, unusableFilesGiveDefaultsAndAreKeptBeforeANewOneIsWritten)
{
    const juce::String custom ("CustomSearchPath1=\"/my/irs\" CustomSamplesPath=\"/my/banks\"");

    struct Case { const char* name; juce::String contents; bool kept; };
    const Case cases[] {
        { "empty", "", false },
        { "blank", "  \n", false },
        { "not xml", "this is not xml", true },
        { "truncated", "<VeskConvolver2_GLOBAL_SETTINGS A=\"1", true },
        { "binary", juce::String::fromUTF8 ("\x01\x02\xff\xfe", 4), true },
        { "document type line", "<?xml version=\"1.0\"?>\n<!DOCTYPE VeskConvolver2_GLOBAL_SETTINGS>\n<VeskConvolver2_GLOBAL_SETTINGS "
                                    + custom + "/>\n", true },
        { "cut off", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskConvolver2_GLOBAL_SETTINGS " + custom + " AutoGa", true },
        // Refused at once: larger than any settings file, or a value the framework's reader would
        // copy once per reference, for ever.
        { "larger than any settings file", "<VeskConvolver2_GLOBAL_SETTINGS " + custom + " BrowserLayout=\""
                                               + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"/>", true },
        { "references flood", "<VeskConvolver2_GLOBAL_SETTINGS " + custom + " BrowserLayout=\""
                                  + juce::String::repeatedString ("&amp;", 20000) + "\"/>", true },
        // Refused at once: more settings than any file holds, which would hold the host's thread
        // while the store sorts them.
        { "more settings than any file holds", "<VeskConvolver2_GLOBAL_SETTINGS " + custom + manySettings (5000) + "/>", true },
    };

    kestra::takeSetAsideSettingsFiles();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DataHome home;
        home.writeProductFile (c.contents);
        const auto before = home.productFile().loadFileAsString();

        kestra::GlobalSettings settings;
        EXPECT_EQ (settings.getProductInt ("A", 9), 9);
        EXPECT_EQ (settings.getProductString ("CustomSearchPath1", "none"), "none");
        settings.loadProductSettings (true);
        EXPECT_EQ (home.productFile().loadFileAsString(), before);

        // A save writes a valid file, after keeping the old one.
        settings.setProductInt ("A", 3, true);
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        auto xml = juce::parseXML (home.productFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("A"), 3);

        const auto kept = home.settingsFolder().findChildFiles (juce::File::findFiles, false, "VeskConvolver2.mvs.unreadable-*");
        const auto setAside = kestra::takeSetAsideSettingsFiles();
        ASSERT_EQ (kept.size(), c.kept ? 1 : 0);
        ASSERT_EQ (setAside.size(), c.kept ? 1u : 0u);

        if (c.kept)
        {
            EXPECT_EQ (kept[0].loadFileAsString(), before);
            EXPECT_TRUE (std::regex_match (kept[0].getFileName().toStdString(), std::regex (R"(VeskConvolver2\.mvs\.unreadable-\d{8}-\d{6})")))
                << kept[0].getFileName();
            EXPECT_EQ (setAside[0].original, home.productFile());
            EXPECT_EQ (setAside[0].keptAs, kept[0]);
        }

        // The new file reads: the next save writes over it.
        settings.setProductInt ("A", 4, true);
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        EXPECT_EQ (home.settingsFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable-*").size(), kept.size());
        EXPECT_TRUE (kestra::takeSetAsideSettingsFiles().empty());
    }

    DataHome missing;
    kestra::GlobalSettings settings;
    EXPECT_EQ (settings.getProductString ("Anything", "default"), "default");
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_TRUE (missing.productFile().existsAsFile());
}

// Every product of the maker shares the maker-wide file and keeps in it whatever it likes, in
// forms and encodings of its own, which this reader may take or refuse: a save changes only the
// plug-in's own keys there and keeps every other byte as it was.
TEST (GlobalSettings, theMakerWideFileIsUpdatedKeyByKey)
{
    // The files' bytes: another product may write names and values in any encoding.
    struct Change { const char* key; juce::String value; };
    struct Case { const char* name; bool readerTakesIt; std::string before; std::vector<Change> changes; std::string after; };
    const std::vector<Change> leftHanded { { "MV-LHMouse", "1" } };
    const Case cases[] {
        { "comments, another product's element and text beyond ASCII", true,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Shared by every product of the maker. -->\r\n"
          "<MERROWVALE_GLOBAL_SETTINGS Zoom=\"2\" MV-AccelerateGUI=\"0\" Other-Place=\"Caf\xc3\xa9\">\r\n"
          "  <!-- the other product's own -->\r\n  <OTHER_PRODUCT Theme=\"Gr\xc3\xbcn\" Size='3'/>\r\n  Caf\xc3\xa9\r\n"
          "</MERROWVALE_GLOBAL_SETTINGS>\r\n",
          { { "MV-AccelerateGUI", "1" }, { "MV-LHMouse", "1" } },
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Shared by every product of the maker. -->\r\n"
          "<MERROWVALE_GLOBAL_SETTINGS Zoom=\"2\" MV-AccelerateGUI=\"1\" Other-Place=\"Caf\xc3\xa9\" MV-LHMouse=\"1\">\r\n"
          "  <!-- the other product's own -->\r\n  <OTHER_PRODUCT Theme=\"Gr\xc3\xbcn\" Size='3'/>\r\n  Caf\xc3\xa9\r\n"
          "</MERROWVALE_GLOBAL_SETTINGS>\r\n" },
        { "UTF-8 after its byte-order mark", true,
          "\xef\xbb\xbf<MERROWVALE_GLOBAL_SETTINGS Other=\"\xc3\xa9\"/>\n", leftHanded,
          "\xef\xbb\xbf<MERROWVALE_GLOBAL_SETTINGS Other=\"\xc3\xa9\" MV-LHMouse=\"1\"/>\n" },
        { "UTF-16, little-endian", true,
          utf16 ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<MERROWVALE_GLOBAL_SETTINGS Other=\"\xc3\xa9 \xe2\x9c\x93\">"
                 "<!-- c --></MERROWVALE_GLOBAL_SETTINGS>\n", false),
          { { "MV-Name", juce::String::fromUTF8 ("Z\xc3\xbcrich") } },
          utf16 ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<MERROWVALE_GLOBAL_SETTINGS Other=\"\xc3\xa9 \xe2\x9c\x93\""
                 " MV-Name=\"Z&#252;rich\"><!-- c --></MERROWVALE_GLOBAL_SETTINGS>\n", false) },
        { "UTF-16, big-endian, a key of ours in place", true,
          utf16 ("<MERROWVALE_GLOBAL_SETTINGS MV-LHMouse=\"0\" Other=\"\xc3\xa9\"/>", true), leftHanded,
          utf16 ("<MERROWVALE_GLOBAL_SETTINGS MV-LHMouse=\"1\" Other=\"\xc3\xa9\"/>", true) },
        { "a key of ours in single quotes, its new value holding both quotes", true,
          "<MERROWVALE_GLOBAL_SETTINGS MV-Name='old' Other=\"b\"/>",
          { { "MV-Name", "it's \"x\" & <y>" } },
          "<MERROWVALE_GLOBAL_SETTINGS MV-Name='it&apos;s &quot;x&quot; &amp; &lt;y&gt;' Other=\"b\"/>" },
        { "a key of ours three times: the first and the last are set, which readers take", true,
          "<MERROWVALE_GLOBAL_SETTINGS MV-LHMouse=\"0\" Other=\"1\" MV-LHMouse=\"0\" MV-LHMouse='0'/>", leftHanded,
          "<MERROWVALE_GLOBAL_SETTINGS MV-LHMouse=\"1\" Other=\"1\" MV-LHMouse=\"0\" MV-LHMouse='1'/>" },
        { "document type with an entity", false,
          "<?xml version=\"1.0\"?>\r\n<!DOCTYPE M [ <!ENTITY co \"Other Co\"> <!-- a ] and a > -->]>\r\n"
          "<MERROWVALE_GLOBAL_SETTINGS Other-Theme=\"&co; dark\" Other-Size='2'/>\r\n", leftHanded,
          "<?xml version=\"1.0\"?>\r\n<!DOCTYPE M [ <!ENTITY co \"Other Co\"> <!-- a ] and a > -->]>\r\n"
          "<MERROWVALE_GLOBAL_SETTINGS Other-Theme=\"&co; dark\" Other-Size='2' MV-LHMouse=\"1\"/>\r\n" },
        { "names beyond plain letters, a key of ours in place", false,
          "<MERROWVALE_GLOBAL_SETTINGS Gr\xc3\xb6\xc3\x9f" "e=\"3\" MV-LHMouse = '0' Zoom=\"1\">\n</MERROWVALE_GLOBAL_SETTINGS>", leftHanded,
          "<MERROWVALE_GLOBAL_SETTINGS Gr\xc3\xb6\xc3\x9f" "e=\"3\" MV-LHMouse = '1' Zoom=\"1\">\n</MERROWVALE_GLOBAL_SETTINGS>" },
        { "an instruction inside the element", false,
          "<MERROWVALE_GLOBAL_SETTINGS A=\"x\"><?other data?>text</MERROWVALE_GLOBAL_SETTINGS>", leftHanded,
          "<MERROWVALE_GLOBAL_SETTINGS A=\"x\" MV-LHMouse=\"1\"><?other data?>text</MERROWVALE_GLOBAL_SETTINGS>" },
        { "another product's value in Latin-1", false,
          "<!DOCTYPE MERROWVALE_GLOBAL_SETTINGS>\n<MERROWVALE_GLOBAL_SETTINGS Other-Place=\"Caf\xe9 \xabNord\xbb\"/>\n", leftHanded,
          "<!DOCTYPE MERROWVALE_GLOBAL_SETTINGS>\n<MERROWVALE_GLOBAL_SETTINGS Other-Place=\"Caf\xe9 \xabNord\xbb\" MV-LHMouse=\"1\"/>\n" },
        { "a value of ours in single quotes in a file the reader refuses", false,
          "<!DOCTYPE M>\n<MERROWVALE_GLOBAL_SETTINGS MV-Name='old'/>",
          { { "MV-Name", "it's" } },
          "<!DOCTYPE M>\n<MERROWVALE_GLOBAL_SETTINGS MV-Name='it&apos;s'/>" },
    };

    kestra::takeSetAsideSettingsFiles();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DataHome home;
        home.settingsFolder().createDirectory();
        ASSERT_TRUE (home.makerFile().replaceWithData (c.before.data(), c.before.size()));
        ASSERT_EQ (SafeXml::parseFile (home.makerFile(), SafeXml::Kind::settings) != nullptr, c.readerTakesIt);

        kestra::GlobalSettings settings;
        settings.loadMakerSettings (true);

        for (const auto& change : c.changes)
            settings.setMakerString (change.key, change.value, false);

        settings.saveMakerSettings();
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());

        EXPECT_EQ (bytesOf (home.makerFile()), c.after);
        EXPECT_EQ (home.filesBesideTheLocks(), juce::StringArray ("Merrowvale.mvs")) << "nothing set aside";

        // What a store saved, a new one reads, wherever the save put it: the shared file's
        // settings are read from its root's start tag, where the whole document is refused too.
        kestra::GlobalSettings reader;

        for (const auto& change : c.changes)
        {
            EXPECT_EQ (settings.getMakerString (change.key, {}), change.value);
            EXPECT_EQ (reader.getMakerString (change.key, {}), change.value) << change.key;
        }
    }

    // A file whose root cannot even be found is kept aside like a product file.
    DataHome home;
    home.settingsFolder().createDirectory();
    ASSERT_TRUE (home.makerFile().replaceWithText ("<MERROWVALE_GLOBAL_SETTINGS Other=\"1"));
    kestra::GlobalSettings settings;
    settings.setMakerInt ("MV-LHMouse", 1, true);
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_EQ (home.settingsFolder().findChildFiles (juce::File::findFiles, false, "Merrowvale.mvs.unreadable-*").size(), 1);
    EXPECT_EQ (kestra::takeSetAsideSettingsFiles().size(), 1u);
    ASSERT_NE (juce::parseXML (home.makerFile()), nullptr);
    EXPECT_EQ (juce::parseXML (home.makerFile())->getIntAttribute ("MV-LHMouse"), 1);
}

// Whatever the maker-wide file holds, what a store saves there a new store reads back as it was:
// quotes of both kinds, references, characters beyond ASCII, control characters, a byte that is no
// UTF-8 (as a path may hold), the longest text the plug-in keeps.
TEST (GlobalSettings, theMakerWideFileReadsBackEveryValueSavedInIt)
{
    struct Value { const char* name; juce::String text; };
    const Value values[] {
        { "quotes of both kinds", "say \"hi\", it's <fine> & done" },
        { "references as text", "&amp; &#38; &lt;" },
        { "beyond ASCII", juce::String::fromUTF8 ("Z\xc3\xbcrich \xe2\x9c\x93 \xf0\x9d\x84\x9e") },
        { "control characters", juce::String ("a\x01") + "b\tc\nd\re\x1f" },
        { "a byte that is no UTF-8", juce::String::charToString (0xdc80) + "x" + juce::String::charToString (0xdcff) },
        { "blanks at both ends", "  padded  " },
        { "empty", "" },
        { "the longest text kept", juce::String::repeatedString (juce::String::charToString (0x10ffff), TextLimits::maximumTextChars) },
    };

    struct File { const char* name; std::string bytes; };
    const File files[] {
        { "no file yet", {} },
        { "the key in single quotes", "<MERROWVALE_GLOBAL_SETTINGS Other=\"1\" MV-Value='old'/>" },
        { "UTF-16", utf16 ("<MERROWVALE_GLOBAL_SETTINGS Other=\"1\" MV-Value=\"old\"/>", true) },
    };

    for (const auto& file : files)
    {
        for (const auto& value : values)
        {
            SCOPED_TRACE (juce::String (file.name) + ", " + value.name);
            DataHome home;

            if (! file.bytes.empty())
            {
                home.settingsFolder().createDirectory();
                ASSERT_TRUE (home.makerFile().replaceWithData (file.bytes.data(), file.bytes.size()));
            }

            {
                kestra::GlobalSettings settings;
                settings.setMakerString ("MV-Value", value.text, true);
            }

            ASSERT_TRUE (vesk::test::settingsWorkerIdle());
            kestra::GlobalSettings reader;
            EXPECT_TRUE (reader.getMakerString ("MV-Value", "missing") == value.text);

            if (! file.bytes.empty())
            {
                EXPECT_EQ (reader.getMakerString ("Other", {}), "1");
            }
        }
    }
}

// A maker-wide file that is hostile (nested past what the reader takes, full of one key of ours,
// repeated; or full of other products' keys) is read and updated in one pass: our key changed
// where readers take it (the first and the last of its repeats), nothing else, and read back
// from the root's start tag; the host's thread is not held by what the file holds.
TEST (GlobalSettings, aHostileMakerWideFileIsUpdatedInOnePass)
{
    const std::string oneOfOurs = " MV-Name=\"0\"";
    std::string ours, others;

    for (int i = 0; i < 60000; ++i)
    {
        ours += oneOfOurs;
        others += " O" + std::to_string (i) + "=\"1\"";
    }

    struct Case { const char* name; std::string before, after; const char* readBefore; };
    const auto longValue = juce::String::repeatedString ("x", TextLimits::maximumTextChars);
    const auto setOurs = " MV-Name=\"" + longValue.toStdString() + "\"";
    const auto oursChanged = setOurs + ours.substr (oneOfOurs.size(), ours.size() - 2 * oneOfOurs.size()) + setOurs;
    std::string nested;

    for (int i = 0; i < 100; ++i)
        nested += "<a>";

    const Case cases[] {
        { "nested past the reader, one key of ours repeated",
          "<MERROWVALE_GLOBAL_SETTINGS" + ours + ">" + nested + "</MERROWVALE_GLOBAL_SETTINGS>",
          "<MERROWVALE_GLOBAL_SETTINGS" + oursChanged + ">" + nested + "</MERROWVALE_GLOBAL_SETTINGS>", "0" },
        { "keys of other products, tens of thousands",
          "<MERROWVALE_GLOBAL_SETTINGS" + others + "/>",
          "<MERROWVALE_GLOBAL_SETTINGS" + others + " MV-Name=\"" + longValue.toStdString() + "\"/>", "none" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DataHome home;
        home.settingsFolder().createDirectory();
        ASSERT_LE ((juce::int64) c.before.size(), SafeXml::maximumSettingsBytes);
        ASSERT_TRUE (home.makerFile().replaceWithData (c.before.data(), c.before.size()));

        vesk::test::finishWithin (10.0, juce::String ("the update of a hostile maker-wide file: ") + c.name, [&]
        {
            kestra::GlobalSettings settings;
            EXPECT_EQ (settings.getMakerString ("MV-Name", "none"), c.readBefore);
            settings.setMakerString ("MV-Name", longValue, true);
            ASSERT_TRUE (vesk::test::settingsWorkerIdle());
            EXPECT_EQ (kestra::GlobalSettings().getMakerString ("MV-Name", "none"), longValue);
        });

        EXPECT_TRUE (bytesOf (home.makerFile()) == c.after);
    }
}

TEST (GlobalSettings, unreadableFileGivesDefaultsAndFailedSaveReportsIt)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";

    DataHome home;
    home.writeProductFile ("<VeskConvolver2_GLOBAL_SETTINGS A=\"1\"/>");
    home.productFile().setReadOnly (true);
    ASSERT_EQ (chmod (home.productFile().getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (chmod (home.settingsFolder().getFullPathName().toRawUTF8(), 0500), 0);

    kestra::GlobalSettings settings;
    EXPECT_EQ (settings.getProductInt ("A", 9), 9);
    settings.setProductInt ("B", 1, false);
    EXPECT_TRUE (settings.saveProductSettings()) << "handed over";
    EXPECT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_EQ (kestra::takeSettingsSaveProblems().size(), 1u);
    EXPECT_FALSE (settings.saveProductSettings()) << "while the file's writes fail";

    chmod (home.settingsFolder().getFullPathName().toRawUTF8(), 0700);
    chmod (home.productFile().getFullPathName().toRawUTF8(), 0600);
}

TEST (GlobalSettings, twoStoresOfOneFileKeepEachOthersChanges)
{
    DataHome home;
    kestra::GlobalSettings first, second;

    // Both stores read the file before either saves, as two plug-in instances would.
    EXPECT_EQ (first.getProductInt ("Alpha", 0), 0);
    EXPECT_EQ (second.getProductInt ("Beta", 0), 0);

    first.setProductInt ("Alpha", 1, true);
    second.setProductInt ("Beta", 2, true);
    first.setMakerString ("FromFirst", "1", true);
    second.setMakerString ("FromSecond", "2", true);

    kestra::GlobalSettings reader;
    EXPECT_EQ (reader.getProductInt ("Alpha", 0), 1);
    EXPECT_EQ (reader.getProductInt ("Beta", 0), 2);
    EXPECT_EQ (reader.getMakerString ("FromFirst", {}), "1");
    EXPECT_EQ (reader.getMakerString ("FromSecond", {}), "2");

    // A key both changed: the later save wins.
    first.setProductInt ("Shared", 10, true);
    second.setProductInt ("Shared", 20, true);
    kestra::GlobalSettings again;
    EXPECT_EQ (again.getProductInt ("Shared", 0), 20);
}

TEST (GlobalSettings, reloadingKeepsUnsavedChanges)
{
    DataHome home;
    kestra::GlobalSettings store, other;

    store.setProductString ("Pending", "mine", false);
    other.setProductString ("Saved", "theirs", true);

    store.loadProductSettings (true);
    EXPECT_EQ (store.getProductString ("Pending", {}), "mine");
    EXPECT_EQ (store.getProductString ("Saved", {}), "theirs");

    // Nothing reached the disk until the save.
    kestra::GlobalSettings reader;
    EXPECT_EQ (reader.getProductString ("Pending", "none"), "none");
    ASSERT_TRUE (store.saveProductSettings());
    reader.loadProductSettings (true);
    EXPECT_EQ (reader.getProductString ("Pending", "none"), "mine");
    EXPECT_EQ (reader.getProductString ("Saved", {}), "theirs");

    // The save leaves no temporary file behind.
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_EQ (home.filesBesideTheLocks(), juce::StringArray ("VeskConvolver2.mvs"));
}
