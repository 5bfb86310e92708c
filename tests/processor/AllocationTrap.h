#pragma once

namespace vesk::test
{
/** Counts the C and C++ heap allocations the current thread makes while it lives. The counting
    malloc family is defined in AllocationTrap.cpp for this test program only. Read count()
    before asserting: the assertion machinery allocates. */
class AllocationTrap
{
public:
    AllocationTrap() noexcept;
    ~AllocationTrap();
    int count() const noexcept;

    /** False in sanitizer builds, where the allocator is not ours to count. */
    static bool isAvailable() noexcept;
};
} // namespace vesk::test
