#include "processor/OutputStage.h"

#include "engine/FastTanh.h"
#include "engine/StereoBufferHelpers.h"

#include <cmath>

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

    const juce::dsp::ProcessSpec format { sampleRate, (juce::uint32) maximumBlockSize, 2 };
    chorus.prepare (format);
    phaser.prepare (format);
    compressor.prepare (format);
    preparedBlockSize = maximumBlockSize;

    waveshaperDrive.reset (sampleRate);
    waveshaperCeiling.reset (sampleRate);
}

void OutputStage::reset() noexcept
{
    chorus.reset();
    phaser.reset();
    compressor.reset();
}

void OutputStage::setChorus (float rateHz, float depth, float feedback, float mix) noexcept
{
    chorus.setRate (clampTo (0.0f, 99.0f, rateHz));
    chorus.setDepth (clampTo (0.0f, 1.0f, depth));
    chorus.setFeedback (clampTo (-1.0f, 1.0f, feedback));
    chorus.setMix (clampTo (0.0f, 1.0f, mix));
}

void OutputStage::setPhaser (float rateHz, float depth, float feedback, float mix) noexcept
{
    phaser.setRate (clampTo (0.0f, 99.0f, rateHz));
    phaser.setDepth (clampTo (0.0f, 1.0f, depth));
    phaser.setFeedback (clampTo (-1.0f, 1.0f, feedback));
    phaser.setMix (clampTo (0.0f, 1.0f, mix));
}

void OutputStage::setCompressor (float thresholdDb, float ratio, float attackMs, float releaseMs) noexcept
{
    compressor.setThreshold (clampTo (-100.0f, 0.0f, thresholdDb));
    compressor.setRatio (clampTo (1.0f, 100.0f, ratio));
    compressor.setAttack (clampTo (0.0f, 300.0f, attackMs));
    compressor.setRelease (clampTo (10.0f, 3000.0f, releaseMs));
}

void OutputStage::setWaveshaper (float drive, float ceiling) noexcept
{
    if (std::isfinite (drive))
        waveshaperDrive.setTarget (drive);

    if (std::isfinite (ceiling))
        waveshaperCeiling.setTarget (ceiling);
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

void OutputStage::processSubBlock (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry, int n,
                                   const Controls& controls, BypassCrossfader& crossfader) noexcept
{
    auto* left = block.getWritePointer (0);
    auto* right = block.getWritePointer (1);

    if (controls.compressorOn)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = block.getWritePointer (c);

            for (int i = 0; i < n; ++i)
                samples[i] = compressor.processSample (c, samples[i]);
        }

        const auto gain = makeUpGain (controls.compressorThresholdNormalised);

        if (! juce::approximatelyEqual (gain, 1.0f))
            block.applyGain (0, n, gain);

        if (kestra::zeroNonFiniteSamples (block, n) > 0)
            compressor.reset();
    }

    // A view of exactly n samples: the effects process whole blocks.
    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, n);
    juce::dsp::AudioBlock<float> audioBlock (view);
    juce::dsp::ProcessContextReplacing<float> context (audioBlock);

    chorus.process (context);

    if (kestra::zeroNonFiniteSamples (block, n) > 0)
        chorus.reset();

    phaser.process (context);

    if (kestra::zeroNonFiniteSamples (block, n) > 0)
        phaser.reset();

    if (controls.waveshaperOn && controls.waveshaperMix != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto mix = controls.waveshaperMix->getNextValue();
            const auto drive = waveshaperDrive.getNextValue();
            const auto ceiling = waveshaperCeiling.getNextValue();
            const auto inverse = normalisationFor (drive); // one per frame, for both channels
            left[i] = shapeNormalised (left[i], drive, ceiling, inverse, mix);
            right[i] = shapeNormalised (right[i], drive, ceiling, inverse, mix);
        }
    }

    const auto* dryLeft = dry.getReadPointer (0);
    const auto* dryRight = dry.getReadPointer (1);

    if (controls.wet != nullptr && controls.dry != nullptr)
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
