#pragma once

#include "engine/Semaphore.h"

#include <juce_core/juce_core.h>

#include <atomic>

class VeskConvolver2AudioProcessor;

/** The loader of one IR slot: a thread that runs from the processor's construction to its
    destruction and performs one load of its slot (VeskConvolver2AudioProcessor::loadOnLoaderThread)
    for every load asked of it.

    Asking is lock-free (a kestra::Semaphore post), so the swap machine asks from the audio thread
    and never starts, stops or waits for a thread there.

    Thread contract: started by the processor's constructor; requestLoad() and isLoading() from
    any thread; stop() from the processor's destructor, which then clears the owner. Every wait
    inside a load checks threadShouldExit(), so stop() ends a load promptly, without a time-out.
*/
class VeskThread : public juce::Thread
{
public:
    VeskThread (int slot, VeskConvolver2AudioProcessor* processor);

    /** Stops the thread if stop() has not. */
    ~VeskThread() override;

    /** Asks for one load of the slot; isLoading() is true from here until it has finished.
        Lock-free. [any thread, the audio thread included] */
    void requestLoad() noexcept;

    /** True while a load asked for has not finished. [any thread] */
    bool isLoading() const noexcept { return pendingLoads.load() > 0; }

    /** Asks the thread to exit, wakes it and waits until it has ended, however long a load in
        progress takes to give up (it checks for exit in every wait). [not the thread itself] */
    void stop();

    /** Forgets the processor; a later load does nothing. Only once the thread has ended. */
    void clearOwner() noexcept { owner.store (nullptr); }

    void run() override;

    const int slotIndex;

private:
    std::atomic<VeskConvolver2AudioProcessor*> owner;
    std::atomic<int> pendingLoads { 0 };  // asked for and not finished
    kestra::Semaphore wakeSignal;         // one count per load asked for, and one to exit

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskThread)
};
