#include "PresetTestSupport.h"

#include <functional>

// An offline render waits for the loads and builds of the slots' threads, but for one load only
// as long as its bound: a load that never ends (a file on a share that stopped answering) holds
// the render once, after which the render goes on as it would in real time and the host hears of
// it. A host thread that restores a state or loads a preset meanwhile never waits for that load.

namespace offlineWaitTests
{
namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

constexpr double hostRate = 48000.0;
constexpr int hostBlockSize = 512;

juce::File writeIr (const juce::File& folder, const juce::String& name, juce::int64 seed)
{
    auto ir = makeNoise (2, 24000, seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.5f * std::exp (-6.0f * (float) i / (float) ir.getNumSamples()));

    return writeWavFile (folder.getChildFile (name + ".wav"), ir, hostRate, 24);
}

void restore (Processor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

/** One block of noise, as a client runs it (holding the callback lock); its energy. */
float renderBlock (Processor& p)
{
    static const auto noise = makeNoise (2, hostBlockSize, 5);
    auto block = noise;
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (p.getCallbackLock());
    p.processBlock (block, midi);

    auto energy = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < hostBlockSize; ++i)
            energy += block.getSample (c, i) * block.getSample (c, i);

    return energy;
}

/** Waits (bounded) until nothing of the slot's loader is left to do. */
bool loaderEnds (Processor& p)
{
    for (int i = 0; i < 30000 && (p.irLoaderThreads[0]->isLoading() || p.irHandOver.silentBuildsOf (0) > 0); ++i)
        juce::Thread::sleep (1);

    return ! p.irLoaderThreads[0]->isLoading() && p.irHandOver.silentBuildsOf (0) == 0;
}

/** Renders blocks until the render has given up the slot's load, at most maximumBlocks of them;
    whether it did. Blocks before the held load begins may wait a moment for the slot's other
    work (the unload of a swap): what shows the bound holds per load is that the blocks after the
    give-up wait no more. */
bool givesUpWithin (Processor& p, int maximumBlocks)
{
    for (int b = 0; b < maximumBlocks && ! p.offlineWaits.hasGivenUp (0); ++b)
        renderBlock (p);

    return p.offlineWaits.hasGivenUp (0);
}

/** Renders in real time until the slot's loader and hand-over have nothing left to do and the
    new IR is in place (bounded); whether it came to that. */
bool catchUpInRealTime (Processor& p)
{
    p.setNonRealtime (false);

    for (int i = 0; i < 20000; ++i)
    {
        if (p.irHandOver.isIdle (0) && p.irHandOver.silentBuildsOf (0) == 0 && ! p.irLoaderThreads[0]->isLoading())
            return true;

        renderBlock (p);
        juce::Thread::yield();
    }

    return false;
}
} // namespace

// A load held at its start for good: the first block that waits for it waits the bound once, and
// no later block waits for it again; meanwhile the slot is silent, the host is told once, and once
// the load lands the IR fades in, as in real time. Then the next load the render waits for has the
// whole bound again.
TEST (OfflineWait, aLoadThatNeverEndsHoldsTheRenderOnceForItsBoundNotEveryBlock)
{
    ScopedTempFolder temp;
    const auto first = stateOfOneIr (writeIr (temp.get(), "Hall", 7));
    const auto second = stateOfOneIr (writeIr (temp.get(), "Plate", 8));
    constexpr int boundMs = 150;

    struct Case
    {
        const char* name;
        bool heldBeforeTheRender; // a restore's build while audio stands still; else a swap's load in the render
    };

    const Case cases[] { { "a restore's build", true }, { "the load of a swap during the render", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.offlineWaits.boundMs = boundMs;
        p.prepareToPlay (hostRate, hostBlockSize);

        if (! c.heldBeforeTheRender)
        {
            restore (p, first);
            ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (30000));
        }

        p.setNonRealtime (true);
        HeldBuild held (p);

        if (c.heldBeforeTheRender)
        {
            restore (p, first);
        }
        else
        {
            // The render runs; the swap fades the IR out, then has the new one loaded.
            for (int b = 0; b < 4; ++b)
                renderBlock (p);

            p.setPresetXML (juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize()).get(), false, false);
        }

        // The block that waits for the load waits the bound, then gives the load up; the others
        // do not wait for it.
        EXPECT_TRUE (givesUpWithin (p, 10));
        EXPECT_GE (p.offlineWaits.getWaitedMs (0), (double) boundMs);
        const auto waitedAfterTheFirstBlock = p.offlineWaits.getTotalWaitedMs();

        auto heardWhileHeld = 0.0f;

        for (int b = 0; b < 40; ++b)
            heardWhileHeld += renderBlock (p);

        EXPECT_EQ (p.offlineWaits.getTotalWaitedMs(), waitedAfterTheFirstBlock) << "a later block waited for the same load";
        EXPECT_EQ (heardWhileHeld, 0.0f);

        // Told once, naming the slot.
        const auto report = p.takeLateWorkReport();
        EXPECT_TRUE (report.contains ("IR 1")) << report;
        EXPECT_FALSE (p.hasLateWorkReport());
        EXPECT_TRUE (p.takeLateWorkReport().isEmpty());

        // Once the load lands, the IR fades in.
        held.release();
        ASSERT_TRUE (loaderEnds (p));
        auto heard = 0.0f;

        for (int b = 0; b < 40; ++b)
            heard += renderBlock (p);

        EXPECT_GT (heard, 0.0f);
        EXPECT_FALSE (p.offlineWaits.hasGivenUp (0));
        EXPECT_TRUE (p.irHandOver.isIdle (0));

        // The next load held waits its own bound.
        HeldBuild heldAgain (p);
        p.setPresetXML (juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize()).get(), false, false);
        const auto before = p.offlineWaits.getTotalWaitedMs();

        EXPECT_TRUE (givesUpWithin (p, 8));
        const auto waitedForTheNextLoad = p.offlineWaits.getTotalWaitedMs();
        EXPECT_GE (waitedForTheNextLoad - before, (double) boundMs);

        for (int b = 0; b < 8; ++b)
            renderBlock (p);

        EXPECT_EQ (p.offlineWaits.getTotalWaitedMs(), waitedForTheNextLoad) << "a later block waited for the same load";
        heldAgain.release();
        ASSERT_TRUE (loaderEnds (p));
    }
}

