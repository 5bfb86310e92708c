#pragma once

#include "engine/Ramps.h"
#include "engine/Ringing.h"

#include <cmath>
#include <complex>

/** Two-pole state-variable filter with trapezoidal integrators, for up to two channels,
    with eight selectable outputs and 10 ms smoothing of cutoff and resonance.

    A change the parameters give at a block start glides as its GlideTiming decides: a step over
    10 ms, a point of a curve (automation moving on at every write) long enough to move on
    through every block instead of reaching each value early and waiting for the next. A change
    given without a block start (modulation, one-off filtering) glides over 10 ms.

    The cutoff glides in octaves (its ramp runs on the logarithm of the cutoff), the resonance
    linearly. Gliding in hertz, a fall from 20 kHz to 20 Hz would spend most of its time in the
    top octaves and cross the low ones, where the sound changes most, in its last few samples:
    a click.

    Typical use: prepare() with the sample rate, setType(), then either the immediate setters
    followed by updateCoefficients() and processSample() for one-off filtering, or the ramped
    setters with the smoothed processing calls for live parameters. reset() clears the state
    between unrelated signals.

    The resonance never exceeds maximumResonance, so the filter always keeps some damping
    however hard a modulation source drives it. Should its state become infinite or NaN
    anyway (a non-finite input sample, say), the affected channel clears itself and returns
    0 for that sample instead of emitting NaN from then on.

    Thread contract: one thread processes (the audio thread, an engine's rebuild thread or the
    generator's thread) and alone calls the setters, between samples; getCutoff() and
    getResonance() may be read from any thread. Nothing here allocates, locks or blocks.
*/
class StateVariableFilter
{
public:
    /** The selectable outputs; any other value yields silence. */
    enum Output
    {
        lowPass = 0,          // lp
        bandPass = 1,         // bp
        highPass = 2,         // hp
        unitGainBandPass = 3, // 2R bp
        bandBoost = 4,        // v + amount 2R bp
        notch = 5,            // v - 2R bp
        allPass = 6,          // v - 4R bp
        peak = 7              // lp - hp
    };

    /** Highest resonance either setter accepts: the damping R = 1 - resonance stays at 0.02
        or more, so the filter's poles never reach the unit circle.
    */
    static constexpr float maximumResonance = 0.98f;

    /** The output of a filter type choice 0..7: low-pass, high-pass, band-pass and notch, each
        as 2-pole and 4-pole (odd types); other types give the low-pass. */
    static int outputForFilterType (int type) noexcept
    {
        switch (type / 2)
        {
            case 1:  return highPass;
            case 2:  return unitGainBandPass;
            case 3:  return notch;
            default: return lowPass;
        }
    }

    /** What one stage computes with: the pre-warped cutoff g = tan (pi cutoff / rate) and the
        damping R = 1 / (2 Q). */
    struct Coefficients
    {
        float g = 1.0f;
        float damping = 1.0f;
    };

    /** The coefficients for a cutoff in Hz and a resonance, each limited as the setters limit
        them, at a rate, from the formulas the filter computes its own with (Q from the
        resonance, the warped cutoff): what the editor draws its curves from. */
    static Coefficients coefficientsFor (float cutoffHz, float resonance, double sampleRate) noexcept;

    /** One stage's response at a frequency in Hz for an output (bandBoost at an amount of 0),
        with the coefficients at the rate: the transfer function of processSample(). */
    static std::complex<double> responseAt (const Coefficients&, int output, double frequencyHz, double sampleRate) noexcept;

    StateVariableFilter() = default;

    /** How one stage rings at a rate, cutoff in Hz (limited as setCutoff() limits it),
        resonance (limited to maximumResonance) and output: its slower pole, and its peak gain
        (the resonance peak of the low- and high-pass, 1 for the unit-gain outputs). */
    static kestra::Ringing ringing (double sampleRate, float cutoffHz, float resonance, int output) noexcept;

    /** Adopts a new sample rate: limits the cutoff to just under half of it (22 kHz at most;
        below 44.1 kHz, to where 20 kHz stands at 44.1 kHz relative to the rate), sets the 10 ms
        ramp lengths, stops every ramp at its target and recomputes the coefficients. Does
        nothing when the rate has not changed.
    */
    void prepare (double newSampleRate) noexcept;

    /** Clears both channels' states and stops the ramps at their targets. Does not recompute
        the coefficients: follow with updateCoefficients().
    */
    void reset() noexcept;

    /** Lands every ramp on its target and clears both channels' states, with the coefficients
        of the targets: for a filter that is not being heard, so that it plays what its controls
        show from its first sample when it is heard again, from rest. Does nothing when the
        filter already stands so.
    */
    void settle() noexcept;

    /** Selects the output (see Output). */
    void setType (int newOutput) noexcept { output = newOutput; }

    /** Glides the cutoff to the value in Hz, limited to [1, maximum cutoff]: over 10 ms, or, for
        a value seen at a known block start, as its timing decides (see above). A non-finite
        value is ignored.
    */
    void setCutoff (float newCutoffHz, const BlockStart& now = {}) noexcept;

