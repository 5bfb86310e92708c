#pragma once

#include "engine/Semaphore.h"

#include <juce_core/juce_core.h>

namespace kestra
{
class Convolver;

/** The thread that computes a kestra::Convolver's long tail, one block each time it is woken.

    It sleeps on a kestra::Semaphore, so that the audio thread wakes it without a lock, and checks
    for exit right after every wake: asking it to stop ends it within one long-tail block, and the
    destructor's stop never reaches its time-out.
*/
class ConvolverBackgroundThread : public juce::Thread
{
public:
    /** Names the thread "ConvolutionBackground"; the owner starts it. */
    explicit ConvolverBackgroundThread (Convolver& owner);

    /** Asks the thread to exit, wakes it and waits for it (1000 ms time-out, never reached in
        practice: a block takes milliseconds). [owner's destroying thread] */
    ~ConvolverBackgroundThread() override;

    /** Lets the thread compute one block. Lock-free. [audio thread] */
    void wake() noexcept { wakeSignal.post(); }

    void run() override;

private:
    Convolver& owner;
    Semaphore wakeSignal; // one count per block handed over, and one to exit
};
} // namespace kestra
