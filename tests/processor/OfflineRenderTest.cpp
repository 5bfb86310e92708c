#include "PresetTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A host renders offline (a bounce, an export, a freewheel) as fast as it can. Whatever the
// plug-in builds meanwhile on its own threads must not decide what the render holds: an offline
// render equals, sample for sample, the same render made once every build had landed.

namespace offlineRenderTests
{
namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

constexpr double hostRate = 48000.0;
constexpr int hostBlockSize = 512;
constexpr int numBlocks = 48;

/** Decaying noise at 96 kHz, loud from its first sample, with a channel for each level given:
    stereo by default. */
juce::File writeLongIr (const juce::File& folder, const juce::String& name, juce::int64 seed,
                        std::initializer_list<float> channelLevels = { 1.0f, 1.0f })
{
    constexpr double rate = 96000.0;
    const auto length = (int) (1.5 * rate);
    auto ir = makeNoise ((int) channelLevels.size(), length, seed);
    auto c = 0;

    for (const auto level : channelLevels)
    {
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * level * 0.5f * std::exp (-4.0f * (float) i / (float) length));

        ++c;
    }

    return writeWavFile (folder.getChildFile (name + ".wav"), ir, rate, 24);
}

/** Makes the processor's background work late, as a long file on a slow disk or a busy machine
    would: every load of its loaders, and every rebuild IR 1's engine makes for an edit, is held at
    its start until the render has begun two more blocks. A render that waits for the work begins
    no block meanwhile, so the hold then ends after holdLimitMs; what the render holds must not
    depend on when. Counts what it held. */
class LateWork
{
public:
    explicit LateWork (Processor& p)
    {
        p.onLoaderBuildStarting = [s = state] (int) { s->hold (s->loads); };
        p.engines[0]->onRebuildStarting = [s = state] { s->hold (s->rebuilds); };
    }

    /** The render calls this as it begins each block. */
    void blockBegins() { ++state->blocksBegun; }

    int loadsHeld() const { return state->loads.load(); }
    int rebuildsHeld() const { return state->rebuilds.load(); }

private:
    static constexpr int holdLimitMs = 100;

    struct Counts
    {
        void hold (std::atomic<int>& count)
        {
            ++count;
            const auto until = blocksBegun.load() + 2;

            for (int waited = 0; waited < holdLimitMs && blocksBegun.load() < until && ! juce::Thread::currentThreadShouldExit(); ++waited)
                juce::Thread::sleep (1);
        }

        std::atomic<int> blocksBegun { 0 }, loads { 0 }, rebuilds { 0 };
    };

    // Shared with the hooks, which may outlive this object as long as the processor lives.
    std::shared_ptr<Counts> state = std::make_shared<Counts>();
};

/** Renders numBlocks blocks with an impulse at the start of every eighth, as fast as the calls
    return; beforeBlock runs on this (the message) thread ahead of each. Both channels, joined. */
std::vector<float> render (Processor& p, const std::function<void (int block)>& beforeBlock)
{
    std::vector<float> output;
    juce::AudioBuffer<float> block (2, hostBlockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        beforeBlock (b);
        block.clear();

        if (b % 8 == 0)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, 0, 1.0f);

        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.insert (output.end(), block.getReadPointer (c), block.getReadPointer (c) + hostBlockSize);
    }

    return output;
}

/** The index of the first sample that differs, or -1. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return (int) i;

    return -1;
}

float energyOf (const std::vector<float>& signal)
{
    auto sum = 0.0f;

    for (auto v : signal)
        sum += v * v;

    return sum;
}

/** Waits until the engine's rebuild for an edit, if one runs, has ended (a generous bound). */
bool rebuildEnds (const kestra::ConvolverEngine& engine)
{
    for (int i = 0; i < 30000 && engine.isRebuildRunning(); ++i)
        juce::Thread::sleep (1);

    return ! engine.isRebuildRunning();
}

struct Sound
{
    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> document;
};

/** IR 1 holding the file, heard alone; shaped further by the caller's settings. */
Sound soundWith (const juce::File& ir, const std::function<void (Processor&)>& shape = nullptr)
{
    PresetFixture source;
    auto& p = *source.processor;
    p.setIrPath (0, ir.getFullPathName());
    hearOnlyIrOne (p);

    if (shape != nullptr)
        shape (p);

    return { stateOf (p), p.getPresetXML (false) };
}

