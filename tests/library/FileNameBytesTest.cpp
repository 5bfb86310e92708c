#include "BrowserPageTestSupport.h"

#include "engine/RegularFile.h"
#include "library/BankCategories.h"
#include "library/BankImport.h"
#include "library/FolderWalker.h"
#include "library/PresetListing.h"
#include "processor/PresetDocument.h"
#include "processor/SafeXml.h"
#include "support/AudioFileBytes.h"
#include "support/RawNames.h"
#include "toolkit/PresetFolderScan.h"

#include <set>

// A file name is bytes, not UTF-8: any name Linux allows is listed, opened and stored back byte
// for byte, by every walk, listing, picture search, import and restore.

using namespace vesk::test;

namespace
{
struct OddName
{
    const char* what;
    std::string bytes;
};

std::string repeated (const std::string& piece, int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += piece;

    return text;
}

/** Names of files that other systems and old archives leave behind, and the longest ones. */
const std::vector<OddName>& oddNames()
{
    static const std::vector<OddName> names {
        { "a lone continuation byte (a Windows-1252 euro sign)", "Price \x80 list" },
        { "the overlong pair C0 80", "Over\xc0\x80long" },
        { "a sequence cut short (E2 82)", "Cut \xe2\x82 short" },
        { "the byte FF", "\xff" },
        { "Latin-1 e acute", "Caf\xe9 Hall" },
        { "255 bytes", std::string (255, 'n') },
        { "127 e acutes (254 bytes of UTF-8)", repeated ("\xc3\xa9", 127) },
        { "a line feed", "Line\nfeed" },
        { "valid UTF-8 beside a stray byte", "\xe2\x82\xac and \xa4" },
    };

    return names;
}

/** The name cut to leave room for an extension within the 255 bytes a name may have (a cut
    through a character leaves a stray byte: a name as good as any). */
std::string stemOf (const OddName& name)
{
    return name.bytes.substr (0, 251);
}

juce::String textOf (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

struct OddNames : BrowserPageFixture
{
    /** A folder of the name inside the work folder, and in it an IR of the name (".wav"). */
    juce::File irNamed (const OddName& name, const juce::File& parent)
    {
        const auto folder = parent.getFullPathName().toByteString() + "/" + name.bytes;
        makeFolderAt (folder);
        const auto ir = folder + "/" + stemOf (name) + ".wav";
        writeFileAt (ir, AudioFileBytes::plainWave (48000, 300));
        return juce::File (textOf (ir));
    }
};
} // namespace

// Every byte of a name survives a string, the preset document's XML text and its Base64 form,
// and names the same file again; valid UTF-8 is read as the characters it holds.
TEST (FileNameBytes, aNameKeepsItsBytesThroughEveryFormItTakes)
{
    for (const auto& name : oddNames())
    {
        SCOPED_TRACE (name.what);
        const auto text = textOf (name.bytes);
        EXPECT_EQ (text.toByteString(), name.bytes);
        EXPECT_EQ (juce::String (name.bytes).toByteString(), name.bytes);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (name.bytes.c_str())).toByteString(), name.bytes);
        EXPECT_EQ ((juce::String ("/x/") + text).substring (3).toByteString(), name.bytes);

        juce::XmlElement document (PresetDocument::rootName);
        document.createNewChildElement ("STATE")->setAttribute ("WaveFile", "/irs/" + text);
        const auto reread = SafeXml::parse (PresetDocument::toText (document), SafeXml::Kind::preset);
        ASSERT_NE (reread, nullptr);
        EXPECT_EQ (reread->getChildByName ("STATE")->getStringAttribute ("WaveFile").toByteString(), "/irs/" + name.bytes);
        EXPECT_EQ (PresetDocument::fromBase64 (PresetDocument::toBase64 (text)).toByteString(), name.bytes);
    }

    EXPECT_EQ (juce::String::fromUTF8 ("Caf\xc3\xa9").length(), 4);
    EXPECT_EQ (juce::String::fromUTF8 ("Caf\xc3\xa9"), "Caf" + juce::String::charToString (0xe9));
    EXPECT_EQ (juce::String::fromUTF8 ("Caf\xe9").length(), 4);
}

