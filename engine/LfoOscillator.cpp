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

    phase = std::fmod (phase, twoPi);

    if (phase < 0.0)
        phase += twoPi;

    // A tiny negative remainder plus 2 pi rounds to 2 pi itself.
    return phase < twoPi ? phase : 0.0;
}

bool isNearlyEqual (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

void LfoOscillator::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;

    if (rateGlide.isSmoothing())
        rateGlide.getNextValue();

    phaseIncrement = (double) rateGlide.current * twoPi / sampleRate;
    endLevelGlide();
    phase = 0.0;
}

void LfoOscillator::setRate (double newRateHz) noexcept
{
    if (newRateHz == rate || ! std::isfinite (newRateHz))
        return;

    rate = newRateHz;
    rateGlide.setTarget ((float) newRateHz);
}

void LfoOscillator::setTargetValue (float newLevel) noexcept
{
    if (isNearlyEqual (newLevel, level.target))
        return;

    level.setTarget (newLevel);
}

void LfoOscillator::syncPhase (double positionSeconds, double phaseOffsetRadians) noexcept
{
    phase = wrapPhase (std::round (positionSeconds * sampleRate) * phaseIncrement + phaseOffsetRadians);
}

void LfoOscillator::resetPhase (double newPhaseRadians) noexcept
{
    endLevelGlide();
    phase = newPhaseRadians > 0.0 ? wrapPhase (newPhaseRadians) : 0.0;
}

void LfoOscillator::endLevelGlide() noexcept
{
    level.countdown = 0;
    level.current = level.target;
    level.steps = (int) std::floor (levelGlideSeconds * sampleRate);
}

float LfoOscillator::getNextValue() noexcept
{
    if (rateGlide.isSmoothing())
        phaseIncrement = (double) rateGlide.getNextValue() * twoPi / sampleRate;

    const auto value = getShapeValue();

    phase += phaseIncrement;

    if (! (phase >= 0.0 && phase < twoPi))
        phase = wrapPhase (phase);

    return level.getNextValue() * value;
}

float LfoOscillator::getShapeValue() noexcept
{
    const auto squareIsHigh = phase < (double) pulseWidth * twoPi;

    switch (shape)
    {
        case sine:
            return (float) std::sin (phase);

        case triangle:
        {
            auto shifted = phase + pi * 0.5;

            if (shifted >= twoPi)
                shifted -= twoPi;

            const auto d = (float) (shifted / pi);
            return shifted < pi ? 2.0f * d - 1.0f : 3.0f - 2.0f * d;
        }

        case rampUp:    return (float) (phase / pi - 1.0);
        case rampDown:  return (float) (1.0 - phase / pi);
        case square:    return squareIsHigh ? 1.0f : -1.0f;
        case sineUp:    return (float) std::cos (phase * 0.5 + (double) juce::MathConstants<float>::pi);
        case sineDown:  return (float) std::cos (phase * 0.5);
        case expUp:     return (float) (1.0 - 2.0 * std::pow (1.0 + phase, -phase));
        case expDown:   return (float) (2.0 * std::pow (1.0 + phase, -phase) - 1.0);

        case sampleAndHold:
        {
            const auto sign = squareIsHigh ? 1 : -1;

            if (sign != heldSign)
            {
                heldSign = sign;
                const auto previous = heldValue;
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
