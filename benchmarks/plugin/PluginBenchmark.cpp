// Times one whole processor instance as a host runs it, at 48 kHz:
//
// - "pass-through": a trivial processor that leaves its block alone, fed by the same loop, so
//   that the cost of the benchmark's own host (input, pacing, output scan) can be subtracted;
// - "engine alone": the project's convolver for both channels with the IR that "defaults"
//   convolves with, partitioned as its slot partitions it, without the processor around it: the
//   reference the processor's cost is measured against;
// - "defaults": "SINGLE" with one 3 s stereo IR in slot 1 and every other parameter at its
//   default;
// - "full": two 3 s stereo IRs in "PARALLEL MIX" (both slots convolving), both EQs on and
//   modulated by LFOs, every effect on;
// - "idle": the full instance with its IRs loaded and no audio at all, in a fresh process of its
//   own (the program started again with --idle-child), against the same time of the message loop
//   before the instance existed, with three more instances beside it (what each further instance
//   adds), and after they were destroyed (when the framework's timer thread, which their timers
//   started, still wakes every 100 ms); and the housekeeping timer's own work per tick, timed on
//   the calling thread.
//
// Options: --blocks 64,256  --seconds 6  --runs 1
//          --cases pass-through,engine alone,defaults,full,idle  --freewheel 1
// (blocks back to back, for counting instructions: valgrind --tool=callgrind
// --toggle-collect='*feed*').
//
// Blocks come from a thread of their own while the main thread runs the message loop, as in a
// host: the convolvers' background threads get the wall-clock time a host would give them, and
// the processor's timers run. After the loud part the input falls silent: the figures of that
// part show whether decaying tails cost more once they reach the subnormal range.
//
// With more than one run, the cases take turns within each run, and every figure is the median
// of the runs. A second table then states the targets in this run's own units: the processor's
// cost net of the pass-through as a multiple of the engine alone's, net as well.

#include "plugin/ReferenceProcessors.h"
#include "support/ProcessorBenchmarkSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace
{
using namespace vesk::benchmark;

constexpr double sampleRate = 48000.0;
constexpr double irSeconds = 3.0;

const char* const passThroughCase = "pass-through";
const char* const engineAloneCase = "engine alone";
const char* const defaultsCase = "defaults";
const char* const fullCase = "full";
const char* const idleCase = "idle";

struct Options
{
    std::vector<int> blockSizes { 64, 256 };
    std::vector<juce::String> cases { passThroughCase, engineAloneCase, defaultsCase, fullCase, idleCase };
    double seconds = 6.0;
    int runs = 1;
    bool freewheel = false; // blocks back to back instead of in real time (for instruction counts)
};

bool freewheel = false;

/** One part of one case: CPU per second of audio as a share of one core, the longest call in
    block periods on the wall clock and on the calling thread's CPU clock (which leaves out the
    time the thread was not running). */
struct Figures
{
    double processCpu = 0.0, audioThreadCpu = 0.0, worstCall = 0.0, worstCallCpu = 0.0;
    int subnormals = 0;
};

/** The idle instance: process CPU per second of the message loop before the instance existed,
    with it, with four, and after they were destroyed; the housekeeping timer's work in seconds
    per tick. */
struct IdleFigures
{
    double alone = 0.0, with = 0.0, withFour = 0.0, after = 0.0, tickWork = 0.0;
};

/** Figures of a row, one per run. */
struct Row
{
    juce::String name, input;
    int blockSize = 0;
    std::vector<Figures> runs;

    Figures median() const
    {
        const auto of = [this] (auto field)
        {
            std::vector<double> values;

            for (const auto& f : runs)
                values.push_back ((double) (f.*field));

            return vesk::benchmark::median (values);
        };

        Figures m;
        m.processCpu = of (&Figures::processCpu);
        m.audioThreadCpu = of (&Figures::audioThreadCpu);
        m.worstCall = of (&Figures::worstCall);
        m.worstCallCpu = of (&Figures::worstCallCpu);
        m.subnormals = (int) of (&Figures::subnormals);
        return m;
    }
};

/** The rows in the order they were first measured. */
class Results
{
public:
    void add (const juce::String& name, int blockSize, const juce::String& input, const Figures& f)
    {
        for (auto& row : rows)
            if (row.name == name && row.blockSize == blockSize && row.input == input)
                return row.runs.push_back (f);

        rows.push_back ({ name, input, blockSize, { f } });
    }

    const Row* find (const juce::String& name, int blockSize, const juce::String& input) const
    {
        for (const auto& row : rows)
            if (row.name == name && row.blockSize == blockSize && row.input == input)
                return &row;

        return nullptr;
    }

    std::vector<Row> rows;
    std::vector<IdleFigures> idle; // one per run
};
} // namespace

