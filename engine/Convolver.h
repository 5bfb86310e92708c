#pragma once

#include "engine/DoubleConvolver.h"
#include "engine/Semaphore.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kestra
{
class ConvolverBackgroundThread;

/** The convolver of one audio channel: a kestra::DoubleConvolver whose long tail runs on its own
    background thread ("ConvolutionBackground"), started by the constructor.

    Long-tail hand-over, once per tail period on the audio thread: take the done count (it is
    there unless the background thread is late), swap buffers, copy T samples and wake the thread.
    Both go through kestra::Semaphore: no lock, no condition variable, and a system call only for
    the wake-up of the sleeping thread. The semaphores also order the buffer accesses of the two
    threads. The background thread has a whole tail period for each block, so the audio thread
    waits only when it is late, and then for the thread, never for a lock.

    Threads: constructed and destroyed on any non-audio thread (the destructor stops the background
    thread, which always ends within one long-tail block); the rest as kestra::DoubleConvolver.
*/
class Convolver : public DoubleConvolver
{
public:
    Convolver();
    ~Convolver() override;

protected:
    /** Wakes the background thread for the block just handed over. [audio thread] */
    void startBackgroundProcessing() override;

    /** Returns once no long-tail block is being computed. [audio thread] */
    void waitForBackgroundProcessing() override;

private:
    friend class ConvolverBackgroundThread;

    /** Computes the block handed over and gives the done count back. [background thread] */
    void runBackgroundBlock() noexcept;

    Semaphore doneSignal { 1 }; // one count while no long-tail block is being computed
    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
};
} // namespace kestra
