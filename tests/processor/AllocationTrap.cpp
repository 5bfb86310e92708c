/*
 * Counts the heap allocations one thread makes by replacing the C malloc family with versions that
 * bump a thread-local counter while a trap is active and then forward to glibc's own entry points.
 * The constructor zeroes the counter and turns counting on, the destructor turns it off, and
 * count() reads it. In sanitizer builds the replacements are left out, so nothing is counted and
 * isAvailable() reports false.
 */
#include "AllocationTrap.h"

#include <cerrno>
#include <cstddef>

// Sanitizers interpose the allocator themselves; under them the trap counts nothing.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VESK_ALLOCATION_TRAP 0
#else
 #define VESK_ALLOCATION_TRAP 1
#endif

extern "C"
{
// The replacements call these glibc entry points, so they never call themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Thread-local, so allocations made by other threads are not counted.
thread_local bool trapping = false;
thread_local int allocations = 0;

inline void noteAllocation() noexcept
{
    if (trapping)
        ++allocations;
}
} // namespace

#if VESK_ALLOCATION_TRAP
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    auto* memory = __libc_memalign (alignment, size);

    // Returns the error code as posix_memalign does, and leaves *result untouched on failure.
    if (memory == nullptr)
        return ENOMEM;

    *result = memory;
    return 0;
}

// Frees are not counted.
void free (void* pointer)
{
    __libc_free (pointer);
}
}
#endif

namespace vesk::test
{
AllocationTrap::AllocationTrap() noexcept
{
    // Zeroed before counting starts, so each trap counts from zero.
    allocations = 0;
    trapping = true;
}

AllocationTrap::~AllocationTrap()
{
    trapping = false;
}

int AllocationTrap::count() const noexcept
{
    return allocations;
}

bool AllocationTrap::isAvailable() noexcept
{
    return VESK_ALLOCATION_TRAP != 0;
}
} // namespace vesk::test