// The framework's own step of its message loop; with false it sleeps until something arrives,
// as a host's loop does, instead of polling every millisecond as runDispatchLoopUntil() does.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** Runs the message loop on this (the message) thread until work(), on a thread of its own, has
    returned. */
template <typename Work>
void runBesideMessageLoop (Work&& work)
{
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        work();
        done = true;
        juce::MessageManager::callAsync ([] {}); // wakes the loop
    });

    while (! done.load())
        juce::dispatchNextMessageOnSystemQueue (false);

    audio.join();
}

/** Feeds the processor in real time for the given seconds, loud input or silence. Runs on the
    audio thread. */
Figures feed (juce::AudioProcessor& p, int blockSize, double seconds, bool loud, juce::Random& random)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto blocks = (int) (seconds * sampleRate / blockSize);
    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    Figures f;

    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    auto due = std::chrono::steady_clock::now();

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = block.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
                samples[i] = loud ? 0.8f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        }

        // The wall clock brackets the CPU clock, whose readings are system calls (a microsecond or
        // two each, and now and then tens on a virtual machine).
        const auto start = std::chrono::steady_clock::now();
        const auto cpuBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        p.processBlock (block, midi);
        const auto cpuTook = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        f.worstCall = std::max (f.worstCall, took / period.count());
        f.worstCallCpu = std::max (f.worstCallCpu, cpuTook / period.count());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (std::fpclassify (block.getSample (c, i)) == FP_SUBNORMAL)
                    ++f.subnormals;

        if (freewheel)
            continue;

        due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        std::this_thread::sleep_until (due);
    }

    f.processCpu = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / seconds;
    f.audioThreadCpu = (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / seconds;
    return f;
}

/** Noise, then (unless noiseOnly) silence, each for the given seconds. */
void feedParts (Results& results, const juce::String& name, juce::AudioProcessor& p, int blockSize, double seconds,
                bool noiseOnly)
{
    juce::Random random (42);
    Figures loud, quiet;
    runBesideMessageLoop ([&]
    {
        loud = feed (p, blockSize, seconds, true, random);

        if (! noiseOnly)
            quiet = feed (p, blockSize, seconds, false, random);
    });

    results.add (name, blockSize, "noise", loud);

    if (! noiseOnly)
        results.add (name, blockSize, "silence after it", quiet);
}

void configureFull (VeskConvolver2AudioProcessor& p)
{
    setParameter (p, "Convolution Mode", 3.0f / 9.0f); // "PARALLEL MIX"
    setParameter (p, "Compressor Enable", 1.0f);
    setParameter (p, "Chorus Enable", 1.0f);
    setParameter (p, "Phaser Enable", 1.0f);
    setParameter (p, "Waveshaper Enable", 1.0f);
    setParameter (p, "EQ Band2 Gain 1", 0.6f);
    setParameter (p, "EQ Band2 Gain 2", 0.4f);

    for (const auto* lfo : { "IR1-A", "IR2-A" })
    {
        setParameter (p, juce::String ("LFO Enable ") + lfo, 1.0f);
        setParameter (p, juce::String ("LFO Amount ") + lfo, 0.3f);
    }
}

