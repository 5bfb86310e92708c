#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/** A block start of the audio thread: how many block starts came before it, the sample it starts
    at and the sample the block before it started at, all counted by the audio thread itself
    (BlockClock). A default one names no block start: a change told with it is a step.
*/
struct BlockStart
{
    std::int64_t index = -1;
    std::int64_t sample = 0;
    std::int64_t previousSample = 0;

    bool isKnown() const noexcept { return index >= 0; }
};

/** Counts the audio thread's block starts, so that a smoothed control can tell from what it saw
    whether a change is a step or a point of a curve. Counts only blocks and samples, never time,
    so an offline render sees what a real-time one sees. [audio thread] */
class BlockClock
{
public:
    /** The next block, of numSamples samples, starts now. */
    BlockStart begin (int numSamples) noexcept
    {
        current = { current.index + 1, end, current.sample };
        end += std::max (0, numSamples);
        return current;
    }

    /** The block begun last (a default one before the first). */
    BlockStart now() const noexcept { return current; }

private:
    BlockStart current {};
    std::int64_t end = 0;
};

/** The path of a glide that continues a curve: a cubic from where the control stands, leaving at
    the speed it had, to the new value, arriving at the curve's speed. Its speed then never jumps
    from one write to the next, where a straight glide would turn a corner at every write, heard as
    a buzz at the rate of the writes. The speeds (units per sample) are limited so that the path
    stays between where it starts and where it ends.

    Double precision, stepped by forward differences; the owner counts the samples and lands on
    the end itself. Plain data of the one thread that runs the glide. */
struct CurvePath
{
    double value = 0.0;
    double d1 = 0.0, d2 = 0.0, d3 = 0.0; // the next step, and how it changes

    void start (double from, double to, int length, double startSpeed, double endSpeed) noexcept
    {
        const auto n = (double) std::max (1, length);
        const auto mean = (to - from) / n;

        // A cubic between two values stays between them while neither speed runs against the
        // move and the two, in units of the mean speed, lie within a circle of radius 3.
        if (mean == 0.0 || startSpeed * mean < 0.0)
            startSpeed = 0.0;

        if (mean == 0.0 || endSpeed * mean < 0.0)
            endSpeed = 0.0;

        if (mean != 0.0)
        {
            const auto a = startSpeed / mean, b = endSpeed / mean;

            if (const auto r = std::sqrt (a * a + b * b); r > 3.0)
            {
                startSpeed *= 3.0 / r;
                endSpeed *= 3.0 / r;
            }
        }

        // from + s0 k + c2 k^2 + c3 k^3 for the sample k = 0 .. n, and its forward differences.
        const auto c2 = (3.0 * (to - from) / n - 2.0 * startSpeed - endSpeed) / n;
        const auto c3 = (startSpeed + endSpeed - 2.0 * (to - from) / n) / (n * n);
        value = from;
        d1 = startSpeed + c2 + c3;
        d2 = 2.0 * c2 + 6.0 * c3;
        d3 = 6.0 * c3;
    }

    double next() noexcept
    {
        value += d1;
        d1 += d2;
        d2 += d3;
        return value;
    }
};

/** Decides how a smoothed control glides to a value it sees changed at a block start.

    Automation comes in two kinds, and each needs its own glide. A value that holds and then
    changes is a step: a gate or a stepped filter, which must land in the control's own short
    straight glide (10 ms) however soon the next step comes, or the steps turn into ramps. A value
    that moves on at every write is a curve: a glide that reached each written value early would
    stop there until the next write, and those stops, once per block, are heard as a buzz.

    What the audio thread saw tells them apart. A change continues a curve only where the control
    was still on its way to the previous change at every block start in between (a glide that only
    a far frequency lengthens counts as ended where it would have ended otherwise), and no block
    start in between came as long after the previous change as that one came after the change
    before it: a curve the host writes moves on at every write, at its own pace. The previous
    change must have come at most longestCurveSeconds before, and have been reached so from the
    one before it (a curve turns back now and then, a gate at every step: two turns in a row are
    steps), or have come after a longer pause and moved the same way. Steps that come less than
    two blocks apart land now and then in consecutive blocks, but a short hold comes just before
    the first of them, and a block start without a step soon after: taken for a curve, such a step
    would glide on past the next block start, and the next step with it.

    A point of a curve glides from where the control stands, at the speed it had, to the new value
    (CurvePath), over a quarter more than the longest recent interval between the writes, so that a
    write a little later than the ones before still finds the control moving: it moves on through
    every block at the curve's own speed, a little over one interval behind it. It arrives at the
    speed of the writes, or at rest where the writes turn or change pace. That length grows at once
    when a longer interval comes and shrinks slowly, as the path's speed follows it without a
    corner.

    Plain data, one per smoothed value, used by the one thread that runs the glide. Nothing here
    allocates or blocks.
*/
class GlideTiming
{
public:
    /** Writes further apart than this are steps, however they follow each other. */
    static constexpr double longestCurveSeconds = 0.1;

    /** How to glide to a new value: over `length` samples, straight (a step) or along a
        CurvePath that leaves at the speed the control has (0 unless `moving`) and arrives at
        `endSpeed` (units per sample). */
    struct Glide
    {
        int length = 0;
        bool curve = false;
        bool moving = false;   // the control was on its way, or arrived just now
        double endSpeed = 0.0;
    };

    /** Takes the longest curve interval at the rate and forgets what came before. */
    void prepare (double sampleRate) noexcept
    {
        longestInterval = (std::int64_t) (longestCurveSeconds * sampleRate);
        forget();
    }

