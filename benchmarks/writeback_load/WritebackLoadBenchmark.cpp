// What the host's thread waits for while the disk is busy writing back (a host recording or
// exporting while the person works in the editor): the longest single call on it when the editor
// opens, a toggle of SETTINGS, a category added, the editor closed and the instance ended. Each run
// is a process of its own, once with the disk quiet and once while dd writes a few gigabytes into
// a file without a sync, so that the kernel is writing them back meanwhile. With
// --strace, one more run goes under strace, which counts the sync calls, the opens for writing and
// the file locks of the host's thread and of the other threads, step by step.
//
//     writeback_load                               # 3 runs quiet, 3 under a load of 8000 MB
//     writeback_load --runs 5 --load-mb 4000 --folder DIR --strace
//     writeback_load --run quiet|load|strace MB DIR   # one run (what the program runs itself for)
//
// DIR must lie on the disk to load (the run folder by default, under TMPDIR or /tmp). Needs an X
// display (run it under xvfb-run).

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "library/BankCategories.h"
#include "processor/GlobalSettings.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestEnvironment.h"
#include "../support/CaseProcesses.h"
#include "../support/CommandLine.h"
#include "../support/WallClock.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The framework's own step of its message loop.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using vesk::benchmark::milliseconds;

const char* const steps[] { "editor open", "SETTINGS toggle", "category add", "editor close", "instance end" };
constexpr int numSteps = (int) std::size (steps);

/** How long the message loop runs after each step: timers the step started (a deferred save,
    the browser's reading) run within it. */
constexpr double messageLoopMs = 1000.0;

/** Marks the start of a step for strace: a look-up of a path that does not exist. */
void markStep (const juce::String& name)
{
    ::access (("/vesk-writeback-step/" + name.replaceCharacter (' ', '-')).toRawUTF8(), F_OK);
}

/** Runs the message loop for a while; the longest of its steps. */
double longestLoopStep (double forMs)
{
    auto longest = 0.0;
    const auto end = milliseconds() + forMs;

    while (milliseconds() < end)
    {
        const auto start = milliseconds();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
        {
            juce::Thread::sleep (1);
            continue;
        }

        longest = juce::jmax (longest, milliseconds() - start);
    }

    return longest;
}

/** The kernel's dirty and written-back memory now, in MB. */
juce::String pagesBeingWritten()
{
    const auto info = juce::File ("/proc/meminfo").loadFileAsString();
    const auto megabytes = [&info] (const char* key)
    {
        return info.fromFirstOccurrenceOf (juce::String ("\n") + key + ":", false, false).trim().getIntValue() / 1024;
    };

    return juce::String (megabytes ("Dirty")) + " MB dirty, " + juce::String (megabytes ("Writeback")) + " MB in write-back";
}

/** Starts writing megabytes of zeros into the file without any sync (dd), as a host recording
    or exporting does, and returns once a quarter of them are written (or all, on a disk fast
    enough): the kernel writes them back while the steps run, and dd goes on writing. */
bool startWritebackLoad (juce::ChildProcess& dd, const juce::File& file, int megabytes)
{
    const juce::StringArray arguments { "dd", "if=/dev/zero", "of=" + file.getFullPathName(), "bs=1M",
                                        "count=" + juce::String (megabytes), "status=none" };

    if (! dd.start (arguments, 0))
        return false;

    const auto quarter = (juce::int64) megabytes << 18;

    while (dd.isRunning() && file.getSize() < quarter)
        juce::Thread::sleep (10);

    return file.getSize() >= quarter;
}

/** One run: the five steps on the message thread, each the longest call it made there (the
    step's own call or a step of the message loop after it), printed as one line of numbers. */
