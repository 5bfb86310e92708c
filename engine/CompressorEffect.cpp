/*
 * Turns settings into precomputed curves and runs the moves between them: Curve::of derives each
 * setting's linear and log forms once, setSetting starts a move or parks the newest setting behind
 * one, advance steps the smooth-step mix once per frame and then lands or chains on to the waiting
 * setting, and prepare and coefficientFor turn times into per-sample envelope coefficients.
 */
#include "engine/CompressorEffect.h"

CompressorEffect::Curve CompressorEffect::Curve::of (const Setting& s) noexcept
{
    Curve c;
    c.setting = s;
    c.threshold = juce::Decibels::decibelsToGain (s.thresholdDecibels, -200.0f);
    c.thresholdInverse = 1.0f / c.threshold;
    c.ratioInverse = 1.0f / s.ratio;
    c.makeUp = s.makeUpGain;
    c.logThresholdInverse = std::log (c.thresholdInverse);
    c.logMakeUp = std::log (s.makeUpGain);
    return c;
}

CompressorEffect::CompressorEffect() noexcept
{
    prepare (sampleRate);
}

void CompressorEffect::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    // At 48 kHz this gives 480 samples; the floor of 1 keeps a move at least one frame long.
    length = juce::jmax (1, (int) std::floor (0.01 * sampleRate));
    // The move in flight is ended before the new length applies, so remaining never exceeds
    // length.
    snapToTargets();
    setAttack (attackMs);
    setRelease (releaseMs);
    reset();
}

void CompressorEffect::reset() noexcept
{
    envelope = {};
}

void CompressorEffect::followInput (const float* left, const float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        follow (0, left[i]);
        follow (1, right[i]);
    }

    // A non-finite sample would hold the envelope at NaN or infinity until the next reset.
    if (! std::isfinite (envelope[0] + envelope[1]))
        reset();
}

void CompressorEffect::setSetting (const Setting& setting) noexcept
{
    jassert (setting.ratio >= 1.0f && setting.makeUpGain > 0.0f);

    if (isMoving())
    {
        waiting = setting;
        // When the setting equals the move's own target, nothing waits.
        hasWaiting = setting != next.setting;
    }
    else if (setting != current.setting)
    {
        startMove (setting);
    }
}

void CompressorEffect::startMove (const Setting& setting) noexcept
{
    next = Curve::of (setting);
    remaining = length;
    mix = 0.0f;
}

void CompressorEffect::advance() noexcept
{
    if (remaining <= 0)
        return;

    if (--remaining > 0)
    {
        // With length 4, remaining 3, 2 and 1 give p 0.25, 0.5 and 0.75 and mix 0.15625, 0.5 and
        // 0.84375; at 0 the move lands.
        const auto p = 1.0f - (float) remaining / (float) length;
        mix = p * p * (3.0f - 2.0f * p);
        return;
    }

    current = next;

    if (hasWaiting)
    {
        hasWaiting = false;
        startMove (waiting);
    }
}

void CompressorEffect::snapToTargets() noexcept
{
    // A waiting setting is taken at once, skipping the move towards it.
    if (hasWaiting)
        next = Curve::of (waiting);

    if (isMoving() || hasWaiting)
        current = next;

    remaining = 0;
    hasWaiting = false;
}

void CompressorEffect::setAttack (float milliseconds) noexcept
{
    attackMs = milliseconds;
    attackCoefficient = coefficientFor (milliseconds);
}

void CompressorEffect::setRelease (float milliseconds) noexcept
{
    releaseMs = milliseconds;
    releaseCoefficient = coefficientFor (milliseconds);
}

float CompressorEffect::coefficientFor (float milliseconds) const noexcept
{
    // The envelope keeps this much of its distance to the input per sample: e^(-2 pi / (time x rate)).
    const auto factor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    // At 44.1 kHz, 100 ms gives exp(-0.0014248), about 0.99858; a coefficient of 0 makes the
    // envelope jump straight to the level.
    return milliseconds < 1.0e-3f ? 0.0f : (float) std::exp (factor / milliseconds);
}
