#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <random>
#include <vector>

namespace vesk::test
{
/** A byte store the plug-in reads or writes through CLAP streams that move a random 1..maxChunk
    bytes per call (seeded), or fail on purpose.
*/
class ChunkedStream
{
public:
    enum class Failure
    {
        none,
        error,      // every call returns -1
        stalls      // every call moves 0 bytes
    };

    ChunkedStream (size_t maxChunk, unsigned seed, Failure failure = Failure::none);

    const clap_istream_t* input() const noexcept { return &in; }
    const clap_ostream_t* output() const noexcept { return &out; }

    std::vector<char> bytes;
    size_t readPosition = 0;
    int calls = 0;

private:
    size_t nextChunk (size_t wanted);

    size_t maxChunkBytes;
    Failure mode;
    std::mt19937 random;
    clap_istream_t in;
    clap_ostream_t out;
};
} // namespace vesk::test
