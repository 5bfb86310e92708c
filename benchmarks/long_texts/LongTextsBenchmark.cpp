// What a host state holding very long texts costs the host with the editor open: the restore on
// the host's thread, the message-loop work that follows it (the editor's refresh, a missing IR's
// question, painting), the memory all that takes above the plug-in's usual footprint, and what
// the plug-in saves afterwards. Each case runs in a process of its own, so that its peak is its
// own.
//
//     long_texts                 # every case
//     long_texts --case N DIR    # one case, in DIR (what the program runs for each case)
//
// Needs an X display (run it under xvfb-run).

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/SafeXml.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/StateBlocks.h"
#include "support/TestEnvironment.h"
#include "../support/CaseProcesses.h"
#include "../support/WallClock.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// The framework's own step of its message loop.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
enum class Text { none, presetPath, missingIrPath, tags, tagsOfGreaterThan, snapshotsOfLongTags };

struct Case
{
    const char* name;
    Text text;
    int bytes;
};

const Case cases[] {
    { "a usual state (for reference)", Text::none, 0 },
    { "preset path of 16 MB", Text::presetPath, 16000000 },
    { "preset path of 4 MB", Text::presetPath, 4000000 },
    { "missing IR path of 15.9 MB", Text::missingIrPath, 15900000 },
    { "Tags of 9 MB", Text::tags, 9000000 },
    { "Tags of 15 MB of \">\"", Text::tagsOfGreaterThan, 15000000 },
    { "14.8 MB: ten snapshots of presets with 1.04 MB of Tags, snapshot 1 recalled after the restore", Text::snapshotsOfLongTags, 1040000 },
};

/** How long the message loop runs after the restore: the editor's refresh (every 55 ms), a
    question's alert and the paints they cause all come within it. */
constexpr double messageLoopMs = 1500.0;

/** Each case is restored this many times in its process; the times are the medians (the
    machines these run on are shared) and the worst, the peak is that of all runs. */
constexpr int runs = 3;

using vesk::benchmark::milliseconds;

/** The state of a fresh instance with the case's text put in, at most 16 MB of text in all. */
juce::MemoryBlock stateFor (const Case& c, const juce::File& folder)
{
    VeskConvolver2AudioProcessor source;
    source.currentPresetPath = folder.getChildFile ("Bank/Preset.mvp").getFullPathName();
    juce::MemoryBlock usual;
    source.getStateInformation (usual);
    auto root = juce::AudioProcessor::getXmlFromBinary (usual.getData(), (int) usual.getSize());

    // A placeholder of its own is replaced by the text, so that the text goes in unescaped.
    const juce::String placeholder ("LONGTEXTPLACEHOLDER");
    juce::String text;

    switch (c.text)
    {
        case Text::none:              return usual;
        case Text::snapshotsOfLongTags:
        {
            // Ten documents near the preset's size cap, in Base64, and a lock list of 0.9 MB (texts
            // a state could hold that the sound does not use).
            auto snapshot = source.getPresetXML (false);
            snapshot->getChildByName ("ATTRIBUTES")->setAttribute ("Tags", juce::String::repeatedString ("t", c.bytes));
            const auto document = snapshot->toString();
            const auto entry = juce::Base64::toBase64 (document.toRawUTF8(), document.getNumBytesAsUTF8());
            root->setAttribute ("Snapshot", juce::StringArray { entry, entry, entry, entry, entry, entry, entry, entry, entry, entry }.joinIntoString ("|"));
            root->setAttribute ("ParameterLock", juce::String::repeatedString ("No Such Knob|", 900000 / 13));
            return vesk::test::stateBlockOf (root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        }

        case Text::presetPath:        text = "/" + juce::String::repeatedString ("p", c.bytes - 5) + ".mvp"; root->setAttribute ("Preset", placeholder); break;
        case Text::missingIrPath:     text = "/" + juce::String::repeatedString ("i", c.bytes - 5) + ".wav"; root->getChildByName ("STATE")->setAttribute ("WaveFile", placeholder); break;
        case Text::tags:              text = juce::String::repeatedString ("t", c.bytes); root->getChildByName ("ATTRIBUTES")->setAttribute ("Tags", placeholder); break;
        case Text::tagsOfGreaterThan: text = juce::String::repeatedString (">", c.bytes); root->getChildByName ("ATTRIBUTES")->setAttribute ("Tags", placeholder); break;
    }

    return vesk::test::stateBlockOf (root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).replace (placeholder, text));
}

struct LoopWork
{
    double longestMs = 0.0, totalMs = 0.0;
};

