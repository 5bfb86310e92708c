#include "ProcessorTestHelpers.h"

#include "processor/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// Automation that holds and then jumps (a gate, a stepped filter) must jump: each step lands in
// about 10 ms however soon the next one comes, as a host writes it, once per change at the start
// of the block it falls in. Each smoothed control is followed sample by sample through the
// processor, which runs each host block as processBlock does: its start, then its samples.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace steppedLanesTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using ProcessorAccess::floatParameter;

constexpr double rate = 48000.0;

/** A smoothed control: the parameter a lane writes, what the case switches on first, the two
    values the lane moves between (positions 0..1, or values of the parameter's own range), and
    where the control stands and where it goes, in its own units (the ramp's value, the filter's
    hertz, the EQ's setting). Frequencies are compared in octaves; an EQ frequency glides at least
    msPerOctave an octave. */
struct Control
{
    const char* parameter;
    std::function<void (Processor&)> setUp;
    float low, high;
    bool plainEnds;
    std::function<double (Processor&)> current, target;
    bool inOctaves = false;
    double msPerOctave = 0.0;
};

double standing (const LinearRamp& ramp)
{
    return ramp.isSmoothing() ? ramp.current.load() : ramp.target.load();
}

kestra::KestraParameter& parameterOf (Processor& p, const char* name)
{
    return *dynamic_cast<kestra::KestraParameter*> (vesk::test::parameterNamed (p, name));
}

Control rampControl (const char* name, float low, float high, bool normalised = false)
{
    return { name, [] (Processor&) {}, low, high, false,
             [name, normalised] (Processor& p)
             {
                 auto& parameter = floatParameter (&parameterOf (p, name));
                 return standing (normalised ? parameter.normalisedRamp : parameter.plainRamp);
             },
             [name, normalised] (Processor& p)
             {
                 auto& parameter = parameterOf (p, name);
                 return (double) (normalised ? parameter.getValue() : parameter.value.load());
             } };
}

Control eqControl (const char* name, EqSection::Parameter setting, float low, float high, double msPerOctave = 0.0)
{
    return { name, [] (Processor&) {}, low, high, true,
             [setting] (Processor& p) { return (double) p.eqSections[0].getCurrentValue (setting); },
             [name] (Processor& p) { return (double) parameterOf (p, name).value.load(); },
             msPerOctave > 0.0, msPerOctave };
}

void hearFilter (Processor& p)
{
    vesk::test::setNormalised (p, "Filter Enable IR1", 1.0f);
    vesk::test::setChoice (p, "Filter Mode IR1", "Pre IR");
    vesk::test::setChoice (p, "Filter Type IR1", "LowPass 2-pole");
}

void hearWaveshaper (Processor& p)
{
    vesk::test::setNormalised (p, "Waveshaper Enable", 1.0f);
    vesk::test::setNormalised (p, "Waveshaper Mix", 1.0f);
}

std::vector<Control> controls()
{
    return {
        rampControl ("Dry", 0.1f, 0.6f),
        rampControl ("Output 1", 0.2f, 0.6f),
        rampControl ("Wet", 0.0f, 0.8f),
        rampControl ("Balance 1", 0.2f, 0.8f, true),
        rampControl ("Mix 1", 0.2f, 1.0f),
        { "Filter Cutoff IR1", hearFilter, 300.0f, 3000.0f, true,
          [] (Processor& p) { return (double) p.irFilters[0][0].getCutoff(); },
          [] (Processor& p) { return (double) parameterOf (p, "Filter Cutoff IR1").value.load(); }, true },
        { "Filter Resonance IR1", hearFilter, 0.1f, 0.8f, false,
          [] (Processor& p) { return (double) p.irFilters[0][0].getResonance(); },
          [] (Processor& p) { return 0.98 * (double) parameterOf (p, "Filter Resonance IR1").getValue(); } },
        eqControl ("EQ Band2 Freq 1", EqSection::band2Frequency, 250.0f, 4000.0f, 5.0), // four octaves
        eqControl ("EQ Band2 Gain 1", EqSection::band2Gain, -12.0f, 12.0f),
        eqControl ("EQ Band2 Q 1", EqSection::band2Q, 0.5f, 4.0f),
        { "Waveshaper Shape", hearWaveshaper, 0.1f, 0.7f, false,
          [] (Processor& p) { return standing (p.outputStage.waveshaperDrive); },
          [] (Processor& p) { return 0.1 + 20.0 * (double) parameterOf (p, "Waveshaper Shape").getValue(); } },
        { "Waveshaper Ceiling", hearWaveshaper, 0.3f, 0.9f, false,
          [] (Processor& p) { return standing (p.outputStage.waveshaperCeiling); },
          [] (Processor& p) { return (double) parameterOf (p, "Waveshaper Ceiling").getValue(); } },
    };
}

