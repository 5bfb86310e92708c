#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

/** The effects stage's compressor, for two channels: a peak envelope per channel that rises
    with the attack time and falls with the release time, above the threshold the gain
    (envelope / threshold)^(1 / ratio - 1), and a make-up gain after it. At rest it computes,
    sample for sample, what the framework's dsp compressor computes with the same settings,
    followed by the make-up gain.

    A new threshold, ratio or make-up gain does not jump, which would click: the gain in
    decibels moves from what the old setting gives to what the new one gives over 10 ms, the
    length of every level glide of the signal path, along a smooth step (3p^2 - 2p^3 of the way
    at the fraction p), which starts and lands without a corner. The move is made between the
    two settings' gains rather than along a glide of the threshold: a threshold that swept
    across the signal's level would put the hard knee, a corner in the gain, into those 10 ms.
    A setting that arrives during a move waits for it to land and then moves on from there
    (only the newest waiting setting counts), so automation written in short blocks is followed
    within 20 ms and never jumps. The attack and release times change at once: they set how
    fast the envelope follows, not where it stands, so a new time does not move the gain.

    While the effects stage has it switched off, the envelopes still follow the input
    (followInput()) and a new setting is taken at once (snapToTargets()): switched on, it starts
    at the gain it would have settled at, not at what it heard before it was switched off, nor
    from a move towards settings made while it was silent.

    Thread contract: one thread at a time (the audio thread, or while no block runs); nothing
    here allocates, locks or blocks.
*/
class CompressorEffect
{
public:
    struct Setting
    {
        float thresholdDecibels = 0.0f; // -100 .. 0
        float ratio = 1.0f;             // 1 or more
        float makeUpGain = 1.0f;        // linear, after the compression

        bool operator== (const Setting& other) const noexcept
        {
            return thresholdDecibels == other.thresholdDecibels && ratio == other.ratio && makeUpGain == other.makeUpGain;
        }

        bool operator!= (const Setting& other) const noexcept { return ! operator== (other); }
    };

    CompressorEffect() noexcept;

    /** Sets the moves' length to 10 ms at the rate, ends any move at the newest setting and
        clears the envelopes. A rate that is not positive is ignored. */
    void prepare (double sampleRate) noexcept;

    /** Clears the envelopes. */
    void reset() noexcept;

    /** Moves to a setting (see above). */
    void setSetting (const Setting&) noexcept;

    /** Attack and release times in milliseconds; below 0.001 ms the envelope follows at once. */
    void setAttack (float milliseconds) noexcept;
    void setRelease (float milliseconds) noexcept;

    /** Ends any move at the newest setting. */
    void snapToTargets() noexcept;

    bool isMoving() const noexcept { return remaining > 0; }

    /** Moves on by one sample frame: call it once per frame, before its channels. */
    void advance() noexcept;

    /** One sample of channel 0 or 1, make-up gain included. */
    float processSample (int channel, float x) noexcept
    {
        const auto y = follow (channel, x);

        if (remaining <= 0)
            return current.gain (y) * x * current.makeUp;

        const auto logEnvelope = std::log (y);
        return x * std::exp ((1.0f - mix) * current.logGain (y, logEnvelope) + mix * next.logGain (y, logEnvelope));
    }

    /** Moves the envelopes on over numSamples of both channels without changing them. */
    void followInput (const float* left, const float* right, int numSamples) noexcept;

private:
    /** Moves the channel's envelope on by the sample and returns it. */
    float follow (int channel, float x) noexcept
    {
        auto& y = envelope[(size_t) channel];
        const auto level = std::abs (x);
        const auto coefficient = level > y ? attackCoefficient : releaseCoefficient;
        y = level + coefficient * (y - level);
        return y;
    }

    /** One setting, in the forms the audio loop uses. */
    struct Curve
    {
        Setting setting;
        float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f, makeUp = 1.0f;
        float logThresholdInverse = 0.0f, logMakeUp = 0.0f;

        static Curve of (const Setting&) noexcept;

        float gain (float envelope) const noexcept
        {
            return envelope < threshold ? 1.0f : std::pow (envelope * thresholdInverse, ratioInverse - 1.0f);
        }

        /** The natural logarithm of the gain, make-up included. */
        float logGain (float envelope, float logEnvelope) const noexcept
        {
            return (envelope < threshold ? 0.0f : (ratioInverse - 1.0f) * (logEnvelope + logThresholdInverse)) + logMakeUp;
        }
    };

    void startMove (const Setting&) noexcept;
    float coefficientFor (float milliseconds) const noexcept;

    double sampleRate = 44100.0;
    Curve current = Curve::of ({}); // the setting in use, or the one a move leaves
    Curve next = current;           // the setting a move goes to
    Setting waiting;                // the newest setting that came during a move
    bool hasWaiting = false;
    int remaining = 0, length = 441; // samples of the move left, and of a whole move
    float mix = 0.0f;                // of the next setting, 0..1
    float attackMs = 1.0f, releaseMs = 100.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    std::array<float, 2> envelope {};
};
