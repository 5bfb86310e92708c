// Times what long lists cost (a host state whose "Snapshot" and "ParameterLock" lists are long,
// up to the state's size cap; a bank of 130,000 categories read and shown by the category list,
// the save panel and the preset table's category cells; a bank whose presets each have a
// category of their own, filtered by a selection of megabytes), and counts what several
// processes saving the global settings at once lose: values overwritten by older ones, files set
// aside as unreadable. VESK_FILTER_PRESETS sets the number of presets the filter case lists
// (50,000), for a tree where each preset costs a read of the whole selection.

#include "benchmarks/support/WallClock.h"
#include "library/BankCategories.h"
#include "library/Browser.h"
#include "library/CategoryList.h"
#include "library/PresetCatalogue.h"
#include "library/SaveWindow.h"
#include "processor/GlobalSettings.h"
#include "processor/SafeXml.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using vesk::benchmark::medianMs;
using vesk::benchmark::milliseconds;

/** "once" on the command line runs every timed step once (for a tree where a step takes minutes). */
bool singleRuns = false;

int runs (int usual) { return singleRuns ? 1 : usual; }

juce::String sizeText (juce::int64 bytes)
{
    return bytes >= 1024 * 1024 ? juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB"
                                : juce::String (juce::roundToInt ((double) bytes / 1024.0)) + " KB";
}

//==============================================================================
void hostStateLists()
{
    VeskConvolver2AudioProcessor processor;
    processor.storeSnapshot (0);
    juce::MemoryBlock legit;
    processor.getStateInformation (legit);
    const auto root = juce::AudioProcessor::getXmlFromBinary (legit.getData(), (int) legit.getSize());

    const auto stateWith = [&] (const juce::String& snapshots, const juce::String& locks)
    {
        auto document = std::make_unique<juce::XmlElement> (*root);
        document->setAttribute ("Snapshot", snapshots);
        document->setAttribute ("ParameterLock", locks);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*document, block);
        return block;
    };

    // What fits beside the document (the state's text may hold 16 MiB): half of it for each list.
    // The names' "|" is escaped for the Markdown table.
    const auto spare = (int) (SafeXml::maximumHostStateBytes - legit.getSize()) - 4096;

    struct Case { juce::String name; juce::MemoryBlock block; int runs; const char* target; };
    const Case cases[] {
        { "\"Snapshot\" of 50,000 \"0\\|\"", stateWith (juce::String::repeatedString ("0|", 50000), {}), 5, "-" },
        { "\"Snapshot\" of 100,000 \"0\\|\" (200 KB)", stateWith (juce::String::repeatedString ("0|", 100000), {}), 5, "< 100" },
        { "\"ParameterLock\" of 50,000 \"Gain1\\|\" (300 KB)", stateWith ({}, juce::String::repeatedString ("Gain1|", 50000)), 5, "< 100" },
        { "both lists filling the size cap: 4 M \"0\\|\" and 1.2 M \"Gain 1\\|\"",
          stateWith (juce::String::repeatedString ("0|", spare / 4), juce::String::repeatedString ("Gain 1|", spare / 2 / 7)), 3, "< 500" },
    };

    std::printf ("### Host state lists\n\n| state | size | its parse alone (ms) | `setStateInformation` (ms) | target (ms) |\n|---|---|---|---|---|\n");

    for (const auto& c : cases)
    {
        const auto parseMs = medianMs (runs (c.runs), [] {}, [&] { SafeXml::parseBinary (c.block.getData(), (int) c.block.getSize()); });
        auto restored = false;
        const auto ms = medianMs (runs (c.runs), [&] { processor.presetTags = "before"; },
                                  [&]
                                  {
                                      processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
                                      restored = processor.presetTags != "before";
                                  });

        std::printf ("| %s | %s | %.1f | %s | %s |\n", c.name.toRawUTF8(), sizeText ((juce::int64) c.block.getSize()).toRawUTF8(),
                     parseMs, restored ? juce::String (ms, 1).toRawUTF8() : "refused", c.target);
        std::fflush (stdout);
    }

    std::printf ("\n");
}

