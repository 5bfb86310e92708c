/*
 * Tests GlideTiming's choice of glide for a parameter write, judged from the pattern of block
 * starts before it, and CurvePath's per-sample path between two values. lastDecision replays a
 * list of blocks through a BlockClock, passes each write as a change from the previously written
 * value, and keeps only the last decision. Each case compares that decision's length in samples,
 * curve and moving flags, and end speed.
 */
#include <gtest/gtest.h>

#include "engine/GlideTiming.h"

#include <optional>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// This is the step glide length passed in with every write; it appears as the expected length
// wherever a write is treated as a step.
constexpr int stepSamples = 480; // 10 ms

/** One block start: its length, and the value written there, if any. */
struct Block
{
    int length;
    std::optional<double> value;
    int shortest = 0;     // the shortest glide the control asks for
    bool untimed = false; // told without a block start
};

/** The decision for the last write of a sequence of blocks. */
GlideTiming::Glide lastDecision (const std::vector<Block>& blocks)
{
    GlideTiming timing;
    timing.prepare (rate);
    // begin runs for every block, including blocks without a write, so the clock advances by each
    // block's length; skipping those blocks would shorten the intervals between writes.
    BlockClock clock;
    // If no block carries a value, the default-constructed decision is returned.
    GlideTiming::Glide glide;
    auto previous = 0.0;

    for (const auto& b : blocks)
    {
        const auto now = clock.begin (b.length);

        if (! b.value)
            continue;

        // An untimed write passes a default BlockStart in place of the clock's. The change is a
        // difference from the last written value, which starts at 0.0.
        glide = timing.glideFor (b.untimed ? BlockStart {} : now, *b.value - previous, stepSamples, b.shortest);
        previous = *b.value;
    }

    return glide;
}

/** count blocks of n samples without a write. */
std::vector<Block> held (int count, int n)
{
    return std::vector<Block> ((size_t) count, Block { n, std::nullopt });
}