/** A prepared processor of the case with its IRs playing, or null when they never loaded. */
std::unique_ptr<VeskConvolver2AudioProcessor> makeInstance (const juce::String& name, const juce::File& irA,
                                                            const juce::File& irB, int blockSize)
{
    auto p = std::make_unique<VeskConvolver2AudioProcessor>();
    const auto full = name != defaultsCase;

    if (full)
        configureFull (*p);

    p->prepareToPlay (sampleRate, blockSize);

    auto loaded = false;
    runBesideMessageLoop ([&] { loaded = full ? loadIrs (*p, irA, irB, blockSize) : loadIr (*p, 0, irA, blockSize); });
    return loaded ? std::move (p) : nullptr;
}

void runPassThrough (Results& results, int blockSize, double seconds)
{
    PassThrough p;
    feedParts (results, passThroughCase, p, blockSize, seconds, true);
}

/** The convolvers get the IR and the partition that slot 1 of "defaults" ends up with. */
void runEngineAlone (Results& results, const juce::File& irA, int blockSize, double seconds)
{
    std::unique_ptr<EngineAlone> engine;

    if (auto p = makeInstance (defaultsCase, irA, irA, blockSize))
    {
        const auto sizes = p->engines[0]->getBlockSizes();
        engine = std::make_unique<EngineAlone> (*p->engines[0]->getProcessedIr(), sizes.head, sizes.tail, blockSize);
    }

    if (engine == nullptr || ! engine->isReady())
        return (void) std::fprintf (stderr, "the engine alone has no IR\n");

    feedParts (results, engineAloneCase, *engine, blockSize, seconds, false);
}

void runInstance (Results& results, const juce::String& name, const juce::File& irA, const juce::File& irB,
                  int blockSize, double seconds)
{
    if (auto p = makeInstance (name, irA, irB, blockSize))
        feedParts (results, name, *p, blockSize, seconds, false);
}

/** Process CPU per second while only the message loop runs for the given seconds. */
double messageLoopCpu (double seconds)
{
    const auto start = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    runBesideMessageLoop ([seconds] { std::this_thread::sleep_for (std::chrono::duration<double> (seconds)); });
    return (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - start) / seconds;
}

/** What housekeeping ticks cost on this thread, per tick: whole cycles of eleven ticks, with the
    IR loads their sixth tick defers to the one-shot timers. */
double housekeepingWorkPerTick (VeskConvolver2AudioProcessor& p)
{
    constexpr int cycles = 100, ticksPerCycle = 11;
    const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

    for (int tick = 0; tick < cycles * ticksPerCycle; ++tick)
    {
        p.timerCallback (3);

        for (const auto id : { 1, 2 })
            if (p.isTimerRunning (id))
                p.timerCallback (id);
    }

    return (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start) / (cycles * ticksPerCycle);
}

/** The idle case in this (fresh) process; prints its figures on one line for the parent. */
int runIdleChild (const juce::File& irA, const juce::File& irB, double seconds)
{
    IdleFigures f;
    f.alone = messageLoopCpu (seconds);
    auto p = makeInstance (fullCase, irA, irB, 256);

    if (p == nullptr)
        return 1;

    // Let the load's own aftermath (the room's settling, retired convolvers, the poll's quiet
    // second) pass first.
    messageLoopCpu (2.0);
    f.with = messageLoopCpu (seconds);

    // Three more: what each further instance adds, once the process's shared costs are paid.
    std::vector<std::unique_ptr<VeskConvolver2AudioProcessor>> more;

    for (int i = 0; i < 3; ++i)
        if (auto q = makeInstance (fullCase, irA, irB, 256))
            more.push_back (std::move (q));

    messageLoopCpu (2.0);
    f.withFour = messageLoopCpu (seconds);
    more.clear();
    f.tickWork = housekeepingWorkPerTick (*p);
    p.reset();
    messageLoopCpu (1.0);
    f.after = messageLoopCpu (seconds);
    std::printf ("idle %.9f %.9f %.9f %.9f %.9f\n", f.alone, f.with, f.withFour, f.after, f.tickWork);
    return 0;
}