//==============================================================================
void manyCategories (const juce::File& folder)
{
    constexpr int count = 130000;
    const auto banksRoot = folder.getChildFile ("Banks");
    const auto bank = banksRoot.getChildFile ("Bank");
    bank.createDirectory();

    juce::StringArray names;

    for (int i = 0; i < count; ++i)
        names.add ("c" + juce::String::toHexString (i * 7919 % count));

    juce::XmlElement document ("VeskConvolver_GENERAL_SETTINGS");
    document.createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", names.joinIntoString ("|"));
    const auto settings = bank.getChildFile ("settings.mvs");
    document.writeTo (settings);

    const auto all = names.joinIntoString ("|");
    const auto one = names[count / 2];

    std::printf ("### %d categories (settings file of %s)\n\n| step | rows | wall clock (ms) | target (ms) |\n|---|---|---|---|\n", count,
                 sizeText (settings.getSize()).toRawUTF8());

    juce::StringArray read;
    const auto readMs = medianMs (runs (5), [] {}, [&] { read = vesk::library::BankCategories::readNames (settings); });
    std::printf ("| reading the names | %d | %.1f | |\n", read.size(), readMs);

    struct Case { const char* name; const juce::String* selection; };
    const Case cases[] { { "the category list shows the bank, restoring a selection of one", &one },
                         { "the category list shows the bank, restoring a selection of all", &all } };

    for (const auto& c : cases)
    {
        // A new list for each run, as each opening of the editor builds one.
        std::unique_ptr<CategoryList> list;
        const auto ms = medianMs (runs (5),
                                  [&]
                                  {
                                      list = std::make_unique<CategoryList>();
                                      list->setSize (154, 420);
                                      list->banksRoot = banksRoot;
                                  },
                                  [&]
                                  {
                                      list->showBank ("Bank");
                                      list->selectCategoriesByName (*c.selection);
                                  });

        std::printf ("| %s | %d (%d selected) | %.1f | < 300 |\n", c.name, list->getNumRows(), list->table.getNumSelectedRows(), ms);
        std::fflush (stdout);
    }

    VeskConvolver2AudioProcessor processor;
    std::unique_ptr<SaveWindow> saveWindow;
    const auto saveMs = medianMs (runs (5),
                                  [&]
                                  {
                                      saveWindow = std::make_unique<SaveWindow> (&processor);
                                      saveWindow->setSize (760, 230);
                                  },
                                  [&]
                                  {
                                      saveWindow->categoryNames = read;
                                      saveWindow->refreshBoxes();
                                      saveWindow->selectCategory (read[read.size() - 1]);
                                  });

    std::printf ("| the save panel fills its category box and selects the last | %d | %.1f | < 300 |\n", read.size(), saveMs);

    // A click on the box: the list opens (a component for each item of the window it shows).
    saveWindow->addToDesktop (0);
    saveWindow->setVisible (true);
    const auto openMs = medianMs (runs (5), [] { juce::PopupMenu::dismissAllActiveMenus(); },
                                  [&] { saveWindow->categoryBox.showPopup(); });
    juce::PopupMenu::dismissAllActiveMenus();
    std::printf ("| the save panel's category box opens its list | %d | %.1f | |\n", read.size(), openMs);
    saveWindow = nullptr;

    // The preset table's rows in view, each with a category cell, refreshed (every refresh of
    // the table, a search keystroke or a new listing, does this).
    for (int i = 0; i < 40; ++i)
        bank.getChildFile ("Preset " + juce::String (i) + ".mvp")
            .replaceWithText ("<VeskConvolver2_SETTINGS><STATE/><ATTRIBUTES Category=\"" + read[i * 100] + "\"/></VeskConvolver2_SETTINGS>");

    Browser table;
    table.setSize (900, 600);
    table.bankFolder = bank;
    table.categoryNames = read;
    table.refreshPresetList();

    while (table.isListing())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    int cells = 0;
    const auto rowsMs = medianMs (runs (5), [] {}, [&] { table.table.updateContent(); });

    for (int row = 0; row < table.getNumRows(); ++row)
        cells += table.table.getCellComponent (vesk::library::categoryColumn, row) != nullptr ? 1 : 0;

    std::printf ("| the preset table refreshes its rows in view (%d category cells) | %d | %.2f | |\n\n", cells, read.size(), rowsMs);
}

//==============================================================================
/** Of one width, so that no category's name occurs in another's. */
juce::String categoryName (int index)
{
    return "Cat " + juce::String::toHexString (index).paddedLeft ('0', 5);
}

/** A bank of presets whose categories all differ, filtered by a selection text as long as a
    host state can make it (what the editor's table does when it opens on such a state). */
