/*
 * Checks how the processor reads and writes its global settings: the product file, the maker-wide
 * file beside it, and the settings worker that writes both. UserFolders points the data and home
 * folders into a fresh temporary folder for each test, so every processor built inside a test
 * reads only the files that test wrote. fieldsOf and productKeys give every product key in one
 * comparable form. Saves are handed to the worker, so a test must wait until the worker is idle
 * before it reads a file. Readers and writers meet only through files, and each processor reads
 * its fields once, when it is constructed.
 */
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "processor/SettingsFileLock.h"
#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/SettingsWorker.h"
#include "support/TestHelpers.h"

#include <optional>

using vesk::test::ScopedEnvironment;
using vesk::test::ScopedTempFolder;

namespace
{
/** Fresh, empty user folders (data and home) for one test; what the settings worker still
    writes there goes in before they go. */
struct UserFolders
{
    // The destructor body runs before any member is destroyed. The worker must therefore have
    // finished before the environment is restored and the temporary folder is deleted. A failure
    // here means a save was still pending when the test ended.
    ~UserFolders() { EXPECT_TRUE (vesk::test::settingsWorkerIdle()); }

    // Declared first because the two overrides build their paths from it. Members are destroyed in
    // reverse order, so the folder goes last, after HOME and XDG_DATA_HOME are back to their old
    // values.
    ScopedTempFolder folder;
    // The tests expect the settings files under this data folder, as settingsFolder below shows,
    // so each processor constructed while this object lives reads and writes there.
    ScopedEnvironment xdg { "XDG_DATA_HOME", folder.get().getFullPathName() + "/data" };
    // missingFilesGiveTheDefaults expects the default export path inside this home folder.
    ScopedEnvironment home { "HOME", folder.get().getFullPathName() + "/home" };

    juce::File settingsFolder() const { return folder.get().getChildFile ("data/Merrowvale/Settings"); }
    juce::File productFile() const { return settingsFolder().getChildFile ("VeskConvolver2.mvs"); }
    juce::File makerFile() const { return settingsFolder().getChildFile ("Merrowvale.mvs"); }
    juce::File homeFolder() const { return folder.get().getChildFile ("home"); }

    // The caller passes raw attribute text, such as WindowSize="3" AutoGain="0". The file can then
    // hold values that no field of the processor would ever save.
    void writeProductFile (const juce::String& attributes) const { write (productFile(), "<VeskConvolver2_GLOBAL_SETTINGS " + attributes + "/>"); }
    void writeMakerFile (const juce::String& attributes) const { write (makerFile(), "<MERROWVALE_GLOBAL_SETTINGS " + attributes + "/>"); }

    /** The file as the settings worker left it once it had written what it was given. */
    std::unique_ptr<juce::XmlElement> readProductFile() const
    {
        // Waiting for the worker comes first. Without it, the parse could see the file before the
        // latest save, or see no file at all. juce::parseXML returns nullptr for a missing or
        // unparsable file, so callers check for null.
        EXPECT_TRUE (vesk::test::settingsWorkerIdle());
        return juce::parseXML (productFile());
    }

private:
    static void write (const juce::File& file, const juce::String& text)
    {
        // A fresh temporary folder has no settings folder yet; createDirectory makes every missing
        // parent folder too.
        file.getParentDirectory().createDirectory();
        // A fatal assertion in a void helper returns only from the helper, so the test goes on
        // even after a failed write.
        ASSERT_TRUE (file.replaceWithText (text));
    }
};

// The keys a save must leave in the product file. The tests sort a copy of this list to get the
// file's key order, and compare its size with fieldsOf.
const juce::StringArray productKeys {
    "WindowSize", "LoadIRinAudioThread", "PresetLoadBuffering", "UpdateParametersOnMouseRelease", "LoadIRonly",
    "LoadIRonlyIntoSlot", "SearchForPhotos", "SearchSubfolders", "AutoGain", "SoftClip", "MuteIRWhenBypassed",
    "PhotoVisible", "ShowFadeCurves", "ShowAdditionalInfo", "StartEndUnit", "PitchUnit", "BrowserSize",
    "BrowserBankSize", "BrowserCategorySize", "BrowserLayout", "CustomSamplesPath", "CustomSearchPath1",
    "CustomSearchPath2", "CustomSearchPath3", "CustomSearchPath4", "CustomSearchPath5", "AskForIR2", "ExportPath",
    "ExportAutoIncrement", "ExportOverwrite", "ExportOverrideStartEnd", "ExportTrimSilence", "ExportAutoGain",
    "ExportNormalize", "ExportSampleRate", "ExportBitRate", "ExportFormat", "ExportClip"
};

// Keeps the order of the parsed element, so comparing with a sorted StringArray checks the file's
// key order as well as its keys.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));
    return names;
}

