/*
 * Connects the convolver to its background thread: handing over a tail block wakes the thread, and
 * waiting takes the done count that the thread posts after each block.
 */
#include "engine/Convolver.h"

#include "engine/ConvolverBackgroundThread.h"

namespace kestra
{
Convolver::Convolver()
    : backgroundThread (std::make_unique<ConvolverBackgroundThread> (*this))
{
    backgroundThread->startThread (juce::Thread::Priority::highest);
}

Convolver::~Convolver()
{
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    backgroundThread->wake();
}

void Convolver::waitForBackgroundProcessing()
{
    doneSignal.wait();
}

void Convolver::runBackgroundBlock() noexcept
{
    processLongTail();
    doneSignal.post();
}
} // namespace kestra
