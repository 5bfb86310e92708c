#include "processor/OutputStage.h"

#include "engine/FastTanh.h"
#include "engine/StereoBufferHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
/** NaN-safe: a NaN gives the lower bound. */
float clampTo (float lower, float upper, float v) noexcept
{
    return v > lower ? (v < upper ? v : upper) : lower;
}
} // namespace

void OutputStage::prepare (double sampleRate, int maximumBlockSize)
{
    if (! (sampleRate > 0.0) || maximumBlockSize <= 0)
        return;

    chorus.prepare (sampleRate, maximumBlockSize);
    phaser.prepare (sampleRate, maximumBlockSize);
    compressor.prepare (sampleRate);
    preparedBlockSize = maximumBlockSize;

    effectInput.setSize (2, maximumBlockSize, false, false, true);
    effectInputWeights.allocate ((size_t) maximumBlockSize, false);
    effectOutputWeights.allocate ((size_t) maximumBlockSize, false);
    prepareEffectSwitch (chorusSwitch, sampleRate);
    prepareEffectSwitch (phaserSwitch, sampleRate);
    compressorFade.prepare (sampleRate);
    waveshaperFade.prepare (sampleRate);

    // Preparing clears the effects and ends their glides: no fade is left to finish.
    landSwitches();

    waveshaperDrive.reset (sampleRate);
    waveshaperCeiling.reset (sampleRate);
    driveTiming.prepare (sampleRate);
    ceilingTiming.prepare (sampleRate);
}

void OutputStage::prepareEffectSwitch (EffectSwitch& s, double sampleRate) noexcept
{
    s.fade.prepare (sampleRate, effectFadeSeconds);
    s.blend.prepare (sampleRate, effectFadeSeconds);
}

void OutputStage::reset() noexcept
{
    chorus.reset();
    phaser.reset();
    compressor.reset();

    // As the effects' own glides, the fades in and out end with the signal's history.
    landSwitches();
}

void OutputStage::snapToTargets() noexcept
{
    snapWaveshaperToTargets (nullptr);
    compressor.snapToTargets();
    landSwitches();
}

void OutputStage::landSwitches() noexcept
{
    for (auto* s : { &chorusSwitch, &phaserSwitch })
    {
        s->fade.jumpTo (s->fade.isOn());
        s->blend.awaken();
    }

    switchesJump = true;
}

void OutputStage::snapWaveshaperToTargets (LinearRamp* mix) noexcept
{
    waveshaperDrive.reset (waveshaperDrive.sampleRate);
    waveshaperCeiling.reset (waveshaperCeiling.sampleRate);
    driveTiming.forget();
    ceilingTiming.forget();

    if (mix != nullptr)
        mix->skip (mix->countdown.load());
}

void OutputStage::setEffectMix (modulationEffect::Effect& effect, EffectSwitch& s, float mix) noexcept
{
    if (! (mix > 0.0f))
    {
        s.fade.set (false);
        return;
    }

    effect.setMix (mix);

    if (s.isResting())
    {
        // Silent so far: it starts afresh where its controls stand.
        effect.reset();
        s.blend.rest();
    }

    s.fade.set (true);
}

void OutputStage::setChorus (float rateHz, float depth, float feedback, float mix) noexcept
{
    chorus.setRate (clampTo (0.0f, 99.0f, rateHz));
    chorus.setDepth (clampTo (0.0f, 1.0f, depth));
    chorus.setFeedback (clampTo (-1.0f, 1.0f, feedback));
    setEffectMix (chorus, chorusSwitch, clampTo (0.0f, 1.0f, mix));
}

void OutputStage::setPhaser (float rateHz, float depth, float feedback, float mix) noexcept
{
    phaser.setRate (clampTo (0.0f, 99.0f, rateHz));
    phaser.setDepth (clampTo (0.0f, 1.0f, depth));
    phaser.setFeedback (clampTo (-1.0f, 1.0f, feedback));
    setEffectMix (phaser, phaserSwitch, clampTo (0.0f, 1.0f, mix));
}

void OutputStage::setCompressor (float thresholdDb, float ratio, float attackMs, float releaseMs) noexcept
{
    const auto threshold = clampTo (-100.0f, 0.0f, thresholdDb);
    compressor.setSetting ({ threshold, clampTo (1.0f, 100.0f, ratio), makeUpGain (threshold / -100.0f) });
    compressor.setAttack (clampTo (0.0f, 300.0f, attackMs));
    compressor.setRelease (clampTo (10.0f, 3000.0f, releaseMs));
}

