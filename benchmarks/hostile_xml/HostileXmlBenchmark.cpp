// Times what hostile XML documents cost the system: a settings file and a host state whose values
// are floods of character references, and preset banks of oversized presets as the preset table
// lists them when the editor opens. First, why such floods were a problem at all: the framework's
// own reader on one attribute value of n references, beside the system's guarded reader.

#include "benchmarks/support/WallClock.h"
#include "library/Browser.h"
#include "processor/GlobalSettings.h"
#include "processor/SafeXml.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int runs = 5;

/** Median wall-clock time of the operation over the runs; prepare runs before each, untimed. */
template <typename Prepare, typename Operation>
double medianMs (Prepare&& prepare, Operation&& operation, int count = runs)
{
    return vesk::benchmark::medianMs (count, prepare, operation);
}

juce::String megabytes (juce::int64 bytes) { return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB"; }

void printRow (const juce::String& what, const juce::String& outcome, double ms, const char* target)
{
    std::printf ("| %s | %s | %.1f | %s |\n", what.toRawUTF8(), outcome.toRawUTF8(), ms, target);
}

juce::String floodDocument (const juce::String& root, const juce::String& attribute, int references)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " " + attribute + "=\""
           + juce::String::repeatedString ("&amp;", references) + "\"/>\n";
}

//==============================================================================
void frameworkBesideGuardedReader()
{
    std::printf ("### One attribute value of n \"&amp;\" references\n\n"
                 "| references | document | framework's reader (ms) | guarded reader (ms) | guarded reader's outcome |\n"
                 "|---|---|---|---|---|\n");

    // 3,600 is about the most one value may hold: 3,600 pieces x 18,000 characters is just under
    // the check's bound on copying.
    for (const auto references : { 1000, 3600, 10000, 20000, 40000, 80000, 160000 })
    {
        const auto text = floodDocument ("R", "v", references);
        const auto framework = medianMs ([] {}, [&] { juce::parseXML (text); }, 3);
        std::unique_ptr<juce::XmlElement> parsed;
        const auto guarded = medianMs ([] {}, [&] { parsed = SafeXml::parse (text, SafeXml::Kind::preset); }, 3);
        std::printf ("| %d | %.0f kB | %.2f | %.2f | %s |\n", references, text.getNumBytesAsUTF8() / 1024.0, framework, guarded,
                     parsed != nullptr ? "parsed" : "refused");
    }

    std::printf ("\n");
}

//==============================================================================
void settingsFile (const juce::File& home)
{
    struct Case { const char* name; int references; };
    const Case cases[] { { "settings file, \"BrowserLayout\" of 1.65 M references", 1650000 },
                         { "settings file, \"BrowserLayout\" of 200 k references (under the size cap)", 200000 } };

    for (const auto& c : cases)
    {
        const auto text = floodDocument ("VeskConvolver2_GLOBAL_SETTINGS", "BrowserLayout", c.references);
        const auto dataHome = home.getChildFile ("settings-" + juce::String (c.references));
        setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
        kestra::GlobalSettings probe;
        const juce::File file (kestra::getProductSettingsFile (probe));
        file.getParentDirectory().createDirectory();

        auto read = false;
        const auto ms = medianMs ([&] { file.replaceWithText (text); },
                                  [&]
                                  {
                                      // What a new instance's store does first.
                                      kestra::GlobalSettings settings;
                                      read = settings.getProductString ("BrowserLayout", {}).isNotEmpty();
                                  });

        printRow (juce::String (c.name) + " (" + megabytes ((juce::int64) text.getNumBytesAsUTF8()) + ")",
                  read ? "parsed" : "refused", ms, "< 200");
    }
}

//==============================================================================
/** What a new store's first look at the maker-wide settings file (shared with other products)
    costs, and a save of one of the plug-in's keys there, from the store's making to the file
    written: on a file of 1 MB (the size cap) nested past the reader's depth that holds the key
    65,000 times, on one of 65,000 keys of other products, and on one of the most keys the reader
    takes. */
