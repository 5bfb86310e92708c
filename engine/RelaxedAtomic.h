#pragma once

#include <atomic>

/** A value that one thread may write while another reads or advances it, with no ordering
    guarantee beyond the value itself (relaxed loads and stores: plain moves on x86).

    Unlike std::atomic it copies, so records holding it stay plain values. Read-modify-write
    sequences built from load() and store() are not atomic as a whole; use it where a stale or
    interleaved value is harmless and only the data race itself must go.
*/
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic (T initial = {}) noexcept : atom (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : atom (other.load()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    RelaxedAtomic& operator= (T v) noexcept
    {
        store (v);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return atom.load (std::memory_order_relaxed); }
    void store (T v) noexcept { atom.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> atom;
};
