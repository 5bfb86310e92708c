#pragma once

#include <juce_core/juce_core.h>

namespace kestra
{
class Convolver;

/** The thread that computes a kestra::Convolver's long tail, one block each time it is woken.

    It sleeps on its notification without a time-out and checks for exit right after every wake and
    after every block, so asking it to stop ends it within one long-tail block: the destructor's
    stop never reaches its time-out.
*/
class ConvolverBackgroundThread : public juce::Thread
{
public:
    /** Names the thread "ConvolutionBackground"; the owner starts it. */
    explicit ConvolverBackgroundThread (Convolver& owner);

    /** Asks the thread to exit, wakes it and waits for it (1000 ms time-out, never reached in
        practice: a block takes milliseconds). [owner's destroying thread] */
    ~ConvolverBackgroundThread() override;

    void run() override;

private:
    Convolver& owner;
};
} // namespace kestra