void makerWideSave (const juce::File& home)
{
    const auto ours = juce::String::repeatedString (" MV-LHMouse=\"0\"", 65000);
    const auto others = [] (int count)
    {
        juce::String attributes;

        for (int i = 0; i < count; ++i)
            attributes << " O" << i << "=\"1\"";

        return attributes;
    };

    struct Case { const char* name; juce::String text; };
    const Case cases[] {
        { "maker-wide file nested past the reader, one key of ours 65 k times",
          "<MERROWVALE_GLOBAL_SETTINGS" + ours + ">" + juce::String::repeatedString ("<a>", 100) + "</MERROWVALE_GLOBAL_SETTINGS>" },
        { "maker-wide file of 65 k keys of other products", "<MERROWVALE_GLOBAL_SETTINGS" + others (65000) + "/>" },
        { "maker-wide file of 1,024 keys of other products",
          "<MERROWVALE_GLOBAL_SETTINGS" + others (SafeXml::maximumSettingsAttributes) + "/>" },
    };

    for (const auto& c : cases)
    {
        setenv ("XDG_DATA_HOME", home.getChildFile (juce::String (&c - cases)).getFullPathName().toRawUTF8(), 1);
        kestra::GlobalSettings probe;
        const auto file = kestra::getSettingsFolder (probe).getChildFile ("Merrowvale.mvs");
        const auto what = juce::String (c.name) + " (" + megabytes ((juce::int64) c.text.getNumBytesAsUTF8()) + ")";

        // On the host's thread: what a new instance does first.
        const auto lookMs = medianMs ([&] { file.replaceWithText (c.text); },
                                      [&]
                                      {
                                          kestra::GlobalSettings settings;
                                          settings.getMakerBool ("MV-LHMouse", false);
                                      });

        auto saved = false;
        const auto saveMs = medianMs ([&] { file.replaceWithText (c.text); },
                                      [&]
                                      {
                                          kestra::GlobalSettings settings;
                                          settings.setMakerInt ("MV-LHMouse", 1, true);
                                          saved = kestra::SettingsSaveQueue::waitUntilIdle (3600 * 1000);
                                      });

        // Written anew, the file begins with the framework's declaration; in place, as it began.
        const auto inPlace = file.loadFileAsString().startsWith (c.text.substring (0, 40));
        printRow (what + ": a new store's first look", "", lookMs, "< 200");
        printRow (what + ": a new store's save, to the file written", ! saved ? "not saved" : inPlace ? "in place" : "written anew", saveMs,
                  "< 200");
    }
}

//==============================================================================
void hostState()
{
    VeskConvolver2AudioProcessor processor;
    processor.storeSnapshot (0);
    juce::MemoryBlock legit;
    processor.getStateInformation (legit);
    const auto root = juce::AudioProcessor::getXmlFromBinary (legit.getData(), (int) legit.getSize());

    const auto stateWith = [&] (const juce::String& tags, const juce::String& snapshots)
    {
        auto document = std::make_unique<juce::XmlElement> (*root);
        document->setAttribute ("Tags", tags);

        if (snapshots.isNotEmpty())
            document->setAttribute ("Snapshot", snapshots);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*document, block);
        return block;
    };

    // The largest state of ours: ten snapshots, each of a preset whose "Tags" fills it to the
    // largest preset size, in Base64.
    auto bigPreset = processor.getPresetXML (false);
    bigPreset->getChildByName ("ATTRIBUTES")->setAttribute ("Tags", juce::String::repeatedString ("Hall ", (int) (SafeXml::maximumPresetBytes / 5) - 2000));
    juce::StringArray tenSnapshots;

    for (int i = 0; i < 10; ++i)
        tenSnapshots.add (juce::Base64::toBase64 (bigPreset->toString()));

    struct Case { juce::String name; juce::MemoryBlock block; const char* target; };
    const Case cases[] { { "host state, \"Tags\" of 1.6 M references", stateWith (juce::String::repeatedString ("&", 1600000), {}), "< 200" },
                         { "host state of ten snapshots of the largest preset (restored)", stateWith ("Hall", tenSnapshots.joinIntoString ("|")), "-" } };

    for (const auto& c : cases)
    {
        const auto parseMs = medianMs ([] {}, [&] { SafeXml::parseBinary (c.block.getData(), (int) c.block.getSize()); });
        std::printf ("| %s: its parse alone | | %.1f | |\n", c.name.toRawUTF8(), parseMs);
        auto restored = false;
        const auto ms = medianMs ([&] { processor.presetTags = "before"; },
                                  [&]
                                  {
                                      processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
                                      restored = processor.presetTags != "before";
                                  });

        printRow (c.name + " (" + megabytes ((juce::int64) c.block.getSize()) + ")", restored ? "parsed" : "refused", ms, c.target);
    }
}

