#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// A control that jumps must not click. Listened for as a user would: a 200 Hz sine at -12 dBFS
// through the plug-in, and the energy above 1.5 kHz around the change, made three ways: as one
// step (a knob turned in the editor), as a host's automation written once per block, and as the
// same change spread over 50 ms, written for every sample (the yardstick: no click).

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace smoothedControlsTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using vesk::test::setChoice;
using vesk::test::setNormalised;
using vesk::test::setPlain;

constexpr double toneHz = 200.0;
constexpr float toneAmplitude = 0.25118864f; // -12 dBFS
constexpr double bandFromHz = 1500.0;
constexpr double rampSeconds = 0.05;
constexpr int hostBlock = 512;

enum class Way { step, perBlock, perSample };

struct Change
{
    const char* parameter;
    float from, to; // normalised
};

/** The sine through a processor with nothing but the path under test: one slot without an IR
    (it passes its input), no EQ, no dry signal. setUp switches on and sets what the case needs;
    the parameter moves from `from` to `to` the given way: a step at `middle` (a block's start),
    or a ramp that passes `middle` halfway. */
juce::AudioBuffer<float> render (double rate, const std::function<void (Processor&)>& setUp, const Change& change, Way way,
                                 int middle, int length)
{
    Processor p;
    setChoice (p, "Convolution Mode", "SINGLE");
    setNormalised (p, "Dry", 0.0f);
    setNormalised (p, "EQ Enable 1", 0.0f);
    setNormalised (p, "EQ Enable 2", 0.0f);
    setUp (p);
    auto* parameter = vesk::test::parameterNamed (p, change.parameter);
    parameter->setValue (change.from);
    p.prepareToPlay (rate, hostBlock);

    juce::AudioBuffer<float> output (2, length);
    juce::MidiBuffer midi;
    const auto rampLength = (int) (rampSeconds * rate);
    const auto rampStart = middle - rampLength / 2;

    for (int start = 0; start < length;)
    {
        const auto inRamp = start >= rampStart && start < rampStart + rampLength;
        auto blockLength = juce::jmin (hostBlock, length - start);

        if (way == Way::perSample && inRamp)
            blockLength = 1;
        else if (way == Way::perSample && start < rampStart)
            blockLength = juce::jmin (blockLength, rampStart - start);

        if (way == Way::step && start == middle)
            parameter->setValue (change.to);
        else if (way != Way::step && start >= rampStart)
            parameter->setValue (change.from + (change.to - change.from) * juce::jmin (1.0f, (float) (start - rampStart) / (float) rampLength));

        juce::AudioBuffer<float> block (2, blockLength);

        for (int i = 0; i < blockLength; ++i)
        {
            const auto x = toneAmplitude * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (start + i) / rate);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, blockLength);

        start += blockLength;
    }

    return output;
}

/** The energy above bandFromHz of the left channel in a Hann window of `size` samples (a power of
    two) that starts at `start`. */
double bandEnergy (const juce::AudioBuffer<float>& audio, int start, int size, double rate)
{
    juce::dsp::FFT fft (juce::roundToInt (std::log2 (size)));
    std::vector<float> data ((size_t) (2 * size), 0.0f);

    for (int i = 0; i < size; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
        data[(size_t) i] = (float) (window * audio.getSample (0, start + i));
    }

    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    double sum = 0.0;

    for (int k = (int) std::ceil (bandFromHz * size / rate); k <= size / 2; ++k)
        sum += (double) data[(size_t) k] * (double) data[(size_t) k];

    return sum;
}

struct StepCase
{
    const char* name;
    double rate;
    std::function<void (Processor&)> setUp;
    Change change;
};

/** How much more energy above 1.5 kHz the step and the per-block automation leave than the
    per-sample 50 ms ramp, in dB. */
std::pair<double, double> clicksAboveTheRamp (const StepCase& c)
{
    // The step, and the ramps' middle, about 1 s in on a block's start; the window is centred
    // there, so that what the settings before and after leave in the band weighs alike.
    const auto middle = (int) c.rate / hostBlock * hostBlock;
    auto size = 1;

    while (size < (int) (0.25 * c.rate))
        size *= 2;

    const auto start = middle - size / 2;
    const auto length = start + size + hostBlock;

    double energy[3] {};

    for (const auto way : { Way::step, Way::perBlock, Way::perSample })
        energy[(int) way] = bandEnergy (render (c.rate, c.setUp, c.change, way, middle, length), start, size, c.rate);

    // Below the noise a 16-bit render of the same audio carries in the band (rounding, variance
    // LSB^2 / 12, white), nothing is a click: a ramp that leaves the band all but empty is no
    // yardstick.
    const auto lsb = 1.0 / 32768.0;
    const auto bins = size / 2 - (int) std::ceil (bandFromHz * size / c.rate) + 1;
    const auto noiseFloor = lsb * lsb / 12.0 * 0.375 * size * bins;
    const auto reference = juce::jmax (energy[(int) Way::perSample], noiseFloor);

    return { 10.0 * std::log10 (energy[(int) Way::step] / reference), 10.0 * std::log10 (energy[(int) Way::perBlock] / reference) };
}

