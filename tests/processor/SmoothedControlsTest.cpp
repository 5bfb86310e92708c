#include "ProcessorTestHelpers.h"

#include "support/AllocationTrap.h"
#include "support/StepClicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

// A control that jumps must not click, and one a host sweeps block by block must not buzz.
// Listened for as a user would: a 200 Hz sine through the plug-in, and the energy above 1.5 kHz
// around the change, made as one step (a knob turned in the editor), as a host's automation
// written once per block, and as the same change written for every sample (the yardstick).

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
constexpr double bandFromHz = 1500.0;
constexpr int hostBlock = 512;

enum class Way { step, perBlock, perSample };

struct Change
{
    const char* parameter;
    float from, to; // normalised
};

/** How the ramp moves and what it is heard on: its length, whether it eases in and out (half a
    cosine) or runs straight, and the tone's amplitude. */
struct Motion
{
    double rampSeconds = 0.05;
    bool eased = false;
    float toneAmplitude = 0.25118864f; // -12 dBFS
};

/** The length of the host's next block, given the sample it starts at. */
using BlockLengths = std::function<int (int start)>;

/** The sine through a processor with nothing but the path under test: one slot without an IR
    (it passes its input), no EQ, no dry signal. setUp switches on and sets what the case needs;
    the host's blocks come as blockLengths says, and at the start of each it writes the position
    positionAt gives for that sample (a host sends only changes: the same position again is
    nothing new), in real time or offline. What the audio callbacks do of heap calls and locks adds
    up in callbackCounts, when given. */
juce::AudioBuffer<float> render (double rate, const std::function<void (Processor&)>& setUp, const char* parameterName,
                                 const BlockLengths& blockLengths, const std::function<float (int)>& positionAt, int length,
                                 float toneAmplitude, vesk::test::AllocationTrap::Counts* callbackCounts = nullptr,
                                 bool offline = false)
{
    Processor p;
    p.setNonRealtime (offline);
    setChoice (p, "Convolution Mode", "SINGLE");
    setNormalised (p, "Dry", 0.0f);
    setNormalised (p, "EQ Enable 1", 0.0f);
    setNormalised (p, "EQ Enable 2", 0.0f);
    setUp (p);
    auto* parameter = vesk::test::parameterNamed (p, parameterName);
    parameter->setValue (positionAt (0));
    p.prepareToPlay (rate, 4096);

    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, 4096);
    juce::MidiBuffer midi;

    for (int start = 0; start < length;)
    {
        const auto blockLength = juce::jlimit (1, juce::jmin (4096, length - start), blockLengths (start));

        if (const auto position = positionAt (start); position != parameter->getValue())
            parameter->setValue (position);

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, blockLength);

        for (int i = 0; i < blockLength; ++i)
        {
            const auto x = toneAmplitude * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (start + i) / rate);
            view.setSample (0, i, x);
            view.setSample (1, i, x);
        }

        {
            const vesk::test::AllocationTrap trap;
            p.processBlock (view, midi);

            if (callbackCounts != nullptr)
                *callbackCounts += trap.counts();
        }

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, view, c, 0, blockLength);

        start += blockLength;
    }

    return output;
}

/** The parameter moving from `from` to `to` the given way, in 512-sample blocks: a step at
    `middle` (a block's start), or a ramp that passes `middle` halfway, written at every block's
    start or for every sample. */
juce::AudioBuffer<float> render (double rate, const std::function<void (Processor&)>& setUp, const Change& change, Way way,
                                 int middle, int length, const Motion& motion = {})
{
    const auto rampLength = (int) (motion.rampSeconds * rate);
    const auto rampStart = middle - rampLength / 2;
    const auto positionAt = [&] (int sample)
    {
        if (way == Way::step)
            return sample < middle ? change.from : change.to;

        const auto t = juce::jlimit (0.0f, 1.0f, (float) (sample - rampStart) / (float) rampLength);
        const auto shaped = motion.eased ? 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t) : t;
        return change.from + (change.to - change.from) * shaped;
    };

    const auto blockLengths = [&] (int start)
    {
        if (way == Way::perSample && start >= rampStart && start < rampStart + rampLength)
            return 1;

        if (way == Way::perSample && start < rampStart)
            return juce::jmin (hostBlock, rampStart - start);

        return hostBlock;
    };

    return render (rate, setUp, change.parameter, blockLengths, positionAt, length, motion.toneAmplitude);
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

