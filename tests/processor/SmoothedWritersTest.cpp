#include "ProcessorTestHelpers.h"

#include "processor/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// A write from another thread (the editor, a host's interface thread, a preset, the housekeeping
// timer's parameter push) may fall between any two steps of the audio thread: a block's start or
// any of its samples. Each interleaving is replayed in turn, deterministically, on one thread:
// the audio thread's steps one by one, the writer's call between two of them. A writer's call
// leaves every glide as it was (it only publishes a value, which the audio thread takes up at a
// block start), and the control then moves from where it stood to where it was sent, within
// that range, without a jump.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace smoothedWritersTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using ProcessorAccess::floatParameter;

constexpr double rate = 48000.0;
constexpr int blockSize = 16;
constexpr int stepSamples = 480; // a step's glide, 10 ms

/** Every field a ramp's glide is made of. */
std::vector<double> fieldsOf (const LinearRamp& r)
{
    return { r.current.load(), r.target.load(), r.step.load(), (double) r.countdown.load(), (double) r.steps.load(),
             r.path.value, r.path.d1, r.path.d2, r.path.d3, r.followsCurve ? 1.0 : 0.0 };
}

double standing (const LinearRamp& ramp)
{
    return ramp.isSmoothing() ? ramp.current.load() : ramp.target.load();
}

kestra::KestraParameter& parameterOf (Processor& p, const char* name)
{
    return *dynamic_cast<kestra::KestraParameter*> (vesk::test::parameterNamed (p, name));
}

/** A smoothed control and its writer: the parameter, what the case switches on, the two positions
    the writer moves between, where the control stands (in units in which its glide is straight)
    and what its glide is made of. A pushed control reaches the DSP through the parameter push,
    which the writer makes too, as the housekeeping timer does. The EQ moves its settings in
    strides of eight samples. */
struct Control
{
    const char* name;
    std::function<void (Processor&)> setUp;
    float from, to;
    std::function<double (Processor&)> value;
    std::function<std::vector<double> (Processor&)> glide;
    bool pushed = false;
    int stride = 1;
    double steepest = 1.0; // the glide's steepest move of a sample, in units of its mean one
};

/** A switch crossfades along a smooth step, whose steepest move is half as large again as its
    mean one. */
constexpr double smoothStepSteepest = 1.5;

Control plainRamp (const char* name, float from, float to, bool normalised = false)
{
    const auto ramp = [name, normalised] (Processor& p) -> const LinearRamp&
    {
        auto& parameter = floatParameter (&parameterOf (p, name));
        return normalised ? parameter.normalisedRamp : parameter.plainRamp;
    };

    return { name, [] (Processor&) {}, from, to, [ramp] (Processor& p) { return standing (ramp (p)); },
             [ramp] (Processor& p) { return fieldsOf (ramp (p)); } };
}

std::vector<Control> controls()
{
    const auto filterOn = [] (Processor& p)
    {
        vesk::test::setNormalised (p, "Filter Enable IR1", 1.0f);
        vesk::test::setChoice (p, "Filter Mode IR1", "Pre IR");
    };

    const auto shaperOn = [] (Processor& p) { vesk::test::setNormalised (p, "Waveshaper Enable", 1.0f); };

    return {
        plainRamp ("Dry", 0.1f, 0.6f),
        plainRamp ("Balance 1", 0.8f, 0.2f, true),
        { "EQ Enable 1", [] (Processor&) {}, 1.0f, 0.0f,
          [] (Processor& p) { return (double) p.eqSwitches[0].fade.getWeight(); },
          [] (Processor& p) { return std::vector<double> { p.eqSwitches[0].fade.getWeight(), p.eqSwitches[0].fade.isOn() ? 1.0 : 0.0 }; },
          false, 1, smoothStepSteepest },
        { "Filter Cutoff IR1", filterOn, 0.2f, 0.8f,
          [] (Processor& p) { return std::log ((double) p.irFilters[0][0].getCutoff()); },
          [] (Processor& p) { return std::vector<double> { p.irFilters[0][0].getCutoff(), p.irFilters[0][0].getResonance() }; },
          true },
        { "EQ Band2 Gain 1", [] (Processor&) {}, 0.3f, 0.7f,
          [] (Processor& p) { return (double) p.eqSections[0].getCurrentValue (EqSection::band2Gain); },
          [] (Processor& p) { return std::vector<double> { p.eqSections[0].getCurrentValue (EqSection::band2Gain),
                                                           p.eqSections[0].getTarget (EqSection::band2Gain) }; },
          true, EqSection::modulationInterval },
        { "Waveshaper Shape", shaperOn, 0.1f, 0.6f,
          [] (Processor& p) { return standing (p.outputStage.waveshaperDrive); },
          [] (Processor& p) { return fieldsOf (p.outputStage.waveshaperDrive); }, true },
    };
}

