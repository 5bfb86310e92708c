/*
 * Passes one parameter record and its stamp between threads under a sequence counter. write()
 * makes the counter odd, stores the record as 32-bit atomic words along with the stamp, then makes
 * the counter even again. tryRead() copies the words between two reads of the counter and keeps
 * them only if the counter was even and did not change. read() loops over tryRead() until one
 * succeeds.
 */
#include "engine/IrEditParameterSlot.h"

#include <cstring>
#include <thread>
#include <type_traits>

namespace kestra
{
static_assert (std::is_trivially_copyable_v<IrEditParameters>);

IrEditParameterSlot::IrEditParameterSlot() noexcept
{
    // Starts the slot with the default record, stamp 0 and the counter at 2.
    write (IrEditParameters(), 0);
}

void IrEditParameterSlot::write (const IrEditParameters& parameters, std::uint64_t stamp) noexcept
{
    // Zeroing fills the bytes of the last word that lie past the end of the record.
    std::array<std::uint32_t, numWords> packed {};
    std::memcpy (packed.data(), &parameters, sizeof (IrEditParameters));

    const auto begin = sequence.load (std::memory_order_relaxed);
    sequence.store (begin + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (std::size_t i = 0; i < numWords; ++i)
        words[i].store (packed[i], std::memory_order_relaxed);

    stampWord.store (stamp, std::memory_order_relaxed);
    sequence.store (begin + 2, std::memory_order_release);
}

bool IrEditParameterSlot::tryRead (IrEditParameters& parameters, std::uint64_t& stamp) const noexcept
{
    const auto before = sequence.load (std::memory_order_acquire);

    if ((before & 1u) != 0)
        return false;

    std::array<std::uint32_t, numWords> packed {};

    for (std::size_t i = 0; i < numWords; ++i)
        packed[i] = words[i].load (std::memory_order_relaxed);

    const auto readStamp = stampWord.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);

    // A changed counter means a write overlapped and the words may be torn; the outputs are left
    // untouched.
    if (sequence.load (std::memory_order_relaxed) != before)
        return false;

    std::memcpy (static_cast<void*> (&parameters), packed.data(), sizeof (IrEditParameters));
    stamp = readStamp;
    return true;
}

void IrEditParameterSlot::read (IrEditParameters& parameters, std::uint64_t& stamp) const noexcept
{
    while (! tryRead (parameters, stamp))
        std::this_thread::yield();
}
} // namespace kestra