// Every walk, the framework's file calls and the readers of files find the file by the name
// the walk gave, whatever bytes it holds.
TEST_F (OddNames, everyWalkListsTheNameAndItsPathOpensTheFile)
{
    const auto root = makeFolder (work.get(), "Walked");
    std::map<std::string, juce::String> contents;

    for (const auto& name : oddNames())
    {
        const auto content = "content of " + juce::String (name.what);
        writeFileAt (root.getFullPathName().toByteString() + "/" + name.bytes, bytesOf (content));
        contents[name.bytes] = content;
    }

    std::map<std::string, juce::String> walked;
    vesk::library::FolderWalker walker;
    walker.onFile = [&] (const vesk::library::FolderWalker::Entry& entry)
    {
        EXPECT_EQ (entry.path, root.getChildFile (entry.name).getFullPathName());
        juce::MemoryBlock data;
        EXPECT_TRUE (kestra::readRegularFile (juce::File (entry.path), 1000, data)) << entry.path;
        walked[entry.name.toByteString()] = data.toString();
    };

    EXPECT_EQ (walker.walk (root).entriesRead, (int) oddNames().size());
    EXPECT_EQ (walked, contents);

    // The framework's own listing and file calls, which the IR and picture readers use.
    const auto found = root.findChildFiles (juce::File::findFiles, false);
    EXPECT_EQ (found.size(), (int) oddNames().size());

    for (const auto& file : found)
    {
        const auto bytes = file.getFileName().toByteString();
        ASSERT_EQ (contents.count (bytes), 1u) << bytes;
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getSize(), (juce::int64) contents[bytes].getNumBytesAsUTF8());
        EXPECT_EQ (file.loadFileAsString(), contents[bytes]);

        const auto copy = root.getChildFile ("copy");
        EXPECT_TRUE (file.copyFileTo (copy));
        EXPECT_TRUE (file.moveFileTo (copy));
        EXPECT_TRUE (copy.moveFileTo (file));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_FALSE (copy.exists());
    }
}

// A bank and presets of any name show in the preset table's listing and the preset menu, and
// the listed path loads.
TEST_F (OddNames, listedPresetsOfAnyNameLoadByThePathTheListingGave)
{
    const auto oddBank = makeFolder (banksRoot, "Odd");

    for (const auto& name : oddNames())
        writeFileAt (oddBank.getFullPathName().toByteString() + "/" + stemOf (name) + ".mvp",
                     bytesOf (presetText ({ { { "Tags", "tagged " + juce::String (name.what) } }, {} })));

    vesk::library::PresetRecords records;
    vesk::library::BankListingRequest request;
    request.folder = oddBank;
    vesk::library::listBank (request, {}, [&] (vesk::library::PresetRecords&& batch)
    {
        for (auto& record : batch)
            records.push_back (std::move (record));
    });

    ASSERT_EQ (records.size(), oddNames().size());

    for (const auto& record : records)
    {
        SCOPED_TRACE (record.path.toByteString());
        EXPECT_TRUE (record.info.tags.startsWith ("tagged "));
        processor->presetTags = {};
        const auto loaded = processor->loadPresetFile (record.path);
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        EXPECT_EQ (processor->presetTags, record.info.tags);
        EXPECT_EQ (processor->currentPresetPath.toByteString(), record.path.toByteString());
    }

    const auto scan = kestra::scanPresetFolders ({ banksRoot.getFullPathName() }, {});
    ASSERT_EQ (scan.roots.size(), 1u);
    const auto odd = std::find_if (scan.roots[0].subFolders.begin(), scan.roots[0].subFolders.end(),
                                   [] (const kestra::PresetFolder& folder) { return folder.name == "Odd"; });
    ASSERT_NE (odd, scan.roots[0].subFolders.end());
    EXPECT_EQ (odd->presets.size(), (int) oddNames().size());

    for (const auto& preset : odd->presets)
        EXPECT_TRUE (kestra::isRegularFile (preset)) << preset.getFullPathName().toByteString();
}

// The picture beside an IR of any name, in a folder of any name, is found under its own path.
TEST_F (OddNames, thePictureSearchFindsThePictureBesideTheIr)
{
    const auto pictures = makeFolder (work.get(), "Pictures");

    for (const auto& name : oddNames())
    {
        SCOPED_TRACE (name.what);
        const auto ir = irNamed (name, pictures);
        const auto picture = ir.getParentDirectory().getFullPathName().toByteString() + "/" + stemOf (name) + ".jpg";
        writeFileAt (picture, smallJpeg());

        // Named after the part of the IR's name before its first blank; else any picture there.
        const auto found = processor->extractEmbeddedPicture (ir, true);
        ASSERT_TRUE (found.isNotEmpty());
        EXPECT_TRUE (kestra::isRegularFile (juce::File (found)));
        EXPECT_EQ (juce::File (found).getParentDirectory(), ir.getParentDirectory());

        if (stemOf (name).find (' ') == std::string::npos)
        {
            EXPECT_EQ (found.toByteString(), picture);
        }
    }
}

