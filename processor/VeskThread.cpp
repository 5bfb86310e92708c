#include "processor/VeskThread.h"

#include "processor/VeskConvolver2AudioProcessor.h"

VeskThread::VeskThread (int slot, VeskConvolver2AudioProcessor* processor)
    : juce::Thread ("VeskThread"), slotIndex (slot), owner (processor)
{
}

VeskThread::~VeskThread()
{
    stop();
}

void VeskThread::requestLoad() noexcept
{
    pendingLoads.fetch_add (1);
    wakeSignal.post();
}

void VeskThread::stop()
{
    // The exit flag is set before the wake, so the woken thread cannot miss it.
    signalThreadShouldExit();
    wakeSignal.post();
    waitForThreadToExit (-1);
}

void VeskThread::run()
{
    for (;;)
    {
        wakeSignal.wait();

        if (threadShouldExit())
            return;

        if (auto* processor = owner.load())
            processor->loadOnLoaderThread (slotIndex);

        pendingLoads.fetch_sub (1);
    }
}