/** Runs numBlocks host blocks of silence as processBlock does, each block's start and then its
    samples one by one: 1 + blockSize steps of the audio thread a block. Before each step it calls
    beforeStep with the step's number, after each sample afterSample. */
void runSteps (Processor& p, int numBlocks, const std::function<void (int)>& beforeStep, const std::function<void()>& afterSample)
{
    juce::AudioBuffer<float> block (2, blockSize);
    auto step = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        beforeStep (step++);
        p.startBlock (blockSize);
        block.clear();
        beforeStep (step++);

        vesk::test::processSampleBySample (p, block, blockSize, [&] (int i)
        {
            afterSample();

            if (i + 1 < blockSize)
                beforeStep (step++);
        });
    }
}

void runBlocks (Processor& p, int numBlocks)
{
    runSteps (p, numBlocks, [] (int) {}, [] {});
}
} // namespace

TEST (SmoothedControlWriters, noInterleavingOfAWriteAndTheAudioThreadLeavesAGlideOutsideItsMoveOrJumps)
{
    constexpr int settleBlocks = 2 * stepSamples / blockSize;
    constexpr int steps = 2 * (1 + blockSize); // of the two blocks the write may fall in

    for (const auto& c : controls())
    {
        Processor p;
        vesk::test::setChoice (p, "Convolution Mode", "SINGLE");
        c.setUp (p);
        auto* parameter = vesk::test::parameterNamed (p, c.name);
        parameter->setValue (c.from);
        p.prepareToPlay (rate, blockSize);
        runBlocks (p, 4);

        for (int writeBefore = 0; writeBefore < steps; ++writeBefore)
        {
            const auto point = juce::String (c.name) + ", written before step " + juce::String (writeBefore);

            // Back at `from`, at rest, and long enough so that the write is a step.
            parameter->setValue (c.from);
            runBlocks (p, settleBlocks);
            const auto stood = c.value (p);

            auto written = false;
            std::vector<double> trace;

            const auto write = [&] (int step)
            {
                if (step != writeBefore)
                    return;

                const auto before = c.glide (p);
                parameter->setValue (c.to);

                if (c.pushed)
                    p.updateDSPParameters();

                EXPECT_EQ (c.glide (p), before) << point << ": the writer changed the glide";
                written = true;
            };

            const auto follow = [&]
            {
                if (written)
                    trace.push_back (c.value (p));
            };

            runSteps (p, 2, write, follow);
            runSteps (p, settleBlocks, [] (int) {}, follow);

            const auto sent = c.value (p);
            const auto lowest = std::min (stood, sent), highest = std::max (stood, sent);
            const auto tolerance = 1.0e-6 * std::max (1.0, std::abs (highest));
            // A step's glide, with room for the rounding a float ramp gathers on its way.
            const auto largestStep = c.stride * c.steepest * (highest - lowest) / stepSamples * 1.05 + tolerance;
            auto previous = stood;
            auto outside = 0, jumps = 0;

            for (const auto v : trace)
            {
                outside += (v < lowest - tolerance || v > highest + tolerance) ? 1 : 0;
                jumps += std::abs (v - previous) > largestStep ? 1 : 0;
                previous = v;
            }

            EXPECT_NE (sent, stood) << point;
            EXPECT_EQ (outside, 0) << point << ": samples outside " << stood << " .. " << sent;
            EXPECT_EQ (jumps, 0) << point << ": moves of a sample larger than " << largestStep;
        }
    }
}
} // namespace smoothedWritersTests