// The left operand is taken by value so that it can be extended and returned as the result.
std::vector<Block> operator+ (std::vector<Block> a, const std::vector<Block>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// A step lands in the control's own glide however soon it follows the one before; a curve moves
// on, at a quarter more than its writes' interval, at the speed of the writes where they agree.
TEST (GlideTiming, tellsStepsFromCurvesByWhatTheBlockStartsShowed)
{
    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        int length;
        bool curve, moving;
        double endSpeed;
    };

    // Some expected lengths, worked: 640 is 512 × 1.25 and 960 is 768 × 1.25. 416 is what remains
    // of the 480-sample step glide 64 samples after it began. 940 is 960 minus (960 - 320) / 32,
    // where 320 is 256 × 1.25. In the third-point case the writes move at 1/512 and then 2/512 per
    // sample, because the third write comes 512 samples after the second, and the slower of the
    // two is kept.
    const Case cases[] {
        { "the first change", { { 512, 1.0 } }, stepSamples, false, false, 0.0 },
        { "a change after the value held, 20 ms after the last",
          std::vector<Block> { { 64, 1.0 } } + held (14, 64) + std::vector<Block> { { 64, 0.0 } }, stepSamples, false, false, 0.0 },
        { "a change at the next block start, the last glide landed",
          { { 512, 1.0 }, { 512, 2.0 } }, 640, true, false, 0.0 },
        { "a change at the next block start, the last glide still running",
          { { 64, 1.0 }, { 64, 2.0 } }, 416, true, true, 0.0 },
        { "a third point of a curve moving the same way: the slower of its writes' speeds",
          { { 512, 1.0 }, { 512, 2.0 }, { 256, 4.0 } }, 640, true, true, 1.0 / 512.0 },
        { "a third point of a curve that turns: at rest",
          { { 512, 1.0 }, { 512, 2.0 }, { 512, 1.5 } }, 640, true, true, 0.0 },
        { "a longer interval lengthens the glide at once",
          { { 512, 1.0 }, { 512, 2.0 }, { 768, 3.0 }, { 512, 4.0 } }, 960, true, false, 1.0 / 768.0 },
        { "a shorter one shortens it by a 32nd of the difference",
          { { 512, 1.0 }, { 768, 2.0 }, { 256, 3.0 }, { 512, 4.0 } }, 940, true, true, 1.0 / 768.0 },
        { "a block start without a change while the control still moves (a block split at a write)",
          { { 512, 1.0 }, { 100, 2.0 }, { 28, std::nullopt }, { 128, 3.0 } }, 625, true, true, 1.0 / 512.0 },
        { "steps less than two blocks apart, in the block after one that came after a hold",
          std::vector<Block> { { 512, 1.0 } } + held (2, 512) + std::vector<Block> { { 512, 2.0 }, { 512, 3.0 } }, stepSamples, false, false, 0.0 },
        { "a gate turning back at every block start",
          std::vector<Block> { { 512, 1.0 } } + held (2, 512) + std::vector<Block> { { 512, 0.0 }, { 512, 1.0 }, { 512, 0.0 } },
          stepSamples, false, false, 0.0 },
        { "a block start without the change the writes' pace made due, then a change (steps a block and a half apart)",
          { { 1024, 1.0 }, { 1024, 2.0 }, { 1024, std::nullopt }, { 1024, 3.0 } }, stepSamples, false, false, 0.0 },
        { "after a pause, a change back in the next block",
          { { 8192, std::nullopt }, { 512, 1.0 }, { 512, 0.0 } }, stepSamples, false, false, 0.0 },
        { "after a pause, a curve whose first write only rounds the value again",
          { { 8192, std::nullopt }, { 512, -1.0e-9 }, { 512, 1.0 } }, 640, true, false, 0.0 },
        { "writes further apart than 100 ms", { { 8192, 1.0 }, { 8192, 2.0 } }, stepSamples, false, false, 0.0 },
        { "a change told without a block start", { { 512, 1.0 }, { 512, 2.0, 0, true } }, stepSamples, false, false, 0.0 },
        { "which leaves nothing to continue", { { 512, 1.0 }, { 512, 2.0, 0, true }, { 512, 3.0 } }, stepSamples, false, false, 0.0 },
        { "a second change at the same sample", { { 512, 1.0 }, { 0, 2.0 }, { 512, 3.0 } }, 640, true, true, 1.0 / 512.0 },
        { "a far frequency's step, held after the step glide it would have had",
          std::vector<Block> { { 64, 1.0, 960 } } + held (14, 64) + std::vector<Block> { { 64, 0.0, 960 } }, 960, false, true, 0.0 },
        { "a point of a curve no shorter than a far frequency asks", { { 512, 1.0 }, { 512, 2.0, 2000 } }, 2000, true, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto glide = lastDecision (c.blocks);
        EXPECT_EQ (glide.length, c.length);
        EXPECT_EQ (glide.curve, c.curve);
        EXPECT_EQ (glide.moving, c.moving);
        EXPECT_NEAR (glide.endSpeed, c.endSpeed, 1.0e-12);
    }
}

// A curve's glide never leaves the values it joins, whatever speeds it is given, and lands on its
// end; speeds within the limits are kept, so that it leaves at the speed the control had.
TEST (CurvePath, staysBetweenItsEndsAndKeepsTheSpeedItCanKeep)
{
    // The fixed seed makes any failing sample reproducible.
    std::mt19937 random (20261217);
    std::uniform_real_distribution<double> speedOf (-4.0, 4.0);

    for (int k = 0; k < 2000; ++k)
    {
        const auto from = speedOf (random), to = speedOf (random);
        const auto length = 1 + (int) (random() % 3000);
        // mean is the slope of a straight line between the ends. The start and end speeds range
        // from -4 to 4 times that slope, so some cannot be kept without overshooting.
        const auto mean = (to - from) / length;
        const auto startSpeed = speedOf (random) * mean, endSpeed = speedOf (random) * mean;

        CurvePath path;
        path.start (from, to, length, startSpeed, endSpeed);
        // The margin of 1e-9 allows only for rounding, not for any overshoot.
        const auto lowest = std::min (from, to) - 1.0e-9, highest = std::max (from, to) + 1.0e-9;
        auto value = from;

        for (int i = 0; i < length; ++i)
        {
            value = path.next();
            ASSERT_GE (value, lowest) << "from " << from << " to " << to << " in " << length << ", sample " << i;
            ASSERT_LE (value, highest) << "from " << from << " to " << to << " in " << length << ", sample " << i;
        }

        // After exactly length calls to next, the path has to sit on its end value.
        ASSERT_NEAR (value, to, 1.0e-9 * std::max (1.0, std::abs (to)));
    }

    CurvePath path;
    // The mean slope here is 0.001 per sample, and a start speed of 0.0015 is within reach, so the
    // first sample should move by that speed.
    path.start (0.0, 1.0, 1000, 0.0015, 0.0005);
    const auto first = path.next();
    EXPECT_NEAR (first, 0.0015, 0.0000025);
}