enum class Pattern { gate, staircase };

/** The lane's position at step k (0 is where it stands before the first step): a gate between
    the ends, or a staircase of four levels up and down again. */
float positionAt (const Control& c, Pattern pattern, int k)
{
    if (pattern == Pattern::gate)
        return k % 2 == 1 ? c.high : c.low;

    constexpr int levels[] { 0, 1, 2, 3, 2, 1 };
    return c.low + (c.high - c.low) * (float) levels[k % 6] / 3.0f;
}

struct StepTiming
{
    double msTo90 = 0.0;    // from the block start that brought the step
    double boundMs = 12.0;  // what msTo90 may be
    double heldShare = 0.0; // of the time until the next step, within 2 % of the move of the value
    double msToNext = 0.0;  // until the next step came
    double covered = 0.0;   // share of its way covered by then
};

/** The lane through a processor prepared for blocks of blockSize, 24 steps stepMs apart,
    each written at the first block start at or after its time: where steps come less than two
    blocks apart, some of them land in consecutive blocks. For each step: how long the control
    took to cover 90 % of its way (it may take 12 ms, an EQ frequency as long as its octaves
    need), and how much of the time until the next step it then held. */
std::vector<StepTiming> runLane (const Control& control, Pattern pattern, double stepMs, int blockSize)
{
    Processor p;
    vesk::test::setChoice (p, "Convolution Mode", "SINGLE");
    control.setUp (p);
    auto c = control;
    auto* parameter = vesk::test::parameterNamed (p, c.parameter);

    if (c.plainEnds)
    {
        const auto& range = parameterOf (p, c.parameter).getNormalisableRange();
        c.low = range.convertTo0to1 (c.low);
        c.high = range.convertTo0to1 (c.high);
    }

    parameter->setValue (positionAt (c, pattern, 0));
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Settled at the first position, with every reset served.
    for (int b = 0; b < 4; ++b)
    {
        block.clear();
        p.processBlock (block, midi);
    }

    constexpr int numSteps = 24;
    const auto stepSamples = stepMs * 0.001 * rate;
    const auto lead = 2 * blockSize;
    const auto length = lead + (int) std::ceil ((numSteps + 1) * stepSamples);

    std::vector<double> trace ((size_t) length);
    std::vector<int> writes;
    std::vector<double> targets, stood;
    auto written = 0;

    for (int start = 0; start < length; start += blockSize)
    {
        const auto due = (int) std::floor ((start - lead) / stepSamples) + 1;

        if (start >= lead && due > written && due <= numSteps)
        {
            written = due;
            parameter->setValue (positionAt (c, pattern, written));
            writes.push_back (start);
        }

        const auto n = juce::jmin (blockSize, length - start);
        p.startBlock (n);

        if (writes.size() > targets.size())
        {
            targets.push_back (c.target (p));
            stood.push_back (c.current (p));
        }

        block.clear();
        vesk::test::processSampleBySample (p, block, n, [&] (int i) { trace[(size_t) (start + i)] = c.current (p); });
    }

    const auto units = [&c] (double v) { return c.inOctaves ? std::log2 (v) : v; };
    std::vector<StepTiming> timings;

    for (size_t k = 0; k < writes.size(); ++k)
    {
        // Two steps of a gate within one block leave its value as it was: nothing to land.
        if (k > 0 && targets[k] == targets[k - 1])
            continue;

        const auto from = units (stood[k]), to = units (targets[k]);
        const auto end = k + 1 < writes.size() ? writes[k + 1] : length;
        StepTiming t { 1.0e9, std::max (12.0, c.msPerOctave * std::abs (to - from)), 0.0, 1000.0 * (end - writes[k]) / rate,
                       1.0 - std::abs (units (trace[(size_t) end - 1]) - to) / std::abs (to - from) };

        // The third of three steps in consecutive blocks is, at the host's resolution, the point
        // of a curve as well: it may glide as one, for a block and a quarter.
        if (k >= 2 && writes[k] - writes[k - 1] == blockSize && writes[k - 1] - writes[k - 2] == blockSize)
            t.boundMs = std::max (t.boundMs, 1000.0 * 1.25 * blockSize / rate);

        auto held = 0;

        for (auto i = writes[k]; i < end; ++i)
        {
            const auto left = std::abs (units (trace[(size_t) i]) - to);

            if (t.msTo90 > 1.0e8 && left <= 0.1 * std::abs (to - from))
                t.msTo90 = 1000.0 * (i - writes[k] + 1) / rate;

            held += left <= 0.02 * std::abs (to - from) ? 1 : 0;
        }

        t.heldShare = (double) held / (double) (end - writes[k]);
        timings.push_back (t);
    }

    return timings;
}
} // namespace

