#pragma once

#include <algorithm>
#include <cmath>

/** The crossfades that bring a section (a filter, an equaliser, an effect) into the signal or
    take it out when it is switched while audio plays.

    A crossfade whose gains move in a straight line starts and ends with a corner: the slope of
    each gain jumps, and a low tone crossfaded so leaves a short burst far above it, heard as a
    click. The weights here move along a smooth step (3p^2 - 2p^3 at the fraction p of the way),
    whose slope starts and ends at 0, and turn back without a corner when a switch is reversed
    on the way.

    Everything here is plain data for the audio thread: nothing allocates, locks or blocks.
*/
namespace switchCrossfade
{
/** How long a switch's crossfade lasts unless its owner says otherwise: as long as a control's
    glide. */
constexpr double fadeSeconds = 0.01;

/** The fraction of a fade of that length that one frame covers at the rate. */
inline float stepAt (double sampleRate, double seconds = fadeSeconds) noexcept
{
    return 1.0f / (float) std::max (1.0, std::floor (seconds * sampleRate));
}

/** The smooth step at the fraction p (0..1) of the way. */
inline float smoothStep (float p) noexcept
{
    return p * p * (3.0f - 2.0f * p);
}
} // namespace switchCrossfade

/** The crossfade of a switch: a weight that moves from 0 (off) to 1 (on) or back in 10 ms (or
    the length its owner gives), one step per frame, without a corner. From rest it follows the
    smooth step; a switch reversed on the way turns back from where the weight stands, at the
    speed it had, along a cubic that reaches the other end at rest. A ramp that moves in a
    straight line has a corner wherever it starts, stops or turns, and a tone crossfaded along
    it clicks there. Audio thread only.
*/
class SwitchFade
{
public:
    explicit SwitchFade (bool startOn = true) noexcept { jumpTo (startOn); }

    void prepare (double sampleRate, double seconds = switchCrossfade::fadeSeconds) noexcept
    {
        length = (int) std::max (1.0, std::floor (seconds * sampleRate));
    }

    /** Moves towards on or off from where it stands. */
    void set (bool shouldBeOn) noexcept
    {
        if (shouldBeOn == on)
            return;

        on = shouldBeOn;
        from = weight;
        fromSpeed = speed * (float) length; // per whole fade
        done = 0;
    }

    /** Stands at on or off at once. */
    void jumpTo (bool shouldBeOn) noexcept
    {
        on = shouldBeOn;
        weight = on ? 1.0f : 0.0f;
        speed = 0.0f;
        done = length;
    }

    bool isOn() const noexcept { return on; }
    bool isMoving() const noexcept { return done < length; }

    /** Heard at all: on, or still on its way off. */
    bool isHeard() const noexcept { return on || weight > 0.0f; }

    float getWeight() const noexcept { return weight; }

    /** Moves one frame on; returns the frame's weight. */
    float next() noexcept
    {
        if (done >= length)
            return weight;

        const auto to = on ? 1.0f : 0.0f;
        auto value = to;

        if (++done < length)
        {
            // The cubic from the weight and speed at the switch to the end at rest (Hermite).
            const auto t = (float) done / (float) length;
            const auto t2 = t * t, t3 = t2 * t;
            value = (2.0f * t3 - 3.0f * t2 + 1.0f) * from + (t3 - 2.0f * t2 + t) * fromSpeed + (3.0f * t2 - 2.0f * t3) * to;
            value = std::min (1.0f, std::max (0.0f, value));
        }

        speed = value - weight;
        weight = value;
        return weight;
    }

private:
    float weight = 1.0f;    // 0 off .. 1 on
    float speed = 0.0f;     // change over the last frame
    float from = 1.0f, fromSpeed = 0.0f; // at the switch
    int length = 441, done = 441;        // frames of a fade, and of this one so far
    bool on = true;
};

/** Blends a section that keeps state (a filter, an equaliser) into its dry input at a switch's
    weight w, and lets its input in gradually when it starts from a cleared state.

    A section that is not heard is not run, and its state is cleared (rest()), so that nothing of
    what it played before comes back. Fed a signal that is already playing, a cleared filter
    starts with a jump and then rings its way towards the signal: a click and a dip in level.
    Instead, the section hears a share a of its input x that grows from 0 along the smooth step
    over 10 ms (or the length its owner gives), and the signal becomes x + b (section (a x) - a x)
    with b = min (1, w / a): its own change to what it hears, scaled by what the weight leaves.
    Once it has its whole input (a = 1) it is blended as usual, x + w (section (x) - x), so that
    switching it off lets its state fade with its output instead of cutting it short.

    Audio thread only; a new blend is awake (a = 1), as a section that has always run.
*/
class SwitchBlend
{
public:
    struct Weights
    {
        float input = 1.0f;  // a: the share of its input the section hears
        float output = 1.0f; // b: the share of its change that is heard
    };

    void prepare (double sampleRate, double seconds = switchCrossfade::fadeSeconds) noexcept
    {
        step = switchCrossfade::stepAt (sampleRate, seconds);
    }

    /** The section's state was cleared: its input starts again from nothing. */
    void rest() noexcept { wake = 0.0f; }

    /** Hears its whole input at once, as a section that has always run. */
    void awaken() noexcept { wake = 1.0f; }

    /** Hearing its whole input: blended at the weight alone. */
    bool isAwake() const noexcept { return wake >= 1.0f; }

    /** The weights of the next frame at the section's weight w (0..1). */
    Weights next (float w) noexcept
    {
        if (wake >= 1.0f)
            return { 1.0f, w };

        wake = std::min (1.0f, wake + step);
        const auto input = switchCrossfade::smoothStep (wake);
        return { input, std::min (1.0f, w / input) };
    }

private:
    float wake = 1.0f; // the input's way in, 0..1 in a straight line
    float step = switchCrossfade::stepAt (44100.0);
};