void runIdle (Results& results, double seconds)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! child.start (juce::StringArray { self, "--idle-child", juce::String (seconds) }))
        return (void) std::fprintf (stderr, "could not start %s\n", self.toRawUTF8());

    const auto tokens = juce::StringArray::fromTokens (child.readAllProcessOutput().fromLastOccurrenceOf ("idle ", false, false),
                                                       " \n", "");

    if (tokens.size() < 5)
        return (void) std::fprintf (stderr, "the idle run printed no figures\n");

    results.idle.push_back ({ tokens[0].getDoubleValue(), tokens[1].getDoubleValue(), tokens[2].getDoubleValue(),
                              tokens[3].getDoubleValue(), tokens[4].getDoubleValue() });
}

/** Medians of the idle runs, each field on its own. */
IdleFigures medianIdle (const std::vector<IdleFigures>& runs)
{
    const auto of = [&runs] (double IdleFigures::*field)
    {
        std::vector<double> values;

        for (const auto& f : runs)
            values.push_back (f.*field);

        return median (values);
    };

    return { of (&IdleFigures::alone), of (&IdleFigures::with), of (&IdleFigures::withFour), of (&IdleFigures::after),
             of (&IdleFigures::tickWork) };
}

void printFigures (const Results& results, const Options& options)
{
    std::printf ("48 kHz, 3 s stereo IRs; CPU as a share of one core, %g s of noise then %g s of silence, fed in real "
                 "time; median of %d run(s).\n\n",
                 options.seconds, options.seconds, options.runs);
    std::printf ("| case | block | input | CPU all threads | audio thread | worst call, wall clock (periods) | "
                 "worst call, thread CPU (periods) | subnormal outputs |\n"
                 "|---|---|---|---|---|---|---|---|\n");

    for (const auto& row : results.rows)
    {
        const auto f = row.median();
        std::printf ("| %s | %d | %s | %.2f %% | %.2f %% | %.2f | %.2f | %d |\n", row.name.toRawUTF8(), row.blockSize,
                     row.input.toRawUTF8(), 100.0 * f.processCpu, 100.0 * f.audioThreadCpu, f.worstCall,
                     f.worstCallCpu, f.subnormals);
    }

    if (! results.idle.empty())
    {
        const auto f = medianIdle (results.idle);
        std::printf ("\nIdle, IRs loaded, no audio (\"full\", block 256), in a fresh process: message loop alone %.3f %%, "
                     "with the instance %.3f %%, with four instances %.3f %%, after they were destroyed (the "
                     "framework's timer thread left) %.3f %%; net %.3f %% for the first instance, of which beyond the "
                     "framework's timer thread %.3f %%, and %.3f %% for each further one; the housekeeping's own work "
                     "%.2f us per tick.\n",
                     100.0 * f.alone, 100.0 * f.with, 100.0 * f.withFour, 100.0 * f.after, 100.0 * (f.with - f.alone),
                     100.0 * (f.with - f.after), 100.0 * (f.withFour - f.with) / 3.0, 1.0e6 * f.tickWork);
    }
}

/** The processor's allowance per block size, as a multiple of the engine alone's net cost. */
double allowance (const juce::String& name, int blockSize)
{
    static const std::map<std::pair<juce::String, int>, double> multiples {
        { { defaultsCase, 64 }, 1.5 }, { { defaultsCase, 256 }, 1.6 }, { { fullCase, 64 }, 4.0 }, { { fullCase, 256 }, 4.0 }
    };

    const auto found = multiples.find ({ name, blockSize });
    return found != multiples.end() ? found->second : 0.0;
}

