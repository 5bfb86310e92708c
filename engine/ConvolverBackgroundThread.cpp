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
    // The exit flag is set before the wake, so the woken thread cannot miss it.
    signalThreadShouldExit();
    wake();
    stopThread (1000);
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
