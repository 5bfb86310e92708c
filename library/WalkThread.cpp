/*
 * Runs the newest queued Work on its own thread and tags each job with a generation number.
 * start() and cancel() raise the shared atomic counter. A Job compares its own number with that
 * counter to learn that it was replaced, both while it works and when its deliveries reach the
 * message thread.
 */
#include "library/WalkThread.h"

namespace vesk::library
{
bool WalkThread::Job::shouldStop() const
{
    // A job is stale once start() or cancel() has moved the counter past its number: job 3 stops
    // when start() makes it 4.
    return thread.threadShouldExit() || thread.generation.load() != generation;
}

void WalkThread::Job::deliver (std::function<void()> callback, Replaced whenReplaced) const
{
    // The weak reference makes a delivery queued before destruction find null and do nothing. The
    // generation is checked again on arrival, since a newer start() may come in between.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<WalkThread> (&thread), generation = generation,
                                      whenReplaced, callback = std::move (callback)]
                                     {
                                         if (auto* owner = weak.get())
                                             if (whenReplaced == Replaced::deliver || owner->generation.load() == generation)
                                                 callback();
                                     });
}

WalkThread::WalkThread (const juce::String& name)
    : juce::Thread (name)
{
    // Made here, on the message thread, so that the walk thread only ever copies the reference.
    juce::WeakReference<WalkThread> { this };
}

WalkThread::~WalkThread()
{
    // cancel() comes first, so the running job sees shouldStop() and none of its deliveries pass.
    // The signal wakes a thread waiting without limit, and stopThread(-1) waits as long as the job
    // takes.
    cancel();
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread (-1);
}

void WalkThread::start (Work work)
{
    {
        const juce::ScopedLock scope (lock);
        pending = std::move (work);
        pendingGeneration = ++generation;
    }

    wakeUp.signal();

    if (! isThreadRunning())
        startThread();
}

void WalkThread::cancel()
{
    const juce::ScopedLock scope (lock);
    // run() then finds no work, and a running job's number no longer matches.
    pending = nullptr;
    ++generation;
}

void WalkThread::run()
{
    while (! threadShouldExit())
    {
        Work work;
        int jobGeneration = 0;

        {
            const juce::ScopedLock scope (lock);
            work = std::move (pending);
            pending = nullptr;
            jobGeneration = pendingGeneration;
        }

        if (work == nullptr)
        {
            // The event resets itself. A signal that came while a job ran makes this return at
            // once; the loop then finds no work and waits again.
            wakeUp.wait (-1);
            continue;
        }

        const Job job (*this, jobGeneration);

        if (! job.shouldStop())
            work (job);
    }
}
} // namespace vesk::library