void printTargets (const Results& results, const Options& options)
{
    std::printf ("\nTargets in this run's own units (CPU all threads, noise, net of the pass-through; worst calls of "
                 "both parts):\n\n"
                 "| target | block | engine alone, net | figure, net | multiple of the engine alone | allowed | met |\n"
                 "|---|---|---|---|---|---|---|\n");

    for (const auto blockSize : options.blockSizes)
    {
        const auto* pass = results.find (passThroughCase, blockSize, "noise");
        const auto* engine = results.find (engineAloneCase, blockSize, "noise");

        if (pass == nullptr || engine == nullptr)
            continue;

        const auto engineNet = engine->median().processCpu - pass->median().processCpu;

        for (const auto* name : { defaultsCase, fullCase })
        {
            const auto* row = results.find (name, blockSize, "noise");
            const auto multiple = allowance (name, blockSize);

            if (row == nullptr || multiple <= 0.0)
                continue;

            const auto net = row->median().processCpu - pass->median().processCpu;
            std::printf ("| %s: CPU all threads | %d | %.2f %% | %.2f %% | %.2f x | %.1f x (%.2f %%) | %s |\n", name,
                         blockSize, 100.0 * engineNet, 100.0 * net, net / engineNet, multiple,
                         100.0 * multiple * engineNet, net <= multiple * engineNet ? "yes" : "no");
        }
    }

    for (const auto blockSize : options.blockSizes)
        for (const auto* name : { engineAloneCase, defaultsCase, fullCase })
        {
            auto worst = -1.0;

            for (const auto* input : { "noise", "silence after it" })
                if (const auto* row = results.find (name, blockSize, input))
                    worst = std::max (worst, row->median().worstCallCpu);

            if (worst >= 0.0)
                std::printf ("| %s: worst call (thread CPU) under half the period | %d | - | %.2f periods | - | 0.5 | "
                             "%s |\n",
                             name, blockSize, worst, worst < 0.5 ? "yes" : "no");
        }

    if (! results.idle.empty())
    {
        const auto f = medianIdle (results.idle);
        const auto net = f.with - f.alone;
        std::printf ("| idle: IRs loaded, no audio, net of the message loop alone | - | - | %.3f %% | - | 0.1 %% | %s |\n",
                     100.0 * net, net < 0.001 ? "yes" : "no");
    }
}

std::vector<int> parseInts (const juce::String& list)
{
    std::vector<int> values;

    for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
        values.push_back (item.getIntValue());

    return values;
}

Options parse (int argc, char** argv)
{
    Options o;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]), value (argv[i + 1]);

        if (key == "--blocks")
            o.blockSizes = parseInts (value);
        else if (key == "--freewheel")
            o.freewheel = value.getIntValue() != 0;
        else if (key == "--seconds")
            o.seconds = value.getDoubleValue();
        else if (key == "--runs")
            o.runs = std::max (1, value.getIntValue());
        else if (key == "--cases")
        {
            o.cases.clear();

            for (const auto& c : juce::StringArray::fromTokens (value, ",", {}))
                o.cases.push_back (c);
        }
    }

    return o;
}

bool wants (const Options& o, const char* name)
{
    return std::find (o.cases.begin(), o.cases.end(), juce::String (name)) != o.cases.end();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto options = parse (argc, argv);
    const auto idleChild = argc > 2 && juce::String (argv[1]) == "--idle-child";
    freewheel = options.freewheel;
    const auto folder = juce::File::createTempFile ("vesk-plugin-benchmark");
    folder.createDirectory();
    const auto irA = writeDecayingNoiseIr (folder, "a.wav", irSeconds, sampleRate, 1);
    const auto irB = writeDecayingNoiseIr (folder, "b.wav", irSeconds, sampleRate, 2);
    Results results;

    if (idleChild)
    {
        const auto status = runIdleChild (irA, irB, juce::String (argv[2]).getDoubleValue());
        folder.deleteRecursively();
        return status;
    }

    for (int run = 0; run < options.runs; ++run)
    {
        for (const auto blockSize : options.blockSizes)
        {
            if (wants (options, passThroughCase))
                runPassThrough (results, blockSize, options.seconds);

            if (wants (options, engineAloneCase))
                runEngineAlone (results, irA, blockSize, options.seconds);

            for (const auto* name : { defaultsCase, fullCase })
                if (wants (options, name))
                    runInstance (results, name, irA, irB, blockSize, options.seconds);
        }

        if (wants (options, idleCase))
            runIdle (results, options.seconds);

        std::fprintf (stderr, "run %d of %d done\n", run + 1, options.runs);
    }

    printFigures (results, options);
    printTargets (results, options);
    folder.deleteRecursively();
    return 0;
}
