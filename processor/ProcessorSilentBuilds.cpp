#include "processor/VeskConvolver2AudioProcessor.h"

// IR builds while audio stands still: a restore or a preset load hands them to the slots'
// loaders and waits for them only briefly, and the periodic re-check hands them over without
// waiting, so that the host's thread is never held for a long IR.

void VeskConvolver2AudioProcessor::startSilentBuild (int slot)
{
    // Counted before it is asked for: whoever sees the loader busy sees the build counted.
    irHandOver.silentBuildAsked (slot);
    irLoaderThreads[(size_t) slot]->requestLoad();
}

void VeskConvolver2AudioProcessor::loadOnLoaderThread (int slot)
{
    if (onLoaderBuildStarting)
        onLoaderBuildStarting (slot);

    if (irHandOver.silentBuildsOf (slot) <= 0)
    {
        loadIR (slot, false);
        return;
    }

    const auto result = loadIRWhileSilent (slot, false);

    // A four-channel file handed IR 2 its half: IR 2 builds it the same way while audio still
    // stands still (counted before this build ends, so no wait sees a gap). Once audio runs,
    // IR 2's own swap takes it.
    if (slot == 0 && result.wasOk() && quadHalfPending.load() && audioStandsStill()
        && ! juce::Thread::currentThreadShouldExit())
        startSilentBuild (1);

    irHandOver.silentBuildEnded (slot);
}

bool VeskConvolver2AudioProcessor::silentBuildUnderWay (int slot) const noexcept
{
    return irHandOver.silentBuildsOf (slot) > 0
           || (slot == 1 && secondSlotFollowsQuad.load() && irHandOver.silentBuildsOf (0) > 0);
}