void OutputStage::setWaveshaper (float drive, float ceiling, const BlockStart& now) noexcept
{
    if (std::isfinite (drive))
        waveshaperDrive.glideTo (drive, now, driveTiming);

    if (std::isfinite (ceiling))
        waveshaperCeiling.glideTo (ceiling, now, ceilingTiming);
}

float OutputStage::makeUpGain (float thresholdNormalised) noexcept
{
    const auto t = clampTo (0.0f, 1.0f, thresholdNormalised);
    return 1.0f + 14.0f * t * t;
}

float OutputStage::shape (float x, float drive, float ceiling, float mix) noexcept
{
    return shapeNormalised (x, drive, ceiling, normalisationFor (drive), mix);
}

float OutputStage::normalisationFor (float drive) noexcept
{
    const auto norm = (float) kestra::fastTanh (drive);
    return (norm == 0.0f || std::isnan (norm)) ? 1.0f : 1.0f / norm;
}

float OutputStage::shapeNormalised (float x, float drive, float ceiling, float inverse, float mix) noexcept
{
    const auto y = (float) (kestra::fastTanh ((double) x * drive) * ceiling * inverse);
    return x * (1.0f - mix) + y * mix;
}

float OutputStage::clampSample (float x) noexcept
{
    if (std::isnan (x))
        return 0.0f;

    return x > -clampLevel ? (x < clampLevel ? x : clampLevel) : -clampLevel;
}

double OutputStage::phaserLoopRadius (double p, double fb) noexcept
{
    // The loop's poles are the zeros of z (z - p)^6 + fb (1 - p z)^6. With z = p + (1 - p^2) u
    // the six that gather near p spread out to a unit scale: (1 - p^2) u^7 + p u^6 + fb (1 - p u)^6.
    const auto spread = 1.0 - p * p;
    double coefficients[8] { spread, p };

    constexpr double binomial[] { 1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0 };

    for (int k = 0; k <= 6; ++k)
        coefficients[7 - k] += fb * binomial[k] * std::pow (-p, (double) k);

    // A bound that holds whatever the roots: on a circle |z| = rho beyond p, |A| of each
    // all-pass A (z) = (1 - p z) / (z - p) is largest at z = rho, so once fb |A (rho)|^6 / rho < 1
    // nothing outside the circle can cancel 1 + fb z^-1 A (z)^6, and every pole lies within it.
    const auto loopGain = [p, fb] (double rho) { return fb * std::pow ((1.0 - p * rho) / (rho - p), 6.0) / rho; };
    auto inside = p, outside = 1.0;

    for (int step = 0; step < 60; ++step)
    {
        const auto middle = 0.5 * (inside + outside);

        if (loopGain (middle) < 1.0)
            outside = middle;
        else
            inside = middle;
    }

    std::complex<double> roots[7];

    if (! kestra::Ringing::findRoots (coefficients, 7, roots))
        return outside;

    double largest = 0.0;

    for (const auto& u : roots)
        largest = std::max (largest, std::abs (p + spread * u));

    return std::min (largest, outside);
}

kestra::Ringing OutputStage::chorusRinging (double sampleRate, float depth, float feedback, float mix) noexcept
{
    if (! (mix > 0.0f))
        return {};

    // The chorus as this stage leaves it (ChorusEffect): a 7 ms centre delay, swept by up to 10 ms
    // at full depth; its feedback returns one sample after the interpolated delay line.
    const auto longestDelay = (7.0 + 10.0 * clampTo (0.0f, 1.0f, depth)) * 0.001 * sampleRate + 2.0;
    const auto fb = (double) clampTo (0.0f, ChorusEffect::largestFeedback, feedback);

    kestra::Ringing r;
    r.delaySamples = longestDelay;

    if (fb > 0.0)
    {
        r.poleRadius = std::pow (fb, 1.0 / longestDelay);
        r.order = 1;
    }

    r.gain = (1.0 - mix) + mix / (1.0 - fb);
    return r;
}

