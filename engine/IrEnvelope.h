#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The fade-in and fade-out of an impulse response, each with a length and a curve.

    A curve value c in 0..1 bends the fade: 0.5 is close to linear, values below 0.5 start
    slowly and rise late, values above 0.5 rise fast and flatten. The range in decibels sets
    how deep the bend goes: the gain halfway through a fade is -range dB at c = 0, -6 dB at
    c = 0.5 and 1 - 10^(-range/20) at c = 1. The editor draws the same curve as an overlay.

    Thread contract: set() may run on any thread while applyToBuffer() runs on another; each
    value is atomic on its own, so a concurrent read may mix old and new values. Owners that
    need a consistent result re-apply after set(). applyToBuffer() allocates nothing.
*/
class IrEnvelope
{
public:
    /** No fade-in, no fade-out, both curves 0.5, range 80 dB. */
    IrEnvelope() = default;

    /** [any thread] Stores the five values in this order, unclamped.

        @param fadeInLength   length of the fade-in as a fraction of the IR, 0 = none
        @param fadeInCurve    shape of the fade-in, 0..1
        @param fadeOutStart   where the fade-out begins, as a fraction of the IR, 1 = none
        @param fadeOutCurve   shape of the fade-out, 0..1
        @param rangeDb        depth of the curves in decibels; keep it below 100
    */
    void set (float fadeInLength, float fadeInCurve, float fadeOutStart, float fadeOutCurve, float rangeDb) noexcept;

    /** [any thread] Applies the fade-in and then the fade-out to every channel, treating the
        first numSamples samples as the whole IR; later samples stay untouched. Fades longer
        than the IR are cut to its length. Reads the five values once at its start.
    */
    void applyToBuffer (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept;

    /** The gains of one fade of numGains samples, as applyToBuffer applies them: the fade's
        first sample is silenced, the k-th call of next() gives the gain of sample k
        (k = 1 .. numGains - 1), and the samples after the fade keep gain 1. Gain k is
        (r^k - 1) / (r^numGains - 1) with r = B^(2 / numGains), B the curve base, so it depends
        on k / numGains alone: a drawing may count in pixels where the IR counts in samples.
        Degenerate bases give a straight line, a fade that is full at once, or one that stays
        silent to its end. [any thread; allocates nothing]
    */
    class CurveGains
    {
    public:
        CurveGains (float curve, float rangeDb, int numGains) noexcept;

        double next() noexcept
        {
            switch (kind)
            {
                case Kind::exponential: value = value * ratio + increment; return value;
                case Kind::linear:      ++position; return position / length;
                case Kind::full:        return 1.0;
                case Kind::silent:      return 0.0;
            }

            return 1.0;
        }

    private:
        enum class Kind { exponential, linear, full, silent };

        Kind kind = Kind::linear;
        double length;
        double ratio = 1.0;
        double increment = 0.0;
        double value = 0.0;
        double position = 0.0;
    };

    /** The number of samples of a fade that covers the fraction of numSamples: rounded half to
        even, at most numSamples, never below 0. */
    static int getFadeLength (double fraction, int numSamples) noexcept;

private:
    std::atomic<float> fadeInLength { 0.0f };
    std::atomic<float> fadeInCurve { 0.5f };
    std::atomic<float> fadeOutStart { 1.0f };
    std::atomic<float> fadeOutCurve { 0.5f };
    std::atomic<float> rangeDb { 80.0f };
};
