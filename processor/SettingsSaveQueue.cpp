#include "processor/SettingsSaveQueue.h"

#include "processor/CaughtFailures.h"
#include "processor/SettingsFileLock.h"
#include "processor/WriterTemporaries.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace kestra
{
namespace
{
    /** The worker's pauses between tries on a busy lock: short at first, since a holder that
        works is done within milliseconds; longer later, since one that is stopped may stay so
        for minutes, and the file should still follow within a fraction of a second once it goes
        on. */
    constexpr int firstRetryMs = 2;
    constexpr int longestRetryMs = 100;

    /** What the person is told of a write that stopped with an exception, as a sentence after the
        file's name. [inside a handler] */
    juce::String describeStoppedWrite()
    {
        return "The write stopped: " + CaughtFailures::describeCurrentException() + ".";
    }

    /** Work handed over for a settings file. */
    struct WorkItem
    {
        juce::File file;
        SettingsSaveQueue::Work work;
        bool failed = false;    // it threw, and that was listed
    };

    /** The saves of one settings file in this process. Guarded by the queue's lock. */
    struct Slot
    {
        explicit Slot (SettingsFileTarget t) : target (std::move (t)) {}

        const SettingsFileTarget target;
        SettingsChanges waiting;        // handed over, not written yet
        SettingsChanges writingNow;     // taken for the write under way: still waiting to a reader
        bool due = false;               // to be tried in the worker's next round
        bool closing = false;           // a store that closes waits: a short wait for the lock, then without it
        bool lastWriteFailed = false;
        std::uint64_t handedOver = 0;   // hand-overs so far
        std::uint64_t doneThrough = 0;  // hand-overs whose changes were written, or whose write failed

        /** Changes taken for a write that did not happen go back under whatever came meanwhile,
            which is newer. */
        void putBack()
        {
            auto older = std::exchange (writingNow, {});
            addNewerChanges (older, std::exchange (waiting, {}));
            waiting = std::move (older);
        }
    };

    class Queue
    {
    public:
        // The last round writes as the queue is destroyed, at the end of the library or the
        // process: what the writer keeps for the process must outlive it.
        Queue() { WriterTemporaries::prepare(); }

        ~Queue()
        {
            std::unique_lock<std::mutex> guard (lock);
            stopping = true;
            wake.notify_all();

            if (worker.joinable())
            {
                guard.unlock();
                worker.join();
                guard.lock();
            }

            // No worker ran the last round (none could be made, or it had ended with only
            // failed writes waiting): it runs here.
            if (! lastRoundDone)
                guardedRound (guard, true);
        }

        SettingsSaveQueue::Outcome handOver (const SettingsFileTarget& target, SettingsChanges changes)
        {
            const std::lock_guard<std::mutex> guard (lock);
            handOverTo (slotFor (target), std::move (changes), false);
            return failing.count (target.file.getFullPathName()) != 0 ? SettingsSaveQueue::Outcome::failed
                                                                       : SettingsSaveQueue::Outcome::queued;
        }

        SettingsSaveQueue::Outcome handOverAtClose (const SettingsFileTarget& target, SettingsChanges changes)
        {
            std::unique_lock<std::mutex> guard (lock);
            const auto slot = slotFor (target);

            // Nothing new, and nothing of the file waits: what the store handed over is done.
            if (! changes.empty() || isQueued (slot))
                handOverTo (slot, std::move (changes), true);

            const auto ticket = slot->handedOver;
            progress.wait_for (guard, std::chrono::milliseconds (SettingsFileLock::closingWaitMs),
                               [&] { return slot->doneThrough >= ticket; });

            if (slot->doneThrough < ticket)
                return SettingsSaveQueue::Outcome::queued;

            return slot->lastWriteFailed ? SettingsSaveQueue::Outcome::failed : SettingsSaveQueue::Outcome::written;
        }

        /** What waits for the file, and how many writes (of any file) have ended so far. */
        std::pair<SettingsChanges, std::uint64_t> waitingFor (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto found = slots.find (file.getFullPathName());

            if (found == slots.end())
                return { {}, writesEnded };

            auto changes = found->second->writingNow;
            addNewerChanges (changes, found->second->waiting);
            return { std::move (changes), writesEnded };
        }

        void run (const juce::File& file, SettingsSaveQueue::Work item)
        {
            const std::lock_guard<std::mutex> guard (lock);
            work.push_back ({ file, std::move (item), false });
            workDue = true;
            arrived = true;
            startWorker();
            wake.notify_all();
        }

        bool waitUntilIdle (int timeoutMs)
        {
            std::unique_lock<std::mutex> guard (lock);
            return progress.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return ! working && ! hasDueWork(); });
        }

        std::vector<SettingsSaveProblem> takeProblems()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::exchange (problems, {});
        }

    private:
        /** The file's slot, made when it has none. [holding lock] */
        std::shared_ptr<Slot> slotFor (const SettingsFileTarget& target)
        {
            // Slots nobody uses and with nothing to write go, so that the map stays as small as
            // the set of files in use.
            for (auto it = slots.begin(); it != slots.end();)
            {
                const auto& slot = it->second;
                const auto unused = slot.use_count() == 1 && slot->waiting.empty() && slot->writingNow.empty() && ! isQueued (slot);
                it = unused ? slots.erase (it) : std::next (it);
            }

            auto& slot = slots[target.file.getFullPathName()];

            if (slot == nullptr)
                slot = std::make_shared<Slot> (target);

            return slot;
        }

        bool isQueued (const std::shared_ptr<Slot>& slot) const
        {
            return std::find (queued.begin(), queued.end(), slot) != queued.end();
        }

        /** [holding lock] */
        void handOverTo (const std::shared_ptr<Slot>& slot, SettingsChanges changes, bool closing)
        {
            addNewerChanges (slot->waiting, std::move (changes));
            slot->closing = slot->closing || closing;
            slot->due = true;
            ++slot->handedOver;
            ++handOvers;

            if (! isQueued (slot))
                queued.push_back (slot);

            // A save tries again what failed before: the place may have been put right since.
            for (const auto& other : queued)
                other->due = true;

            workDue = true;

            arrived = true;
            startWorker();
            wake.notify_all();
        }

        bool hasDueWork() const
        {
            return (workDue && ! work.empty()) || std::any_of (queued.begin(), queued.end(), [] (const auto& slot) { return slot->due; });
        }

        /** [holding lock] */
        void startWorker()
        {
            if (running || stopping)
                return;

            // One that ended on its own has returned, or is about to.
            if (worker.joinable())
                worker.join();

            try
            {
                worker = std::thread ([this] { runWorker(); });
                running = true;
            }
            catch (const std::system_error&)
            {
                // No thread can be made now: what waits stays for the next hand-over, which tries
                // again, or for the round at the process's end.
            }
        }

        void runWorker();
        bool round (std::unique_lock<std::mutex>& guard, bool lastRound);
        std::optional<bool> guardedRound (std::unique_lock<std::mutex>& guard, bool lastRound) noexcept;
        SettingsFileWrite::Status write (const std::shared_ptr<Slot>& slot, bool lastRound);
        bool runWork (std::unique_lock<std::mutex>& guard, bool lastRound);
        void noteFailure (const juce::File& file, const juce::String& reason);

        std::mutex lock;
        std::condition_variable wake;       // the worker's: something arrived, or the end
        std::condition_variable progress;   // a write done or a round over: for those who wait for one
        std::map<juce::String, std::shared_ptr<Slot>> slots;  // by the file's path
        std::vector<std::shared_ptr<Slot>> queued;            // slots with changes to write, in hand-over order
        std::deque<WorkItem> work;                            // in hand-over order; only the worker takes from its front
        bool workDue = true;                                  // false while the first item, which failed, waits for a hand-over
        std::set<juce::String> failing;                       // files whose last write failed
        std::vector<SettingsSaveProblem> problems;
        std::uint64_t handOvers = 0;                          // of every file
        std::uint64_t writesEnded = 0;                        // of every file
        std::thread worker;
        bool running = false, stopping = false, arrived = false, working = false, lastRoundDone = false;
    };

    Queue& queue()
    {
        static Queue instance;
        return instance;
    }

    /** One read, merge and write of the slot's file with what waits for it. */
    SettingsFileWrite::Status Queue::write (const std::shared_ptr<Slot>& slot, bool lastRound)
    {
        std::uint64_t ticket = 0, handOversBefore = 0;
        auto closing = lastRound;

        {
            const std::lock_guard<std::mutex> guard (lock);
            slot->writingNow = std::exchange (slot->waiting, {});
            ticket = slot->handedOver;
            handOversBefore = handOvers;
            closing = closing || slot->closing;
        }

        // Read without the lock: only the worker changes what it is writing, and only under it.
        SettingsFileWrite result;

        try
        {
            result = writeSettingsChanges (slot->target, slot->writingNow,
                                           closing ? SettingsLockUse::waitThenWriteUnlocked : SettingsLockUse::tryOnce);
        }
        catch (...)
        {
            // Memory that ran out (a value of tens of MB), or any other error of the write: a
            // failed write as any other, whose changes wait for the next save.
            result.status = SettingsFileWrite::Status::failed;
            result.problem = describeStoppedWrite();
        }

        const auto path = slot->target.file.getFullPathName();

        {
            const std::lock_guard<std::mutex> guard (lock);

            switch (result.status)
            {
                case SettingsFileWrite::Status::written:
                    slot->writingNow.clear();
                    slot->due = ! slot->waiting.empty();
                    slot->closing = slot->closing && slot->handedOver != ticket;
                    slot->lastWriteFailed = false;
                    slot->doneThrough = ticket;
                    failing.erase (path);
                    break;

                case SettingsFileWrite::Status::later:
                    slot->putBack();
                    slot->due = true;
                    break;

                case SettingsFileWrite::Status::failed:
                    // Tried again once the next save comes (or came meanwhile), rather than
                    // failing again and again here.
                    slot->putBack();
                    slot->due = handOvers != handOversBefore;
                    slot->lastWriteFailed = true;
                    slot->doneThrough = ticket;
                    noteFailure (slot->target.file, result.problem);
                    break;
            }

            ++writesEnded;
        }

        progress.notify_all();
        return result.status;
    }

    /** Lists a failed write of the file, once until one of its writes succeeds. [holding lock] */
    void Queue::noteFailure (const juce::File& file, const juce::String& reason)
    {
        if (failing.insert (file.getFullPathName()).second)
            problems.push_back ({ file, reason });
    }

    /** Runs the work items that were there when the round began, from the front: once one is not
        done (a busy lock, or it failed), the items after it wait too, or a later edit of a file
        could go in before an earlier one. In the last round every item runs. An item stays where
        it is while it runs (items handed over meanwhile are added behind it) and goes when it is
        done. True when an item must be tried again after a pause. [holding lock, which it lets go
        of meanwhile] */
    bool Queue::runWork (std::unique_lock<std::mutex>& guard, bool lastRound)
    {
        const auto itemsNow = lastRound || workDue ? work.size() : 0;
        const auto handOversBefore = handOvers;
        size_t done = 0;
        auto again = false;
        juce::File failedFile;
        juce::String failure;

        for (size_t i = 0; i < itemsNow; ++i)
        {
            // A deque keeps its elements where they are as others are added at its end.
            auto& item = work[i];
            guard.unlock();
            auto finished = false;

            try
            {
                finished = item.work (lastRound);
            }
            catch (...)
            {
                failedFile = item.file;
                failure = describeStoppedWrite();
            }

            guard.lock();

            if (finished)
            {
                // The file's next failure is told again.
                if (item.failed)
                    failing.erase (item.file.getFullPathName());

                ++done;
                continue;
            }

            if (failure.isNotEmpty())
            {
                // Tried again once the next save comes (or came meanwhile), rather than failing
                // again and again here.
                item.failed = true;
                noteFailure (failedFile, failure);
                workDue = handOvers != handOversBefore;
                failure.clear();
            }
            else
            {
                again = true;
            }

            if (! lastRound)
                break;
        }

        // What ran in the last round is done with: nothing runs after it.
        for (auto gone = lastRound ? itemsNow : done; gone > 0; --gone)
            work.pop_front();

        return again;
    }

    /** Tries every slot that is due (every queued one in the last round) and runs the work
        items; true when something must be tried again after a pause. [holding lock, which it
        lets go of meanwhile] */
    bool Queue::round (std::unique_lock<std::mutex>& guard, bool lastRound)
    {
        working = true;
        arrived = false;

        std::vector<std::shared_ptr<Slot>> batch;
        std::vector<std::pair<std::shared_ptr<Slot>, SettingsFileWrite::Status>> outcomes;

        for (const auto& slot : queued)
            if (lastRound || slot->due)
                batch.push_back (slot);

        outcomes.reserve (batch.size());
        guard.unlock();

        for (const auto& slot : batch)
            outcomes.emplace_back (slot, write (slot, lastRound));

        guard.lock();
        auto again = runWork (guard, lastRound);

        // A slot is done when its write went in and nothing came meanwhile; one whose write failed
        // stays queued for the next hand-over, or the end.
        for (const auto& [slot, status] : outcomes)
        {
            again = again || status == SettingsFileWrite::Status::later;

            if (status == SettingsFileWrite::Status::written && slot->waiting.empty())
                queued.erase (std::remove (queued.begin(), queued.end(), slot), queued.end());
        }

        working = false;
        lastRoundDone = lastRoundDone || lastRound;
        progress.notify_all();
        return again;
    }

    /** A round that ends as though nothing were left to do should its own bookkeeping throw (what
        a write or a work item throws is caught where it runs: only a round with no memory left
        even for its lists gets here); nothing then. [holding lock] */
    std::optional<bool> Queue::guardedRound (std::unique_lock<std::mutex>& guard, bool lastRound) noexcept
    {
        try
        {
            return round (guard, lastRound);
        }
        catch (...)
        {
            if (! guard.owns_lock())
                guard.lock();

            working = false;
            progress.notify_all();
            return {};
        }
    }

    void Queue::runWorker()
    {
        auto pauseMs = firstRetryMs;
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            // With nothing to do it ends, so that no thread of the plug-in outlives its work (or
            // its last instance); the next hand-over starts another.
            if (! hasDueWork() && ! stopping)
            {
                running = false;
                return;
            }

            // The last round, when the process ends, writes what still waits regardless of the lock.
            const auto lastRound = stopping;
            const auto again = guardedRound (guard, lastRound);

            // A round that broke off ends the worker as if nothing were left: the next hand-over
            // starts another.
            if (lastRound || ! again.has_value())
            {
                running = false;
                return;
            }

            if (*again)
            {
                wake.wait_for (guard, std::chrono::milliseconds (pauseMs), [this] { return stopping || arrived; });
                pauseMs = arrived ? firstRetryMs : std::min (pauseMs * 2, longestRetryMs);
            }
        }
    }
} // namespace