kestra::Ringing OutputStage::phaserRinging (double sampleRate, float depth, float feedback, float mix) noexcept
{
    if (! (mix > 0.0f))
        return {};

    // The phaser as this stage leaves it (PhaserEffect): six first-order all-passes whose
    // frequency sweeps around the middle of a log scale from 20 Hz to 20 kHz (stopping at
    // 0.49 fs), over all of it at full depth, with the output fed back one sample later, negated.
    const auto bottom = (double) PhaserEffect::scaleBottomHz;
    const auto lowestPosition = 0.5 - 0.5 * (double) clampTo (0.0f, 1.0f, depth);
    const auto lowest = std::min (0.49 * sampleRate, bottom * std::pow ((double) PhaserEffect::scaleTopHz / bottom, lowestPosition));
    const auto g = std::tan (juce::MathConstants<double>::pi * lowest / sampleRate);
    const auto p = std::max ((1.0 - g) / (1.0 + g), 0.0); // each all-pass's pole; the slowest at the lowest frequency
    const auto fb = (double) clampTo (0.0f, PhaserEffect::largestFeedback, feedback);

    kestra::Ringing r;
    r.poleRadius = p;
    r.order = fb > 0.0 ? 7 : 6;

    if (fb > 0.0)
        r.poleRadius = phaserLoopRadius (p, fb);

    r.gain = (1.0 - mix) + mix / (1.0 - fb);
    return r;
}

double OutputStage::waveshaperGain (float drive, float ceiling, float mix) noexcept
{
    const auto m = (double) clampTo (0.0f, 1.0f, mix);
    return (1.0 - m) + m * (double) drive * (double) std::abs (ceiling) * (double) normalisationFor (drive);
}

void OutputStage::process (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry, int numSamples,
                           const Controls& controls, BypassCrossfader& crossfader) noexcept
{
    jassert (block.getNumChannels() >= 2 && dry.getNumChannels() >= 2);
    jassert (numSamples <= block.getNumSamples() && numSamples <= dry.getNumSamples());

    numSamples = juce::jmin (numSamples, block.getNumSamples(), dry.getNumSamples());

    if (numSamples <= 0 || preparedBlockSize <= 0)
        return;

    if (numSamples <= preparedBlockSize)
    {
        processSubBlock (block, dry, numSamples, controls, crossfader);
        return;
    }

    // The effects' internal buffers hold one prepared block: feed them views no longer than that.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> blockView (block.getArrayOfWritePointers(), 2, start, length);
        juce::AudioBuffer<float> dryView (dry.getArrayOfWritePointers(), 2, start, length);
        processSubBlock (blockView, dryView, length, controls, crossfader);
    }
}

namespace
{
/** The processed sample y crossfaded with its input x at the weight w; y itself at 1. */
float blend (float x, float y, float w) noexcept
{
    return w >= 1.0f ? y : x + w * (y - x);
}
} // namespace

void OutputStage::compress (juce::AudioBuffer<float>& block, int n) noexcept
{
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    if (! compressorFade.isHeard())
    {
        // Its gain stays out of the signal, but its envelope listens, so that it is switched on
        // at the gain it would have settled at for what it hears now.
        compressor.followInput (left, right, n);
        return;
    }

    if (compressorFade.isMoving())
    {
        // Frame by frame: a new setting on its way moves in between, and the compressed signal
        // is crossfaded with its input at the switch's weight.
        for (int i = 0; i < n; ++i)
        {
            const auto w = compressorFade.next();
            compressor.advance();
            left[i] = blend (left[i], compressor.processSample (0, left[i]), w);
            right[i] = blend (right[i], compressor.processSample (1, right[i]), w);
        }
    }
    else if (compressor.isMoving())
    {
        // Frame by frame, a new setting on its way moving in between.
        for (int i = 0; i < n; ++i)
        {
            compressor.advance();
            left[i] = compressor.processSample (0, left[i]);
            right[i] = compressor.processSample (1, right[i]);
        }
    }
    else
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = block.getWritePointer (c);

            for (int i = 0; i < n; ++i)
                samples[i] = compressor.processSample (c, samples[i]);
        }
    }

    if (kestra::zeroNonFiniteSamples (block, n) > 0)
        compressor.reset();
}

