#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class VeskConvolver2AudioProcessor;

/** The loader of one IR slot: each start runs one VeskConvolver2AudioProcessor::loadIR of its
    slot, not forced, and ends.

    Thread contract: the swap machine starts it on the audio thread; the processor's destructor
    asks it to exit, joins it and then clears the owner. Every wait inside a load checks
    threadShouldExit(), so a join never hangs on a load that was asked to stop.
*/
class VeskThread : public juce::Thread
{
public:
    VeskThread (int slot, VeskConvolver2AudioProcessor* processor);

    void run() override;

    /** Forgets the processor; a later start does nothing. Only once the thread has ended. */
    void clearOwner() noexcept { owner.store (nullptr); }

    const int slotIndex;

private:
    std::atomic<VeskConvolver2AudioProcessor*> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskThread)
};