/** Renders the sound offline right after restoring it in a fresh instance (its build held until
    the render begins), in each way a host may have prepared it, and expects every render to equal
    the one made once every build had landed. */
void rendersRightAfterARestoreAsSettled (const Sound& sound)
{
    const auto restore = [&sound] (Processor& p) { p.setStateInformation (sound.state.getData(), (int) sound.state.getSize()); };
    const auto noChange = [] (int) {};

    PresetFixture settledFixture;
    auto& settled = *settledFixture.processor;
    settled.prepareToPlay (hostRate, hostBlockSize);
    restore (settled);
    ASSERT_TRUE (settled.irHandOver.awaitSilentBuilds (30000));
    settled.setNonRealtime (true);
    const auto reference = render (settled, noChange);
    ASSERT_GT (energyOf (reference), 1.0f);

    struct Case
    {
        const char* name;
        std::function<void (Processor&)> beforeRestore, afterRestore;
    };

    const Case cases[] {
        { "restored while prepared", [] (Processor& p) { p.prepareToPlay (hostRate, hostBlockSize); }, [] (Processor&) {} },
        { "restored, then prepared", [] (Processor&) {}, [] (Processor& p) { p.prepareToPlay (hostRate, hostBlockSize); } },
        { "prepared for another rate during the build", [] (Processor& p) { p.prepareToPlay (96000.0, 256); },
          [] (Processor& p) { p.prepareToPlay (hostRate, hostBlockSize); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;
        c.beforeRestore (p);
        HeldBuild held (p);
        restore (p);
        EXPECT_FALSE (p.engines[0]->isReady()) << "the restore waited for the whole build";
        c.afterRestore (p);
        p.setNonRealtime (true);

        // The build goes on as the render begins, which finds it still running.
        held.release();
        const auto output = render (p, noChange);
        EXPECT_EQ (firstDifference (output, reference), -1);
    }
}
} // namespace

// A batch export restores a project and renders it at once: with the IR's build still running
// (held here until the render begins), the offline render waits for it and holds the whole
// reverb from its first block, as a render made long after the restore does. So too for a
// true-stereo file, whose second half is built after the first, at the first's normalisation.
TEST (OfflineRender, rightAfterARestoreEqualsTheSettledRender)
{
    ScopedTempFolder temp;

    struct SoundCase
    {
        const char* name;
        Sound sound;
    };

    const SoundCase sounds[] {
        { "a stereo IR", soundWith (writeLongIr (temp.get(), "Hall", 7)) },
        { "a true-stereo IR whose right-input pair is 6 dB quieter",
          soundWith (writeLongIr (temp.get(), "Quad", 9, { 1.0f, 1.0f, 0.5f, 0.5f }), [] (Processor& p)
                     {
                         // As a project saved once the file had loaded holds it.
                         p.setIrPath (1, Processor::trueStereoMarker);
                         setChoice (p, "Convolution Mode", "TRUE STEREO");
                     }) },
    };

    for (const auto& s : sounds)
    {
        SCOPED_TRACE (s.name);
        rendersRightAfterARestoreAsSettled (s.sound);
    }
}

// Whatever the plug-in builds on its own threads during an offline render (the IR of a preset
// picked meanwhile, the rebuilds that automation of the IR's shape asks for) is there in the block
// that asked for it, built from that block's values, however late the work is. The render equals,
// sample for sample, the one in which nothing was late: every load ran in the audio thread, and
// the host began no block before the engine's rebuild had ended.
TEST (OfflineRender, lateLoadsAndRebuildsLeaveTheRenderAsIfTheyTookNoTime)
{
    ScopedTempFolder temp;
    const auto first = soundWith (writeLongIr (temp.get(), "Hall", 7));
    const auto second = soundWith (writeLongIr (temp.get(), "Plate", 8));

    struct Case
    {
        const char* name;
        bool presetLoaded;  // at block 12
        bool startAutomated; // IR 1's "Start" moves every second block, each move a rebuild
    };

    const Case cases[] { { "a preset loaded", true, false },
                         { "the IR's start automated", false, true },
                         { "a preset loaded while the IR's start is automated", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto renderWithWork = [&] (bool late)
        {
            PresetFixture fixture;
            auto& p = *fixture.processor;
            p.prepareToPlay (hostRate, hostBlockSize);
            p.setStateInformation (first.state.getData(), (int) first.state.getSize());
            EXPECT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
            p.loadIrInAudioThread = ! late;
            std::optional<LateWork> lateWork;

            if (late)
                lateWork.emplace (p);

            p.setNonRealtime (true);

            const auto output = render (p, [&] (int block)
            {
                if (lateWork)
                    lateWork->blockBegins();
                else
                    ASSERT_TRUE (rebuildEnds (*p.engines[0]));

                if (c.presetLoaded && block == 12)
                    p.setPresetXML (second.document.get(), false, false);

                if (c.startAutomated && block % 2 == 0)
                    p.slotParameters[Processor::startRow][0]->setValueNotifyingHost (0.02f * (float) (block / 2 % 5));
            });

            if (lateWork && c.presetLoaded)
            {
                EXPECT_GT (lateWork->loadsHeld(), 0) << "no load was late";
            }

            if (lateWork && c.startAutomated)
            {
                EXPECT_GT (lateWork->rebuildsHeld(), 1) << "no rebuild was late";
            }

            return output;
        };

        const auto atOnce = renderWithWork (false);
        ASSERT_GT (energyOf (atOnce), 1.0f);
        EXPECT_EQ (firstDifference (renderWithWork (true), atOnce), -1);
    }
}

// In real time nothing waits: a block that arrives while the restore's build still runs is
// silent, and the IR fades in once it is there.
TEST (OfflineRender, realTimeBlocksDoNotWaitForABuild)
{
    ScopedTempFolder temp;
    const auto sound = soundWith (writeLongIr (temp.get(), "Hall", 7));

    PresetFixture fixture;
    auto& p = *fixture.processor;
    p.prepareToPlay (hostRate, hostBlockSize);
    HeldBuild held (p);
    p.setStateInformation (sound.state.getData(), (int) sound.state.getSize());

    const auto output = render (p, [] (int) {});
    EXPECT_EQ (energyOf (output), 0.0f);
    EXPECT_FALSE (p.engines[0]->isReady());

    held.release();
    ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
}
} // namespace offlineRenderTests

namespace offlineRenderTests
{
namespace
{
/** A float IR at 96 kHz whose tail decays into the denormal range, as a rendered one may. */
juce::File writeFloatIrDecayingToDenormals (const juce::File& folder)
{
    constexpr double rate = 96000.0;
    const auto length = (int) rate;
    auto ir = makeNoise (2, length, 17);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.5f * std::exp (-100.0f * (float) i / (float) length));

    return writeWavFile (folder.getChildFile ("Rendered.wav"), ir, rate, 32);
}

/** Real-time blocks of silence until both slots have nothing left to do (a generous bound).
    A parameter set just before reaches the engine only in a block, so one is played first. */
bool settleInRealTime (Processor& p)
{
    juce::AudioBuffer<float> block (2, hostBlockSize);
    juce::MidiBuffer midi;
    p.setNonRealtime (false);

    // Blocks keep coming, as from a host, until the slot is at rest: a loaded machine may take
    // its time over the build, so the bound only catches a slot that never settles.
    return vesk::test::eventually ([&]
                                   {
                                       block.clear();
                                       p.processBlock (block, midi);
                                       const auto& engine = *p.engines[0];

                                       return p.irHandOver.isIdle (0) && p.irHandOver.silentBuildsOf (0) == 0
                                              && ! p.irLoaderThreads[0]->isLoading() && engine.getEditState() == -1
                                              && ! engine.isRebuildDue() && ! engine.isRebuildRunning() && ! engine.isBusy();
                                   },
                                   120000);
}

/** Noise from the first sample, rendered offline block by block: both channels, joined. */
std::vector<float> renderMaterial (Processor& p)
{
    p.setNonRealtime (true);
    const auto noise = makeNoise (2, numBlocks * hostBlockSize, 31);
    juce::AudioBuffer<float> block (2, hostBlockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, noise, c, b * hostBlockSize, hostBlockSize);

        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.insert (output.end(), block.getReadPointer (c), block.getReadPointer (c) + hostBlockSize);
    }

    return output;
}

std::vector<float> samplesOf (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> samples;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        samples.insert (samples.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return samples;
}
} // namespace

// One input, one output: a sound restored in a fresh instance renders to the same bits however
// its IR was built (by the restore, a swap, a rebuild; on a loader, in the audio thread, on the
// engine's thread) and whenever the build landed; the processed IR is the same to the bit too.
TEST (OfflineRender, theSameSoundRendersToTheSameBitsHoweverAndWheneverItsIrWasBuilt)
{
    ScopedTempFolder temp;
    const auto sound = soundWith (writeFloatIrDecayingToDenormals (temp.get()));
    const auto restore = [&sound] (Processor& p) { p.setStateInformation (sound.state.getData(), (int) sound.state.getSize()); };

    // A host may play a while (here silence, in real time) before it renders, in blocks of any
    // size up to the one it prepared (a pre-roll, a loop's end, a cycle cut by automation).
    const auto renderFresh = [&] (const std::function<void (Processor&)>& build, int blocksPlayedBefore,
                                  int blockSizeBefore)
    {
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.prepareToPlay (hostRate, hostBlockSize);
        build (p);
        EXPECT_TRUE (settleInRealTime (p));
        juce::AudioBuffer<float> silence (2, blockSizeBefore);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocksPlayedBefore; ++b)
        {
            silence.clear();
            p.processBlock (silence, midi);
        }

        return std::pair { samplesOf (*p.engines[0]->getProcessedIr()), renderMaterial (p) };
    };

    const auto restoreAndAwait = [&restore] (Processor& p)
    {
        restore (p);
        ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
    };

    const auto [referenceIr, reference] = renderFresh (restoreAndAwait, 0, hostBlockSize);

    ASSERT_GT (energyOf (reference), 1.0f);

    struct Case
    {
        const char* name;
        std::function<void (Processor&)> build;
        int blocksPlayedBefore;
        int blockSizeBefore = hostBlockSize;
    };

    const auto restoreAndRebuild = [&] (Processor& p)
    {
        restoreAndAwait (p);
        const auto restored = samplesOf (*p.engines[0]->getProcessedIr());
        auto* start = p.slotParameters[Processor::startRow][0];
        const auto value = start->getValue();
        start->setValueNotifyingHost (value + 0.25f);
        ASSERT_TRUE (settleInRealTime (p));
        EXPECT_FALSE (samplesOf (*p.engines[0]->getProcessedIr()) == restored) << "the edit did not rebuild the IR";
        start->setValueNotifyingHost (value);
    };

    const Case cases[] {
        { "restored again in another fresh instance", restoreAndAwait, 0 },
        { "restored again, the host playing seven blocks before the render", restoreAndAwait, 7 },
        { "restored again, the host playing blocks of 300 samples before the render", restoreAndAwait, 5, 300 },
        { "the restore's build landing after five real-time blocks", [&] (Processor& p)
          {
              HeldBuild held (p);
              restore (p);
              juce::AudioBuffer<float> block (2, hostBlockSize);
              juce::MidiBuffer midi;

              for (int b = 0; b < 5; ++b)
              {
                  block.clear();
                  p.processBlock (block, midi);
              }

              held.release();
          }, 3 },
        { "built in the audio thread by a swap", [&] (Processor& p)
          {
              p.loadIrInAudioThread = true;
              juce::AudioBuffer<float> block (2, hostBlockSize);
              juce::MidiBuffer midi;

              for (int b = 0; b < 3; ++b)
              {
                  block.clear();
                  p.processBlock (block, midi);
              }

              restore (p);
          }, 0 },
        { "restored, then rebuilt on the engine's thread with the same values", restoreAndRebuild, 1 },
        { "restored, then rebuilt with the same values, blocks of 300 samples after", restoreAndRebuild, 3, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto [ir, output] = renderFresh (c.build, c.blocksPlayedBefore, c.blockSizeBefore);
        EXPECT_TRUE (ir == referenceIr) << "the processed IR differs";
        EXPECT_EQ (firstDifference (output, reference), -1);
    }
}
} // namespace offlineRenderTests
