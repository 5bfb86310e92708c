#include "engine/ConvolverBackgroundThread.h"

#include "engine/Convolver.h"

namespace kestra
{
ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToServe)
    : juce::Thread ("ConvolutionBackground"), owner (ownerToServe)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    // The exit flag is set before the wake, so the woken thread cannot miss it. It ends after
    // the block it may be in, which is bounded work; on a machine too loaded to give it time, that
    // takes longer, and is waited for: a thread killed by force ends the host's process.
    signalThreadShouldExit();
    wake();
    stopThread (-1);
}

void ConvolverBackgroundThread::run()
{
    for (;;)
    {
        wakeSignal.wait();

        if (threadShouldExit())
            return;

        owner.runBackgroundBlock();
    }
}
} // namespace kestra