void categoryFilter (const juce::File& folder)
{
    const auto presets = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("VESK_FILTER_PRESETS", "50000").getIntValue());
    const auto bank = folder.getChildFile ("Filtered");
    bank.createDirectory();

    for (int i = 0; i < presets; ++i)
        bank.getChildFile ("Preset " + juce::String (i) + ".mvp")
            .replaceWithText ("<VeskConvolver2_SETTINGS><STATE/><ATTRIBUTES Category=\"" + categoryName (i) + "\" Tags=\"\" Rating=\"0\" Author=\"\"/></VeskConvolver2_SETTINGS>");

    // Names of other categories up to the state's cap, with every hundredth preset's among them.
    juce::String selection;
    {
        juce::MemoryOutputStream text;

        for (int i = 0; text.getDataSize() < (size_t) SafeXml::maximumHostStateBytes - 65536; ++i)
        {
            text << (i % 800 == 0 && i / 8 < presets ? categoryName (i / 8) : "Other " + juce::String (i)) << "|";
        }

        selection = text.toString();
    }

    const auto passing = (presets + 99) / 100;
    std::printf ("### %d presets, each of a category of its own, filtered by a selection of %s (%d of them named in it)\n\n"
                 "| step | rows | wall clock (ms) |\n|---|---|---|\n",
                 presets, sizeText ((juce::int64) selection.getNumBytesAsUTF8()).toRawUTF8(), passing);

    vesk::library::PresetCatalogue catalogue;
    catalogue.bankFolder = bank;
    catalogue.listNow();

    const auto filterMs = medianMs (runs (3), [&] { catalogue.categoryFilter = {}; catalogue.applyFilters(); catalogue.categoryFilter = selection; },
                                    [&] { catalogue.applyFilters(); });
    std::printf ("| the filter applied to what was read | %d | %.1f |\n", catalogue.getNumRows(), filterMs);

    // The table's first listing with the filter set: the listing's thread reads the files and
    // looks for each batch's categories in the filter; the message thread takes each batch.
    // Beside it the same without a filter. Medians of the runs; the message thread's figures
    // are its sum over the batches and its longest batch.
    std::printf ("\n| the table's first listing | batches | rows | listing, wall clock (ms) | message thread, all batches (ms) "
                 "| message thread, longest batch (ms) |\n|---|---|---|---|---|---|\n");
    const juce::String* const filters[] { &selection, nullptr };

    for (const auto* filter : filters)
    {
        std::vector<double> totals, messageTotals, longests;
        int batches = 0, rows = 0;

        for (int run = 0; run < runs (3); ++run)
        {
            vesk::library::PresetCatalogue listing;
            listing.bankFolder = bank;
            listing.categoryFilter = filter != nullptr ? *filter : juce::String();
            listing.beginListing();
            auto listingFilter = listing.makeListingFilter();
            double messageMs = 0.0, longestMs = 0.0;
            batches = 0;

            const auto start = milliseconds();
            const auto report = vesk::library::listBank (listing.getListingRequest ({}), {},
                                                         [&] (vesk::library::PresetRecords&& batch)
                                                         {
                                                             const auto answers = vesk::library::PresetCatalogue::filterBatch (listingFilter, batch);
                                                             const auto taken = milliseconds();
                                                             listing.addRecords (std::move (batch), answers);
                                                             const auto ms = milliseconds() - taken;
                                                             messageMs += ms;
                                                             longestMs = juce::jmax (longestMs, ms);
                                                             ++batches;
                                                         });
            const auto taken = milliseconds();
            listing.finishListing (report);
            messageMs += milliseconds() - taken;
            totals.push_back (milliseconds() - start);
            messageTotals.push_back (messageMs);
            longests.push_back (longestMs);
            rows = listing.getNumRows();
        }

        std::printf ("| %s | %d | %d | %.1f | %.1f | %.1f |\n", filter != nullptr ? "the filter set" : "no filter, for comparison", batches,
                     rows, vesk::benchmark::median (totals), vesk::benchmark::median (messageTotals), vesk::benchmark::median (longests));
    }

    std::printf ("\n");
    bank.deleteRecursively();
}

//==============================================================================
juce::String writerKey (int index) { return "Writer" + juce::String (index); }

/** One writer process: one store for its life, saving its own key in both files per round. */
int runWriter (int index, const juce::String& dataHome, int rounds)
{
    setenv ("XDG_DATA_HOME", dataHome.toRawUTF8(), 1);
    kestra::GlobalSettings settings;

    for (int round = 1; round <= rounds; ++round)
    {
        settings.setProductInt (writerKey (index), round, true);
        settings.setMakerInt ("MV-" + writerKey (index), round, true);
    }

    return 0;
}