// A stepped lane of every smoothed control, as a gate and as a staircase, with steps 20 to 100 ms
// apart, in blocks of 64, 512 and 1024 samples at 48 kHz (1024: the blocks a host may export in):
// each step covers 90 % of its way within 12 ms of the block that brings it (an EQ band's
// frequency, which glides at least 5 ms an octave, within that time for the octaves it moves when
// that is longer).
TEST (SteppedLanes, everyStepLandsInAboutTenMillisecondsHoweverSoonTheNextComes)
{
    for (const auto& control : controls())
    {
        for (const auto pattern : { Pattern::gate, Pattern::staircase })
        {
            for (const auto stepMs : { 20.0, 31.25, 62.5, 100.0 })
            {
                for (const auto blockSize : { 64, 512, 1024 })
                {
                    // A staircase whose steps come faster than the host's blocks moves on at every
                    // write: at the host's resolution it is a ramp.
                    if (pattern == Pattern::staircase && stepMs * 0.001 * rate < blockSize)
                        continue;

                    const auto name = juce::String (control.parameter) + (pattern == Pattern::gate ? ", gate" : ", staircase")
                                    + ", steps " + juce::String (stepMs) + " ms apart, blocks of " + juce::String (blockSize);
                    const auto timings = runLane (control, pattern, stepMs, blockSize);
                    ASSERT_FALSE (timings.empty()) << name;
                    auto slowest = 0.0, heldShare = 1.0;

                    for (size_t k = 0; k < timings.size(); ++k)
                    {
                        const auto& t = timings[k];

                        // A step that the next one follows sooner than it may take (an EQ
                        // frequency moving far, then turned back in the next block) must have
                        // gone on at the pace it may take until then.
                        if (t.msToNext < t.boundMs)
                            EXPECT_GE (t.covered, 0.9 * t.msToNext / t.boundMs) << name << ": step " << k + 1 << " covered "
                                << t.covered << " of its way in the " << t.msToNext << " ms until the next";
                        else
                            EXPECT_LE (t.msTo90, t.boundMs) << name << ": step " << k + 1 << " took " << t.msTo90 << " ms to 90 %";

                        slowest = std::max (slowest, t.msTo90);
                        heldShare = std::min (heldShare, t.heldShare);
                    }

                    ::testing::Test::RecordProperty ((name + ": slowest ms to 90 %").toStdString(), juce::String (slowest, 1).toStdString());
                    ::testing::Test::RecordProperty ((name + ": least share held").toStdString(), juce::String (heldShare, 2).toStdString());
                }
            }
        }
    }
}
} // namespace steppedLanesTests
