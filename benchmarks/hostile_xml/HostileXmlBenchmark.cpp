// Times what hostile XML documents cost the system: a settings file and a host state whose values
// are floods of character references, and preset banks of oversized presets as the preset table
// lists them when the editor opens. First, why such floods were a problem at all: the framework's
// own reader on one attribute value of n references, beside the system's guarded reader.

#include "benchmarks/support/CaseProcesses.h"
#include "benchmarks/support/CommandLine.h"
#include "benchmarks/support/WallClock.h"
#include "library/Browser.h"
#include "processor/GlobalSettings.h"
#include "processor/SafeXml.h"
#include "processor/SettingsSaveQueue.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    written, with the most memory the process held meanwhile beyond what it held before: on a
    file of 1 MB (the size cap of a settings document) nested past the reader's depth that holds
    the key 65,000 times, on one of 65,000 keys of other products, on one of the most keys an
    element of the reader holds, and on files of 5 MB and 100 MB that hold another product's
    large element. */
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

    using Writer = std::function<void (const juce::File&)>;
    const auto text = [] (const juce::String& t) -> Writer { return [t] (const juce::File& file) { file.replaceWithText (t); }; };

    // Written a block at a time, so that the process holds none of it when the save is measured.
    const auto withLargeElement = [] (juce::int64 elementBytes) -> Writer
    {
        return [elementBytes] (const juce::File& file)
        {
            file.deleteFile();
            juce::FileOutputStream out (file);
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MERROWVALE_GLOBAL_SETTINGS Other=\"1\">\n  <OTHER_PRODUCT Data=\"";
            const std::string block (1 << 16, 'x');

            for (auto left = elementBytes; left > 0; left -= (juce::int64) block.size())
                out.write (block.data(), (size_t) juce::jmin (left, (juce::int64) block.size()));

            out << "\"/>\n</MERROWVALE_GLOBAL_SETTINGS>\n";
        };
    };

    struct Case { const char* name; Writer write; };
    const Case cases[] {
        { "maker-wide file nested past the reader, one key of ours 65 k times",
          text ("<MERROWVALE_GLOBAL_SETTINGS" + ours + ">" + juce::String::repeatedString ("<a>", 100) + "</MERROWVALE_GLOBAL_SETTINGS>") },
        { "maker-wide file of 65 k keys of other products", text ("<MERROWVALE_GLOBAL_SETTINGS" + others (65000) + "/>") },
        { "maker-wide file of 1,024 keys of other products",
          text ("<MERROWVALE_GLOBAL_SETTINGS" + others (SafeXml::maximumSettingsAttributes) + "/>") },
        { "maker-wide file with another product's element of 5 MB", withLargeElement (5 << 20) },
        { "maker-wide file with another product's element of 100 MB", withLargeElement (100 << 20) },
    };

    for (const auto& c : cases)
    {
        setenv ("XDG_DATA_HOME", home.getChildFile (juce::String (&c - cases)).getFullPathName().toRawUTF8(), 1);
        kestra::GlobalSettings probe;
        const auto file = kestra::getSettingsFolder (probe).getChildFile ("Merrowvale.mvs");
        c.write (file);
        const auto what = juce::String (c.name) + " (" + megabytes (file.getSize()) + ")";
        const auto firstBytes = [&file]
        {
            juce::FileInputStream in (file);
            return in.readString().substring (0, 40);
        };
        const auto original = firstBytes();

        // On the host's thread: what a new instance does first.
        const auto lookMs = medianMs ([&] { c.write (file); },
                                      [&]
                                      {
                                          kestra::GlobalSettings settings;
                                          settings.getMakerBool ("MV-LHMouse", false);
                                      });

        auto saved = false;
        auto peakMb = 0.0;
        const auto saveMs = medianMs ([&] { c.write (file); },
                                      [&]
                                      {
                                          const auto residentBefore = vesk::benchmark::statusMegabytes ("VmRSS");
                                          const auto peakWasReset = vesk::benchmark::resetPeak();
                                          kestra::GlobalSettings settings;
                                          settings.setMakerInt ("MV-LHMouse", 1, true);
                                          saved = kestra::SettingsSaveQueue::waitUntilIdle (3600 * 1000);
                                          peakMb = peakWasReset ? juce::jmax (peakMb, vesk::benchmark::statusMegabytes ("VmHWM") - residentBefore) : -1.0;
                                      });

        // Written anew, the file begins with the framework's declaration; in place, as it began.
        const auto kept = file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.unreadable-*");
        const auto outcome = ! saved ? juce::String ("not saved")
                           : kept > 0 ? "kept aside, written anew"
                           : firstBytes() == original ? "in place" : "written anew";
        printRow (what + ": a new store's first look", "", lookMs, "< 200");
        printRow (what + ": a new store's save, to the file written", outcome + ", peak +" + juce::String (peakMb, 1) + " MB", saveMs, "< 200");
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

int main (int argc, char** argv)
{
    // --maker-wide: the rows of the maker-wide settings file alone.
    const auto makerWideOnly = vesk::benchmark::hasOption (argc, argv, "--maker-wide");

    const auto folder = juce::File::createTempFile ("vesk-hostile-xml-benchmark");
    folder.createDirectory();

    // The processor writes its settings under the user data folder: keep it in here.
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI framework;
        std::printf ("Median of %d runs (files in the page cache), wall clock.\n\n", runs);

        if (! makerWideOnly)
            frameworkBesideGuardedReader();

        std::printf ("### Hostile documents\n\n| document | outcome | wall clock (ms) | target (ms) |\n|---|---|---|---|\n");

        if (! makerWideOnly)
            settingsFile (folder.getChildFile ("homes"));

        makerWideSave (folder.getChildFile ("maker-wide"));

        if (! makerWideOnly)
        {
            setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
            hostState();
            banks (folder.getChildFile ("Banks"));
        }
    }

    folder.deleteRecursively();
    return 0;
}