    /** Forgets the changes seen so far: the next one is a step. For a glide that was ended or
        restarted by other means (a snap, a reset). */
    void forget() noexcept
    {
        lastChange = {};
        glideEnd = holdEnd = 0;
        curveLength = 0.0;
        lastSpeed = 0.0;
        lastMove = 0.0;
        lastUnheld = false;
        lastAfterPause = true;
        lastTurned = false;
        lastInterval = 0;
    }

    /** How to glide to a value that changed at the block start now, by `move` from the value
        aimed at so far (in the units the control glides in). stepSamples: the control's glide for
        a step; shortestSamples: no glide may be shorter (a frequency that must cross octaves at
        a bounded speed). A change told with an unknown block start is a step, and starts the
        memory afresh; its move is not looked at. */
    Glide glideFor (const BlockStart& now, double move, int stepSamples, int shortestSamples = 0) noexcept
    {
        if (now.isKnown())
            return glideSeen (now, move, stepSamples, shortestSamples);

        if (lastChange.isKnown())
            forget();

        return { std::max (stepSamples, shortestSamples), false, false, 0.0 };
    }

    /** Whether the last change continued a curve. */
    bool isInCurve() const noexcept { return curveLength > 0.0; }

private:
    Glide glideSeen (const BlockStart& now, double move, int stepSamples, int shortestSamples) noexcept
    {
        Glide glide;
        const auto interval = now.sample - lastChange.sample;

        // What the last glide this timing gave has left, whether or not anyone ran it.
        const auto remaining = (int) std::max<std::int64_t> (0, glideEnd - now.sample);
        glide.moving = lastChange.isKnown() && glideEnd >= now.sample;

        // A second change at the same sample (a block of no samples came between): the glide
        // restarts from where it stands as the first one was timed.
        if (lastChange.isKnown() && interval <= 0)
        {
            glide.length = std::max ({ lastLength, shortestSamples, 1 });
            glide.curve = curveLength > 0.0;
            glide.endSpeed = glide.curve ? lastSpeed : 0.0;
            glideEnd = now.sample + glide.length;
            holdEnd = std::min (holdEnd, glideEnd);
            lastLength = glide.length;
            return glide;
        }

        // Held still: at a block start in between, the last glide had ended, or the change the
        // writes' pace had made due had not come (a curve the host writes moves on at every
        // write; a staircase whose steps come a block or two apart pauses between them).
        const auto missedItsPace = lastInterval > 0 && now.previousSample >= lastChange.sample + lastInterval;
        const auto heldStill = now.index > lastChange.index + 1 && (holdEnd <= now.previousSample || missedItsPace);
        const auto afterPause = ! lastChange.isKnown() || interval > longestInterval;
        const auto unheld = ! afterPause && ! heldStill;

        // A change turns back where it moves against the last one; a last move within rounding of
        // nothing (a value written again as the host rounds it) shows no way.
        const auto turns = move * lastMove < 0.0 && std::abs (lastMove) > 1.0e-4 * std::abs (move);
        const auto continuesCurve = unheld && (lastUnheld ? ! (turns && lastTurned) : lastAfterPause && ! turns);
        const auto speed = continuesCurve ? move / (double) interval : 0.0;
        lastUnheld = unheld;
        lastAfterPause = afterPause;
        lastTurned = turns;
        lastMove = move;
        lastInterval = afterPause ? 0 : interval;

        auto ownLength = stepSamples;

        if (continuesCurve)
        {
            const auto i = (double) interval;
            curveLength = (curveLength <= 0.0 || i >= curveLength) ? i : curveLength + (i - curveLength) * release;
            ownLength = std::max ({ (int) std::ceil (curveLength * slack), remaining, 1 });
            glide.length = std::max (ownLength, shortestSamples);
            glide.curve = true;

            // The speed of the writes, where the last two agree; at rest where they turn.
            glide.endSpeed = speed * lastSpeed <= 0.0 ? 0.0 : (std::abs (speed) < std::abs (lastSpeed) ? speed : lastSpeed);
        }
        else
        {
            curveLength = 0.0;
            glide.length = std::max (stepSamples, shortestSamples);
        }

        lastSpeed = speed;
        lastChange = now;
        lastLength = glide.length;
        glideEnd = now.sample + glide.length;
        holdEnd = now.sample + std::min (ownLength, glide.length);
        return glide;
    }

    /** How much longer than the longest recent interval a curve's glide lasts. */
    static constexpr double slack = 1.25;

    /** The share of the gap that the curve's length gives up at each shorter interval. */
    static constexpr double release = 1.0 / 32.0;

    BlockStart lastChange {};
    std::int64_t glideEnd = 0;     // sample at which the last glide lands
    std::int64_t holdEnd = 0;      // where it would have landed but for the shortest glide asked for
    std::int64_t longestInterval = (std::int64_t) (longestCurveSeconds * 44100.0);
    double curveLength = 0.0;      // the longest recent interval, 0 while no curve runs
    double lastSpeed = 0.0;        // of the last write that continued a curve, units per sample
    double lastMove = 0.0;         // of the last change
    bool lastUnheld = false;       // the last change came on from the one before it, nothing held between
    bool lastAfterPause = true;    // the last change came after longestInterval or more without one
    bool lastTurned = false;       // the last change moved against the one before it
    std::int64_t lastInterval = 0; // between the last two changes, 0 after a pause
    int lastLength = 0;
};
