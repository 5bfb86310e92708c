#include "SoakDriver.h"

#include "SoakMaterial.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace vesk::soak
{
namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

struct IrFileSpec
{
    const char* name;
    int channels, sampleRate;
    double seconds;
    bool floatSamples;
};

// Mono, stereo and four-channel files (the last is taken as true stereo), short and long.
const IrFileSpec irFileSpecs[] {
    { "mono-short.wav",   1, 44100, 0.1, false },
    { "stereo-mid.wav",   2, 48000, 0.5, true },
    { "quad.wav",         4, 44100, 1.0, false },
    { "stereo-long.wav",  2, 44100, 2.0, false },
    { "mono-float.wav",   1, 48000, 1.5, true },
};

struct ChannelPair
{
    int inputs, outputs;
};

const ChannelPair channelPairs[] { { 1, 1 }, { 1, 2 }, { 2, 2 } };
const double sampleRates[] { 44100.0, 48000.0, 96000.0 };
const int blockSizes[] { 1, 17, 64, 441, 512, 1024, 4096 };

/** The channels of one instance's calls; sized on the main thread, used by the caller's
    audio thread without allocating. */
struct Channels
{
    void resize (const Setup& setup)
    {
        inputs.assign ((size_t) setup.inputs, std::vector<float> ((size_t) setup.maximumBlockSize));
        outputs.assign ((size_t) setup.outputs, std::vector<float> ((size_t) setup.maximumBlockSize));
        inputPointers.clear();
        outputPointers.clear();

        for (auto& channel : inputs)
            inputPointers.push_back (channel.data());

        for (auto& channel : outputs)
            outputPointers.push_back (channel.data());

        maximumBlockSize = setup.maximumBlockSize;
    }

    /** One call of random length, on noise or silence; false when an output sample is not
        finite. */
    bool processOnce (SoakInstance& instance, std::minstd_rand& random)
    {
        const auto roll = random() % 20;
        const auto frames = roll < 2 ? 0 : roll < 4 ? 1 : roll < 9 ? maximumBlockSize
                                                                  : 1 + (int) (random() % (unsigned) maximumBlockSize);
        const auto silent = random() % 10 == 0;

        for (auto& channel : inputs)
            for (int i = 0; i < frames; ++i)
                channel[(size_t) i] = silent ? 0.0f : (float) (random() % 2001) / 1000.0f - 1.0f;

        instance.process (inputPointers.data(), outputPointers.data(), frames);

        for (auto& channel : outputs)
            for (int i = 0; i < frames; ++i)
                if (! std::isfinite (channel[(size_t) i]))
                    return false;

        return true;
    }

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    int maximumBlockSize = 0;
};

//==============================================================================
constexpr int numLiveSlots = 4;

/** The host's audio thread: it runs every instance handed to it, one call each per round. */
class AudioThread
{
public:
    explicit AudioThread (unsigned seed) : random (seed), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        quit = true;
        thread.join();
    }

    /** Hands a prepared instance to the audio thread, which starts it. [main] */
    void add (int slot, SoakInstance& instance, const Setup& setup)
    {
        Channels channels;
        channels.resize (setup);

        const std::lock_guard<std::mutex> guard (lock);
        auto& s = slots[(size_t) slot];
        s.instance = &instance;
        std::swap (s.channels, channels);
        s.state = State::starting;
    }

    /** Takes an instance back: the audio thread stops it and lets go. [main] */
    void remove (int slot)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            auto& s = slots[(size_t) slot];

            if (s.state == State::starting)
                s.state = State::empty;
            else if (s.state == State::running)
                s.state = State::stopping;
        }

        const auto start = Clock::now();

        for (;;)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (slots[(size_t) slot].state == State::empty)
                    return;
            }

            // The audio thread did not come round in ten seconds: it hangs in the plug-in,
            // and destroying the instance now would pull it from under that call.
            if (secondsSince (start) > 10.0)
            {
                std::fprintf (stderr, "the audio thread is stuck in an instance's call\n");
                std::abort();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::atomic<long long> blocks { 0 }, nonFiniteBlocks { 0 };

private:
    enum class State { empty, starting, running, stopping };

    struct Slot
    {
        State state = State::empty;
        SoakInstance* instance = nullptr;
        Channels channels;
    };

    void run()
    {
        while (! quit)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                for (auto& slot : slots)
                    step (slot);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }

    void step (Slot& slot)
    {
        switch (slot.state)
        {
            case State::empty:
                return;

            case State::stopping:
                slot.instance->stopProcessing();
                slot.instance = nullptr;
                slot.state = State::empty;
                return;

            case State::starting:
                slot.instance->startProcessing();
                slot.state = State::running;
                break;

            case State::running:
                break;
        }

        if (! slot.channels.processOnce (*slot.instance, random))
            ++nonFiniteBlocks;

        ++blocks;
    }

    std::mutex lock;
    std::array<Slot, numLiveSlots> slots;
    std::atomic<bool> quit { false };
    std::minstd_rand random;
    std::thread thread;   // last: it starts running at construction
};

