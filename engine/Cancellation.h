#pragma once

#include <algorithm>
#include <functional>

namespace kestra
{
/** Asked between chunks of long work; true abandons the work. An empty one never abandons. */
using ShouldAbandon = std::function<bool()>;

/** Samples worked on between two looks at a ShouldAbandon: about a millisecond of the cheapest
    loops, so that an IR of any length gives up within a few milliseconds. */
constexpr int abandonCheckInterval = 1 << 16;

/** Calls work (start, count) for consecutive chunks that cover [0, length), asking shouldAbandon
    before each; false when it abandoned. */
template <typename Work>
bool workInChunks (int length, const ShouldAbandon& shouldAbandon, Work&& work)
{
    for (int start = 0; start < length; start += abandonCheckInterval)
    {
        if (shouldAbandon != nullptr && shouldAbandon())
            return false;

        work (start, std::min (abandonCheckInterval, length - start));
    }

    return true;
}
} // namespace kestra
