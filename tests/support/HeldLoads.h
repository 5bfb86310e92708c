#pragma once

#include "processor/VeskConvolver2AudioProcessor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** A slot's loads held at their start, as a file on a share that stopped answering holds them, and
    a render that goes on meanwhile on a thread of its own, as a host's audio thread runs it. */
namespace vesk::test
{
/** Holds the loads of one slot's loader at their start (a silent build or a swap's load) until
    released, or until the loader is asked to exit, so that a test sees what happens while one
    runs, however long it lasts. */
struct HeldBuild
{
    explicit HeldBuild (VeskConvolver2AudioProcessor& p, int heldSlot = 0)
    {
        p.onLoaderBuildStarting = [released = released, heldSlot] (int slot)
        {
            if (slot == heldSlot)
                while (! released->wait (10) && ! juce::Thread::currentThreadShouldExit()) {}
        };
    }

    void release() { released->signal(); }

    // Shared with the hook, which may outlive this holder as long as the processor lives.
    std::shared_ptr<juce::WaitableEvent> released = std::make_shared<juce::WaitableEvent> (true);
};

/** Renders block after block on a thread of its own until stopped. Made, it returns once a block
    holds the processor's callback lock, as every block a client runs does: a block is then under
    way (with a load held, one that waits for it). */
class RenderingThread
{
public:
    RenderingThread (const juce::CriticalSection& callbackLock, std::function<void()> renderOneBlock)
        : thread ([this, render = std::move (renderOneBlock)]
                  {
                      while (rendering.load())
                          render();
                  })
    {
        while (callbackLock.tryEnter())
        {
            callbackLock.exit();
            std::this_thread::yield();
        }
    }

    ~RenderingThread() { stop(); }

    /** Ends the rendering once the block under way has returned. */
    void stop()
    {
        rendering = false;

        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> rendering { true };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (RenderingThread)
};
} // namespace vesk::test