//==============================================================================
/** The parts of the soak the main thread drives. */
class Soak
{
public:
    Soak (SoakHost& h, const std::string& f, unsigned seed)
        : host (h), folder (f), random (seed), audioRandom (seed + 1)
    {
    }

    SoakFigures run (double seconds)
    {
        const auto start = Clock::now();
        figures.threadsBeforeFirstInstance = countProcessThreads();

        if (! writeIrFiles() || ! warmUp())
            return figures;

        figures.baselineThreads = figures.peakThreads = countProcessThreads();

        {
            AudioThread audio ((unsigned) random());
            audioThread = &audio;

            // A few actions at least, however short the time: the warm-up may have used it up.
            for (int actions = 0; actions < 20 || secondsSince (start) < seconds; ++actions)
            {
                act();
                host.idle (1 + pick (4));
                figures.peakThreads = std::max (figures.peakThreads, countProcessThreads());
            }

            for (int slot = 0; slot < numLiveSlots; ++slot)
                retire (slot);

            figures.blocks += audio.blocks;
            figures.nonFiniteBlocks += audio.nonFiniteBlocks;
            audioThread = nullptr;
        }

        // Threads end a moment after they were joined; give them that moment.
        const auto settle = Clock::now();

        do
        {
            host.idle (20);
            figures.endThreads = countProcessThreads();
        }
        while (figures.endThreads != figures.baselineThreads && secondsSince (settle) < 5.0);

        figures.seconds = secondsSince (start);
        return figures;
    }

private:
    struct Live
    {
        std::unique_ptr<SoakInstance> instance;
        Setup setup;
        bool editorOpen = false;
    };

    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }
    bool chance (double probability) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < probability; }

    void problem (const std::string& text)
    {
        if (figures.problems.size() < 10)
            figures.problems.push_back (text);
    }

    //==============================================================================
    bool writeIrFiles()
    {
        unsigned seed = 1;

        for (const auto& spec : irFileSpecs)
        {
            const auto path = folder + "/" + spec.name;

            if (! writeDecayingNoiseWav (path, spec.channels, spec.sampleRate, spec.seconds, spec.floatSamples, seed++))
            {
                problem ("could not write " + path);
                return false;
            }

            irPaths.push_back (path);
        }

        // A file that only claims to be audio.
        const auto notAudio = folder + "/not-audio.wav";
        std::ofstream (notAudio) << "RIFF? no, just text";
        irPaths.push_back (notAudio);
        irPaths.push_back (folder + "/missing.wav");
        irPaths.push_back ("");
        return true;
    }

    /** One instance that comes and goes before the baseline is taken: the framework starts
        some process-wide threads lazily. It also learns the parameters and the state's
        attributes. */
    bool warmUp()
    {
        auto instance = create();

        if (instance == nullptr)
            return false;

        for (const auto& parameter : instance->getParameters())
        {
            auto id = parameter.name;
            id.erase (std::remove (id.begin(), id.end(), ' '), id.end());
            parameterTexts[id] = parameter.stepTexts;
            ++numParameters;
        }

        for (const auto& attribute : readStateAttributes (instance->saveState()))
            if (attribute.first != "WaveFile" && attribute.first != "WaveFile2")
                stateAttributes.push_back (attribute);

        if (numParameters == 0 || stateAttributes.empty())
        {
            problem ("the instance shows no parameters or its state has no \"STATE\" element");
            return false;
        }

        instance->restoreState (makeStateBlock (makeStateXml ({ { "WaveFile", irPaths[1] }, { "WaveFile2", irPaths[2] } })));
        render (*instance, Setup {}, 200);
        host.idle (50);
        render (*instance, Setup {}, 200);

        // The editor's first showing starts the window system's own threads and caches.
        const auto editorOpen = host.showsEditors() && openEditor (*instance) && closeEditor (*instance)
                                && openEditor (*instance);
        destroy (instance, false, editorOpen);
        host.idle (100);
        return true;
    }

    //==============================================================================
    void act()
    {
        const auto occupied = pick (numLiveSlots);
        auto& live = slots[(size_t) occupied];

        switch (pick (22))
        {
            case 0: case 1: case 2:
                spawn (pick (numLiveSlots));
                break;

            case 3: case 4: case 5: case 6: case 7: case 8:
                if (live.instance != nullptr)
                    automate (*live.instance);
                break;

            case 9: case 10: case 11: case 12:
                if (live.instance != nullptr)
                    restoreSomeState (*live.instance);
                break;

            case 13: case 14:
                if (live.instance != nullptr)
                    changeSetup (occupied);
                break;

            case 15: case 16: case 17:
                churn();
                break;

            case 18: case 19:
                if (live.instance != nullptr && host.showsEditors())
                    toggleEditor (live);
                break;

            default:
                copyState (live, slots[(size_t) pick (numLiveSlots)]);
                break;
        }
    }

    /** A new instance in a slot of the audio thread, in place of the one there. */
    void spawn (int slot)
    {
        retire (slot);
        auto& live = slots[(size_t) slot];
        live.instance = create();
        live.editorOpen = false;

        if (live.instance == nullptr)
            return;

        if (chance (0.5))
            live.instance->restoreState (makeState (Values::plausible));

        if (! prepare (*live.instance, live.setup))
        {
            destroy (live.instance);
            return;
        }

        audioThread->add (slot, *live.instance, live.setup);
    }

    void retire (int slot)
    {
        auto& live = slots[(size_t) slot];

        if (live.instance == nullptr)
            return;

        audioThread->remove (slot);
        destroy (live.instance, true, std::exchange (live.editorOpen, false));
    }

    void automate (SoakInstance& instance)
    {
        for (int count = 1 + pick (8); --count >= 0;)
        {
            const auto value = chance (0.2) ? (double) pick (2) : std::uniform_real_distribution<double> (0.0, 1.0) (random);
            instance.automate (pick (numParameters), value);
            ++figures.automations;
        }
    }

    void restoreSomeState (SoakInstance& instance)
    {
        if (chance (0.1))
        {
            instance.restoreState (makeUndecodableState (makeState (Values::plausible), random));
            ++figures.undecodableRestores;
        }
        else
        {
            instance.restoreState (makeState (chance (0.15) ? Values::hostile : Values::plausible));
            ++figures.stateRestores;
        }
    }

    /** Sample rate, block size, channels and render mode change while the audio thread waits. */
    void changeSetup (int slot)
    {
        auto& live = slots[(size_t) slot];
        audioThread->remove (slot);
        live.instance->release();
        ++figures.setupChanges;

        if (prepare (*live.instance, live.setup))
            audioThread->add (slot, *live.instance, live.setup);
        else
            destroy (live.instance, false, std::exchange (live.editorOpen, false));
    }

    /** An instance that never reaches the audio thread: destroyed at once, after a render that
        starts its loads, after undecodable states that must leave it as it was, or with its
        editor open on a state that is still loading. */
    void churn()
    {
        auto instance = create();

        if (instance == nullptr)
            return;

        auto editorOpen = false;

        switch (pick (host.showsEditors() ? 4 : 3))
        {
            case 0:
                break;

            case 1:
            {
                instance->restoreState (makeState (Values::plausible));
                Setup setup;
                setup.offline = chance (0.5);
                render (*instance, setup, 1 + pick (30));
                break;
            }

            case 2:
            {
                // No IR paths here: a load that a timer runs meanwhile may change the state.
                instance->restoreState (makeState (Values::plausible, IrPaths::none));
                automate (*instance);
                const auto before = instance->saveState();

                for (int i = 0; i < 3; ++i)
                {
                    instance->restoreState (makeUndecodableState (before, random));
                    ++figures.undecodableRestores;
                }

                if (instance->saveState() != before)
                    problem ("an undecodable state block changed the instance's state");

                break;
            }

            case 3:
                instance->restoreState (makeState (Values::plausible));
                editorOpen = openEditor (*instance);
                instance->restoreState (makeState (Values::plausible));
                figures.stateRestores += 2;
                break;
        }

        destroy (instance, false, editorOpen);
    }

    /** A preset moved from one instance to another, as a host copies a plug-in. */
    void copyState (Live& from, Live& to)
    {
        if (from.instance != nullptr && to.instance != nullptr)
        {
            to.instance->restoreState (from.instance->saveState());
            ++figures.stateRestores;
        }
    }

    //==============================================================================
    std::unique_ptr<SoakInstance> create()
    {
        auto instance = host.createInstance();

        if (instance == nullptr)
            ++figures.creationFailures;
        else
            ++figures.instancesCreated;

        return instance;
    }

    /** Tears an instance down, timed from its release when it is prepared; an open editor goes
        with it. */
    void destroy (std::unique_ptr<SoakInstance>& instance, bool prepared = false, bool editorOpen = false)
    {
        const auto start = Clock::now();

        if (prepared)
            instance->release();

        instance.reset();
        figures.worstDestructionSeconds = std::max (figures.worstDestructionSeconds, secondsSince (start));
        figures.destructionsWithEditorOpen += editorOpen ? 1 : 0;
    }

    /** Opens the instance's editor and lets the host's loop run a moment, so that the editor
        paints and its timers refresh it; false (recorded) when it did not open. */
    bool openEditor (SoakInstance& instance)
    {
        if (! instance.openEditor())
        {
            ++figures.editorFailures;
            problem ("an editor did not open");
            return false;
        }

        ++figures.editorOpens;
        host.idle (20 + pick (60));
        return true;
    }

    void toggleEditor (Live& live)
    {
        if (live.editorOpen)
        {
            closeEditor (*live.instance);
            live.editorOpen = false;
        }
        else
        {
            live.editorOpen = openEditor (*live.instance);
        }
    }

    /** False (recorded) when the plug-in's window stayed. */
    bool closeEditor (SoakInstance& instance)
    {
        if (instance.closeEditor())
            return true;

        ++figures.editorFailures;
        problem ("an editor's window stayed after it was closed");
        return false;
    }

    /** A random set-up, prepared; false (recorded) when the instance refused it. */
    bool prepare (SoakInstance& instance, Setup& setup)
    {
        const auto& channels = channelPairs[pick ((int) std::size (channelPairs))];
        setup.sampleRate = sampleRates[pick ((int) std::size (sampleRates))];
        setup.maximumBlockSize = blockSizes[pick ((int) std::size (blockSizes))];
        setup.inputs = channels.inputs;
        setup.outputs = channels.outputs;
        setup.offline = chance (0.2);

        if (instance.prepare (setup))
            return true;

        problem ("an instance refused " + std::to_string (setup.inputs) + " -> " + std::to_string (setup.outputs)
                 + " channels at " + std::to_string (setup.sampleRate) + " Hz, blocks up to "
                 + std::to_string (setup.maximumBlockSize));
        return false;
    }

    /** Runs calls through an instance on this thread, which acts as its audio thread. */
    void render (SoakInstance& instance, const Setup& setup, int calls)
    {
        if (! instance.prepare (setup))
        {
            problem ("an instance refused the default set-up");
            return;
        }

        Channels channels;
        channels.resize (setup);
        instance.startProcessing();

        for (int i = 0; i < calls; ++i, ++figures.blocks)
            if (! channels.processOnce (instance, audioRandom))
                ++figures.nonFiniteBlocks;

        instance.stopProcessing();
        instance.release();
    }

    /** Hostile values are out of range or of the wrong kind; they must be tolerated. */
    enum class Values { plausible, hostile };
    enum class IrPaths { random, none };

    /** A state with random parameter values and IR paths. */
    std::vector<char> makeState (Values values, IrPaths irs = IrPaths::random)
    {
        static const char* const hostileValues[] { "nan", "inf", "-1", "7", "1e30", "", "abc", "-0", "0x10" };

        const auto irPath = [&] { return irs == IrPaths::random ? irPaths[(size_t) pick ((int) irPaths.size())] : std::string(); };
        Attributes attributes { { "WaveFile", irPath() }, { "WaveFile2", irPath() } };

        for (const auto& [name, value] : stateAttributes)
        {
            if (values == Values::hostile && chance (0.3))
            {
                attributes.emplace_back (name, hostileValues[pick ((int) std::size (hostileValues))]);
                continue;
            }

            const auto& texts = parameterTexts[name];

            if (! isNumber (value) && ! texts.empty())
                attributes.emplace_back (name, texts[(size_t) pick ((int) texts.size())]);
            else
                attributes.emplace_back (name, std::to_string (std::uniform_real_distribution<double> (0.0, 1.0) (random)));
        }

        return makeStateBlock (makeStateXml (attributes));
    }

    //==============================================================================
    SoakHost& host;
    const std::string folder;
    std::mt19937 random;
    std::minstd_rand audioRandom;   // for calls on the main thread
    SoakFigures figures;

    std::vector<std::string> irPaths;
    std::map<std::string, std::vector<std::string>> parameterTexts;   // by state attribute name
    Attributes stateAttributes;                                       // of a fresh instance, IR paths aside
    int numParameters = 0;

    AudioThread* audioThread = nullptr;
    std::array<Live, numLiveSlots> slots;
};
} // namespace

