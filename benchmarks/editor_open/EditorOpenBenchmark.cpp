// What opening the editor costs the host's thread when the browser's folders are large: a bank of
// 50,000 presets current, the samples folder at "/" with "SearchSubfolders" on and no bank chosen
// (so the table lists the whole tree), a samples folder holding a tree of 200,000 entries the same
// way, a banks root of 10,000 banks (the bank list is read while the editor opens), and an empty
// bank for comparison. Each case runs in a process of its own, so that the
// memory it reports is its own.
//
//     editor_open                 # every case but the one of "/"
//     editor_open --cases 0,2     # the cases of these numbers (2 is the one of "/")
//     editor_open --case N DIR    # one case, in DIR (what the program runs for each case)
//
// Needs an X display (run it under xvfb-run).

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/GlobalSettings.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/ProcessorBenchmarkSupport.h"
#include "support/TestEnvironment.h"
#include "../support/CaseProcesses.h"

#include <cstdio>
#include <unistd.h>

namespace
{
enum class Folders { emptyBank, largeBank, fileSystemRoot, largeTree, manyBanks };

struct Case
{
    const char* name;
    Folders folders;
};

const Case cases[] {
    { "empty bank", Folders::emptyBank },
    { "bank of 50,000 presets", Folders::largeBank },
    { "samples folder \"/\", subfolders on, no bank", Folders::fileSystemRoot },
    { "samples folder of 200,000 entries, subfolders on, no bank", Folders::largeTree },
    { "banks root of 10,000 banks", Folders::manyBanks },
};

constexpr int largeBankPresets = 50000;
constexpr int treeFolders = 100, treeFilesPerFolder = 2000;
constexpr int manyBanks = 10000;

using vesk::benchmark::cpuSeconds;

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

/** The bank: twenty documents of the processor's own, with varied attributes and IR paths,
    each hard-linked 2,500 times (the disk holds twenty presets). */
void writeLargeBank (const juce::File& bank)
{
    const juce::StringArray categories { "Hall", "Plate", "Room", "Chamber", "Spring" };
    const auto sources = bank.getSiblingFile ("sources");
    sources.createDirectory();
    juce::Array<juce::File> documents;

    {
        VeskConvolver2AudioProcessor processor;

        for (int i = 0; i < 20; ++i)
        {
            auto root = processor.getPresetXML (false);
            root->getChildByName ("STATE")->setAttribute ("WaveFile", "Samples/" + categories[i % 5] + " " + juce::String (i) + ".wav");
            auto* attributes = root->getChildByName ("ATTRIBUTES");
            attributes->setAttribute ("Category", categories[i % 5]);
            attributes->setAttribute ("Tags", "tag " + juce::String (i) + ", bright");
            attributes->setAttribute ("Rating", juce::String (i % 6));
            attributes->setAttribute ("Author", "Author " + juce::String (i % 7));
            documents.add (sources.getChildFile ("document " + juce::String (i) + ".mvp"));
            root->writeTo (documents.getLast(), {});
        }
    }

    for (int i = 0; i < largeBankPresets; ++i)
        ::link (documents[i % documents.size()].getFullPathName().toRawUTF8(),
                bank.getChildFile (categories[i % 5] + " " + juce::String (i) + ".mvp").getFullPathName().toRawUTF8());
}

/** Folders of empty files, with a preset in each folder. */
void writeLargeTree (const juce::File& root)
{
    for (int f = 0; f < treeFolders; ++f)
    {
        const auto folder = root.getChildFile ("Folder " + juce::String (f));
        folder.createDirectory();
        folder.getChildFile ("Preset " + juce::String (f) + ".mvp").replaceWithText ("<VeskConvolver2_SETTINGS/>");

        for (int i = 0; i < treeFilesPerFolder; ++i)
            juce::FileOutputStream (folder.getChildFile ("sample " + juce::String (i) + ".wav"));
    }
}

Browser& tableOf (VeskConvolver2ProcessorEditor& editor) { return editor.getWindow()->browserWrapper.browser; }

bool readingAnything (VeskConvolver2ProcessorEditor& editor)
{
    return tableOf (editor).isListing() || editor.getWindow()->presetBox.isScanning();
}

/** Runs the message loop until the editor's listings and scans have ended; the milliseconds
    that took, or -1 after the time-out. */
double waitForReading (VeskConvolver2ProcessorEditor& editor, double timeoutMs)
{
    const auto start = milliseconds();

    while (readingAnything (editor))
    {
        if (milliseconds() - start > timeoutMs)
            return -1.0;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return milliseconds() - start;
}

int runCase (const Case& c, const juce::File& folder)
{
    vesk::test::prepareXlib();
    juce::ScopedJuceInitialiser_GUI framework;

    const auto banksRoot = folder.getChildFile ("Banks");
    const auto bank = banksRoot.getChildFile ("Big Bank");
    bank.createDirectory();
    juce::String samplesPath = banksRoot.getFullPathName(), bankName = "Big Bank";

    if (c.folders == Folders::largeBank)
        writeLargeBank (bank);

    if (c.folders == Folders::fileSystemRoot)
        samplesPath = "/", bankName = {};

    if (c.folders == Folders::manyBanks)
        for (int i = 0; i < manyBanks; ++i)
            banksRoot.getChildFile ("Bank " + juce::String (i)).createDirectory();

    if (c.folders == Folders::largeTree)
    {
        writeLargeTree (bank);
        samplesPath = bank.getFullPathName(), bankName = {};
    }

    {
        kestra::GlobalSettings store;
        store.setProductString ("CustomSamplesPath", samplesPath, false);
        store.setProductInt ("SearchSubfolders", c.folders == Folders::emptyBank || c.folders == Folders::largeBank ? 0 : 1, true);
    }

    VeskConvolver2AudioProcessor processor;
    processor.bankName = bankName;
    processor.currentPresetPath = c.folders == Folders::largeBank ? bank.getChildFile ("Plate 31336.mvp").getFullPathName() : "Init";

    // The first editor of a process also pays for the pictures and fonts: one is opened and closed
    // before, with no bank, so that the figures are the folders' alone.
    {
        const auto name = processor.bankName;
        processor.bankName = "none";
        std::unique_ptr<juce::AudioProcessorEditor> warmUp (processor.createEditorIfNeeded());
        warmUp.reset();
        processor.bankName = name;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    const auto residentBefore = vesk::benchmark::statusMegabytes ("VmRSS");
    const auto peakWasReset = vesk::benchmark::resetPeak();

    const auto wallStart = milliseconds();
    const auto cpuStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    std::unique_ptr<VeskConvolver2ProcessorEditor> editor (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor.createEditorIfNeeded()));
    const auto openMs = milliseconds() - wallStart;
    const auto openCpuMs = 1000.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    const auto rowsAtOpen = tableOf (*editor).getNumRows();

    const auto readMs = waitForReading (*editor, 120000.0);
    const auto rows = tableOf (*editor).getNumRows();
    const auto status = tableOf (*editor).statusLabel.isVisible() ? tableOf (*editor).statusLabel.getText() : juce::String ("-");
    const auto banks = editor->getWindow()->browserWrapper.bankList.getNumRows();
    const auto heldMb = vesk::benchmark::statusMegabytes ("VmRSS") - residentBefore;
    const auto peakMb = peakWasReset ? vesk::benchmark::statusMegabytes ("VmHWM") - residentBefore : -1.0;

    // A search keystroke on what was read, as the table takes it.
    auto& table = tableOf (*editor);
    table.searchBox.setText ("plate", false);
    const auto searchStart = milliseconds();
    table.textEditorTextChanged (table.searchBox);
    const auto searchMs = milliseconds() - searchStart;
    const auto searchRows = table.getNumRows();

    // Closing while the folders are still being read.
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    editor.reset (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor.createEditorIfNeeded()));
    const auto wasReading = readingAnything (*editor);
    const auto closeStart = milliseconds();
    editor.reset();
    const auto closeMs = milliseconds() - closeStart;

    std::printf ("| %s | %.1f | %.1f | %d | %d | %s | %d | %s | %.1f | %.1f | %.2f (%d rows) | %.2f%s |\n", c.name, openMs, openCpuMs, banks,
                 rowsAtOpen, readMs < 0.0 ? "over 120 s" : juce::String (juce::roundToInt (readMs)).toRawUTF8(), rows, status.toRawUTF8(), heldMb, peakMb,
                 searchMs, searchRows, closeMs, wasReading ? "" : " (had ended)");

    // Nothing of this case is left for the next one's walk to find.
    folder.deleteRecursively();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto runOne = [] (int index, const juce::File& caseFolder) { return runCase (cases[index], caseFolder); };

    if (const auto exitCode = vesk::benchmark::runTheCaseOrNeedADisplay (argc, argv, (int) std::size (cases), runOne))
        return *exitCode;

    const auto folder = vesk::benchmark::makeRunFolder ("vesk-editor-open-benchmark");

    std::printf ("Opening the editor (createEditorIfNeeded) on the host's thread: wall clock and CPU of that thread;\n"
                 "then, with the message loop running, how long until the table's listing and the preset box's scan\n"
                 "had ended, the rows, what the page said under the table, the memory that added (held, and at its\n"
                 "peak); a search keystroke on what was read; closing an editor opened again, while it reads.\n\n"
                 "| case | open (ms) | open, CPU (ms) | banks listed | rows at open | read after (ms) | rows | the page says "
                 "| memory held (MB) | peak (MB) | search keystroke (ms) | close while reading (ms) |\n"
                 "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush (stdout);

    // Walking "/" reads whatever the machine holds: only when asked for.
    const juce::StringArray args (argv + 1, argc - 1);
    const auto chosen = args.indexOf ("--cases") >= 0 ? juce::StringArray::fromTokens (args[args.indexOf ("--cases") + 1], ",", "")
                                                       : juce::StringArray { "0", "1", "3", "4" };

    for (int i = 0; i < (int) std::size (cases); ++i)
        if (chosen.contains (juce::String (i)))
            vesk::benchmark::printCaseRunOnItsOwn (i, cases[i].name, folder);

    folder.deleteRecursively();
    return 0;
}