// A load given up in one offline render that lands while the host plays in real time: the slot
// has caught up, so the next offline render waits the whole bound again for a load that is held
// (a give-up that stuck until an offline block saw the slot idle would let it run on silent).
TEST (OfflineWait, aSlotThatCaughtUpInRealTimeWaitsTheWholeBoundInTheNextOfflineRender)
{
    ScopedTempFolder temp;
    const auto first = stateOfOneIr (writeIr (temp.get(), "Hall", 7));
    const auto second = stateOfOneIr (writeIr (temp.get(), "Plate", 8));
    constexpr int boundMs = 150;

    PresetFixture fixture;
    auto& p = *fixture.processor;
    p.offlineWaits.boundMs = boundMs;
    p.prepareToPlay (hostRate, hostBlockSize);

    // An offline render gives the held load up.
    p.setNonRealtime (true);
    HeldBuild held (p);
    restore (p, first);
    ASSERT_TRUE (givesUpWithin (p, 10));
    EXPECT_TRUE (p.takeLateWorkReport().contains ("IR 1"));

    // The host plays in real time; meanwhile the load lands and the IR is in place.
    held.release();
    ASSERT_TRUE (catchUpInRealTime (p));
    EXPECT_FALSE (p.offlineWaits.hasGivenUp (0)) << "the catch-up in real time was not taken";

    // The next offline render waits for a held load until its whole bound has passed.
    HeldBuild heldAgain (p);
    p.setPresetXML (juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize()).get(), false, false);
    p.setNonRealtime (true);
    const auto before = p.offlineWaits.getTotalWaitedMs();

    EXPECT_TRUE (givesUpWithin (p, 10));
    EXPECT_GE (p.offlineWaits.getWaitedMs (0), (double) boundMs);
    EXPECT_GE (p.offlineWaits.getTotalWaitedMs() - before, (double) boundMs);
    EXPECT_TRUE (p.takeLateWorkReport().contains ("IR 1")) << "the second give-up is told too";

    heldAgain.release();
    ASSERT_TRUE (loaderEnds (p));
}

// An offline block waits for a held load while it holds the callback lock. A state restore or a
// preset load on the host's thread meanwhile returns without waiting for that load: the block's
// wait ends for the restore, which the block's bound then never reached.
TEST (OfflineWait, aRestoreOrAPresetLoadDoesNotWaitBehindAnOfflineBlock)
{
    ScopedTempFolder temp;
    const auto first = stateOfOneIr (writeIr (temp.get(), "Hall", 7));
    const auto second = stateOfOneIr (writeIr (temp.get(), "Plate", 8));
    const auto presetFile = temp.get().getChildFile ("Plate.mvp");
    ASSERT_TRUE (juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize())->writeTo (presetFile));

    struct Case
    {
        const char* name;
        std::function<void (Processor&)> fromTheHostsThread;
    };

    const Case cases[] {
        { "a state restore", [&second] (Processor& p) { restore (p, second); } },
        { "a preset file loaded", [&presetFile] (Processor& p) { EXPECT_TRUE (p.loadPresetFile (presetFile.getFullPathName()).wasOk()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;
        p.offlineWaits.boundMs = 5000;
        p.prepareToPlay (hostRate, hostBlockSize);
        p.setNonRealtime (true);
        HeldBuild held (p);
        restore (p, first);

        // Returns once a block is under way, waiting for the held build.
        RenderingThread audio (p.getCallbackLock(), [&p] { renderBlock (p); });
        ASSERT_TRUE (audio.started()) << "no block took the callback lock";

        c.fromTheHostsThread (p);
        const auto heldWhenItReturned = held.isHolding();

        held.release();
        audio.stop();

        EXPECT_TRUE (heldWhenItReturned) << "the host's thread returned only once the load was no longer held";
        EXPECT_FALSE (p.offlineWaits.hasGivenUp (0)) << "the host's thread waited until the block gave the load up";
    }
}
} // namespace offlineWaitTests
