#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace kestra
{
/** A resizable array of samples on aligned, zeroed storage.

    The storage is aligned to 64 bytes (a cache line, and enough for any vector width) and padded
    with zeros up to a whole number of 64-byte lines, so vector loops may run over the padding:
    getPaddedSize() samples are always readable and writable. The padding is zeroed by resize() and
    clear(); code that writes only products of padding entries keeps it zero.

    Not thread safe; the owner decides which thread touches it. resize() allocates, the other calls
    do not.
*/
template <typename SampleType>
class Buffer
{
public:
    static constexpr size_t alignmentBytes = 64;

    Buffer() = default;
    virtual ~Buffer() { freeStorage(); }

    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;

    /** Makes room for count samples (reallocating only when the count changes) and zeroes them all.
        A failed allocation throws std::bad_alloc. */
    void resize (size_t count)
    {
        if (count != size)
        {
            freeStorage();

            if (count != 0)
            {
                const auto bytes = paddedSize (count) * sizeof (SampleType);
                data = static_cast<SampleType*> (std::aligned_alloc (alignmentBytes, bytes));

                if (data == nullptr)
                    throw std::bad_alloc();
            }

            size = count;
        }

        clear();
    }

    /** Sets every sample (and the padding) to zero. */
    void clear() noexcept
    {
        if (size != 0)
            std::fill_n (data, paddedSize (size), SampleType());
    }

    /** Copies count samples (at most getSize()) to the start of the storage. */
    void copyFrom (const SampleType* source, size_t count) noexcept
    {
        std::copy_n (source, std::min (count, size), data);
    }

    /** Exchanges storage with another buffer; no sample moves. */
    void swapWith (Buffer& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (size, other.size);
    }

    SampleType* getData() noexcept { return data; }
    const SampleType* getData() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }
    bool isEmpty() const noexcept { return size == 0; }
    size_t getPaddedSize() const noexcept { return paddedSize (size); }

    SampleType& operator[] (size_t index) noexcept { return data[index]; }
    const SampleType& operator[] (size_t index) const noexcept { return data[index]; }

    /** count rounded up to whole 64-byte lines. */
    static constexpr size_t paddedSize (size_t count) noexcept
    {
        constexpr auto perLine = alignmentBytes / sizeof (SampleType);
        return (count + perLine - 1) / perLine * perLine;
    }

private:
    void freeStorage() noexcept
    {
        std::free (data);
        data = nullptr;
        size = 0;
    }

    SampleType* data = nullptr; // owned; null when empty
    size_t size = 0;            // samples in use (the padding not counted)
};
} // namespace kestra
