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
        p.onLoaderBuildStarting = [released = released, holding = holding, heldSlot] (int slot)
        {
            if (slot != heldSlot)
                return;

            holding->fetch_add (1);

            while (! released->wait (10) && ! juce::Thread::currentThreadShouldExit()) {}

            holding->fetch_sub (1);
        };
    }

    void release() { released->signal(); }

    /** Whether a load is held at its start right now. */
    bool isHolding() const { return holding->load() > 0; }

    // Shared with the hook, which may outlive this holder as long as the processor lives.
    std::shared_ptr<juce::WaitableEvent> released = std::make_shared<juce::WaitableEvent> (true);

    // How many loads the hook holds at this moment (up as one enters the wait, down as it leaves).
    std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>> (0);
};

/** Renders block after block on a thread of its own until stopped. Made, it returns once a block
    holds the processor's callback lock, as every block a client runs does: a block is then under
    way (with a load held, one that waits for it). Should no block take the lock within a generous
    bound, it returns anyway and started() says so, so that a test fails instead of hanging. */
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
        const auto deadlineMs = juce::Time::getMillisecondCounterHiRes() + startBoundMs;

        while (callbackLock.tryEnter())
        {
            callbackLock.exit();

            if (juce::Time::getMillisecondCounterHiRes() > deadlineMs)
                return;

            std::this_thread::yield();
        }

        blockUnderWay = true;
    }

    ~RenderingThread() { stop(); }

    /** Whether a block held the callback lock before the constructor returned. */
    bool started() const noexcept { return blockUnderWay; }

    /** Ends the rendering once the block under way has returned. */
    void stop()
    {
        rendering = false;

        if (thread.joinable())
            thread.join();
    }

private:
    static constexpr double startBoundMs = 30000.0;

    std::atomic<bool> rendering { true };
    bool blockUnderWay = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (RenderingThread)
};
} // namespace vesk::test