/** Every product field as its key and text, so two processors compare in one line. */
juce::StringPairArray fieldsOf (const VeskConvolver2AudioProcessor& p)
{
    // StringPairArray keeps keys in the order they were set. getDescription of two processors
    // therefore compares every field in one string, and a failure shows which field differs.
    juce::StringPairArray f;
    // These true/false texts are only for comparing processors; the file itself stores booleans as
    // 1 and 0, as everyKeyRoundTripsAndIsWrittenInItsFixedOrder checks.
    const auto b = [] (bool v) { return juce::String (v ? "true" : "false"); };
    f.set ("WindowSize", juce::String (p.uiScale));
    f.set ("LoadIRinAudioThread", b (p.loadIrInAudioThread));
    f.set ("PresetLoadBuffering", b (p.presetLoadBuffering));
    f.set ("UpdateParametersOnMouseRelease", b (p.updateParametersOnMouseRelease));
    f.set ("LoadIRonly", b (p.loadIrOnly));
    f.set ("LoadIRonlyIntoSlot", b (p.loadIrOnlyIntoSlot));
    f.set ("SearchForPhotos", b (p.searchForPhotos));
    f.set ("SearchSubfolders", b (p.searchSubfolders));
    f.set ("AutoGain", b (p.autoGain));
    f.set ("SoftClip", b (p.softClip));
    f.set ("MuteIRWhenBypassed", b (p.muteIrWhenBypassed));
    f.set ("PhotoVisible", b (p.photoVisible));
    f.set ("ShowFadeCurves", b (p.showFadeCurves));
    f.set ("ShowAdditionalInfo", b (p.showAdditionalInfo));
    f.set ("StartEndUnit", juce::String ((int) p.startEndUnit));
    f.set ("PitchUnit", juce::String ((int) p.pitchUnit));
    f.set ("BrowserSize", juce::String (p.browserSize));
    f.set ("BrowserBankSize", juce::String (p.browserBankSize));
    f.set ("BrowserCategorySize", juce::String (p.browserCategorySize));
    f.set ("BrowserLayout", p.browserLayout);
    f.set ("CustomSamplesPath", p.customSamplesPath);
    // Array index i maps to key CustomSearchPath(i + 1): index 0 is CustomSearchPath1 and index 4
    // is CustomSearchPath5.
    for (int i = 0; i < 5; ++i)
        f.set ("CustomSearchPath" + juce::String (i + 1), p.customSearchPaths[(size_t) i]);
    f.set ("AskForIR2", b (p.askForIr2));
    // Compared by full path, so a default export file under the redirected home folder shows as a
    // path inside the temporary folder.
    f.set ("ExportPath", p.exportFile.getFullPathName());
    f.set ("ExportAutoIncrement", b (p.exportAutoIncrement));
    f.set ("ExportOverwrite", b (p.exportOverwrite));
    f.set ("ExportOverrideStartEnd", b (p.exportOverrideStartEnd));
    f.set ("ExportTrimSilence", b (p.exportTrimSilence));
    f.set ("ExportAutoGain", b (p.exportAutoGain));
    f.set ("ExportNormalize", b (p.exportNormalize));
    f.set ("ExportSampleRate", juce::String (p.exportSampleRate));
    f.set ("ExportBitRate", juce::String (p.exportBitRate));
    f.set ("ExportFormat", juce::String (p.exportFormat));
    f.set ("ExportClip", juce::String (p.exportClip));
    return f;
}
} // namespace

