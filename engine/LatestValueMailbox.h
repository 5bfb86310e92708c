#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** Hands the newest of a stream of fixed-size records to one reading thread: a triple buffer.

    Writers never wait: a writer that finds another one mid-post gives up and says so (the
    value in flight is as new as its own, so the caller just asks again later). The reader never
    waits and never sees a half-written record: it takes the newest complete one, or nothing
    when none arrived since its last take. Nothing allocates after construction.

    Thread contract: post() on any thread; take() on one reading thread at a time.
*/
template <typename Record>
class LatestValueMailbox
{
public:
    /** Publishes a copy of the record. Returns false, publishing nothing, when another thread
        is posting at the same moment. */
    bool post (const Record& record) noexcept
    {
        if (posting.test_and_set (std::memory_order_acquire))
            return false;

        records[(std::size_t) back] = record;
        back = middle.exchange (back | freshFlag, std::memory_order_acq_rel) & indexMask;
        posting.clear (std::memory_order_release);
        return true;
    }

    /** Points to the newest record posted since the last take, or returns nullptr. The record
        stays valid and unchanged until the next take. */
    const Record* take() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshFlag) == 0)
            return nullptr;

        front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return &records[(std::size_t) front];
    }

private:
    static constexpr int freshFlag = 4;
    static constexpr int indexMask = 3;

    std::array<Record, 3> records {};
    int back = 0;                      // the posting writer's record
    int front = 1;                     // the reader's record
    std::atomic<int> middle { 2 };     // the record in between, and whether it is fresh
    std::atomic_flag posting = ATOMIC_FLAG_INIT;
};
