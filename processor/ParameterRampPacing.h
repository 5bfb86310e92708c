#pragma once

#include "engine/Ramps.h"

#include <cstdint>
#include <vector>

/** Paces the glides of the parameter ramps that the signal path reads sample by sample (gains,
    balances, mixes) as the filters pace theirs (WritePace): automation a host writes once per
    block then moves on through every block, instead of reaching each value within 10 ms and
    waiting for the next one, which is heard as a buzz at the block rate.

    A parameter's setValue starts a 10 ms glide of its ramps on whatever thread writes. At the
    start of each block the audio thread looks at every paced ramp: one that aims at another
    value than it did at the last block's start was written meanwhile, and when such writes come
    at a steady pace of up to 100 ms, its glide is stretched, from where it stands, to last until
    the next write is due. A single change after a pause keeps its 10 ms glide.

    Thread contract: add() and prepare() while no block runs (prepare() after the ramps were
    reset for the rate); beginBlock() on the audio thread, once per block. Only add() allocates.
*/
class ParameterRampPacing
{
public:
    /** Paces the ramp from now on; it must outlive this object. */
    void add (LinearRamp& ramp);

    /** The longest pace at the rate; what every ramp aims at now counts as seen. */
    void prepare (double sampleRate) noexcept;

    /** Adopts what was written since the last block, then counts the block's samples. */
    void beginBlock (int numSamples) noexcept;

private:
    struct PacedRamp
    {
        LinearRamp* ramp = nullptr;
        float seenTarget = 0.0f; // what it aimed at, at the last block's start
        WritePace pace;
    };

    std::vector<PacedRamp> ramps;
    std::int64_t clock = 0; // samples of the blocks begun so far
    int longestSteps = WritePace::longestStepsAt (44100.0);
};
