#include "engine/StateVariableFilter.h"

namespace
{
float qFromResonance (float resonance) noexcept
{
    return (float) (1.0 / (2.0 * (1.0 - (double) resonance)));
}

float limitResonance (float resonance) noexcept
{
    return juce::jlimit (0.0f, StateVariableFilter::maximumResonance, resonance);
}

/** The controls ask for 20 kHz at most, which at 44.1 kHz is the sharpest design the filter
    plays. Below 44.1 kHz a cutoff nearer half the rate would put the poles so close to it that a
    resonant filter rings for seconds, and the single-precision state loses hold of it
    altogether (tan (pi fc / fs) runs into the thousands). There the cutoff stops where 20 kHz
    stands at 44.1 kHz, relative to the rate: the top of the range plays the same filter at
    every such rate, scaled in frequency. */
constexpr double sharpestDesignRate = 44100.0;
constexpr double highestRequestedCutoff = 20000.0;

float maximumCutoffFor (double sampleRate) noexcept
{
    if (sampleRate < sharpestDesignRate)
        return (float) (sampleRate * (highestRequestedCutoff / sharpestDesignRate));

    return juce::jmin (((float) sampleRate - 2.0f) * 0.5f, 22000.0f);
}

float warp (float cutoffHz, double sampleRate) noexcept
{
    return std::tan ((float) (2.0 * (double) cutoffHz * juce::MathConstants<double>::pi) * (1.0f / (float) sampleRate) * 0.5f);
}

float dampingFor (float q) noexcept
{
    return 1.0f / (2.0f * q);
}
} // namespace

StateVariableFilter::Coefficients StateVariableFilter::coefficientsFor (float cutoffHz, float resonance, double sampleRate) noexcept
{
    return { warp (juce::jlimit (1.0f, maximumCutoffFor (sampleRate), cutoffHz), sampleRate),
             dampingFor (qFromResonance (limitResonance (resonance))) };
}

std::complex<double> StateVariableFilter::responseAt (const Coefficients& c, int output, double frequencyHz, double sampleRate) noexcept
{
    // processSample() as transfer functions of w = 1/z, over the denominator that ringing()
    // describes: lp = g^2 (1 + w)^2 / D, bp = g (1 - w^2) / D, hp = (1 - w)^2 / D.
    const auto w = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / sampleRate);
    const auto g = (double) c.g;
    const auto twoR = 2.0 * (double) c.damping;
    const auto d = (1.0 + twoR * g + g * g) + 2.0 * (g * g - 1.0) * w + (1.0 - twoR * g + g * g) * w * w;
    const auto lp = g * g * (1.0 + w) * (1.0 + w) / d;
    const auto bp = g * (1.0 - w * w) / d;
    const auto hp = (1.0 - w) * (1.0 - w) / d;

    switch (output)
    {
        case lowPass:          return lp;
        case bandPass:         return bp;
        case highPass:         return hp;
        case unitGainBandPass: return twoR * bp;
        case bandBoost:        return 1.0;
        case notch:            return 1.0 - twoR * bp;
        case allPass:          return 1.0 - 2.0 * twoR * bp;
        case peak:             return lp - hp;
        default:               return 0.0;
    }
}

kestra::Ringing StateVariableFilter::ringing (double sampleRate, float cutoffHz, float resonance, int output) noexcept
{
    // The trapezoidal integrators make the bilinear transform of s^2 + 2R s + 1 at the
    // prewarped cutoff: (1 + 2Rg + g^2) + 2 (g^2 - 1) z^-1 + (1 - 2Rg + g^2) z^-2.
    const auto cutoff = (double) juce::jlimit (1.0f, maximumCutoffFor (sampleRate), cutoffHz);
    const auto g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const auto damping = 1.0 - (double) limitResonance (resonance);
    const auto a0 = 1.0 + 2.0 * damping * g + g * g;

    kestra::Ringing r;
    r.poleRadius = kestra::Ringing::secondOrderPoleRadius (2.0 * (g * g - 1.0) / a0, (1.0 - 2.0 * damping * g + g * g) / a0);
    r.order = 2;

    const auto q = 1.0 / (2.0 * damping);

    switch (output)
    {
        case lowPass:
        case highPass:  r.gain = kestra::Ringing::resonancePeak (q); break;
        case bandPass:  r.gain = q; break;
        case bandBoost:
        case peak:      r.gain = 1.0 + 2.0 * kestra::Ringing::resonancePeak (q); break;
        default:        r.gain = 1.0; break; // the unit-gain band-pass, the notch and the all-pass
    }

    return r;
}