void filter (Processor& p, const char* type, float resonance = 0.3f)
{
    setNormalised (p, "Filter Enable IR1", 1.0f);
    setChoice (p, "Filter Mode IR1", "Pre IR");
    setChoice (p, "Filter Type IR1", type);
    setNormalised (p, "Filter Resonance IR1", resonance);
}

/** The knob position of a filter cutoff in Hz: 20 Hz to 20 kHz on a log scale. */
float cutoffPosition (float hz)
{
    return std::log (hz / 20.0f) / std::log (1000.0f);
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

namespace
{
/** The host's block patterns of the sweeps: steady, drawn at random between two lengths
    (seeded), or steady with one block in eight split in two at a random point, as hosts split
    blocks at loop points and automation points. */
struct BlockPattern
{
    const char* name;
    int steady = 0;              // samples, or 0
    int shortest = 0, longest = 0; // the range of random lengths
    bool splitOneInEight = false;
    bool bounded = true;         // whether the sweep must sound like the one written every 16 samples

    BlockLengths make() const
    {
        auto random = std::make_shared<std::mt19937> (20261217);
        auto counted = std::make_shared<int> (0);
        auto rest = std::make_shared<int> (0);
        const auto pattern = *this;

        return [random, counted, rest, pattern] (int)
        {
            if (pattern.steady > 0 && ! pattern.splitOneInEight)
                return pattern.steady;

            if (pattern.steady > 0)
            {
                if (*rest > 0)
                    return std::exchange (*rest, 0);

                if (++*counted % 8 != 0)
                    return pattern.steady;

                const auto first = std::uniform_int_distribution<int> (1, pattern.steady - 1) (*random);
                *rest = pattern.steady - first;
                return first;
            }

            return std::uniform_int_distribution<int> (pattern.shortest, pattern.longest) (*random);
        };
    }
};

const BlockPattern irregularBlocks { "256 to 768 at random", 0, 256, 768 };

const BlockPattern sweepBlockPatterns[] {
    { "steady 64", 64 }, { "steady 512", 512 }, { "steady 2048", 2048 },
    irregularBlocks, { "512, one in eight split in two", 512, 0, 0, true },
    // Blocks this uneven leave a glide now and then waiting for a write that comes later than any
    // before it, and at 22.05 kHz the longer ones are more than 100 ms apart, where writes count
    // as steps: measured, not bounded.
    { "1 to 4096 at random", 0, 1, 4096, false, false },
};

struct SweepCase
{
    const char* name;
    std::function<void (Processor&)> setUp;
    Change change;
    float toneAmplitude = 0.50118723f; // -6 dBFS
};

std::vector<SweepCase> sweepCases()
{
    const auto nothing = [] (Processor&) {};
    const auto waveshaper = [] (Processor& p)
    {
        setNormalised (p, "Waveshaper Enable", 1.0f);
        setNormalised (p, "Waveshaper Mix", 1.0f);
    };

    const auto eqBand = [] (float frequencyHz, float gainDb, float q)
    {
        return [=] (Processor& p)
        {
            setNormalised (p, "EQ Enable 1", 1.0f);
            setPlain (p, "EQ Band2 Freq 1", frequencyHz);
            setPlain (p, "EQ Band2 Gain 1", gainDb);
            setPlain (p, "EQ Band2 Q 1", q);
        };
    };

    const auto position = [] (const char* name, float plain)
    {
        Processor p;
        return dynamic_cast<juce::RangedAudioParameter*> (vesk::test::parameterNamed (p, name))->convertTo0to1 (plain);
    };

    return {
        { "low-pass 4-pole, resonance 0.8, cutoff 4 kHz to 100 Hz", [] (Processor& p) { filter (p, "LowPass 4-pole", 0.8f); },
          { "Filter Cutoff IR1", cutoffPosition (4000.0f), cutoffPosition (100.0f) } },
        { "high-pass 2-pole, resonance 0.8, cutoff 4 kHz to 100 Hz", [] (Processor& p) { filter (p, "HighPass 2-pole", 0.8f); },
          { "Filter Cutoff IR1", cutoffPosition (4000.0f), cutoffPosition (100.0f) } },
        { "notch 4-pole, cutoff 100 Hz to 8 kHz", [] (Processor& p) { filter (p, "Notch 4-pole"); },
          { "Filter Cutoff IR1", cutoffPosition (100.0f), cutoffPosition (8000.0f) } },
        { "band-pass 2-pole at 250 Hz, resonance 0 to 1",
          [] (Processor& p) { filter (p, "BandPass 2-pole", 0.0f); setPlain (p, "Filter Cutoff IR1", 250.0f); },
          { "Filter Resonance IR1", 0.0f, 1.0f } },
        { "EQ band 2 at +12 dB, Q 2, 100 Hz to 8 kHz", eqBand (100.0f, 12.0f, 2.0f),
          { "EQ Band2 Freq 1", position ("EQ Band2 Freq 1", 100.0f), position ("EQ Band2 Freq 1", 8000.0f) } },
        { "EQ band 2 at 200 Hz, Q 1, -24 dB to +12 dB", eqBand (200.0f, -24.0f, 1.0f),
          { "EQ Band2 Gain 1", position ("EQ Band2 Gain 1", -24.0f), position ("EQ Band2 Gain 1", 12.0f) } },
        { "EQ band 2 at 400 Hz, +12 dB, Q 0.25 to 4", eqBand (400.0f, 12.0f, 0.25f),
          { "EQ Band2 Q 1", position ("EQ Band2 Q 1", 0.25f), position ("EQ Band2 Q 1", 4.0f) } },
        { "Output 1, 0 dB to -28 dB", nothing, { "Output 1", 0.5f, 0.1f } },
        { "Balance 1, centre to right", nothing, { "Balance 1", 0.5f, 1.0f } },
        { "Mix 1, wet to dry, the wet part silent", [] (Processor& p) { setNormalised (p, "Output 1", 0.0f); }, { "Mix 1", 1.0f, 0.0f } },
        { "Wet, +10.6 dB to +4.1 dB", nothing, { "Wet", 0.9f, 0.6f } },
        { "Dry, -28 dB to 0 dB, the wet part silent", [] (Processor& p) { setNormalised (p, "Wet", 0.0f); }, { "Dry", 0.1f, 0.5f } },
        // Under a quiet tone the shaper adds no harmonics above 1.5 kHz that would hide a buzz,
        // and its drive moves the tone's level by up to 26 dB.
        { "wave shaper, shape 0 to 1, under a tone at -40 dBFS", waveshaper, { "Waveshaper Shape", 0.0f, 1.0f }, 0.01f },
        { "wave shaper, ceiling 1 to 0.1, under a tone at -40 dBFS", waveshaper, { "Waveshaper Ceiling", 1.0f, 0.1f }, 0.01f },
        { "wave shaper, mix 0 to 1, under a tone at -40 dBFS", waveshaper, { "Waveshaper Mix", 0.0f, 1.0f }, 0.01f },
        { "compressor, threshold 0 dB to -40 dB, ratio 4, slowest attack and release",
          [] (Processor& p) { compressor (p, 0.0f, 4.0f); setNormalised (p, "Compressor Attack", 1.0f); setNormalised (p, "Compressor Release", 1.0f); },
          { "Compressor Threshold", 0.0f, 0.4f } },
        { "chorus depth 0.2 to 0.8", [] (Processor& p) { setNormalised (p, "Chorus Enable", 1.0f); setNormalised (p, "Chorus Feedback", 0.3f); },
          { "Chorus Depth", 0.2f, 0.8f } },
        { "pre-delay 0 ms to 20 ms", nothing, { "Pre-Delay 1", 0.0f, 0.04f } },
    };
}
} // namespace

// Automation a host writes at every block start must move on through each block as the same
// sweep written every 16 samples does, whatever the host's blocks: a glide that reaches each
// block's value early and waits for the next one buzzes at the block rate, and so does one that
// waits where a block comes later than the ones before. One-second sweeps under the tone; they
// ease in and out, as a straight sweep starts with a step: its first write comes after the
// value held, so it is a single change and glides for 10 ms. The rows of the compressor (whose
// moves ease in and out), the chorus and the pre-delay (whose glides outlast a block) guard
// that these keep moving as they did.
TEST (SmoothedControls, aSweepWrittenAtEveryBlockStartSoundsLikeTheSameSweepWrittenEvery16Samples)
{
    constexpr double rampSeconds = 1.0;

    for (const auto rate : { 22050.0, 48000.0, 192000.0 })
    {
        const auto rampStart = (int) (0.25 * rate);
        const auto rampLength = (int) (rampSeconds * rate);
        const auto length = rampStart + rampLength + (int) (0.2 * rate);
        const auto from = rampStart - (int) (0.01 * rate), to = rampStart + rampLength + (int) (0.12 * rate);

        for (const auto& c : sweepCases())
        {
            const auto positionAt = [&c, rampStart, rampLength] (int sample)
            {
                const auto t = juce::jlimit (0.0f, 1.0f, (float) (sample - rampStart) / (float) rampLength);
                return c.change.from + (c.change.to - c.change.from) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t));
            };

            vesk::test::AllocationTrap::Counts callbackCounts;
            const auto energy = [&] (const BlockLengths& blocks)
            {
                const auto audio = render (rate, c.setUp, c.change.parameter, blocks, positionAt, length, c.toneAmplitude, &callbackCounts);
                const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + length);
                return vesk::test::energyAboveDb (left, bandFromHz, rate, from, to);
            };

            // The glides depend on the blocks and the values alone: an offline render of the same
            // automation in the same blocks is the same to the bit.
            {
                const auto realTime = render (rate, c.setUp, c.change.parameter, irregularBlocks.make(), positionAt, length, c.toneAmplitude);
                const auto offline = render (rate, c.setUp, c.change.parameter, irregularBlocks.make(), positionAt, length, c.toneAmplitude,
                                             nullptr, true);
                auto differing = 0;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        differing += realTime.getSample (ch, i) != offline.getSample (ch, i) ? 1 : 0;

                EXPECT_EQ (differing, 0) << c.name << " at " << rate << " Hz: samples of the offline render that differ";
            }

            const auto every16 = energy ([] (int) { return 16; });

            for (const auto& pattern : sweepBlockPatterns)
            {
                const auto perBlock = energy (pattern.make());
                const auto name = juce::String (c.name) + " at " + juce::String (rate) + " Hz, " + pattern.name;

                // Within 10 dB, or 120 dB below full scale: 20 dB under the noise of 16-bit audio
                // above 1.5 kHz (-98 dB), where what differs is the rounding of the float path.
                constexpr double silent = -120.0;

                if (pattern.bounded)
                {
                    EXPECT_LE (perBlock, std::max (every16 + 10.0, silent))
                        << name << ": above 1.5 kHz the sweep written at every block start leaves " << perBlock
                        << " dB, written every 16 samples " << every16 << " dB";
                }

                ::testing::Test::RecordProperty (name.toStdString(), (juce::String (perBlock, 1) + " / " + juce::String (every16, 1)).toStdString());
            }

            if (vesk::test::AllocationTrap::isAvailable())
            {
                EXPECT_EQ (callbackCounts, vesk::test::AllocationTrap::onlyWakes (0)) << c.name << " at " << rate << " Hz";
            }
        }
    }
}
} // namespace smoothedControlsTests
