/*
 * Replaces the C library's heap functions, pthread_mutex_lock and _trylock, pthread_cond_signal
 * and _broadcast, and sem_post with versions that bump a thread-local counter while trapping is
 * set, then forward to the real function. The heap replacements forward to the __libc_ entry
 * points; the others look up the next definition through dlsym and cache it in an atomic. An
 * AllocationTrap zeroes the four counters and sets trapping in its constructor and clears it in
 * its destructor. Under a sanitizer the replacements are not compiled, so the counters stay at
 * zero.
 */
#include "support/AllocationTrap.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

// Sanitizers interpose the allocator themselves; under them the trap counts nothing.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VESK_ALLOCATION_TRAP 0
#else
 #define VESK_ALLOCATION_TRAP 1
#endif

namespace
{
// Every flag and counter is per thread, so calls made on other threads are never counted, even
// while a trap lives.
thread_local bool trapping = false;
thread_local int heapCalls = 0;
thread_local int lockCalls = 0;
thread_local int conditionCalls = 0;
thread_local int wakeCalls = 0;

#if VESK_ALLOCATION_TRAP
// Outside a trap each replacement costs only this test of the flag.
void noteIn (int& counter) noexcept
{
    if (trapping)
        ++counter;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using ConditionFunction = int (*) (pthread_cond_t*);
using SemaphoreFunction = int (*) (sem_t*);

/** The C library's own function of that name, looked up once; no static guard, because the
    guard itself may lock. */
template <typename Function>
Function nextFunction (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_acquire);

    // Two threads may both find null and both look the name up; each stores the result of the same
    // lookup, so the cache ends the same either way.
    if (function == nullptr)
    {
        // RTLD_NEXT skips the definitions in this binary, so the call reaches the C library's
        // function rather than recursing into the replacement.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }

    return function;
}

std::atomic<MutexFunction> nextLock { nullptr }, nextTryLock { nullptr };
std::atomic<ConditionFunction> nextSignal { nullptr }, nextBroadcast { nullptr };
std::atomic<SemaphoreFunction> nextPost { nullptr };
#endif
} // namespace

#if VESK_ALLOCATION_TRAP

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    noteIn (heapCalls);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteIn (heapCalls);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteIn (heapCalls);
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    // free of null does nothing, so it is not counted as a heap call.
    if (pointer != nullptr)
        noteIn (heapCalls);

    __libc_free (pointer);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteIn (heapCalls);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteIn (heapCalls);
    auto* pointer = __libc_memalign (alignment, size);

    // On failure *result is left untouched and ENOMEM is returned, matching posix_memalign's
    // contract of returning an error code rather than setting errno.
    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteIn (lockCalls);
    return nextFunction (nextLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    noteIn (lockCalls);
    return nextFunction (nextTryLock, "pthread_mutex_trylock") (mutex);
}

int pthread_cond_signal (pthread_cond_t* condition)
{
    noteIn (conditionCalls);
    return nextFunction (nextSignal, "pthread_cond_signal") (condition);
}

int pthread_cond_broadcast (pthread_cond_t* condition)
{
    noteIn (conditionCalls);
    return nextFunction (nextBroadcast, "pthread_cond_broadcast") (condition);
}

int sem_post (sem_t* semaphore)
{
    noteIn (wakeCalls);
    return nextFunction (nextPost, "sem_post") (semaphore);
}
}

#endif

namespace vesk::test
{
AllocationTrap::AllocationTrap() noexcept
{
    // Each new trap starts from zero, so counts read from it cover only its own lifetime.
    heapCalls = 0;
    lockCalls = 0;
    conditionCalls = 0;
    wakeCalls = 0;
    trapping = true;
}

AllocationTrap::~AllocationTrap()
{
    trapping = false;
}

int AllocationTrap::count() const noexcept
{
    return heapCalls;
}

int AllocationTrap::lockCount() const noexcept
{
    return lockCalls;
}

int AllocationTrap::conditionCount() const noexcept
{
    return conditionCalls;
}

int AllocationTrap::wakeCount() const noexcept
{
    return wakeCalls;
}

bool AllocationTrap::isAvailable() noexcept
{
    // False in sanitizer builds, where every count stays at zero; tests check this before
    // asserting on counts.
    return VESK_ALLOCATION_TRAP != 0;
}
} // namespace vesk::test