//==============================================================================
/** A preset document with this many attributes on "STATE" beyond the processor's own. */
juce::String presetWithAttributes (const juce::String& document, int extra)
{
    juce::String attributes;
    juce::MemoryOutputStream out;

    for (int i = 0; i < extra; ++i)
        out << " x" << i << "=\"" << (i % 10) << "\"";

    return document.replace ("<STATE ", "<STATE" + out.toString() + " ");
}

void writeCopies (const juce::File& bank, const juce::String& stem, const juce::String& text, int count)
{
    // One file and hard links to it: each name is a preset of its own to the table.
    const auto first = bank.getChildFile (stem + " 0.mvp");
    first.replaceWithText (text);

    for (int i = 1; i < count; ++i)
        ::link (first.getFullPathName().toRawUTF8(), bank.getChildFile (stem + " " + juce::String (i) + ".mvp").getFullPathName().toRawUTF8());
}

void banks (const juce::File& folder)
{
    VeskConvolver2AudioProcessor processor;
    const auto document = processor.getPresetXML (false)->toString();
    const auto millionAttributes = presetWithAttributes (document, 1000000);
    const auto sixtyMegabytes = document.replace ("Tags=\"\"", "Tags=\"" + juce::String::repeatedString ("x", 60 * 1024 * 1024) + "\"");
    const auto floodUnderCap = document.replace ("Tags=\"\"", "Tags=\"" + juce::String::repeatedString ("&amp;", 200000) + "\"");
    const auto attributesUnderCap = presetWithAttributes (document, 100000);

    const auto bankWithMillion = folder.getChildFile ("Million");
    bankWithMillion.createDirectory();
    writeCopies (bankWithMillion, "Million attributes", millionAttributes, 1);

    const auto bankOfSixty = folder.getChildFile ("Sixty");
    bankOfSixty.createDirectory();
    writeCopies (bankOfSixty, "Sixty MB", sixtyMegabytes, 20);

    const auto mixed = folder.getChildFile ("Mixed");
    mixed.createDirectory();
    writeCopies (mixed, "Plain", document, 200);
    writeCopies (mixed, "Million attributes", millionAttributes, 1);
    writeCopies (mixed, "Sixty MB", sixtyMegabytes, 5);
    writeCopies (mixed, "References under the cap", floodUnderCap, 5);
    writeCopies (mixed, "Attributes under the cap", attributesUnderCap, 5);
    writeCopies (mixed, "Nested", "<VeskConvolver2_SETTINGS>" + juce::String::repeatedString ("<a>", 200000), 5);
    writeCopies (mixed, "Cut off", document.substring (0, document.length() / 2), 5);

    const auto empty = folder.getChildFile ("Empty");
    empty.createDirectory();

    struct Case { juce::String name; juce::File bank; };
    const Case cases[] { { "bank: one preset of " + megabytes ((juce::int64) millionAttributes.getNumBytesAsUTF8()) + " with a million attributes", bankWithMillion },
                         { "bank: twenty presets of 60 MB", bankOfSixty },
                         { "bank: 200 plain presets, one of a million attributes, five each of 60 MB, of 1 MB of references, "
                           "of 1 MB of 100 k attributes, nested 200 k deep, cut off", mixed },
                         { "bank: empty", empty } };

    for (const auto& c : cases)
    {
        // A new table for each run, as each opening of the editor builds one.
        std::unique_ptr<Browser> browser;
        const auto ms = medianMs ([&]
                                  {
                                      browser = std::make_unique<Browser>();
                                      browser->setSize (756, 262);
                                      browser->bankFolder = c.bank;
                                  },
                                  [&] { browser->refreshPresetList(); });

        printRow (c.name, juce::String (browser->getNumRows()) + " rows", ms, "< 300");
    }
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("vesk-hostile-xml-benchmark");
    folder.createDirectory();

    // The processor writes its settings under the user data folder: keep it in here.
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI framework;
        std::printf ("Median of %d runs (files in the page cache), wall clock.\n\n", runs);
        frameworkBesideGuardedReader();

        std::printf ("### Hostile documents\n\n| document | outcome | wall clock (ms) | target (ms) |\n|---|---|---|---|\n");
        settingsFile (folder.getChildFile ("homes"));
        makerWideSave (folder.getChildFile ("maker-wide"));
        setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        hostState();
        banks (folder.getChildFile ("Banks"));
    }

    folder.deleteRecursively();
    return 0;
}
