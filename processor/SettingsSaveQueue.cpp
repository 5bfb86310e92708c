#include "processor/SettingsSaveQueue.h"

#include "processor/SettingsFileLock.h"
#include "processor/WriterTemporaries.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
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

    /** A worker with nothing to do for this long ends; the next wait starts another. */
    constexpr int idleEndMs = 2000;

    /** The saves of one settings file in this process. */
    struct Slot
    {
        explicit Slot (SettingsFileTarget t) : target (std::move (t)) {}

        const SettingsFileTarget target;
        std::timed_mutex writing;       // held around each read, merge and write of the file
        std::mutex changesLock;         // held only to move changes in or out
        SettingsChanges waiting;        // handed over, not written yet
        SettingsChanges writingNow;     // taken for the write under way: still waiting to a reader

        /** The changes that wait, for a write. [holding writing] */
        SettingsChanges take()
        {
            const std::lock_guard<std::mutex> guard (changesLock);
            writingNow = std::exchange (waiting, {});
            return writingNow;
        }

        /** The write of what was taken is in the file. [holding writing] */
        void written()
        {
            const std::lock_guard<std::mutex> guard (changesLock);
            writingNow.clear();
        }

        /** Changes taken for a write that did not happen go back under whatever came meanwhile,
            which is newer. [holding writing] */
        void putBack (SettingsChanges older)
        {
            const std::lock_guard<std::mutex> guard (changesLock);
            addNewerChanges (older, std::exchange (waiting, {}));
            waiting = std::move (older);
            writingNow.clear();
        }

        void addNewer (SettingsChanges newer)
        {
            const std::lock_guard<std::mutex> guard (changesLock);
            addNewerChanges (waiting, std::move (newer));
        }

        bool hasWaiting()
        {
            const std::lock_guard<std::mutex> guard (changesLock);
            return ! waiting.empty();
        }

        /** What a store that reloads must still see as changed: a write under way may not have
            reached the file yet. */
        SettingsChanges notInTheFileYet()
        {
            const std::lock_guard<std::mutex> guard (changesLock);
            auto changes = writingNow;
            addNewerChanges (changes, waiting);
            return changes;
        }
    };

    class Queue
    {
    public:
        // The last round of the worker writes as the queue is destroyed, at the end of the
        // library or the process: what the writer keeps for the process must outlive it.
        Queue() { WriterTemporaries::prepare(); }

        ~Queue()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                stopping = true;
            }

            wake.notify_all();

            if (worker.joinable())
                worker.join();
        }

        std::shared_ptr<Slot> slotFor (const SettingsFileTarget& target)
        {
            const std::lock_guard<std::mutex> guard (lock);

            // Slots nobody uses and with nothing waiting go, so that the map stays as small as the
            // set of files in use.
            for (auto it = slots.begin(); it != slots.end();)
                it = it->second.use_count() == 1 && ! it->second->hasWaiting() ? slots.erase (it) : std::next (it);

            auto& slot = slots[target.file.getFullPathName()];

            if (slot == nullptr)
                slot = std::make_shared<Slot> (target);

            return slot;
        }

        std::shared_ptr<Slot> findSlot (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto found = slots.find (file.getFullPathName());
            return found != slots.end() ? found->second : nullptr;
        }

        /** Has the worker write the slot's waiting changes, starting it when it is not running. */
        void enqueue (const std::shared_ptr<Slot>& slot)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (std::find (queued.begin(), queued.end(), slot) == queued.end())
                    queued.push_back (slot);

                arrived = true;

                if (! running && ! stopping)
                {
                    // One that ended on its own has returned, or is about to.
                    if (worker.joinable())
                        worker.join();

                    running = true;
                    worker = std::thread ([this] { run(); });
                }
            }

            wake.notify_all();
        }

        void noteWritten (const juce::File& file)
        {
            const std::lock_guard<std::mutex> guard (lock);
            failing.erase (file.getFullPathName());
        }

        void noteFailed (const juce::File& file, const juce::String& reason)
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (failing.insert (file.getFullPathName()).second)
                problems.push_back ({ file, reason });
        }

        std::vector<SettingsSaveProblem> takeProblems()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::exchange (problems, {});
        }

    private:
        void run();

        std::mutex lock;
        std::condition_variable wake;
        std::map<juce::String, std::shared_ptr<Slot>> slots;   // by the file's path
        std::vector<std::shared_ptr<Slot>> queued;             // what the worker tries again
        std::set<juce::String> failing;                        // files whose last write failed
        std::vector<SettingsSaveProblem> problems;
        std::thread worker;
        bool running = false, stopping = false, arrived = false;
    };

    Queue& queue()
    {
        static Queue instance;
        return instance;
    }

    enum class Attempt { fromStore, fromWorker, closing };

    /** One read, merge and write of the slot's file with newer over what waits, or the hand-over
        of newer to whoever writes the file right now. */
    SettingsSaveQueue::Outcome attempt (const std::shared_ptr<Slot>& slot, SettingsChanges newer, Attempt how,
                                        std::unique_ptr<juce::XmlElement>* writtenTree)
    {
        std::unique_lock<std::timed_mutex> writing (slot->writing, std::defer_lock);

        if (how == Attempt::closing)
            (void) writing.try_lock_for (std::chrono::milliseconds (SettingsFileLock::closingWaitMs));
        else
            (void) writing.try_lock();

        if (! writing.owns_lock())
        {
            // Another thread writes the file right now; the worker writes these after it.
            slot->addNewer (std::move (newer));

            if (how != Attempt::fromWorker)
                queue().enqueue (slot);

            return SettingsSaveQueue::Outcome::queued;
        }

        auto changes = slot->take();
        addNewerChanges (changes, std::move (newer));

        if (how != Attempt::fromStore && changes.empty())
        {
            slot->written();
            return SettingsSaveQueue::Outcome::written;
        }

        auto result = writeSettingsChanges (slot->target, changes,
                                            how == Attempt::closing ? SettingsLockUse::waitThenWriteUnlocked : SettingsLockUse::tryOnce);

        switch (result.status)
        {
            case SettingsFileWrite::Status::written:
                slot->written();
                queue().noteWritten (slot->target.file);

                if (writtenTree != nullptr)
                    *writtenTree = std::move (result.tree);

                return SettingsSaveQueue::Outcome::written;

            case SettingsFileWrite::Status::later:
                slot->putBack (std::move (changes));

                if (how != Attempt::fromWorker)
                    queue().enqueue (slot);

                return SettingsSaveQueue::Outcome::queued;

            case SettingsFileWrite::Status::failed:
                break;
        }

        slot->putBack (std::move (changes));
        queue().noteFailed (slot->target.file, result.problem);
        return SettingsSaveQueue::Outcome::failed;
    }

    void Queue::run()
    {
        auto pauseMs = firstRetryMs;
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            if (queued.empty())
            {
                if (! stopping)
                    wake.wait_for (guard, std::chrono::milliseconds (idleEndMs), [this] { return stopping || ! queued.empty(); });

                if (queued.empty())
                {
                    running = false;
                    return;
                }

                pauseMs = firstRetryMs;
            }

            // The last round, when the process ends, writes what still waits regardless of the lock.
            const auto lastRound = stopping;
            const auto batch = queued;
            arrived = false;
            guard.unlock();

            std::vector<std::pair<std::shared_ptr<Slot>, SettingsSaveQueue::Outcome>> outcomes;

            for (const auto& slot : batch)
                outcomes.emplace_back (slot, attempt (slot, {}, lastRound ? Attempt::closing : Attempt::fromWorker, nullptr));

            guard.lock();

            // A slot is done when its write went in and nothing came meanwhile; one whose write
            // failed keeps its changes for the next save or the close, rather than failing again
            // and again here.
            for (const auto& [slot, outcome] : outcomes)
                if (outcome == SettingsSaveQueue::Outcome::failed || (outcome == SettingsSaveQueue::Outcome::written && ! slot->hasWaiting()))
                    queued.erase (std::remove (queued.begin(), queued.end(), slot), queued.end());

            if (lastRound)
            {
                running = false;
                return;
            }

            if (! queued.empty())
            {
                wake.wait_for (guard, std::chrono::milliseconds (pauseMs), [this] { return stopping || arrived; });
                pauseMs = arrived ? firstRetryMs : std::min (pauseMs * 2, longestRetryMs);
            }
        }
    }
} // namespace

SettingsSaveQueue::Outcome SettingsSaveQueue::save (const SettingsFileTarget& target, SettingsChanges changes,
                                                    std::unique_ptr<juce::XmlElement>* writtenTree)
{
    return attempt (queue().slotFor (target), std::move (changes), Attempt::fromStore, writtenTree);
}

SettingsSaveQueue::Outcome SettingsSaveQueue::saveAtClose (const SettingsFileTarget& target, SettingsChanges changes)
{
    return attempt (queue().slotFor (target), std::move (changes), Attempt::closing, nullptr);
}

SettingsChanges SettingsSaveQueue::waitingFor (const juce::File& settingsFile)
{
    if (const auto slot = queue().findSlot (settingsFile))
        return slot->notInTheFileYet();

    return {};
}

bool SettingsSaveQueue::hasWaitingChangeOf (const juce::File& settingsFile, const juce::String& key)
{
    const auto changes = waitingFor (settingsFile);
    const auto found = changes.find (key);
    return found != changes.end() && ! found->second.conditional;
}

std::vector<SettingsSaveProblem> takeSettingsSaveProblems()
{
    return queue().takeProblems();
}
} // namespace kestra
