/*
 * Wires a CLAP input stream and output stream to one byte store. A plug-in reads from the store or
 * appends to it in random-sized pieces drawn from a seeded generator, or it meets a stream that
 * always fails or never moves. Both callbacks count every call and check the failure mode first.
 * Then they ask nextChunk how many bytes to move, so the same seed and the same order of calls
 * give the same chunk sizes.
 */
#include "plugin/clap/ChunkedStream.h"

#include <algorithm>

namespace vesk::test
{
ChunkedStream::ChunkedStream (size_t maxChunk, unsigned seed, Failure failure)
    : maxChunkBytes (maxChunk), mode (failure), random (seed)
{
    in.ctx = this;
    in.read = [] (const clap_istream_t* stream, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ChunkedStream*> (stream->ctx);
        ++self.calls;

        if (self.mode == Failure::error)
            return -1;

        if (self.mode == Failure::stalls)
            return 0;

        // Reads stop at the end of the store. With 10 bytes and readPosition 8, at most 2 bytes
        // come back, and 0 once it is exhausted.
        const auto available = self.bytes.size() - self.readPosition;
        const auto count = std::min (self.nextChunk ((size_t) size), available);
        // copy_n, not memcpy: an empty store has no data pointer, and nothing to copy.
        std::copy_n (self.bytes.data() + self.readPosition, count, static_cast<char*> (buffer));
        self.readPosition += count;
        return (int64_t) count;
    };

    out.ctx = this;
    out.write = [] (const clap_ostream_t* stream, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ChunkedStream*> (stream->ctx);
        ++self.calls;

        if (self.mode == Failure::error)
            return -1;

        if (self.mode == Failure::stalls)
            return 0;

        // A write may take only part of what is offered, and the caller must call again with the
        // rest.
        const auto count = self.nextChunk ((size_t) size);
        const auto* source = static_cast<const char*> (buffer);
        self.bytes.insert (self.bytes.end(), source, source + count);
        return (int64_t) count;
    };
}

size_t ChunkedStream::nextChunk (size_t wanted)
{
    // Draws from 1 to maxChunkBytes inclusive and caps the draw at what was asked for. With
    // maxChunk 4 and wanted 2, a draw of 3 gives 2, and wanted 0 always gives 0.
    std::uniform_int_distribution<size_t> chunk (1, maxChunkBytes);
    return std::min (wanted, chunk (random));
}
} // namespace vesk::test