void compressor (Processor& p, float thresholdDb, float ratio)
{
    setNormalised (p, "Compressor Enable", 1.0f);
    setNormalised (p, "Compressor Threshold", thresholdDb / -100.0f);
    setPlain (p, "Compressor Ratio", ratio);
}

float ratioPosition (float ratio)
{
    return juce::NormalisableRange<float> (1.0f, 100.0f, 0.0f, 0.25f).convertTo0to1 (ratio);
}

void filter (Processor& p, const char* type)
{
    setNormalised (p, "Filter Enable IR1", 1.0f);
    setChoice (p, "Filter Mode IR1", "Pre IR");
    setChoice (p, "Filter Type IR1", type);
    setNormalised (p, "Filter Resonance IR1", 0.3f);
}
} // namespace

// Margin: 6 dB. The 50 ms ramp through the plug-in is no straight line either: the threshold's
// ramp crosses the tone's level, where the hard knee bends the gain; the ratio's knob curve makes
// most of its change early; automation written each block moves in 10 ms steps with short rests
// between. The moves of this table measure from 28 dB below to 4 dB above it (the filters' sweeps
// below the noise of a 16-bit render); made at once, as a step or block by block, up to 63 dB above.
TEST (SmoothedControls, aStepOrBlockwiseAutomationLeavesNoMoreThanA50msRamp)
{
    constexpr double marginDb = 6.0;

    const StepCase cases[] {
        { "threshold -10 to -40 dB, ratio 4", 48000.0, [] (Processor& p) { compressor (p, -10.0f, 4.0f); },
          { "Compressor Threshold", 0.1f, 0.4f } },
        { "threshold -40 to -10 dB, ratio 4, 44.1 kHz", 44100.0, [] (Processor& p) { compressor (p, -40.0f, 4.0f); },
          { "Compressor Threshold", 0.4f, 0.1f } },
        { "threshold 0 to -60 dB, ratio 20, 96 kHz", 96000.0, [] (Processor& p) { compressor (p, 0.0f, 20.0f); },
          { "Compressor Threshold", 0.0f, 0.6f } },
        { "threshold 0 to -100 dB, ratio 100", 48000.0, [] (Processor& p) { compressor (p, 0.0f, 100.0f); },
          { "Compressor Threshold", 0.0f, 1.0f } },
        { "ratio 1 to 8, threshold -30 dB", 48000.0, [] (Processor& p) { compressor (p, -30.0f, 1.0f); },
          { "Compressor Ratio", 0.0f, ratioPosition (8.0f) } },
        { "ratio 8 to 1, threshold -30 dB, 44.1 kHz", 44100.0, [] (Processor& p) { compressor (p, -30.0f, 8.0f); },
          { "Compressor Ratio", ratioPosition (8.0f), 0.0f } },
        { "ratio 1 to 100, threshold -60 dB", 48000.0, [] (Processor& p) { compressor (p, -60.0f, 1.0f); },
          { "Compressor Ratio", 0.0f, 1.0f } },
        { "ratio 100 to 2, threshold -20 dB, 192 kHz", 192000.0, [] (Processor& p) { compressor (p, -20.0f, 100.0f); },
          { "Compressor Ratio", 1.0f, ratioPosition (2.0f) } },
        { "attack 0 to 300 ms, threshold -30 dB, ratio 4", 48000.0, [] (Processor& p) { compressor (p, -30.0f, 4.0f); },
          { "Compressor Attack", 0.0f, 1.0f } },
        { "release 3000 to 10 ms, threshold -30 dB, ratio 4", 48000.0, [] (Processor& p) { compressor (p, -30.0f, 4.0f); },
          { "Compressor Release", 1.0f, 0.0f } },
        { "low-pass 2-pole, cutoff 20 kHz to 20 Hz", 48000.0, [] (Processor& p) { filter (p, "LowPass 2-pole"); },
          { "Filter Cutoff IR1", 1.0f, 0.0f } },
        { "low-pass 4-pole, cutoff 20 Hz to 20 kHz", 48000.0, [] (Processor& p) { filter (p, "LowPass 4-pole"); },
          { "Filter Cutoff IR1", 0.0f, 1.0f } },
        { "high-pass 2-pole, cutoff 20 Hz to 20 kHz, 96 kHz", 96000.0, [] (Processor& p) { filter (p, "HighPass 2-pole"); },
          { "Filter Cutoff IR1", 0.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        const auto [step, perBlock] = clicksAboveTheRamp (c);
        EXPECT_LE (step, marginDb) << c.name << ": the step leaves " << step << " dB more than the ramp";
        EXPECT_LE (perBlock, marginDb) << c.name << ": the per-block automation leaves " << perBlock << " dB more than the ramp";
    }
}
} // namespace smoothedControlsTests
