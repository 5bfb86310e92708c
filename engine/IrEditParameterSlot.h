#pragma once

#include "engine/IrEditParameters.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kestra
{
/** One kestra::IrEditParameters record with a stamp, written by one thread at a time and read by
    any number of others without a lock (a sequence lock over atomic words).

    write() never waits, so the audio thread may be the writer. read() retries while a write is in
    progress, so it belongs on threads that may wait; tryRead() makes one attempt and suits the
    audio thread.
*/
class IrEditParameterSlot
{
public:
    IrEditParameterSlot() noexcept;

    /** Stores the set and its stamp. [the slot's single writer] */
    void write (const IrEditParameters& parameters, std::uint64_t stamp) noexcept;

    /** Reads a consistent set and stamp, retrying while a write is in progress. [any thread that may wait] */
    void read (IrEditParameters& parameters, std::uint64_t& stamp) const noexcept;

    /** One read attempt; false when it overlapped a write. [any thread] */
    bool tryRead (IrEditParameters& parameters, std::uint64_t& stamp) const noexcept;

private:
    static constexpr std::size_t numWords = (sizeof (IrEditParameters) + sizeof (std::uint32_t) - 1) / sizeof (std::uint32_t);

    std::atomic<std::uint32_t> sequence { 0 }; // odd while a write is in progress
    std::array<std::atomic<std::uint32_t>, numWords> words;
    std::atomic<std::uint64_t> stampWord { 0 };
};
} // namespace kestra
