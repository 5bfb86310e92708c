#include "processor/VeskConvolver2AudioProcessor.h"

#include <algorithm>

// IR builds while audio stands still: a restore or a preset load hands them to the slots'
// loaders and waits for them only briefly, so that the host's thread is not held for a long IR.

void VeskConvolver2AudioProcessor::startSilentBuild (int slot)
{
    // Counted before it is asked for: whoever sees the loader busy sees the build counted.
    silentBuilds[(size_t) slot].fetch_add (1);
    irLoaderThreads[(size_t) slot]->requestLoad();
}

bool VeskConvolver2AudioProcessor::awaitSilentBuilds (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (std::all_of (silentBuilds.begin(), silentBuilds.end(), [] (const auto& builds) { return builds.load() <= 0; }))
            return true;

        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0.0)
            return false;

        silentBuildEnded.wait (left);
    }
}

void VeskConvolver2AudioProcessor::loadOnLoaderThread (int slot)
{
    auto& builds = silentBuilds[(size_t) slot];

    if (builds.load() <= 0)
    {
        loadIR (slot, false);
        return;
    }

    if (onSilentBuildStarting)
        onSilentBuildStarting (slot);

    const auto result = loadIRWhileSilent (slot, false);

    // A four-channel file handed IR 2 its half: IR 2 builds it the same way while audio still
    // stands still (counted before this build ends, so no wait sees a gap). Once audio runs,
    // IR 2's own swap takes it.
    if (slot == 0 && result.wasOk() && quadHalfPending.load() && audioStandsStill()
        && ! juce::Thread::currentThreadShouldExit())
        startSilentBuild (1);

    builds.fetch_sub (1);
    silentBuildEnded.signal();
}

bool VeskConvolver2AudioProcessor::silentBuildUnderWay (int slot) const noexcept
{
    return silentBuilds[(size_t) slot].load() > 0
           || (slot == 1 && secondSlotFollowsQuad.load() && silentBuilds[0].load() > 0);
}
