#pragma once

namespace vesk::test
{
/** Counts heap calls (malloc, free, calloc, realloc, aligned and operator new through them) made
    on the constructing thread while the object lives. The counting allocator replaces the C
    library's in this test binary; sanitizer builds leave it out, and isAvailable() says so.
*/
class AllocationTrap
{
public:
    AllocationTrap() noexcept;
    ~AllocationTrap();

    int count() const noexcept;

    static bool isAvailable() noexcept;
};
} // namespace vesk::test
