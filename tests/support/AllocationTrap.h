#pragma once

namespace vesk::test
{
/** Counts heap calls (malloc, free, calloc, realloc, aligned and operator new through them) and
    mutex locks (pthread_mutex_lock and _trylock, which every framework and standard lock uses)
    made on the constructing thread while the object lives. The counting functions replace the C
    library's in this test binary; sanitizer builds leave them out, and isAvailable() says so.
*/
class AllocationTrap
{
public:
    AllocationTrap() noexcept;
    ~AllocationTrap();

    int count() const noexcept;
    int lockCount() const noexcept;

    static bool isAvailable() noexcept;
};
} // namespace vesk::test