SettingsSaveQueue::Outcome SettingsSaveQueue::save (const SettingsFileTarget& target, SettingsChanges changes)
{
    return queue().handOver (target, std::move (changes));
}

SettingsSaveQueue::Outcome SettingsSaveQueue::saveAtClose (const SettingsFileTarget& target, SettingsChanges changes)
{
    return queue().handOverAtClose (target, std::move (changes));
}

SettingsChanges SettingsSaveQueue::waitingFor (const juce::File& settingsFile)
{
    return queue().waitingFor (settingsFile).first;
}

SettingsChanges SettingsSaveQueue::waitingAlongWith (const juce::File& settingsFile, const std::function<void()>& read)
{
    // Reads that keep meeting writes (a worker busy with a stream of saves) take the last view.
    constexpr int attempts = 4;

    for (int attempt = 1;; ++attempt)
    {
        auto [changes, writesBefore] = queue().waitingFor (settingsFile);
        read();

        if (attempt == attempts || queue().waitingFor (settingsFile).second == writesBefore)
            return changes;
    }
}

void SettingsSaveQueue::run (const juce::File& settingsFile, Work work)
{
    queue().run (settingsFile, std::move (work));
}

bool SettingsSaveQueue::waitUntilIdle (int timeoutMs)
{
    return queue().waitUntilIdle (timeoutMs);
}

std::vector<SettingsSaveProblem> takeSettingsSaveProblems()
{
    return queue().takeProblems();
}
} // namespace kestra
