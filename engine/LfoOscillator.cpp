/*
 * Produces one modulation value per sample. The shape is read at the current phase, then the phase
 * advances by an increment that follows the rate glide, and the shape value is scaled by the level
 * glide. Every phase written goes through advancePhase or wrapPhase, so it stays in [0, 2 pi), and
 * the shape formulas rely on that for their ranges. fillBlock and skip give the same sequence as
 * repeated getNextValue calls; they batch the sine or skip shape work where the shape allows it.
 */
#include "engine/LfoOscillator.h"

#include <cmath>
#include <limits>

namespace
{
constexpr auto pi = juce::MathConstants<double>::pi;
constexpr auto twoPi = juce::MathConstants<double>::twoPi;

/** Wraps any phase into [0, 2 pi) in constant time; non-finite phases become 0. */
double wrapPhase (double phase) noexcept
{
    if (! std::isfinite (phase))
        return 0.0;

    // fmod keeps the sign of its argument, so -1.0 stays -1.0 here and becomes 2 pi - 1.0 below.
    // The cost does not grow with the magnitude, as repeated subtraction would.
    phase = std::fmod (phase, twoPi);

    if (phase < 0.0)
        phase += twoPi;

    // A tiny negative remainder plus 2 pi rounds to 2 pi itself.
    return phase < twoPi ? phase : 0.0;
}

/** sin (phase) for a phase in [0, 2 pi): an odd polynomial of degree 19 after folding into
    [-pi/2, pi/2], within about 1e-15 of the library's sine, so the float it rounds to is the
    same but for a rare last-bit difference. Branch-free, so that a block of them vectorises. */
inline double sineOfPhase (double phase) noexcept
{
    auto x = pi - phase;                                  // sin (phase) = sin (pi - phase), in (-pi, pi]
    const auto folded = std::copysign (pi, x) - x;        // sin (x) = sin (+-pi - x)
    // For x = 2.0: |x| > pi/2, so x becomes pi - 2, about 1.14, which keeps the polynomial's
    // argument within [-pi/2, pi/2].
    x = std::abs (x) > 0.5 * pi ? folded : x;

    const auto x2 = x * x;
    auto p = -1.0 / 121645100408832000.0;                 // -1/19!
    p = p * x2 + 1.0 / 355687428096000.0;
    p = p * x2 - 1.0 / 1307674368000.0;
    p = p * x2 + 1.0 / 6227020800.0;
    p = p * x2 - 1.0 / 39916800.0;
    p = p * x2 + 1.0 / 362880.0;
    p = p * x2 - 1.0 / 5040.0;
    p = p * x2 + 1.0 / 120.0;
    p = p * x2 - 1.0 / 6.0;
    return x + x * x2 * p;
}

bool isNearlyEqual (float a, float b) noexcept
{
    // The difference is compared relative to the larger magnitude, and the smallest normal float
    // acts as an absolute floor so that values near zero count as equal.
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

void LfoOscillator::prepare (double newSampleRate) noexcept
{
    // The sample rate is stored first because both the increment and the level glide's step count
    // below depend on it.
    sampleRate = newSampleRate;

    if (rateGlide.isSmoothing())
        rateGlide.getNextValue();

    // At 1 Hz and 48 kHz this is 2 pi / 48000, about 1.309e-4 radians per sample.
    phaseIncrement = (double) rateGlide.current * twoPi / sampleRate;
    endLevelGlide();
    phase = 0.0;
}

void LfoOscillator::setRate (double newRateHz) noexcept
{
    // The rate is compared with the last requested rate, and NaN or infinity never reaches the
    // glide.
    if (newRateHz == rate || ! std::isfinite (newRateHz))
        return;

    rate = newRateHz;
    rateGlide.setTarget ((float) newRateHz);
}

void LfoOscillator::setTargetValue (float newLevel) noexcept
{
    // The value is compared with the target, not the current level, so repeating a value during a
    // glide is ignored.
    if (isNearlyEqual (newLevel, level.target))
        return;

    level.setTarget (newLevel);
}

void LfoOscillator::syncPhase (double positionSeconds, double phaseOffsetRadians) noexcept
{
    // Uses the current increment, including one still gliding. At 1 Hz, 48 kHz and 1.25 s: 60000
    // samples times 2 pi / 48000 is 2.5 pi, which wraps to pi/2.
    phase = wrapPhase (std::round (positionSeconds * sampleRate) * phaseIncrement + phaseOffsetRadians);
}

void LfoOscillator::resetPhase (double newPhaseRadians) noexcept
{
    endLevelGlide();
    // A NaN also fails this comparison and gives 0.
    phase = newPhaseRadians > 0.0 ? wrapPhase (newPhaseRadians) : 0.0;
}

void LfoOscillator::endLevelGlide() noexcept
{
    // Jumps the level to its target and sets the step count of later glides from the current
    // sample rate: 0.05 s at 48 kHz gives 2400 steps.
    level.countdown = 0;
    level.current = level.target;
    level.steps = (int) std::floor (levelGlideSeconds * sampleRate);
}

float LfoOscillator::getNextValue() noexcept
{
    if (rateGlide.isSmoothing())
        phaseIncrement = (double) rateGlide.getNextValue() * twoPi / sampleRate;

    const auto value = getShapeValue();
    advancePhase();
    return level.getNextValue() * value;
}

void LfoOscillator::advancePhase() noexcept
{
    phase += phaseIncrement;

    // Written as a negated range test so that NaN also takes the wrapping path; a phase already in
    // range skips the fmod.
    if (! (phase >= 0.0 && phase < twoPi))
        phase = wrapPhase (phase);
}

void LfoOscillator::skip (int numSamples) noexcept
{
    // Sample-and-hold draws whenever the square's sign changes, so each sample's shape is
    // evaluated to keep the random draws identical to per-sample calls.
    if (shape == sampleAndHold)
    {
        for (int i = 0; i < numSamples; ++i)
            getNextValue();

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (rateGlide.isSmoothing())
            phaseIncrement = (double) rateGlide.getNextValue() * twoPi / sampleRate;

        advancePhase();
    }

    // Other shapes depend only on the phase, so the level glide advances all at once.
    level.skip (numSamples);
}

void LfoOscillator::fillBlock (float* destination, int numSamples) noexcept
{
    if (shape != sine)
    {
        for (int i = 0; i < numSamples; ++i)
            destination[i] = getNextValue();

        return;
    }

    // Phases are gathered into a stack buffer first, so the sine loop after it has no glide checks
    // in it.
    constexpr int chunk = 256;
    double phases[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = std::min (chunk, numSamples - start);
        auto* out = destination + start;

        for (int i = 0; i < n; ++i)
        {
            if (rateGlide.isSmoothing())
                phaseIncrement = (double) rateGlide.getNextValue() * twoPi / sampleRate;

            phases[i] = phase;
            advancePhase();
        }

        for (int i = 0; i < n; ++i)
            out[i] = (float) sineOfPhase (phases[i]);

        if (level.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                out[i] = level.getNextValue() * out[i];
        }
        else
        {
            // With no level glide running, every sample uses the target, which is read once per
            // chunk.
            const auto resting = level.target.load();

            for (int i = 0; i < n; ++i)
                out[i] = resting * out[i];
        }
    }
}

float LfoOscillator::getShapeValue() noexcept
{
    // Computed for every shape because square and sample-and-hold both use it; with a pulse width
    // of 0.5 the square is high for phases below pi.
    const auto squareIsHigh = phase < (double) pulseWidth * twoPi;

    switch (shape)
    {
        case sine:
            return (float) sineOfPhase (phase);

        case triangle:
        {
            // The shift by pi/2 puts the zero crossing at phase 0 and the peak at pi/2. Phase pi/2
            // gives shifted = pi, d = 1, value 3 - 2 = 1; phase 3 pi/2 wraps to 0, value -1.
            auto shifted = phase + pi * 0.5;

            if (shifted >= twoPi)
                shifted -= twoPi;

            const auto d = (float) (shifted / pi);
            return shifted < pi ? 2.0f * d - 1.0f : 3.0f - 2.0f * d;
        }

        // Each ramp runs between -1 at phase 0 and just short of the opposite end before 2 pi.
        case rampUp:    return (float) (phase / pi - 1.0);
        case rampDown:  return (float) (1.0 - phase / pi);
        case square:    return squareIsHigh ? 1.0f : -1.0f;
        // Half a cosine cycle over the whole phase, from cos (pi) = -1 at phase 0 up to cos (2 pi)
        // = 1.
        case sineUp:    return (float) std::cos (phase * 0.5 + (double) juce::MathConstants<float>::pi);
        case sineDown:  return (float) std::cos (phase * 0.5);
        // (1 + phase)^-phase is 1 at phase 0, 0.5 at phase 1 and a few millionths near 2 pi, so
        // expUp runs -1, 0, almost +1.
        case expUp:     return (float) (1.0 - 2.0 * std::pow (1.0 + phase, -phase));
        case expDown:   return (float) (2.0 * std::pow (1.0 + phase, -phase) - 1.0);

        case sampleAndHold:
        {
            // heldSign starts at -1, so with a positive pulse width the first sample at phase 0
            // draws at once.
            const auto sign = squareIsHigh ? 1 : -1;

            if (sign != heldSign)
            {
                heldSign = sign;
                const auto previous = heldValue;
                // nextFloat's [0, 1) maps to [-1, 1). An equal draw is retried once, so each flip
                // almost always changes the value.
                heldValue = 2.0f * (random.nextFloat() - 0.5f);

                if (heldValue == previous)
                    heldValue = 2.0f * (random.nextFloat() - 0.5f);
            }

            return heldValue;
        }

        default:
            return 0.0f;
    }
}
