#pragma once

#include <ostream>

namespace vesk::test
{
/** Counts heap calls (malloc, free, calloc, realloc, aligned and operator new through them),
    mutex locks (pthread_mutex_lock and _trylock, which every framework and standard lock uses),
    condition-variable wake-ups (pthread_cond_signal and _broadcast, which every framework event
    and standard condition variable uses) and semaphore posts (sem_post, the lock-free wake-up
    of kestra::Semaphore) made on the constructing thread while the object lives. The counting
    functions replace the C library's in this test binary; sanitizer builds leave them out, and
    isAvailable() says so.
*/
class AllocationTrap
{
public:
    AllocationTrap() noexcept;
    ~AllocationTrap();

    int count() const noexcept;
    int lockCount() const noexcept;
    int conditionCount() const noexcept;
    int wakeCount() const noexcept;

    /** All four counts at once. */
    struct Counts
    {
        int heapCalls = 0, locks = 0, conditions = 0, wakes = 0;

        bool operator== (const Counts& other) const noexcept
        {
            return heapCalls == other.heapCalls && locks == other.locks && conditions == other.conditions
                   && wakes == other.wakes;
        }

        Counts& operator+= (const Counts& other) noexcept
        {
            heapCalls += other.heapCalls;
            locks += other.locks;
            conditions += other.conditions;
            wakes += other.wakes;
            return *this;
        }

        friend std::ostream& operator<< (std::ostream& out, const Counts& c)
        {
            return out << c.heapCalls << " heap calls, " << c.locks << " locks, " << c.conditions
                       << " condition wake-ups, " << c.wakes << " semaphore posts";
        }
    };

    Counts counts() const noexcept { return { count(), lockCount(), conditionCount(), wakeCount() }; }

    /** What a real-time safe stretch of work shows: no heap call, no lock, no condition wake-up,
        and the given number of lock-free semaphore posts. */
    static Counts onlyWakes (int wakes) noexcept { return { 0, 0, 0, wakes }; }

    static bool isAvailable() noexcept;
};
} // namespace vesk::test