/** Runs the message loop for a while, timing each of its steps. */
LoopWork runMessageLoop (double forMs)
{
    LoopWork work;
    const auto end = milliseconds() + forMs;

    while (milliseconds() < end)
    {
        const auto start = milliseconds();
        const auto dispatched = juce::dispatchNextMessageOnSystemQueue (true);
        const auto ms = milliseconds() - start;

        if (! dispatched)
        {
            juce::Thread::sleep (1);
            continue;
        }

        work.longestMs = juce::jmax (work.longestMs, ms);
        work.totalMs += ms;
    }

    return work;
}

juce::String megabytes (size_t bytes)
{
    return bytes < 100000 ? juce::String ((double) bytes / 1000.0, 1) + " KB" : juce::String ((double) bytes / 1.0e6, 2) + " MB";
}

int runCase (const Case& c, const juce::File& folder)
{
    vesk::test::prepareXlib();
    juce::ScopedJuceInitialiser_GUI framework;

    const auto state = stateFor (c, folder);

    VeskConvolver2AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoop (1000.0);

    const auto usualMb = vesk::benchmark::statusMegabytes ("VmRSS");
    const auto peakWasReset = vesk::benchmark::resetPeak();
    std::vector<double> restoreMs, longestMs, totalMs, openMs, longestAfterOpenMs;

    for (int run = 0; run < runs; ++run)
    {
        const auto restoreStart = milliseconds();
        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (c.text == Text::snapshotsOfLongTags)
            processor.recallSnapshot (0);

        restoreMs.push_back (milliseconds() - restoreStart);
        const auto loop = runMessageLoop (messageLoopMs);
        longestMs.push_back (loop.longestMs);
        totalMs.push_back (loop.totalMs);

        // The host closes the editor and opens it again: it shows what the state holds.
        editor.reset();
        runMessageLoop (100.0);
        const auto openStart = milliseconds();
        editor.reset (processor.createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        openMs.push_back (milliseconds() - openStart);
        longestAfterOpenMs.push_back (runMessageLoop (messageLoopMs).longestMs);
    }

    const auto peakMb = peakWasReset ? vesk::benchmark::statusMegabytes ("VmHWM") - usualMb : -1.0;

    // What the plug-in saves now, and whether it takes it back.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto loads = SafeXml::parseBinary (saved.getData(), (int) saved.getSize()) != nullptr;

    // The median, and the worst in brackets: a budget holds for every run.
    const auto figures = [] (std::vector<double> values)
    {
        const auto worst = *std::max_element (values.begin(), values.end());
        return juce::String (vesk::benchmark::median (std::move (values)), 1) + " (" + juce::String (worst, 1) + ")";
    };

    std::printf ("| %s | %s | %s | %s | %s | %s | %s | %.0f | %s | %s |\n", c.name, megabytes (state.getSize()).toRawUTF8(),
                 figures (restoreMs).toRawUTF8(), figures (longestMs).toRawUTF8(), figures (totalMs).toRawUTF8(), figures (openMs).toRawUTF8(),
                 figures (longestAfterOpenMs).toRawUTF8(), peakMb, megabytes (saved.getSize()).toRawUTF8(), loads ? "yes" : "NO");

    editor.reset();
    folder.deleteRecursively();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto runOne = [] (int index, const juce::File& caseFolder) { return runCase (cases[index], caseFolder); };

    if (const auto exitCode = vesk::benchmark::runTheCaseOrNeedADisplay (argc, argv, (int) std::size (cases), runOne))
        return *exitCode;

    const auto folder = vesk::benchmark::makeRunFolder ("vesk-long-texts-benchmark");

    std::printf ("A host state with a long text restored while the editor is open (%d runs in one process: the median\n"
                 "and, in brackets, the worst): the restore on the host's thread,\n"
                 "the longest single step of the message loop in the %.0f ms after it and all of its work then; the\n"
                 "editor closed and opened again (its opening, and the longest step of the message loop in the %.0f ms\n"
                 "after it); the memory at its peak through all that above what the instance held with the editor\n"
                 "open before; the state saved afterwards and whether the plug-in takes it back.\n"
                 "Targets: < 300 ms on the host's thread in each step, < 200 MB; what is saved loads.\n\n"
                 "| state | size | restore (ms) | longest message-loop step after it (ms) | message-loop work (ms) "
                 "| editor opened again (ms) | longest message-loop step after that (ms) | peak above the usual (MB) "
                 "| saved again | that loads |\n"
                 "|---|---|---|---|---|---|---|---|---|---|\n",
                 runs, messageLoopMs, messageLoopMs);
    std::fflush (stdout);

    for (int i = 0; i < (int) std::size (cases); ++i)
        vesk::benchmark::printCaseRunOnItsOwn (i, cases[i].name, folder);

    folder.deleteRecursively();
    return 0;
}
