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
    // stopThread sets the exit flag before it wakes the thread, so a wake-up can never be missed.
    stopThread (1000);
}

void ConvolverBackgroundThread::run()
{
    while (! threadShouldExit())
    {
        wait (-1);

        if (threadShouldExit())
            return;

        owner.runBackgroundBlock();
    }
}
} // namespace kestra
