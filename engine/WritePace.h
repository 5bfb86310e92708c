#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

/** How long a glide to a newly written value should last, so that values written at a steady
    pace join into one continuous move.

    A host writes automation once per block; a glide of a fixed length reaches each block's
    value early and waits for the next one, and the stops and starts once a block are heard as
    a buzz (zipper noise) when a filter sweeps. Gliding instead for as long as the writes are
    apart moves on through every block. A value that comes after a longer pause than the bound
    is a single change: it glides for the shortest time, as it would without pacing.

    The owner keeps a clock in samples (the samples it has processed) and asks when a value
    changes. One per smoothed value; plain data, used by one thread. [audio thread]
*/
struct WritePace
{
    /** The longest pace that still joins writes into one move: a value written after a longer
        pause is a single change. */
    static constexpr double longestSeconds = 0.1;

    /** longestSeconds in whole samples at a rate: the maximumSteps of stepsFor(). */
    static int longestStepsAt (double sampleRate) noexcept { return (int) (longestSeconds * sampleRate); }

    std::int64_t lastWrite = std::numeric_limits<std::int64_t>::min() / 2;

    /** For a value written at sample `now`: the samples since the previous write when that is at
        most maximumSteps, but at least minimumSteps; minimumSteps after a longer pause. */
    int stepsFor (std::int64_t now, int minimumSteps, int maximumSteps) noexcept
    {
        const auto interval = now - lastWrite;
        lastWrite = now;
        return interval <= (std::int64_t) maximumSteps ? std::max (minimumSteps, (int) interval) : minimumSteps;
    }
};