void settingsWriters (const juce::File& folder)
{
    constexpr int processes = 8, rounds = 300;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    std::printf ("### %d processes saving the global settings, %d rounds each\n\n"
                 "| case | wall clock (s) | last values lost (of %d per file) | files set aside |\n|---|---|---|---|\n",
                 processes, rounds, processes);

    for (const auto rewriter : { false, true })
    {
        const auto dataHome = folder.getChildFile (rewriter ? "writers-and-rewriter" : "writers");
        setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
        const kestra::GlobalSettings probe;
        const juce::File productFile (kestra::getProductSettingsFile (probe));
        productFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskConvolver2_GLOBAL_SETTINGS AutoGain=\"0\"/>\n");

        // Another program that rewrites the product file in place (cut, then written), its own
        // whole file each time, as an editor or a settings tool of someone else's may.
        std::atomic<bool> stop { false };
        std::thread otherProgram ([&]
        {
            if (! rewriter)
                return;

            const auto text = productFile.loadFileAsString() + juce::String::repeatedString (" ", 400);
            const auto path = productFile.getFullPathName().toStdString();

            while (! stop.load())
            {
                if (const auto file = ::open (path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); file >= 0)
                {
                    [[maybe_unused]] const auto first = ::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8() / 2);
                    ::usleep (500);
                    [[maybe_unused]] const auto second = ::write (file, text.toRawUTF8() + text.getNumBytesAsUTF8() / 2,
                                                                  text.getNumBytesAsUTF8() - text.getNumBytesAsUTF8() / 2);
                    ::close (file);
                }

                ::usleep (2000);
            }
        });

        std::vector<std::unique_ptr<juce::ChildProcess>> children;
        const auto start = milliseconds();

        for (int i = 0; i < processes; ++i)
        {
            children.push_back (std::make_unique<juce::ChildProcess>());
            children.back()->start (juce::StringArray { self, "--writer", juce::String (i), dataHome.getFullPathName(), juce::String (rounds) }, 0);
        }

        for (auto& child : children)
            child->waitForProcessToFinish (600000);

        const auto seconds = (milliseconds() - start) / 1000.0;
        stop = true;
        otherProgram.join();

        kestra::GlobalSettings reader;
        int productLost = 0, makerLost = 0;

        for (int i = 0; i < processes; ++i)
        {
            productLost += reader.getProductInt (writerKey (i), 0) != rounds ? 1 : 0;
            makerLost += reader.getMakerInt ("MV-" + writerKey (i), 0) != rounds ? 1 : 0;
        }

        const auto setAside = productFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable-*").size();
        std::printf ("| %s | %.1f | %s | %d |\n",
                     rewriter ? "while another program rewrites the product file in place" : "the processes alone", seconds,
                     rewriter ? "(the other program's whole file replaces them)"
                              : ("product file " + juce::String (productLost) + ", maker-wide file " + juce::String (makerLost)).toRawUTF8(),
                     setAside);
        std::fflush (stdout);
    }

    std::printf ("\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 5 && juce::String (argv[1]) == "--writer")
        return runWriter (juce::String (argv[2]).getIntValue(), argv[3], juce::String (argv[4]).getIntValue());

    vesk::test::prepareXlib();
    const auto folder = juce::File::createTempFile ("vesk-lists-settings-benchmark");
    folder.createDirectory();

    // The processor writes its settings under the user data folder: keep it in here.
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    // Sections by name ("states", "categories", "filter", "writers"); all of them when none is named.
    juce::StringArray sections;

    for (int i = 1; i < argc; ++i)
        sections.add (argv[i]);

    singleRuns = sections.contains ("once");
    sections.removeString ("once");
    const auto wanted = [&sections] (const char* name) { return sections.isEmpty() || sections.contains (name); };

    {
        juce::ScopedJuceInitialiser_GUI framework;
        std::printf ("Wall clock, median of the runs shown (files in the page cache).\n\n");

        if (wanted ("states"))
            hostStateLists();

        if (wanted ("categories"))
            manyCategories (folder);

        if (wanted ("filter"))
            categoryFilter (folder);

        if (wanted ("writers"))
            settingsWriters (folder);
    }

    folder.deleteRecursively();
    return 0;
}
