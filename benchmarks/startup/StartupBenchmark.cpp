// What creating instances and opening editors costs, as a host meets it: the first instance of a
// fresh process, later instances, and the first and later editor opens.
//
//     startup [--runs N]        # N fresh processes (default 9), medians of their figures
//
// Each run is a child process of its own (the program started again with --child), because the
// first instance and the first editor of a process pay for what later ones share. A child prints
// one line of figures; the parent prints their medians as a Markdown table. Editor figures need
// an X display (run it under xvfb-run); without one only the instance figures are measured.

#include "editor/VeskConvolver2ProcessorEditor.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/ProcessorBenchmarkSupport.h"
#include "support/DesktopProbe.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
using vesk::benchmark::cpuSeconds;
using vesk::benchmark::median;

/** Milliseconds of one step: wall clock, CPU of the calling thread, CPU of the whole process
    (the calling thread, the threads it starts and the instances' own threads). */
struct Cost
{
    double wallMs = 0.0, threadMs = 0.0, processMs = 0.0;
};

template <typename Step>
Cost measure (Step&& step)
{
    const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto wallStart = std::chrono::steady_clock::now();
    step();
    const auto wall = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - wallStart).count();
    return { wall, 1000.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart),
             1000.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) };
}

/** The editor's first paint, as a host's window asks for it once the editor is shown. */
void paintOnce (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
}

/** What happens in a host while no editor is open: the message loop runs, and the framework's
    image cache drops the images nobody holds (which it does 5 s after their last use; here at
    once, so that the run does not wait). */
void idle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    juce::ImageCache::releaseUnusedImages();
}

// The figures one child measures, in the order it prints them.
const char* const figureNames[] {
    "first instance",
    "later instance, another alive",
    "later instance, none alive",
    "first editor open",
    "first editor paint",
    "later editor open",
    "later editor paint",
    "later editor open, other instance",
};

constexpr int laterInstances = 5;

int runChild (bool withEditor)
{
    vesk::test::TemporaryUserFolders userFolders;
    juce::ScopedJuceInitialiser_GUI framework;

    std::map<juce::String, Cost> costs;
    std::unique_ptr<VeskConvolver2AudioProcessor> first;

    costs[figureNames[0]] = measure ([&] { first = std::make_unique<VeskConvolver2AudioProcessor>(); });
    const auto desktopStarted = vesk::test::desktopExists();

    auto medianOf = [] (const std::vector<Cost>& samples)
    {
        const auto middle = [&samples] (double Cost::*field)
        {
            std::vector<double> values;

            for (const auto& sample : samples)
                values.push_back (sample.*field);

            return median (values);
        };

        return Cost { middle (&Cost::wallMs), middle (&Cost::threadMs), middle (&Cost::processMs) };
    };

    {
        std::vector<Cost> samples;

        for (int i = 0; i < laterInstances; ++i)
        {
            std::unique_ptr<VeskConvolver2AudioProcessor> later;
            samples.push_back (measure ([&] { later = std::make_unique<VeskConvolver2AudioProcessor>(); }));
        }

        costs[figureNames[1]] = medianOf (samples);
    }

    if (withEditor)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        costs[figureNames[3]] = measure ([&] { editor.reset (first->createEditorIfNeeded()); });
        costs[figureNames[4]] = measure ([&] { paintOnce (*editor); });
        editor.reset();
        idle();

        costs[figureNames[5]] = measure ([&] { editor.reset (first->createEditorIfNeeded()); });
        costs[figureNames[6]] = measure ([&] { paintOnce (*editor); });
        editor.reset();
        idle();

        VeskConvolver2AudioProcessor other;
        costs[figureNames[7]] = measure ([&] { editor.reset (other.createEditorIfNeeded()); });
        editor.reset();
    }

    first.reset();
    idle();

    {
        std::vector<Cost> samples;

        for (int i = 0; i < laterInstances; ++i)
        {
            std::unique_ptr<VeskConvolver2AudioProcessor> later;
            samples.push_back (measure ([&] { later = std::make_unique<VeskConvolver2AudioProcessor>(); }));
            later.reset();
        }

        costs[figureNames[2]] = medianOf (samples);
    }

    std::printf ("desktop %d", desktopStarted ? 1 : 0);

    for (const auto* name : figureNames)
    {
        const auto found = costs.find (name);
        const auto cost = found != costs.end() ? found->second : Cost { -1.0, -1.0, -1.0 };
        std::printf (" %.2f %.2f %.2f", cost.wallMs, cost.threadMs, cost.processMs);
    }

    std::printf ("\n");
    return 0;
}

int runParent (const juce::String& self, int runs, bool withEditor)
{
    constexpr auto numFigures = std::size (figureNames);
    constexpr int numbersPerFigure = 3;
    std::vector<std::vector<double>> numbers (numFigures * numbersPerFigure);
    int desktops = 0;

    for (int run = 0; run < runs; ++run)
    {
        juce::ChildProcess child;

        if (! child.start (juce::StringArray { self, "--child", withEditor ? "editor" : "instance" }))
        {
            std::fprintf (stderr, "could not start %s\n", self.toRawUTF8());
            return 1;
        }

        const auto output = child.readAllProcessOutput().fromLastOccurrenceOf ("desktop ", false, false);
        const auto tokens = juce::StringArray::fromTokens (output, " \n", "");

        if (tokens.size() < 1 + (int) numbers.size())
        {
            std::fprintf (stderr, "a run printed no figures\n");
            return 1;
        }

        desktops += tokens[0].getIntValue();

        for (size_t i = 0; i < numbers.size(); ++i)
            numbers[i].push_back (tokens[1 + (int) i].getDoubleValue());
    }

    std::printf ("%d fresh processes; the first instance started the framework's desktop in %d of them\n\n", runs, desktops);
    std::printf ("| step | wall clock (ms) | CPU, calling thread (ms) | CPU, whole process (ms) |\n|---|---|---|---|\n");

    for (size_t f = 0; f < numFigures; ++f)
    {
        const auto* figure = &numbers[f * numbersPerFigure];

        if (median (figure[0]) >= 0.0)
            std::printf ("| %s | %.1f | %.1f | %.1f |\n", figureNames[f], median (figure[0]), median (figure[1]), median (figure[2]));
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const auto hasDisplay = std::getenv ("DISPLAY") != nullptr;

    if (args[0] == "--child")
    {
        if (hasDisplay)
            vesk::test::prepareXlib();

        return runChild (args[1] == "editor");
    }

    const auto runsAt = args.indexOf ("--runs");
    const auto runs = runsAt >= 0 ? std::max (1, args[runsAt + 1].getIntValue()) : 9;

    if (! hasDisplay)
        std::printf ("no X display: instance figures only\n");

    return runParent (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), runs, hasDisplay);
}
