#pragma once

#include <semaphore.h>

namespace kestra
{
/** A counting semaphore on the system's futex-based one: the way this system wakes a sleeping
    worker from the audio thread.

    post() raises the count with one atomic operation and makes the wake-up system call only
    when a thread sleeps in wait(); it takes no lock and never waits, so the audio thread may
    post. wait() sleeps while the count is 0, then takes one; it returns at once, without a
    system call, when there is one to take.

    Threads: post() on any thread; wait() on threads that may sleep, or on the audio thread where
    the count is normally there already (a worker that is late makes it wait for the worker, never
    for a lock).
*/
class Semaphore
{
public:
    explicit Semaphore (unsigned int initialCount = 0) noexcept;
    ~Semaphore();

    Semaphore (const Semaphore&) = delete;
    Semaphore& operator= (const Semaphore&) = delete;

    /** Adds one to the count, waking one sleeping waiter if there is one. [any thread] */
    void post() noexcept;

    /** Takes one from the count, sleeping until there is one. */
    void wait() noexcept;

private:
    sem_t semaphore;
};
} // namespace kestra