TEST (GlobalSettingsKeys, missingFilesGiveTheDefaults)
{
    UserFolders folders;
    VeskConvolver2AudioProcessor p;

    const auto fields = fieldsOf (p);
    // Matching sizes tie fieldsOf to productKeys: a key added to one list and not the other fails
    // here, before any value is checked.
    ASSERT_EQ (fields.size(), productKeys.size());

    struct Case { const char* key; juce::String value; };
    const Case cases[] {
        { "WindowSize", "1" }, { "LoadIRinAudioThread", "false" }, { "PresetLoadBuffering", "false" },
        { "UpdateParametersOnMouseRelease", "false" }, { "LoadIRonly", "false" }, { "LoadIRonlyIntoSlot", "false" },
        { "SearchForPhotos", "true" }, { "SearchSubfolders", "false" }, { "AutoGain", "true" }, { "SoftClip", "false" },
        { "MuteIRWhenBypassed", "false" }, { "PhotoVisible", "false" }, { "ShowFadeCurves", "true" },
        { "ShowAdditionalInfo", "false" }, { "StartEndUnit", "0" }, { "PitchUnit", "0" }, { "BrowserSize", "0" },
        { "BrowserBankSize", "154" }, { "BrowserCategorySize", "154" }, { "BrowserLayout", "" },
        { "CustomSamplesPath", "" }, { "CustomSearchPath1", "" }, { "CustomSearchPath5", "" }, { "AskForIR2", "true" },
        { "ExportPath", folders.homeFolder().getChildFile ("VeskConvolver-Export.wav").getFullPathName() },
        { "ExportAutoIncrement", "true" }, { "ExportOverwrite", "true" }, { "ExportOverrideStartEnd", "false" },
        { "ExportTrimSilence", "false" }, { "ExportAutoGain", "true" }, { "ExportNormalize", "false" },
        { "ExportSampleRate", "48000" }, { "ExportBitRate", "24" }, { "ExportFormat", "1" }, { "ExportClip", "1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fields[c.key], c.value) << c.key;

    // These two fields are not in fieldsOf: they are maker-wide keys, read only from the
    // maker-wide file (see storedTextsAreReadAsTheStoreReadsThem).
    EXPECT_FALSE (p.leftHandedMouse);
    EXPECT_FALSE (p.accelerateGui);

    // Reading writes nothing back.
    auto file = folders.readProductFile();
    // The file may be absent or hold no attributes; either one shows that constructing the
    // processor wrote no values.
    EXPECT_TRUE (file == nullptr || file->getNumAttributes() == 0);
}

TEST (GlobalSettingsKeys, everyKeyRoundTripsAndIsWrittenInItsFixedOrder)
{
    UserFolders folders;
    {
        // Every field is set away from its default from the test above. A key that failed to save
        // or to load would then show up as a default in the reader.
        VeskConvolver2AudioProcessor p;
        p.uiScale = 1.5;
        p.loadIrInAudioThread = true;
        p.presetLoadBuffering = true;
        p.updateParametersOnMouseRelease = true;
        p.loadIrOnly = true;
        p.loadIrOnlyIntoSlot = true;
        p.searchForPhotos = false;
        p.searchSubfolders = true;
        p.autoGain = false;
        p.softClip = true;
        p.muteIrWhenBypassed = true;
        p.photoVisible = true;
        p.showFadeCurves = false;
        p.showAdditionalInfo = true;
        p.startEndUnit = 2;
        p.pitchUnit = 1;
        p.browserSize = 1;
        p.browserBankSize = 201;
        p.browserCategorySize = 199;
        p.browserLayout = "<TABLELAYOUT sortedCol=\"2\"/>";
        p.customSamplesPath = "/samples here";
        for (int i = 0; i < 5; ++i)
            p.customSearchPaths[(size_t) i] = "/search/" + juce::String (i + 1);
        p.askForIr2 = false;
        p.exportFile = folders.folder.get().getChildFile ("out/ir file.flac");
        p.exportAutoIncrement = false;
        p.exportOverwrite = false;
        p.exportOverrideStartEnd = true;
        p.exportTrimSilence = true;
        p.exportAutoGain = false;
        p.exportNormalize = true;
        p.exportSampleRate = 96000.0;
        p.exportBitRate = 32;
        p.exportFormat = 2;
        p.exportClip = 3;

        p.saveGlobalSettings();

        // Fields are read at construction, so the reader must be created after the save to see the
        // saved values.
        VeskConvolver2AudioProcessor reader;
        EXPECT_EQ (fieldsOf (reader).getDescription(), fieldsOf (p).getDescription());

        // A second save over an existing file must keep the same key order as the first save.
        p.saveGlobalSettings();
    }

    // The store merges onto the file in its sorted form, so the order of the keys is fixed:
    // case-blind alphabetical, on the first save as on every later one.
    auto expectedOrder = productKeys;
    // sort(true) ignores case. For example, LoadIRinAudioThread comes before LoadIRonly because
    // "loadirin" sorts before "loadiron".
    expectedOrder.sort (true);

    auto file = folders.readProductFile();
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getTagName(), "VeskConvolver2_GLOBAL_SETTINGS");
    EXPECT_EQ (attributeNames (*file), expectedOrder);
    // Booleans are stored as 0/1, and the sample rate as a number with a decimal point even when
    // it is whole.
    EXPECT_EQ (file->getStringAttribute ("AutoGain"), "0");
    EXPECT_EQ (file->getStringAttribute ("LoadIRinAudioThread"), "1");
    EXPECT_EQ (file->getStringAttribute ("ExportSampleRate"), "96000.0");
    EXPECT_EQ (file->getStringAttribute ("ExportPath"), folders.folder.get().getChildFile ("out/ir file.flac").getFullPathName());
    // A maker-wide key never goes into the product file.
    EXPECT_FALSE (file->hasAttribute ("MV-LHMouse"));
}

TEST (GlobalSettingsKeys, windowSizeIsKeptWithinItsRange)
{
    struct Case { const char* stored; double scale; const char* written; };
    // Each case holds the stored text, the field value read and the text written back. 3 is
    // lowered to 2 and 0.25 is raised to 0.5; text that is not a number reads as 0.5.
    const Case cases[] { { "3", 2.0, "2.0" }, { "0.25", 0.5, "0.5" }, { "1.5", 1.5, "1.5" }, { "abc", 0.5, "0.5" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        UserFolders folders;
        // AutoGain is stored alongside, to check that a value brought into range does not stop the
        // rest of the file from being read.
        folders.writeProductFile ("WindowSize=\"" + juce::String (c.stored) + "\" AutoGain=\"0\"");

        VeskConvolver2AudioProcessor p;
        EXPECT_EQ (p.uiScale, c.scale);
        EXPECT_FALSE (p.autoGain);

        p.saveGlobalSettings();
        EXPECT_EQ (folders.readProductFile()->getStringAttribute ("WindowSize"), c.written);
    }

    // A value set in code past the range is clamped only in what is written: the file gets 2.0
    // while the field keeps 3.0.
    UserFolders folders;
    VeskConvolver2AudioProcessor p;
    p.uiScale = 3.0;
    p.saveGlobalSettings();
    EXPECT_EQ (folders.readProductFile()->getStringAttribute ("WindowSize"), "2.0");
    EXPECT_EQ (p.uiScale, 3.0);
}

// A settings file edited by hand or damaged may hold any number: each is read as a value its
// page can use (the nearest for sizes and scales, the default for choices), and the next save
// writes that value back.
TEST (GlobalSettingsKeys, numbersOutsideTheirValuesAreBroughtBackOnReading)
{
    struct Case { const char* key; const char* stored; const char* read; const char* written; };
    // Bank and category sizes are held to 148..248. Integer text is read only up to its first
    // non-digit (212abc reads as 212 in a later test). So 1e9 reads as 1 and is raised to 148,
    // while 1000000000 is lowered to 248. Choices such as the bit rate or an 8000 sample rate fall
    // back to their defaults.
    const Case cases[] {
        { "WindowSize", "nan", "1", "1.0" },                 { "WindowSize", "inf", "1", "1.0" },
        { "WindowSize", "1e308", "2", "2.0" },               { "WindowSize", "-4", "0.5", "0.5" },
        { "StartEndUnit", "3", "0", "0" },                   { "StartEndUnit", "-1", "0", "0" },
        { "PitchUnit", "2", "0", "0" },                      { "PitchUnit", "99999999999999", "0", "0" },
        { "BrowserSize", "7", "1", "1" },                    { "BrowserSize", "-7", "0", "0" },
        { "BrowserBankSize", "1000000000", "248", "248" },   { "BrowserBankSize", "1e9", "148", "148" },
        { "BrowserBankSize", "99999999999", "248", "248" },  { "BrowserBankSize", "-99999999999", "148", "148" },
        { "BrowserCategorySize", "12", "148", "148" },       { "BrowserCategorySize", "4000", "248", "248" },
        { "ExportSampleRate", "nan", "48000", "48000.0" },   { "ExportSampleRate", "1e9", "48000", "48000.0" },
        { "ExportSampleRate", "8000", "48000", "48000.0" },  { "ExportSampleRate", "-inf", "48000", "48000.0" },
        { "ExportBitRate", "7", "24", "24" },                { "ExportBitRate", "20", "24", "24" },
        { "ExportBitRate", "64", "24", "24" },               { "ExportFormat", "0", "1", "1" },
        { "ExportFormat", "4", "1", "1" },                   { "ExportClip", "-1", "1", "1" },
        { "ExportClip", "9", "1", "1" },
        // Values in range stay as they are.
        { "WindowSize", "1.25", "1.25", "1.25" },            { "StartEndUnit", "2", "2", "2" },
        { "BrowserBankSize", "200", "200", "200" },          { "ExportSampleRate", "96000", "96000", "96000.0" },
        { "ExportBitRate", "32", "32", "32" },               { "ExportClip", "3", "3", "3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + "=" + c.stored);
        UserFolders folders;
        // SoftClip is stored too, to show that a repaired value leaves the rest of the file read
        // as written.
        folders.writeProductFile (juce::String (c.key) + "=\"" + c.stored + "\" SoftClip=\"1\"");

        VeskConvolver2AudioProcessor p;
        EXPECT_EQ (fieldsOf (p)[c.key], c.read);
        EXPECT_TRUE (p.softClip) << "the rest of the file is read as it is";

        // Without a change the save would have nothing new to write. The repaired value of the key
        // under test must still reach the file as read.
        p.softClip = false; // a change elsewhere: the save writes the numbers as read too
        p.saveGlobalSettings();
        const auto file = folders.readProductFile();
        ASSERT_NE (file, nullptr);
        EXPECT_EQ (file->getStringAttribute (c.key), c.written);
    }
}

// The maker-wide file belongs to every product of the maker: none of them is started with an
// empty one. It comes into being with the first value written to it.
TEST (GlobalSettingsKeys, theMakerWideFileIsWrittenOnlyWithContent)
{
    UserFolders folders;
    {
        VeskConvolver2AudioProcessor p;
        // Reading a maker key that nothing has stored returns the default given, and must not
        // create the maker-wide file.
        kestra::GlobalSettings other;
        EXPECT_FALSE (other.getMakerBool ("MV-pn1", false));
        p.saveGlobalSettings();
    }

    // Waits for the worker before checking, so a file it had not yet written cannot make the
    // absence pass.
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    EXPECT_FALSE (folders.makerFile().exists());

    kestra::GlobalSettings settings;
    settings.setMakerInt ("MV-LHMouse", 1, true);
    ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    ASSERT_TRUE (folders.makerFile().existsAsFile());
    const auto file = juce::parseXML (folders.makerFile());
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getTagName(), "MERROWVALE_GLOBAL_SETTINGS");
    EXPECT_EQ (file->getStringAttribute ("MV-LHMouse"), "1");
}

TEST (GlobalSettingsKeys, storedTextsAreReadAsTheStoreReadsThem)
{
    UserFolders folders;
    // 212abc reads as 212, yes reads as true, and MV-LHMouse is ignored because it sits in the
    // product file rather than the maker-wide file.
    folders.writeProductFile ("CustomSearchPath3=\"/third\" BrowserBankSize=\"212abc\" SoftClip=\"yes\" StartEndUnit=\"2\""
                              " MV-LHMouse=\"1\" ExportSampleRate=\"44100\"");
    // WindowSize is ignored here because it is a product key in the maker-wide file, so uiScale
    // keeps its default of 1.0.
    folders.writeMakerFile ("MV-AccelerateGUI=\"1\" WindowSize=\"2\"");

    VeskConvolver2AudioProcessor p;
    EXPECT_EQ (p.customSearchPaths[2], "/third");
    for (const auto index : { 0, 1, 3, 4 })
        EXPECT_EQ (p.customSearchPaths[(size_t) index], "") << index;
    EXPECT_EQ (p.browserBankSize, 212);
    EXPECT_TRUE (p.softClip);
    EXPECT_EQ (p.startEndUnit, 2);
    EXPECT_EQ (p.exportSampleRate, 44100.0);

    // Maker-wide keys come from the maker-wide file only.
    EXPECT_FALSE (p.leftHandedMouse);
    EXPECT_TRUE (p.accelerateGui);
    EXPECT_EQ (p.uiScale, 1.0);
}

// A stored path longer than any path names no folder or file: it reads as none (the export path
// as its default), is never listed or looked in, and the samples folder is the default one.
TEST (GlobalSettingsKeys, pathsLongerThanAnyPathReadAsNone)
{
    // One slash plus maximumPathBytes - 1 single-byte characters gives exactly maximumPathBytes
    // bytes, the longest length still kept.
    const auto longest = "/" + juce::String::repeatedString ("d", (int) TextLimits::maximumPathBytes - 1);

    struct Case { const char* name; juce::String path; bool kept; };
    const Case cases[] { { "the longest path", longest, true },
                         { "a byte longer", longest + "d", false },
                         { "a million characters", "/" + juce::String::repeatedString ("d", 1000000), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UserFolders folders;
        // ExportPath gets /Export.wav appended. Even in the longest case it is therefore over the
        // limit and reads as the default, which is why the file name is expected to be the default
        // in every case.
        folders.writeProductFile ("CustomSamplesPath=\"" + c.path + "\" CustomSearchPath1=\"" + c.path + "\" CustomSearchPath5=\""
                                  + c.path + "\" ExportPath=\"" + c.path + "/Export.wav\"");

        VeskConvolver2AudioProcessor p;
        EXPECT_EQ (p.customSamplesPath, c.kept ? c.path : juce::String());
        EXPECT_EQ (p.customSearchPaths[0], c.kept ? c.path : juce::String());
        EXPECT_EQ (p.customSearchPaths[4], c.kept ? c.path : juce::String());
        EXPECT_EQ (p.exportFile.getFileName(), "VeskConvolver-Export.wav") << "a path one longer than the longest is none";
        // The samples folder follows the custom path only when that path was kept; otherwise it is
        // the default folder.
        EXPECT_EQ (kestra::getSamplesFolder (p.globalSettings).getFullPathName(),
                   c.kept ? c.path : kestra::getDefaultSamplesFolder (p.globalSettings));
    }
}

TEST (GlobalSettingsKeys, aSaveKeepsWhatAnotherInstanceSavedMeanwhile)
{
    UserFolders folders;
    folders.writeProductFile ("AutoGain=\"1\" SoftClip=\"0\" BrowserBankSize=\"154\" PitchUnit=\"0\"");

    // Both are constructed before either saves, so both read the same starting file and compare
    // their later changes with it.
    VeskConvolver2AudioProcessor first, second;

    second.autoGain = false;
    second.browserBankSize = 300;
    second.saveGlobalSettings();

    first.softClip = true;
    // BrowserBankSize is changed in both instances: second saves 300, then first saves 180, and
    // the later save wins.
    first.browserBankSize = 180; // changed here too: the later save wins
    first.saveGlobalSettings();
    first.saveGlobalSettings();   // and saving again still leaves the other's key alone

    auto file = folders.readProductFile();
    ASSERT_NE (file, nullptr);
    // first never changed AutoGain, so its two saves keep the 0 that second saved after first had
    // read 1.
    EXPECT_EQ (file->getStringAttribute ("AutoGain"), "0");
    EXPECT_EQ (file->getStringAttribute ("SoftClip"), "1");
    EXPECT_EQ (file->getStringAttribute ("BrowserBankSize"), "180");
    EXPECT_EQ (file->getStringAttribute ("PitchUnit"), "0");
    // Merging still leaves every product key in the file.
    EXPECT_EQ (attributeNames (*file).size(), productKeys.size());

    // The first instance's field keeps its own value: fields are read once, at construction.
    EXPECT_TRUE (first.autoGain);
}

// A value an instance repaired when it read it (a window size outside its range, a path longer
// than any path) is a change like any other, compared with what that instance read: a value
// another instance saved since wins, whether it is in the file already or still waits in this
// process for the lock; a change the person made here wins over it.
TEST (GlobalSettingsKeys, aRepairGivesWayToAValueSavedElsewhereSinceItWasRead)
{
    // The extra bytes put the path over the limit, so it reads as none and counts as a repair.
    const auto longerThanAnyPath = "/" + juce::String::repeatedString ("d", (int) TextLimits::maximumPathBytes + 10);

    struct Case { const char* name; bool otherWaitsForTheLock, changedHere; };
    const Case cases[] { { "the other's value in the file", false, false },
                         { "the other's value waiting in this process", true, false },
                         { "the size changed here too", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UserFolders folders;
        // WindowSize 7 reads as 2.0 and the long path reads as none; both values are repaired on
        // reading.
        folders.writeProductFile ("WindowSize=\"7\" CustomSamplesPath=\"" + longerThanAnyPath + "\"");

        VeskConvolver2AudioProcessor mine, theirs;
        ASSERT_EQ (mine.uiScale, 2.0);
        ASSERT_EQ (mine.customSamplesPath, "");

        {
            // When engaged, this holds the product file's lock. theirs' save then cannot reach the
            // file and waits in this process while mine saves.
            std::optional<kestra::SettingsFileLock> anotherWriter;

            if (c.otherWaitsForTheLock)
                anotherWriter.emplace (folders.productFile());

            theirs.uiScale = 1.5;
            theirs.customSamplesPath = "/their/samples";
            theirs.saveGlobalSettings();

            if (c.changedHere)
                mine.uiScale = 1.25;

            // A change elsewhere, so that mine's save carries its repaired values as changes
            // compared with what it read.
            mine.softClip = true;
            mine.saveGlobalSettings();
        }

        const auto file = folders.readProductFile();
        ASSERT_NE (file, nullptr);
        // Unless changed here, mine's repaired 2.0 gives way to their 1.5. Their path likewise
        // replaces mine's repaired empty path.
        EXPECT_EQ (file->getStringAttribute ("WindowSize"), c.changedHere ? "1.25" : "1.5");
        EXPECT_EQ (file->getStringAttribute ("CustomSamplesPath"), "/their/samples");
        EXPECT_EQ (file->getStringAttribute ("SoftClip"), "1");
    }
}

// A settings file that cannot be read starts the plug-in with defaults; the first save (any
// toggle) keeps the file under a name of its own before it writes the defaults, and says so once.
TEST (GlobalSettingsKeys, anUnreadableFileIsKeptAndThePersonToldOnce)
{
    struct Case { const char* name; juce::String contents; const char* reason; };
    const Case cases[] {
        { "document type line", "<!DOCTYPE VeskConvolver2_GLOBAL_SETTINGS>\n<VeskConvolver2_GLOBAL_SETTINGS "
                                    "CustomSearchPath1=\"/my/irs\" CustomSamplesPath=\"/my/banks\"/>", "" },
        { "cut off", "<VeskConvolver2_GLOBAL_SETTINGS CustomSearchPath1=\"/my/irs\" CustomSamplesPa", "" },
        { "larger than any settings file", "<VeskConvolver2_GLOBAL_SETTINGS CustomSearchPath1=\"/my/irs\" Filler=\""
                                               + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"/>",
          "larger (2.0 MB) than any settings file of this system can be (1.0 MB)" },
    };

    kestra::takeSetAsideSettingsFiles();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UserFolders folders;
        folders.settingsFolder().createDirectory();
        // Written as plain bytes with no Unicode header, so the file holds exactly the damaged
        // text and the kept copy can be compared with it byte for byte.
        ASSERT_TRUE (folders.productFile().replaceWithText (c.contents, false, false, nullptr));

        vesk::test::PresetFixture fixture;
        auto& p = *fixture.processor;
        // An unreadable file gives defaults, even when the text before the damage holds this
        // search path.
        EXPECT_EQ (p.customSearchPaths[0], "");

        p.softClip = true;
        EXPECT_TRUE (p.saveGlobalSettings());
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());

        // The worker keeps the file aside as it writes; the person is told by the next look of an
        // instance (its housekeeping tick while its editor is open, or its next save).
        p.reportSetAsideSettingsFiles();

        // The kept copy is named after the product file with an unreadable- suffix, so it does not
        // take the settings file's own name.
        const auto kept = folders.settingsFolder().findChildFiles (juce::File::findFiles, false, "VeskConvolver2.mvs.unreadable-*");
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].loadFileAsString(), c.contents);
        ASSERT_NE (folders.readProductFile(), nullptr);
        EXPECT_EQ (folders.readProductFile()->getStringAttribute ("SoftClip"), "1");

        // Exactly one notice per set-aside file, and it names both the kept copy and the original
        // path.
        ASSERT_EQ (fixture.person->notices.size(), 1u);
        EXPECT_TRUE (fixture.person->notices[0].contains (kept[0].getFileName())) << fixture.person->notices[0];
        EXPECT_TRUE (fixture.person->notices[0].contains (folders.productFile().getFullPathName()));
        EXPECT_TRUE (fixture.person->notices[0].contains (c.reason)) << fixture.person->notices[0];

        // A second save with a new change must neither set aside the newly written file nor tell
        // the person again.
        p.autoGain = false;
        EXPECT_TRUE (p.saveGlobalSettings());
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
        p.reportSetAsideSettingsFiles();
        EXPECT_EQ (fixture.person->notices.size(), 1u);
        EXPECT_EQ (folders.settingsFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable-*").size(), 1);
    }
}
