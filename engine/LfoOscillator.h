#pragma once

#include "engine/Ramps.h"

/** Low-frequency oscillator: one modulation value per sample, one of ten shapes at a rate in
    Hz times an output level, both of which glide to new values. The phase can be locked to
    the host's playback position.

    Shapes: 0 sine, 1 triangle, 2 ramp up, 3 ramp down, 4 square (pulse width), 5 half-cosine
    rising, 6 half-cosine falling, 7 exponential rise, 8 exponential fall, 9 sample and hold
    (a new random value at the start of each cycle and where the square flips).

    Values run from -1 to +1 times the level. The phase always stays in [0, 2 pi), and wrapping
    it costs the same whatever rate or host position comes in: absurd or non-finite values
    cannot stall the caller.

    Thread contract: each oscillator is used by one thread at a time (the audio thread for
    the processor's, the message thread for a preview). Nothing here allocates, locks or blocks.
*/
class LfoOscillator
{
public:
    enum Shape
    {
        sine = 0,
        triangle = 1,
        rampUp = 2,
        rampDown = 3,
        square = 4,
        sineUp = 5,
        sineDown = 6,
        expUp = 7,
        expDown = 8,
        sampleAndHold = 9
    };

    /** 1 Hz, sine, level 1, phase 0; the random source of the sample-and-hold shape is seeded
        at random.
    */
    LfoOscillator() = default;

    /** Adopts the sample rate: takes one step of a running rate glide, derives the phase
        increment, ends a level glide at its target, sets the level glide to 50 ms and
        restarts the phase at 0.
    */
    void prepare (double newSampleRate) noexcept;

    /** Glides to a new rate in Hz over 2205 samples (whatever the sample rate). Repeating the
        last rate does nothing; a non-finite rate is ignored.
    */
    void setRate (double newRateHz) noexcept;

    /** Glides the output level to a new value over 50 ms at the prepared rate; a value equal
        to the current target within float rounding does nothing.
    */
    void setTargetValue (float newLevel) noexcept;

    /** Selects the shape (see Shape); other values give 0. */
    void setShape (int newShape) noexcept { shape = newShape; }

    /** Fraction of the cycle during which the square stays at +1; not limited. */
    void setPulseWidth (float newPulseWidth) noexcept { pulseWidth = newPulseWidth; }

    /** Aligns the phase to the host position: the number of samples since the start of the
        timeline times the phase increment, plus the offset in radians, wrapped into [0, 2 pi).
        A non-finite result sets the phase to 0.
    */
    void syncPhase (double positionSeconds, double phaseOffsetRadians) noexcept;

    /** Sets the phase in radians, wrapped into [0, 2 pi) (negative or non-finite values give
        0), and ends a level glide at its target.
    */
    void resetPhase (double newPhaseRadians) noexcept;

    /** Returns the value at the current phase, then advances the phase and the glides by one
        sample.
    */
    float getNextValue() noexcept;

    /** Writes the next numSamples values, the same as that many getNextValue() calls. The sine
        runs over the block's phases at once. */
    void fillBlock (float* destination, int numSamples) noexcept;

    /** Moves on by numSamples values, as that many getNextValue() calls would, without working
        them out ("S&H", whose draws depend on them, works them out all the same). */
    void skip (int numSamples) noexcept;

    double getPhase() const noexcept           { return phase; }
    double getRate() const noexcept            { return rate; }
    double getPhaseIncrement() const noexcept  { return phaseIncrement; }

private:
    float getShapeValue() noexcept;
    void advancePhase() noexcept;
    void endLevelGlide() noexcept;

    static constexpr int rateGlideSamples = 2205; // 50 ms at 44.1 kHz, at every rate
    static constexpr double levelGlideSeconds = 0.05;

    double sampleRate = 44100.0;
    double rate = 1.0;                 // Hz, as last given to setRate()
    int shape = sine;
    double phaseIncrement = 1.0;       // radians per sample
    double phase = 0.0;                // radians, in [0, 2 pi)
    float pulseWidth = 0.5f;
    LinearRamp level { 44100.0, 1.0f, 1.0f, 0.0f, 0, 0 };
    LinearRamp rateGlide { 44100.0, 1.0f, 1.0f, 0.0f, -1, rateGlideSamples };
    int heldSign = -1;                 // sign of the square at the last sample-and-hold draw
    float heldValue = 0.0f;
    juce::Random random;
};
