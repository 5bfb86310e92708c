#include "PresetTestSupport.h"

#include <functional>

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

/** Decaying stereo noise at 96 kHz, loud from its first sample. */
juce::File writeLongIr (const juce::File& folder, const juce::String& name, juce::int64 seed)
{
    constexpr double rate = 96000.0;
    const auto length = (int) (1.5 * rate);
    auto ir = makeNoise (2, length, seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.5f * std::exp (-4.0f * (float) i / (float) length));

    return writeWavFile (folder.getChildFile (name + ".wav"), ir, rate, 24);
}

/** Only the convolved signal reaches the output: no dry part, no EQ. */
void hearOnlyTheConvolution (Processor& p)
{
    p.dryParameter->setValueNotifyingHost (0.0f);

    for (int s = 0; s < Processor::numSlots; ++s)
        p.slotParameters[Processor::eqEnableRow][(size_t) s]->setValueNotifyingHost (0.0f);
}

/** Every load of the processor's loaders takes this much longer, as a long file on a slow disk
    would. */
void slowDownLoads (Processor& p, int milliseconds)
{
    p.onLoaderBuildStarting = [milliseconds] (int) { juce::Thread::sleep (milliseconds); };
}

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

struct Sound
{
    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> document;
};

Sound soundWith (const juce::File& ir)
{
    PresetFixture source;
    auto& p = *source.processor;
    p.setIrPath (0, ir.getFullPathName());
    setChoice (p, "Convolution Mode", "SINGLE");
    hearOnlyTheConvolution (p);
    return { stateOf (p), p.getPresetXML (false) };
}
} // namespace

// A batch export restores a project and renders it at once: with the IR's build still running
// (made slow here), the offline render waits for it and holds the whole reverb from its first
// block, as a render made long after the restore does.
TEST (OfflineRender, rightAfterARestoreEqualsTheSettledRender)
{
    ScopedTempFolder temp;
    const auto sound = soundWith (writeLongIr (temp.get(), "Hall", 7));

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
        slowDownLoads (p, 150);
        restore (p);
        EXPECT_FALSE (p.engines[0]->isReady()) << "the build was not slow enough to show anything";
        c.afterRestore (p);
        p.setNonRealtime (true);

        const auto output = render (p, noChange);
        EXPECT_EQ (firstDifference (output, reference), -1);
    }
}

// A preset picked while the host renders offline: the swap's fades fall where they would had the
// new IR loaded at once, however long its load takes.
TEST (OfflineRender, aPresetLoadedDuringTheRenderSwapsAsIfTheLoadTookNoTime)
{
    ScopedTempFolder temp;
    const auto first = soundWith (writeLongIr (temp.get(), "Hall", 7));
    const auto second = soundWith (writeLongIr (temp.get(), "Plate", 8));

    const auto renderWithLoadsTaking = [&] (int loadMs)
    {
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.prepareToPlay (hostRate, hostBlockSize);
        p.setStateInformation (first.state.getData(), (int) first.state.getSize());
        EXPECT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
        slowDownLoads (p, loadMs);
        p.setNonRealtime (true);

        return render (p, [&] (int block)
        {
            if (block == 12)
                p.setPresetXML (second.document.get(), false, false);
        });
    };

    const auto quick = renderWithLoadsTaking (0);
    const auto slow = renderWithLoadsTaking (250);
    EXPECT_EQ (firstDifference (slow, quick), -1);

    // The render ends with the second IR in place: its last impulse rings as the second IR.
    ASSERT_GT (energyOf (quick), 1.0f);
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
    juce::WaitableEvent released (true);
    p.onLoaderBuildStarting = [&released] (int) { while (! released.wait (10) && ! juce::Thread::currentThreadShouldExit()) {} };
    p.setStateInformation (sound.state.getData(), (int) sound.state.getSize());

    const auto output = render (p, [] (int) {});
    EXPECT_EQ (energyOf (output), 0.0f);
    EXPECT_FALSE (p.engines[0]->isReady());

    released.signal();
    ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
    p.onLoaderBuildStarting = nullptr;
}
} // namespace offlineRenderTests
