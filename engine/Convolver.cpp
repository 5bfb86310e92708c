#include "engine/Convolver.h"

#include "engine/ConvolverBackgroundThread.h"

namespace kestra
{
Convolver::Convolver()
    : backgroundThread (std::make_unique<ConvolverBackgroundThread> (*this))
{
    backgroundThread->startThread (juce::Thread::Priority::highest);
    doneEvent.signal();
}

Convolver::~Convolver()
{
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    doneEvent.reset();
    backgroundThread->notify();
}

void Convolver::waitForBackgroundProcessing()
{
    doneEvent.wait (-1);
}

void Convolver::runBackgroundBlock() noexcept
{
    processLongTail();
    doneEvent.signal();
}
} // namespace kestra