int runSteps (bool underLoad, int loadMegabytes, const juce::File& folder)
{
    vesk::test::prepareXlib();
    juce::ScopedJuceInitialiser_GUI framework;

    const auto banksRoot = folder.getChildFile ("Banks");
    const auto bank = banksRoot.getChildFile ("Halls");
    bank.createDirectory();
    bank.getChildFile ("settings.mvs").replaceWithText ("<VeskConvolver_GENERAL_SETTINGS>\n  <CATEGORIES CatNames=\"Hall|Plate\"/>\n"
                                                        "</VeskConvolver_GENERAL_SETTINGS>\n");

    {
        kestra::GlobalSettings store;
        store.setProductString ("CustomSamplesPath", banksRoot.getFullPathName(), false);
        store.setProductInt ("SearchSubfolders", 0, true);
    }

    auto processor = std::make_unique<VeskConvolver2AudioProcessor>();
    processor->bankName = "Halls";
    processor->currentPresetPath = "Init";

    // The first editor of a process also pays for the pictures and fonts.
    {
        std::unique_ptr<juce::AudioProcessorEditor> warmUp (processor->createEditorIfNeeded());
        longestLoopStep (300.0);
    }

    longestLoopStep (300.0);

    const auto dirtyFile = folder.getChildFile ("dirty.bin");
    juce::ChildProcess dd;

    if (underLoad && ! startWritebackLoad (dd, dirtyFile, loadMegabytes))
    {
        std::printf ("the load could not be made\n");
        return 1;
    }

    const auto loadAtStart = pagesBeingWritten();
    const auto hostThread = (int) ::syscall (SYS_gettid);
    markStep ("host-thread-" + juce::String (hostThread));

    std::vector<double> longest;
    const auto timed = [&longest] (const char* step, const std::function<void()>& work)
    {
        markStep (step);
        const auto start = milliseconds();
        work();
        const auto callMs = milliseconds() - start;
        longest.push_back (juce::jmax (callMs, longestLoopStep (messageLoopMs)));
    };

    std::unique_ptr<VeskConvolver2ProcessorEditor> editor;

    timed (steps[0], [&]
    {
        editor.reset (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor->createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
    });

    auto& window = *editor->getWindow();
    timed (steps[1], [&] { window.settingsPage.toggles[Settings::softClipOption].triggerClick(); });

    timed (steps[2], [&]
    {
        auto& panel = window.browserWrapper.addCategoryWindow;
        panel.nameEditor.setText ("Room", false);
        panel.sendSynchronousChangeMessage();
    });

    timed (steps[3], [&] { editor.reset(); });
    timed (steps[4], [&] { processor.reset(); });
    markStep ("end");

    const auto ddStillWriting = dd.isRunning();
    dd.kill();
    const auto added = vesk::library::BankCategories::readNames (bank.getChildFile ("settings.mvs")).contains ("Room");
    dirtyFile.deleteFile();

    for (const auto ms : longest)
        std::printf ("%.1f ", ms);

    std::printf ("| %s%s | %s\n", loadAtStart.toRawUTF8(), underLoad ? (ddStillWriting ? ", dd writing to the end" : ", dd done before the end") : "",
                 added ? "the category in the file" : "the category NOT in the file");
    return 0;
}

//==============================================================================
/** What strace saw of one kind of call: on the host's thread, on the others. */
struct Calls
{
    int host = 0, others = 0;
};

/** The calls of the kinds counted, per step, read from strace's output (-f, one line per call,
    the thread's number first). */
std::map<std::string, std::map<std::string, Calls>> countCalls (const juce::File& trace)
{
    std::map<std::string, std::map<std::string, Calls>> counts;
    juce::StringArray lines;
    lines.addLines (trace.loadFileAsString());
    juce::String hostThread, step = "before";

    for (const auto& line : lines)
    {
        const auto thread = line.upToFirstOccurrenceOf (" ", false, false);
        const auto call = line.fromFirstOccurrenceOf (" ", false, false).trimStart().upToFirstOccurrenceOf ("(", false, false);

        if (line.contains ("/vesk-writeback-step/host-thread-"))
        {
            hostThread = thread;
            continue;
        }

        if (line.contains ("/vesk-writeback-step/"))
        {
            step = line.fromFirstOccurrenceOf ("/vesk-writeback-step/", false, false).upToFirstOccurrenceOf ("\"", false, false)
                       .replaceCharacter ('-', ' ');
            continue;
        }

        juce::String kind;

        if (call == "fsync" || call == "fdatasync" || call == "sync_file_range" || call == "syncfs" || call == "sync")
            kind = "sync";
        else if (call == "flock")
            kind = "flock";
        else if ((call == "openat" || call == "open") && (line.contains ("O_WRONLY") || line.contains ("O_RDWR") || line.contains ("O_CREAT")))
            kind = "open for writing";
        else if (call.startsWith ("rename"))
            kind = "rename";
        else
            continue;

        auto& calls = counts[step.toStdString()][kind.toStdString()];
        (thread == hostThread ? calls.host : calls.others)++;
    }

    return counts;
}

void printTraceTable (const juce::File& folder, int loadMegabytes)
{
    const auto trace = folder.getChildFile ("trace.txt");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto runFolder = folder.getChildFile ("strace run");
    runFolder.createDirectory();

    juce::ChildProcess child;
    const juce::StringArray arguments { "strace", "-f", "-qq", "-o", trace.getFullPathName(),
                                        "-e", "trace=fsync,fdatasync,sync_file_range,syncfs,sync,flock,open,openat,rename,renameat,renameat2,access,faccessat,faccessat2",
                                        self, "--run", "strace", juce::String (loadMegabytes), runFolder.getFullPathName() };

    if (! child.start (arguments))
    {
        std::printf ("strace could not be started (is it installed?)\n");
        return;
    }

    const auto output = child.readAllProcessOutput();
    const auto counts = countCalls (trace);

    std::printf ("\n### System calls per step (strace; host's thread / other threads)\n\n"
                 "| step | sync calls | opens for writing | flock | renames |\n|---|---|---|---|---|\n");

    for (const auto* step : steps)
    {
        const auto found = counts.find (step);
        const auto cell = [&] (const char* kind)
        {
            if (found == counts.end() || found->second.count (kind) == 0)
                return juce::String ("0 / 0");

            const auto& calls = found->second.at (kind);
            return juce::String (calls.host) + " / " + juce::String (calls.others);
        };

        std::printf ("| %s | %s | %s | %s | %s |\n", step, cell ("sync").toRawUTF8(), cell ("open for writing").toRawUTF8(),
                     cell ("flock").toRawUTF8(), cell ("rename").toRawUTF8());
    }

    if (! output.contains ("the category in the file") || output.contains ("NOT"))
        std::printf ("\nThe traced run printed: %s\n", output.toRawUTF8());
}

/** Runs this program again for one run; the longest call of each step, or nothing. */
std::optional<std::vector<double>> runOnItsOwn (const char* mode, int loadMegabytes, const juce::File& folder, juce::String& note)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    folder.createDirectory();
    juce::ChildProcess child;

    if (! child.start (juce::StringArray { self, "--run", mode, juce::String (loadMegabytes), folder.getFullPathName() }))
        return std::nullopt;

    const auto output = child.readAllProcessOutput().trim();
    folder.deleteRecursively();
    juce::StringArray numbers;
    numbers.addTokens (output.upToFirstOccurrenceOf ("|", false, false), " ", {});
    numbers.removeEmptyStrings();

    if (numbers.size() != numSteps)
    {
        note = output;
        return std::nullopt;
    }

    note = output.fromFirstOccurrenceOf ("|", false, false).trim();
    std::vector<double> ms;

    for (const auto& number : numbers)
        ms.push_back (number.getDoubleValue());

    return ms;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 5 && juce::String (argv[1]) == "--run")
        return runSteps (juce::String (argv[2]) == "load", juce::String (argv[3]).getIntValue(), juce::File (argv[4]));

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("needs an X display\n");
        return 1;
    }

    using vesk::benchmark::optionValue;
    const auto runs = juce::jmax (1, optionValue (argc, argv, "--runs", "3").getIntValue());
    const auto loadMegabytes = juce::jmax (1, optionValue (argc, argv, "--load-mb", "8000").getIntValue());
    const auto traced = vesk::benchmark::hasOption (argc, argv, "--strace");
    auto folder = vesk::benchmark::folderOption (argc, argv, "--folder");

    const auto runFolder = vesk::benchmark::makeRunFolder ("vesk-writeback-load");

    if (folder == juce::File())
        folder = runFolder;

    std::printf ("### The longest call on the host's thread per step (ms; median of %d runs, longest in brackets)\n\n"
                 "| disk | editor open | SETTINGS toggle | category add | editor close | instance end | at the start of the steps |\n"
                 "|---|---|---|---|---|---|---|\n", runs);

    for (const auto* mode : { "quiet", "load" })
    {
        std::vector<std::vector<double>> perStep ((size_t) numSteps);
        juce::String note;

        for (int run = 0; run < runs; ++run)
        {
            juce::String runNote;

            if (const auto ms = runOnItsOwn (mode, loadMegabytes, folder.getChildFile ("run " + juce::String (run)), runNote))
            {
                for (int step = 0; step < numSteps; ++step)
                    perStep[(size_t) step].push_back ((*ms)[(size_t) step]);

                note = runNote;
            }
            else
            {
                std::printf ("| %s | the run gave no figures: %s |\n", mode, runNote.toRawUTF8());
            }
        }

        if (perStep[0].empty())
            continue;

        std::printf ("| %s |", juce::String (mode) == "load" ? ("dd writing " + juce::String (loadMegabytes) + " MB").toRawUTF8() : "quiet");

        for (const auto& ms : perStep)
            std::printf (" %.1f (%.1f) |", vesk::benchmark::median (ms), *std::max_element (ms.begin(), ms.end()));

        std::printf (" %s |\n", note.toRawUTF8());
        std::fflush (stdout);
    }

    if (traced)
        printTraceTable (folder, loadMegabytes);

    runFolder.deleteRecursively();
    return 0;
}