void OutputStage::runEffect (modulationEffect::Effect& effect, EffectSwitch& s, juce::AudioBuffer<float>& block, int n) noexcept
{
    if (s.isResting())
        return;

    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    if (! s.fade.isMoving() && s.blend.isAwake())
    {
        effect.process (left, right, n);
    }
    else
    {
        // The effect hears a share of its input, and its change to that is heard at the fade's
        // weight (SwitchBlend).
        kestra::copyStereoBuffer (effectInput, block, n);

        for (int i = 0; i < n; ++i)
        {
            const auto weights = s.blend.next (s.fade.next());
            effectInputWeights[i] = weights.input;
            effectOutputWeights[i] = weights.output;
            left[i] *= weights.input;
            right[i] *= weights.input;
        }

        effect.process (left, right, n);

        const auto* inputLeft = effectInput.getReadPointer (0);
        const auto* inputRight = effectInput.getReadPointer (1);

        for (int i = 0; i < n; ++i)
        {
            const auto heardLeft = effectInputWeights[i] * inputLeft[i];
            const auto heardRight = effectInputWeights[i] * inputRight[i];
            left[i] = inputLeft[i] + effectOutputWeights[i] * (left[i] - heardLeft);
            right[i] = inputRight[i] + effectOutputWeights[i] * (right[i] - heardRight);
        }
    }

    if (kestra::zeroNonFiniteSamples (block, n) > 0)
        effect.reset();
}

void OutputStage::shapeWaves (float* left, float* right, int n, const Controls& controls) noexcept
{
    if (! waveshaperFade.isHeard() || controls.waveshaperMix == nullptr)
        return;

    auto& mixRamp = *controls.waveshaperMix;

    if (! waveshaperFade.isMoving() && ! mixRamp.isSmoothing() && ! waveshaperDrive.isSmoothing() && ! waveshaperCeiling.isSmoothing())
    {
        // At rest: one normalisation for the whole block.
        const auto mix = mixRamp.target.load();
        const auto drive = waveshaperDrive.target.load();
        const auto ceiling = waveshaperCeiling.target.load();
        const auto inverse = normalisationFor (drive);

        for (int i = 0; i < n; ++i)
        {
            left[i] = shapeNormalised (left[i], drive, ceiling, inverse, mix);
            right[i] = shapeNormalised (right[i], drive, ceiling, inverse, mix);
        }

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // The switch's weight scales the mix, which blends the shaped signal with its input.
        const auto mix = mixRamp.getNextValue() * waveshaperFade.next();
        const auto drive = waveshaperDrive.getNextValue();
        const auto ceiling = waveshaperCeiling.getNextValue();
        const auto inverse = normalisationFor (drive); // one per frame, for both channels
        left[i] = shapeNormalised (left[i], drive, ceiling, inverse, mix);
        right[i] = shapeNormalised (right[i], drive, ceiling, inverse, mix);
    }
}

void OutputStage::processSubBlock (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry, int n,
                                   const Controls& controls, BypassCrossfader& crossfader) noexcept
{
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    // The first block after a preparation or reset finds its sections as they stand.
    if (std::exchange (switchesJump, false))
    {
        compressorFade.jumpTo (controls.compressorOn);
        waveshaperFade.jumpTo (controls.waveshaperOn);
    }

    // A section switched on starts from the settings its controls show: what was moved while it
    // was off lands at once instead of moving from the settings it was switched off with.
    if (controls.compressorOn && ! compressorFade.isHeard())
        compressor.snapToTargets();

    if (controls.waveshaperOn && ! waveshaperFade.isHeard())
        snapWaveshaperToTargets (controls.waveshaperMix);

    compressorFade.set (controls.compressorOn);
    waveshaperFade.set (controls.waveshaperOn);

    compress (block, n);
    runEffect (chorus, chorusSwitch, block, n);
    runEffect (phaser, phaserSwitch, block, n);
    shapeWaves (left, right, n, controls);

    const auto* dryLeft = dry.getReadPointer (0);
    const auto* dryRight = dry.getReadPointer (1);

    if (controls.wet != nullptr && controls.dry != nullptr && ! controls.wet->isSmoothing() && ! controls.dry->isSmoothing())
    {
        const auto w = controls.wet->target.load();
        const auto v = controls.dry->target.load();

        for (int i = 0; i < n; ++i)
        {
            left[i] = left[i] * w + dryLeft[i] * v;
            right[i] = right[i] * w + dryRight[i] * v;
        }
    }
    else if (controls.wet != nullptr && controls.dry != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto w = controls.wet->getNextValue();
            const auto v = controls.dry->getNextValue();
            left[i] = left[i] * w + dryLeft[i] * v;
            right[i] = right[i] * w + dryRight[i] * v;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        left[i] = clampSample (left[i]);
        right[i] = clampSample (right[i]);
    }

    if (controls.softClip)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = (float) kestra::fastTanh (left[i]);
            right[i] = (float) kestra::fastTanh (right[i]);
        }
    }

    crossfader.process (block, dry, n);
}
