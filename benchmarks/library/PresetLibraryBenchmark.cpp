// Times the preset table's core on a large bank: 2,000 preset files (real documents of the
// processor, about the size a user's presets have) in 20 sub-folders, a folder link back to
// the bank ("loop -> .") and one up to the banks root ("up -> .."), listed with
// "SearchSubfolders" on. A listing walks the bank and re-reads the files that changed (the
// table runs it on a thread of its own); a search keystroke filters what was read, on the
// message thread, and starts such a listing.

#include "library/Browser.h"
#include "library/PresetCatalogue.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int numPresets = 2000;
constexpr int numFolders = 20;
constexpr int runs = 7;

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

double cpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** The processor's document of its current sound, as a preset file holds it. */
juce::String presetDocument()
{
    VeskConvolver2AudioProcessor processor;
    return processor.getPresetXML (false)->toString();
}

void writeBank (const juce::File& bank, const juce::String& document)
{
    const juce::StringArray categories { "Hall", "Plate", "Room", "Chamber", "Spring", "FX" };
    const juce::StringArray words { "Dark", "Bright", "Wide", "Vintage", "Huge", "Tight", "Airy" };

    for (int i = 0; i < numPresets; ++i)
    {
        auto root = juce::parseXML (document);
        auto* state = root->getChildByName ("STATE");
        state->setAttribute ("WaveFile", "Samples/" + categories[i % 6] + " " + juce::String (i) + ".wav");
        state->setAttribute ("WaveFile2", i % 3 == 0 ? "Samples/Tail " + juce::String (i) + ".wav" : juce::String());

        auto* attributes = root->getChildByName ("ATTRIBUTES");
        attributes->setAttribute ("Category", categories[i % 6]);
        attributes->setAttribute ("Tags", words[i % 7] + ", " + words[(i / 7) % 7]);
        attributes->setAttribute ("Rating", juce::String (i % 6));
        attributes->setAttribute ("Author", "Author " + juce::String (i % 13));

        const auto folder = bank.getChildFile ("Folder " + juce::String (i % numFolders));
        folder.createDirectory();
        root->writeTo (folder.getChildFile (words[i % 7] + " " + categories[(i / 3) % 6] + " " + juce::String (i) + ".mvp"), {});
    }

    ::symlink (".", bank.getChildFile ("loop").getFullPathName().toRawUTF8());
    ::symlink ("..", bank.getChildFile ("Folder 0/up").getFullPathName().toRawUTF8());
}

struct Timing
{
    double wall, cpu;
    int rows;
};

/** Wall-clock and CPU time of one call. */
template <typename Operation>
Timing timeOnce (vesk::library::PresetCatalogue& catalogue, Operation&& operation)
{
    const auto start = milliseconds();
    const auto startCpu = cpuMilliseconds();
    operation();
    const auto cpu = cpuMilliseconds() - startCpu;
    return { milliseconds() - start, cpu, catalogue.getNumRows() };
}

/** Median wall-clock and CPU time of the operation, each run after prepare (not timed), and
    the rows the catalogue then listed. */
template <typename Prepare, typename Operation>
Timing medianTiming (vesk::library::PresetCatalogue& catalogue, Prepare&& prepare, Operation&& operation)
{
    std::vector<double> wall, cpu;

    for (int run = 0; run < runs; ++run)
    {
        prepare();
        const auto t = timeOnce (catalogue, operation);
        wall.push_back (t.wall);
        cpu.push_back (t.cpu);
    }

    return { median (wall), median (cpu), catalogue.getNumRows() };
}

/** The same for a listing with the given search text. */
Timing timeRefresh (vesk::library::PresetCatalogue& catalogue, const juce::String& search)
{
    catalogue.searchText = search;
    return medianTiming (catalogue, [] {}, [&] { catalogue.listNow(); });
}

void printRow (const char* operation, const Timing& t)
{
    std::printf ("| %s | %d | %.1f | %.1f |\n", operation, t.rows, t.wall, t.cpu);
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("vesk-library-benchmark");
    folder.createDirectory();

    // The processor writes its settings under the user data folder: keep it in here.
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto document = presetDocument();
        const auto bank = folder.getChildFile ("Banks/Big Bank");
        bank.createDirectory();
        writeBank (bank, document);

        std::printf ("Bank: %d presets of %d bytes each in %d sub-folders, with links \"loop -> .\" and \"up -> ..\";\n"
                     "\"SearchSubfolders\" on; median of %d runs (files in the page cache), CPU of the calling thread.\n\n",
                     numPresets, (int) document.getNumBytesAsUTF8(), numFolders, runs);

        vesk::library::PresetCatalogue catalogue;
        catalogue.bankFolder = bank;
        catalogue.searchSubfolders = true;

        std::printf ("| operation | rows | wall clock (ms) | CPU (ms) |\n|---|---|---|---|\n");

        printRow ("first listing (every file parsed)", timeOnce (catalogue, [&] { catalogue.listNow(); }));
        printRow ("listing again, no search", timeRefresh (catalogue, {}));

        for (const auto* search : { "h", "ha", "hal", "hall", "hall 1" })
            printRow (("listing with search \"" + juce::String (search) + "\"").toRawUTF8(), timeRefresh (catalogue, search));

        catalogue.searchText = {};
        catalogue.categoryFilter = "Hall|Plate";
        printRow ("listing, categories Hall and Plate", timeRefresh (catalogue, {}));

        catalogue.categoryFilter = {};
        catalogue.listNow();

        for (const auto* search : { "h", "hall 1" })
        {
            catalogue.searchText = search;
            printRow (("filter of what was read, search \"" + juce::String (search) + "\"").toRawUTF8(),
                      medianTiming (catalogue, [] {}, [&] { catalogue.applyFilters(); }));
        }

        catalogue.searchText = {};
        catalogue.applyFilters();
        printRow ("sort by Tags", timeOnce (catalogue, [&] { catalogue.sortBy (vesk::library::tagsColumn, true); }));

        // The same keystrokes as the preset table takes them on the message thread: the search
        // box's change, the filter over what was read, the table's update of its rows and cell
        // components, and the start of a listing on the table's own thread.
        Browser browser;
        browser.setSize (756, 262);
        browser.bankFolder = bank;
        browser.searchSubfolders = true;

        const auto listed = [&browser]
        {
            browser.refreshPresetList();

            while (browser.isListing())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        };

        listed();

        for (const auto* search : { "h", "ha", "hal", "hall", "hall 1" })
        {
            const auto prepare = [&]
            {
                browser.searchBox.setText ({}, false);
                listed();
                browser.searchBox.setText (search, false);
            };

            auto t = medianTiming (catalogue, prepare, [&] { browser.textEditorTextChanged (browser.searchBox); });
            t.rows = browser.getNumRows();
            printRow (("table: search keystroke \"" + juce::String (search) + "\"").toRawUTF8(), t);
        }
    }

    folder.deleteRecursively();
    return 0;
}
