#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/GlideTiming.h"
#include "engine/RelaxedAtomic.h"

/** Glides a value to a new target over a fixed number of samples (the ramp length), or over as
    many as its owner asks for: straight, or, continuing a curve of written values, along a
    CurvePath whose speed joins the one the ramp had.

    Plain record held by value in its owner. One thread runs it: the audio code sets targets and
    calls getNextValue() once per sample (a value another thread writes reaches it through an
    atomic of its own, which the owner reads at a block start). The fields are relaxed atomics
    only so that other threads may read where it stands (an editor drawing a setting).
*/
struct LinearRamp
{
    constexpr LinearRamp (double rate = 44100.0, float currentValue = 0.01f, float targetValue = 0.01f, float stepValue = 0.0f,
                          int samplesLeft = -1, int length = 441) noexcept
        : sampleRate (rate), current (currentValue), target (targetValue), step (stepValue), countdown (samplesLeft), steps (length)
    {
    }

    RelaxedAtomic<double> sampleRate; // rate the ramp length was derived from
    RelaxedAtomic<float> current;     // value reached so far
    RelaxedAtomic<float> target;      // value the ramp moves to
    RelaxedAtomic<float> step;        // increment per sample while ramping straight
    RelaxedAtomic<int> countdown;     // samples left; idle when 0 or less
    RelaxedAtomic<int> steps;         // ramp length in samples (441: 10 ms at 44.1 kHz)
    CurvePath path;                   // while followsCurve, instead of step
    bool followsCurve = false;

    /** Starts a glide towards v over the ramp length unless v already is the target. */
    void setTarget (float v) noexcept
    {
        if (v != target.load())
            setTarget (v, steps.load());
    }

    /** Glides straight from where the ramp stands to v over glideSteps samples (at once when 0
        or less). */
    void setTarget (float v, int glideSteps) noexcept
    {
        if (glideSteps <= 0)
            current = v;
        else
            step = (v - current.load()) / (float) glideSteps;

        followsCurve = false;
        target = v;
        countdown = glideSteps;
    }

    /** Takes up v, seen at a block start, unless it already is the target: a step glides
        straight over the ramp length, a point of a curve as the timing says. */
    void glideTo (float v, const BlockStart& now, GlideTiming& timing) noexcept
    {
        if (v == target.load())
            return;

        const auto glide = timing.glideFor (now, (double) v - (double) target.load(), steps.load());

        if (! glide.curve)
        {
            setTarget (v, glide.length);
            return;
        }

        const auto speed = ! glide.moving ? 0.0 : (followsCurve ? path.d1 : (double) step.load());
        path.start (current.load(), v, glide.length, speed, glide.endSpeed);
        followsCurve = true;
        target = v;
        countdown = glide.length;
    }

    /** Advances one sample; lands exactly on the target on the last step. */
    float getNextValue() noexcept
    {
        const auto remaining = countdown.load();

        if (remaining <= 0)
            return target.load();

        countdown = remaining - 1;

        const auto next = remaining == 1 ? target.load() : (followsCurve ? (float) path.next() : current.load() + step.load());
        current = next;
        return next;
    }

    /** Advances up to numSamples samples, as many getNextValue() calls would (the same
        arithmetic), touching each field once. */
    void skip (int numSamples) noexcept
    {
        auto remaining = countdown.load();

        if (remaining <= 0 || numSamples <= 0)
            return;

        const auto increment = step.load();
        auto value = current.load();

        for (; numSamples > 0 && remaining > 0; --numSamples)
            value = --remaining == 0 ? target.load() : (followsCurve ? (float) path.next() : value + increment);

        current = value;
        countdown = remaining;
    }

    /** Sets a 10 ms ramp length for the rate and stops any glide at its target. */
    void reset (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        steps = (int) std::floor (0.01 * newSampleRate);
        countdown = -1;
        current = target.load();
    }

    bool isSmoothing() const noexcept { return countdown.load() > 0; }
};

/** Scales whole sample frames by a gain that moves by a fixed step per frame towards 1
    (rising) or towards a floor (falling). Audio thread only.
*/
struct LinearFade
{
    enum class Direction { rising, falling };

    float step = 1.0f / 441.0f;  // gain change per frame
    float gain = 1.0f;           // current gain
    float floorGain = 0.0f;      // lowest gain of a falling fade
    Direction direction = Direction::rising;

    bool isFalling() const noexcept { return direction == Direction::falling; }

    /** Starts the fade again from its far end: 1 when falling, the floor when rising. */
    void restart() noexcept { gain = isFalling() ? 1.0f : floorGain; }

    bool isFinished() const noexcept { return isFalling() ? gain <= floorGain : gain >= 1.0f; }

    /** Jumps to the fade's end: the floor when falling, 1 when rising. */
    void finish() noexcept { gain = isFalling() ? floorGain : 1.0f; }

    /** step := 1 / (seconds x rate). */
    void setLength (double seconds, double sampleRate) noexcept
    {
        const auto frames = seconds * sampleRate;
        step = frames > 0.0 ? (float) (1.0 / frames) : 1.0f;
    }

    /** Applies the fade to the first numFrames frames of every channel of the buffer. */
    void apply (juce::AudioBuffer<float>& buffer, int numFrames) noexcept
    {
        apply (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numFrames);
    }

    void apply (float* const* channels, int numChannels, int numFrames) noexcept;

    /** As apply(), but an empty block ends the fade: it is a pause in the stream, where nothing
        can click, so whatever waits for the fade goes on while a host sends only empty blocks. */
    void applyOrFinish (float* const* channels, int numChannels, int numFrames) noexcept
    {
        if (numFrames > 0)
            apply (channels, numChannels, numFrames);
        else
            finish();
    }
};

/** Switches a processed signal against its dry signal with two pairs of 20 ms fades.
    Audio thread only.
*/
struct BypassCrossfader
{
    LinearFade processedIn  { 1.0f / 441.0f, 1.0f, 0.0f, LinearFade::Direction::rising };
    LinearFade dryIn        { 1.0f / 441.0f, 1.0f, 0.0f, LinearFade::Direction::rising };
    LinearFade processedOut { 1.0f / 441.0f, 0.0f, 0.0f, LinearFade::Direction::falling };
    LinearFade dryOut       { 1.0f / 441.0f, 0.0f, 0.0f, LinearFade::Direction::falling };

    bool bypassed = false; // fading into, or resting in, bypass
    bool settled = false;  // the fade into bypass has finished: holders may short-cut

    static constexpr double fadeSeconds = 0.02; // the length of every fade, once prepared

    /** Engages (true) or releases (false) the bypass; a repeated request changes nothing. */
    void setBypass (bool engage) noexcept;

    /** Sets every fade to 20 ms at the rate and ends any fade in progress. */
    void prepare (double sampleRate) noexcept;

    /** Rests in bypass (true) or in the processed signal (false) at once, with no fade: for a
        state that starts as it was saved. */
    void jumpTo (bool engage) noexcept;

    /** Mixes the two-channel dry buffer into the processed one as the state demands.
        The dry buffer is faded in place, so pass a copy the caller no longer needs.
    */
    void process (juce::AudioBuffer<float>& processed, juce::AudioBuffer<float>& dry, int numSamples) noexcept;

    bool isFading() const noexcept
    {
        return bypassed ? ! (processedOut.isFinished() && dryIn.isFinished())
                        : ! (processedIn.isFinished() && dryOut.isFinished());
    }
};
