#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vesk::library
{
/** Runs walks of the disk (and other slow reads) one at a time on a thread of its own, the
    newest first, so that the message thread never waits for the disk. Starting a job asks the
    running one to stop and drops one that has not begun. A job hands its results to the
    message thread through Job::deliver, which calls back only while this object lives and the
    job is still the newest: nothing of a replaced or cancelled job ever arrives, and an owner
    that is destroyed hears nothing more.

    start(), cancel() and the destructor belong to the message thread; the destructor asks the
    running job to stop and waits for it, which every job makes short by asking shouldStop()
    often (a FolderWalker does). */
class WalkThread : private juce::Thread
{
public:
    /** Whether a delivery still arrives after its job was replaced or cancelled. */
    enum class Replaced { drop, deliver };

    /** What a running job is given. [the walk thread] */
    class Job
    {
    public:
        /** True once the job was replaced or cancelled, or the thread is ending. */
        bool shouldStop() const;

        /** Calls back on the message thread, later, unless the WalkThread is gone by then or
            (with Replaced::drop) the job was replaced or cancelled. Deliveries arrive in the
            order they were made. A job that changed files delivers with Replaced::deliver, so
            that its owner hears of it whatever came after. */
        void deliver (std::function<void()> callback, Replaced = Replaced::drop) const;

    private:
        friend class WalkThread;
        Job (WalkThread& t, int g) : thread (t), generation (g) {}

        WalkThread& thread;
        const int generation;
    };

    using Work = std::function<void (const Job&)>;

    explicit WalkThread (const juce::String& name);
    ~WalkThread() override;

    /** Runs the work next, in place of whatever runs or waits now. [message thread] */
    void start (Work work);

    /** Stops the running job and drops the waiting one; nothing of either arrives after this.
        [message thread] */
    void cancel();

private:
    void run() override;

    juce::CriticalSection lock;
    Work pending;                           // guarded by lock
    int pendingGeneration = 0;              // guarded by lock
    std::atomic<int> generation { 0 };      // the newest job's
    juce::WaitableEvent wakeUp;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WalkThread)
    JUCE_DECLARE_NON_COPYABLE (WalkThread)
};
} // namespace vesk::library