//==============================================================================
std::string SoakFigures::describe() const
{
    char text[1024];
    std::snprintf (text, sizeof (text),
                   "soak: %.1f s, %d instances created (%d failed), worst destruction %.1f ms, threads %d before the "
                   "first instance, %d at baseline, %d at peak, %d at the end; %lld calls (%lld with non-finite output), "
                   "%d automations, %d state restores, %d undecodable states, %d set-up changes; %d editor openings "
                   "(%d failures), %d instances destroyed with the editor open",
                   seconds, instancesCreated, creationFailures, worstDestructionSeconds * 1000.0,
                   threadsBeforeFirstInstance, baselineThreads, peakThreads, endThreads, blocks, nonFiniteBlocks,
                   automations, stateRestores, undecodableRestores, setupChanges, editorOpens, editorFailures,
                   destructionsWithEditorOpen);

    std::string result (text);

    for (const auto& p : problems)
        result += "\n  problem: " + p;

    return result;
}

SoakFigures runSoak (SoakHost& host, const std::string& folder, double seconds, unsigned seed)
{
    return Soak (host, folder, seed).run (seconds);
}

double soakSecondsFromEnvironment()
{
    if (const auto* text = std::getenv ("VESK_SOAK_SECONDS"))
    {
        char* end = nullptr;
        const auto seconds = std::strtod (text, &end);

        if (end != text && std::isfinite (seconds) && seconds > 0.0)
            return seconds;
    }

    return 20.0;
}

int countProcessThreads()
{
    std::error_code error;
    int count = 0;

    for (std::filesystem::directory_iterator i ("/proc/self/task", error), end; ! error && i != end; i.increment (error))
        ++count;

    return count;
}
} // namespace vesk::soak