void StateVariableFilter::prepare (double newSampleRate) noexcept
{
    if (newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    maximumCutoff = maximumCutoffFor (newSampleRate);
    cutoffTiming.prepare (newSampleRate);
    resonanceTiming.prepare (newSampleRate);

    for (auto* ramp : { &cutoffRamp, &resonanceRamp, &amountRamp })
        ramp->reset (newSampleRate);

    cutoffTarget = juce::jmin (maximumCutoff, cutoffTarget.load());
    cutoffRamp.target = cutoffRamp.current = std::log (cutoffTarget.load());
    cutoff = cutoffTarget;
    setQ (resonanceRamp.target);
    amount = amountRamp.target;
    updateCoefficients();
}

void StateVariableFilter::reset() noexcept
{
    for (int channel = 0; channel < 2; ++channel)
        s1[channel] = s2[channel] = 0.0f;

    g = 1.0f;
    damping = 1.0f;
    amountCoefficient = 0.0f;

    for (auto* ramp : { &cutoffRamp, &resonanceRamp, &amountRamp })
        ramp->reset (sampleRate);

    forgetTiming();

    if (const auto target = cutoffTarget.load(); target <= maximumCutoff)
        cutoff = target;
    else
        glideCutoffTo (maximumCutoff, {});

    setQ (resonanceRamp.target);
    amount = amountRamp.target;
}

void StateVariableFilter::settle() noexcept
{
    const auto moving = cutoffRamp.isSmoothing() || resonanceRamp.isSmoothing() || amountRamp.isSmoothing();
    const auto holdsSignal = s1[0] != 0.0f || s1[1] != 0.0f || s2[0] != 0.0f || s2[1] != 0.0f;

    if (moving || holdsSignal)
    {
        reset();
        updateCoefficients();
    }
}

void StateVariableFilter::setCutoff (float newCutoffHz, const BlockStart& now) noexcept
{
    if (std::isfinite (newCutoffHz))
        glideCutoffTo (juce::jlimit (1.0f, maximumCutoff, newCutoffHz), now);
}

void StateVariableFilter::glideCutoffTo (float hz, const BlockStart& now) noexcept
{
    if (hz == cutoffTarget.load())
        return;

    cutoffRamp.glideTo (std::log (hz), now, cutoffTiming);
    cutoffTarget = hz;
}

void StateVariableFilter::forgetTiming() noexcept
{
    cutoffTiming.forget();
    resonanceTiming.forget();
}

void StateVariableFilter::setCutoffImmediate (float newCutoffHz) noexcept
{
    if (! std::isfinite (newCutoffHz))
        return;

    cutoff = juce::jlimit (1.0f, maximumCutoff, newCutoffHz);
    cutoffTarget = cutoff;
    cutoffRamp.target = cutoffRamp.current = std::log (cutoff.load());
    cutoffRamp.countdown = -1;
    cutoffTiming.forget();
}

void StateVariableFilter::setResonance (float newResonance, const BlockStart& now) noexcept
{
    if (std::isfinite (newResonance))
        resonanceRamp.glideTo (limitResonance (newResonance), now, resonanceTiming);
}

void StateVariableFilter::setResonanceImmediate (float newResonance) noexcept
{
    if (! std::isfinite (newResonance))
        return;

    resonance = limitResonance (newResonance);
    setQ (resonance);
    resonanceRamp.target = resonanceRamp.current = resonance;
    resonanceRamp.countdown = -1;
    resonanceTiming.forget();
}

void StateVariableFilter::updateCoefficients() noexcept
{
    g = warp (cutoff, sampleRate);
    damping = dampingFor (q);
    amountCoefficient = amount;
}

void StateVariableFilter::setQ (float forResonance) noexcept
{
    qResonance = forResonance;
    q = qFromResonance (forResonance);
}

void StateVariableFilter::advanceRunningRamps() noexcept
{
    if (cutoffRamp.isSmoothing())
    {
        const auto logarithm = cutoffRamp.getNextValue();

        // The glide lands on the target in Hz itself, not on what the logarithm gives back.
        cutoff = cutoffRamp.isSmoothing() ? std::exp (logarithm) : cutoffTarget.load();
    }
    else
    {
        cutoff = cutoffTarget;
    }

    // q depends on the resonance alone: worked out again only when the resonance moved.
    if (const auto r = resonanceRamp.getNextValue(); r != qResonance)
        setQ (r);

    amount = amountRamp.getNextValue();
    updateCoefficients();
}

void StateVariableFilter::processMono (float* samples, int numSamples, int channel) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSampleSmoothed (samples[i], channel);
}

void StateVariableFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        advanceRamps();
        left[i] = processSample (left[i], 0);
        right[i] = processSample (right[i], 1);
    }
}
