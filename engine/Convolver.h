#pragma once

#include "engine/DoubleConvolver.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kestra
{
class ConvolverBackgroundThread;

/** The convolver of one audio channel: a kestra::DoubleConvolver whose long tail runs on its own
    background thread ("ConvolutionBackground"), started by the constructor.

    Long-tail hand-over, once per tail period on the audio thread: wait on the done event (it is
    already set unless the background thread is late), swap buffers, copy T samples, reset the done
    event and wake the thread. These event calls take the event's internal lock, and waking the
    thread may make a system call; nothing else on the audio path does either. The background thread
    has a whole tail period for each block, so the wait normally returns at once.

    Threads: constructed and destroyed on any non-audio thread (the destructor stops the background
    thread, which always ends within one long-tail block); the rest as kestra::DoubleConvolver.
*/
class Convolver : public DoubleConvolver
{
public:
    Convolver();
    ~Convolver() override;

protected:
    /** Resets the done event and wakes the background thread. [audio thread] */
    void startBackgroundProcessing() override;

    /** Waits on the done event, without a time-out. [audio thread] */
    void waitForBackgroundProcessing() override;

private:
    friend class ConvolverBackgroundThread;

    /** Computes the block handed over and sets the done event. [background thread] */
    void runBackgroundBlock() noexcept;

    juce::WaitableEvent doneEvent { true }; // set while no long-tail block is being computed
    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
};
} // namespace kestra