    /** Sets the cutoff in Hz at once, limited as setCutoff() does, and stops its ramp. Does
        not recompute the coefficients.
    */
    void setCutoffImmediate (float newCutoffHz) noexcept;

    /** Ramps the resonance to the value, limited to [0, maximumResonance], timed as
        setCutoff() times the cutoff. A non-finite value is ignored.
    */
    void setResonance (float newResonance, const BlockStart& now = {}) noexcept;

    /** Sets the resonance at once, limited as setResonance() does, with
        Q = 1 / (2 (1 - resonance)), and stops its ramp. Does not recompute the coefficients.
    */
    void setResonanceImmediate (float newResonance) noexcept;

    /** Recomputes the coefficients from the cutoff, Q and amount in use. */
    void updateCoefficients() noexcept;

    /** One filter step on channel 0 or 1 with the current coefficients; returns the selected
        output.
    */
    float processSample (float sample, int channel) noexcept
    {
        jassert (channel == 0 || channel == 1);

        const auto twoR = 2.0f * damping;
        const auto hp = (sample - (twoR + g) * s1[channel] - s2[channel]) / (1.0f + twoR * g + g * g);
        const auto bp = g * hp + s1[channel];
        s1[channel] = g * hp + bp;
        const auto lp = g * bp + s2[channel];
        s2[channel] = g * bp + lp;

        if (! (std::isfinite (s1[channel]) && std::isfinite (s2[channel])))
        {
            s1[channel] = 0.0f;
            s2[channel] = 0.0f;
            return 0.0f;
        }

        switch (output)
        {
            case lowPass:          return lp;
            case bandPass:         return bp;
            case highPass:         return hp;
            case unitGainBandPass: return twoR * bp;
            case bandBoost:        return sample + amountCoefficient * twoR * bp;
            case notch:            return sample - twoR * bp;
            case allPass:          return sample - 2.0f * twoR * bp;
            case peak:             return lp - hp;
            default:               return 0.0f;
        }
    }

    /** As processSample(), but a call on channel 0 first advances the ramps by one sample and
        recomputes the coefficients while any ramp runs. Process channel 0 before channel 1 of
        each sample frame.
    */
    float processSampleSmoothed (float sample, int channel) noexcept
    {
        if (channel == 0)
            advanceRamps();

        return processSample (sample, channel);
    }

    /** Runs processSampleSmoothed() in place over numSamples samples of one channel. */
    void processMono (float* samples, int numSamples, int channel) noexcept;

    /** Filters left (channel 0) and right (channel 1) in place, advancing the ramps once per
        sample frame.
    */
    void processStereo (float* left, float* right, int numSamples) noexcept;

    /** The cutoff in Hz the coefficients were last computed from, or will be by
        updateCoefficients(). [any thread] */
    float getCutoff() const noexcept { return cutoff.load(); }

    /** The resonance the coefficients were last computed from (its ramp's value so far).
        [any thread] */
    float getResonance() const noexcept { return resonanceRamp.current.load(); }

private:
    /** One smoothing step: while a ramp runs, moves the values along and recomputes the
        coefficients; otherwise leaves the stored coefficients alone.
    */
    void advanceRamps() noexcept
    {
        if (cutoffRamp.isSmoothing() || resonanceRamp.isSmoothing() || amountRamp.isSmoothing())
            advanceRunningRamps();
    }

    void advanceRunningRamps() noexcept;

    /** q for a resonance, which it remembers. */
    void setQ (float forResonance) noexcept;

    /** Starts the cutoff's glide to a limited value in Hz, timed as setCutoff() says. */
    void glideCutoffTo (float hz, const BlockStart& now) noexcept;

    /** Stops the cutoff's and the resonance's glides from counting as points of a curve. */
    void forgetTiming() noexcept;

    static LinearRamp makeRamp (float value) noexcept { return { 44100.0, value, value, 0.0f, -1, 441 }; }

    static constexpr double rampTimeSeconds = 0.01;

    int output = lowPass;
    RelaxedAtomic<float> cutoff { 1000.0f }; // Hz, in use; the editor reads it while audio runs
    float resonance = 0.5f;        // as last set at once
    float q = 1.0f;                // 1 / (2 (1 - resonance))
    float qResonance = 0.5f;       // the resonance q was worked out for
    float amount = 0.01f;          // gain of the band-boost output
    double sampleRate = 44100.0;
    float g = 1.0f;                // tan (pi cutoff / rate)
    float damping = 1.0f;          // R = 1 / (2 q)
    float amountCoefficient = 0.0f;
    float s1[2] = { 0.0f, 0.0f };  // first integrator per channel
    float s2[2] = { 0.0f, 0.0f };  // second integrator per channel
    RelaxedAtomic<float> cutoffTarget { 0.01f };            // Hz
    LinearRamp cutoffRamp = makeRamp (std::log (0.01f));   // the natural logarithm of the cutoff in Hz
    LinearRamp resonanceRamp = makeRamp (0.01f);
    LinearRamp amountRamp = makeRamp (0.01f);
    float maximumCutoff = 22000.0f;
    GlideTiming cutoffTiming, resonanceTiming;
};