// An import of IRs of any name makes presets that name their copies and load them, under
// categories of the folders' names.
TEST_F (OddNames, anImportKeepsEveryNameAndItsPresetsLoadTheirIrs)
{
    const auto source = makeFolder (work.get(), "Source");

    for (const auto& name : oddNames())
        irNamed (name, source);

    vesk::library::BankImportJob job;
    job.bankFolder = makeFolder (banksRoot, "Imported");
    job.copySamples = true;
    job.searchForPhotos = true;
    job.soundTemplate = std::shared_ptr<const juce::XmlElement> (processor->getPresetXML (false));
    job.items = vesk::library::planBankImport (source, false);
    ASSERT_EQ (job.items.size(), oddNames().size());

    vesk::library::BankImportResult result;
    finishWithin (60.0, "the import", [&] { result = vesk::library::runBankImport (job); });
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
    ASSERT_EQ (result.presets.size(), (int) oddNames().size());

    std::set<std::string> categories;

    for (const auto& category : result.categories)
        categories.insert (category.toByteString());

    std::set<std::string> listed;

    for (const auto& category : vesk::library::BankCategories::readNames (job.bankFolder.getChildFile ("settings.mvs")))
        listed.insert (category.toByteString());

    for (const auto& name : oddNames())
    {
        SCOPED_TRACE (name.what);
        EXPECT_EQ (categories.count (name.bytes), 1u);
        EXPECT_EQ (listed.count (name.bytes), 1u);
    }

    for (const auto& preset : result.presets)
    {
        SCOPED_TRACE (preset.toByteString());
        const auto loaded = processor->loadPresetFile (preset);
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        const auto ir = processor->getIrPath (0);
        EXPECT_TRUE (ir.startsWith (job.bankFolder.getChildFile ("Samples").getFullPathName()));
        EXPECT_TRUE (kestra::isRegularFile (juce::File (ir))) << ir.toByteString();
        const OddName folderName { "", juce::File (ir).getParentDirectory().getFileName().toByteString() };
        EXPECT_EQ (categories.count (folderName.bytes), 1u);
        EXPECT_EQ (juce::File (ir).getFileName().toByteString(), stemOf (folderName) + ".wav");
    }
}

// A sound naming IRs of any name is stored by the host, a snapshot and the clipboard, and
// restored into another instance names the same files and loads them.
TEST_F (OddNames, aRestoredSoundLoadsItsIrsByTheirOwnNames)
{
    const auto irs = makeFolder (work.get(), "Irs");

    for (const auto& name : oddNames())
    {
        SCOPED_TRACE (name.what);
        const auto ir = irNamed (name, irs);
        const auto path = ir.getFullPathName();
        processor->setIrPath (0, path);
        processor->setIrPath (1, path);
        processor->photoFile = path;

        juce::MemoryBlock state;
        processor->getStateInformation (state);

        VeskConvolver2AudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.getIrPath (0).toByteString(), path.toByteString());
        EXPECT_EQ (restored.getIrPath (1).toByteString(), path.toByteString());
        EXPECT_EQ (restored.photoFile.toByteString(), path.toByteString());

        restored.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (restored.irHandOver.awaitSilentBuilds (30000));
        EXPECT_TRUE (restored.engines[0]->isReady());
        EXPECT_TRUE (restored.engines[1]->isReady());

        // The same document travels as a snapshot and through the clipboard.
        restored.setIrPath (0, {});
        const auto stored = processor->storeSnapshot (4);
        EXPECT_TRUE (stored.wasOk()) << stored.getErrorMessage();
        processor->getStateInformation (state);
        restored.setStateInformation (state.getData(), (int) state.getSize());
        restored.setIrPath (0, {});
        const auto recalled = restored.recallSnapshot (4);
        EXPECT_TRUE (recalled.wasOk()) << recalled.getErrorMessage();
        EXPECT_EQ (restored.getIrPath (0).toByteString(), path.toByteString());

        restored.setIrPath (0, {});
        const auto copied = SafeXml::parse (PresetDocument::toText (*processor->getPresetXML (false)), SafeXml::Kind::preset);
        restored.setPresetXML (copied.get(), false, false);
        EXPECT_EQ (restored.getIrPath (0).toByteString(), path.toByteString());
    }
}

// A search path of any name is stored in the settings and, read back by another instance, finds
// an IR that moved there.
TEST_F (OddNames, aSearchPathOfAnyNameFindsAMovedIrAfterASettingsRoundTrip)
{
    const auto folders = makeFolder (work.get(), "Search");

    for (const auto& name : oddNames())
    {
        SCOPED_TRACE (name.what);
        const auto ir = irNamed (name, folders);
        processor->customSearchPaths[0] = ir.getParentDirectory().getFullPathName();
        ASSERT_TRUE (processor->saveGlobalSettings());

        VeskConvolver2AudioProcessor other;
        EXPECT_EQ (other.customSearchPaths[0].toByteString(), processor->customSearchPaths[0].toByteString());

        juce::XmlElement document (PresetDocument::rootName);
        document.createNewChildElement ("STATE")->setAttribute ("WaveFile", "/moved/away/" + ir.getFileName());
        other.setPresetXML (&document, false, false);
        EXPECT_EQ (other.getIrPath (0).toByteString(), ir.getFullPathName().toByteString());
    }
}
