// Times one whole processor instance as a host runs it, at 48 kHz:
//
// - "pass-through": a trivial processor that leaves its block alone, fed by the same loop, so
//   that the cost of the benchmark's own host (input, pacing, output scan) can be subtracted;
// - "defaults": "SINGLE" with one 3 s stereo IR in slot 1 and every other parameter at its
//   default;
// - "full": two 3 s stereo IRs in "PARALLEL MIX" (both slots convolving), both EQs on and
//   modulated by LFOs, every effect on;
// - "idle": the full instance with its IRs loaded and no audio at all, against the same time of
//   the message loop without any instance.
//
// Options: --blocks 64,256  --seconds 6  --cases pass-through,defaults,full,idle  --freewheel 1
// (blocks back to back, for counting instructions: valgrind --tool=callgrind
// --toggle-collect='*processBlock*').
//
// Blocks come from a thread of their own while the main thread runs the message loop, as in a
// host: the convolvers' background threads get the wall-clock time a host would give them, and
// the processor's timers run. After the loud part the input falls silent: the figures of that
// part show whether decaying tails cost more once they reach the subnormal range.

#include "support/ProcessorBenchmarkSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using namespace vesk::benchmark;

constexpr double sampleRate = 48000.0;
constexpr double irSeconds = 3.0;

struct Options
{
    std::vector<int> blockSizes { 64, 256 };
    std::vector<juce::String> cases { "pass-through", "defaults", "full", "idle" };
    double seconds = 6.0;
    bool freewheel = false; // blocks back to back instead of in real time (for instruction counts)
};

bool freewheel = false;

struct Figures
{
    double processCpu = 0.0, audioThreadCpu = 0.0, worstCall = 0.0;
    int subnormals = 0;
};

/** Leaves every block as it came: what the host loop costs by itself. */
class PassThrough final : public juce::AudioProcessor
{
public:
    PassThrough()
        : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                  .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }

    const juce::String getName() const override { return "pass-through"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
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

        const auto start = std::chrono::steady_clock::now();
        p.processBlock (block, midi);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        f.worstCall = std::max (f.worstCall, took / period.count());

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

void print (const char* name, int blockSize, const char* input, const Figures& f)
{
    std::printf ("| %s | %d | %s | %.2f %% | %.2f %% | %.2f | %d |\n", name, blockSize, input, 100.0 * f.processCpu,
                 100.0 * f.audioThreadCpu, f.worstCall, f.subnormals);
    std::fflush (stdout);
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
    const auto full = name != "defaults";

    if (full)
        configureFull (*p);

    p->prepareToPlay (sampleRate, blockSize);

    auto loaded = false;
    runBesideMessageLoop ([&] { loaded = full ? loadIrs (*p, irA, irB, blockSize) : loadIr (*p, 0, irA, blockSize); });
    return loaded ? std::move (p) : nullptr;
}

void runPassThrough (int blockSize, double seconds)
{
    PassThrough p;
    p.prepareToPlay (sampleRate, blockSize);
    juce::Random random (42);
    Figures f;
    runBesideMessageLoop ([&] { f = feed (p, blockSize, seconds, true, random); });
    print ("pass-through", blockSize, "noise", f);
}

void runInstance (const juce::String& name, const juce::File& irA, const juce::File& irB, int blockSize, double seconds)
{
    auto p = makeInstance (name, irA, irB, blockSize);

    if (p == nullptr)
        return;

    juce::Random random (42);
    Figures loud, quiet;
    runBesideMessageLoop ([&]
    {
        loud = feed (*p, blockSize, seconds, true, random);
        quiet = feed (*p, blockSize, seconds, false, random);
    });

    print (name.toRawUTF8(), blockSize, "noise", loud);
    print (name.toRawUTF8(), blockSize, "silence after it", quiet);
}

/** Process CPU per second while only the message loop runs for the given seconds. */
double messageLoopCpu (double seconds)
{
    const auto start = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    runBesideMessageLoop ([seconds] { std::this_thread::sleep_for (std::chrono::duration<double> (seconds)); });
    return (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - start) / seconds;
}

void runIdle (const juce::File& irA, const juce::File& irB, double seconds)
{
    const auto without = messageLoopCpu (seconds);
    auto p = makeInstance ("full", irA, irB, 256);

    if (p == nullptr)
        return;

    // Let the load's own aftermath (timers, retired convolvers) pass first.
    messageLoopCpu (1.0);
    const auto with = messageLoopCpu (seconds);

    std::printf ("| idle (IRs loaded, no audio) | - | - | %.3f %% (message loop alone %.3f %%, with the instance %.3f %%) | - | - | - |\n",
                 100.0 * (with - without), 100.0 * without, 100.0 * with);
    std::fflush (stdout);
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
    freewheel = options.freewheel;
    const auto folder = juce::File::createTempFile ("vesk-plugin-benchmark");
    folder.createDirectory();
    const auto irA = writeDecayingNoiseIr (folder, "a.wav", irSeconds, sampleRate, 1);
    const auto irB = writeDecayingNoiseIr (folder, "b.wav", irSeconds, sampleRate, 2);

    std::printf ("48 kHz, 3 s stereo IRs; CPU as a share of one core, %g s of noise then %g s of silence, fed in real time.\n\n",
                 options.seconds, options.seconds);
    std::printf ("| case | block | input | CPU all threads | audio thread | worst call (periods) | subnormal outputs |\n"
                 "|---|---|---|---|---|---|---|\n");

    for (const auto blockSize : options.blockSizes)
    {
        if (wants (options, "pass-through"))
            runPassThrough (blockSize, options.seconds);

        for (const auto* name : { "defaults", "full" })
            if (wants (options, name))
                runInstance (name, irA, irB, blockSize, options.seconds);
    }

    if (wants (options, "idle"))
        runIdle (irA, irB, options.seconds);

    folder.deleteRecursively();
    return 0;
}
