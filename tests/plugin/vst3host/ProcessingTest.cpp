/*
 * Checks that the hosted plug-in accepts exactly the layouts marked supported, and that in each of
 * them its output stays finite, it passes dry and wet at unity while no IR is loaded, Wet and Dry
 * automation reaches the audio, and it reports no latency or tail. Most of the checks go through
 * forEachSupportedLayoutAndSetUp. It makes one instance per supported layout and prepares it again
 * for each set-up. It then feeds seeded noise in calls of varying length and hands every input and
 * output pair to a check.
 */
#include "HostedPlugin.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace vesk::vst3host
{
namespace
{
// One input bus and one output bus; supported is what setBusesLayout must return. The processing
// tests skip the unsupported cases, and only acceptsExactlyTheSupportedLayouts uses them.
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool supported;
};

const LayoutCase layoutCases[] {
    { "mono to mono",     juce::AudioChannelSet::mono(),        juce::AudioChannelSet::mono(),        true },
    { "mono to stereo",   juce::AudioChannelSet::mono(),        juce::AudioChannelSet::stereo(),      true },
    { "stereo to stereo", juce::AudioChannelSet::stereo(),      juce::AudioChannelSet::stereo(),      true },
    { "stereo to mono",   juce::AudioChannelSet::stereo(),      juce::AudioChannelSet::mono(),        false },
    { "5.1 to 5.1",       juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
};

// A host's preparation: the rate and the longest call it will make.
struct SetUpCase
{
    double sampleRate;
    int maximumBlockSize;
};

// Block sizes hosts use, odd ones among them, from single samples up to the largest.
const SetUpCase setUpCases[] {
    { 44100.0, 1 },    { 48000.0, 2 },    { 96000.0, 3 },    { 192000.0, 17 },
    { 44100.0, 64 },   { 48000.0, 128 },  { 88200.0, 441 },  { 48000.0, 512 },
    { 44100.0, 1000 }, { 96000.0, 1024 }, { 48000.0, 2048 }, { 44100.0, 4096 },
};

// Exactly one bus on each side, so comparing it with getBusesLayout assumes the plug-in has one
// input and one output bus.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    return layout;
}

using OutputCheck = std::function<void (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)>;

/** Runs seeded noise through an instance in every supported layout, prepared in turn for each
    set-up, in calls of varying length, and hands each input and output to the check. */
void forEachSupportedLayoutAndSetUp (const OutputCheck& check)
{
    // One generator for every layout and set-up. Call lengths and noise seeds are drawn in loop
    // order, so adding or reordering a table entry changes every later draw.
    juce::Random random (4711);

    for (const auto& layoutCase : layoutCases)
    {
        if (! layoutCase.supported)
            continue;

        SCOPED_TRACE (layoutCase.name);
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        // An ASSERT here returns from this helper only, so the calling test still finishes with
        // the failure recorded.
        ASSERT_TRUE (instance->setBusesLayout (makeLayout (layoutCase)));

        for (const auto& setUp : setUpCases)
        {
            SCOPED_TRACE ((juce::String (setUp.sampleRate, 0) + " Hz, blocks up to " + juce::String (setUp.maximumBlockSize)).toStdString());

            // Released before each prepare, as a host does when it changes rate or block size. The
            // first pass releases an instance that was never prepared.
            instance->releaseResources();
            instance->prepareToPlay (setUp.sampleRate, setUp.maximumBlockSize);

            // At least three whole blocks and never under 1500 samples: a maximum of 1 gives 1500
            // samples, and 4096 gives 12288.
            const auto totalSamples = juce::jmax (3 * setUp.maximumBlockSize, 1500);
            const auto lengths = makeCallLengths (setUp.maximumBlockSize, totalSamples, random);
            const auto input = test::makeNoise (layoutCase.input.size(), totalSamples, random.nextInt64());
            const auto output = processInCalls (*instance, input, lengths);

            // The channel count follows the output set: mono to stereo turns one input channel
            // into two output channels.
            ASSERT_EQ (output.getNumChannels(), layoutCase.output.size());
            check (input, output);
        }

        // Released after the last set-up so that the instance is torn down unprepared.
        instance->releaseResources();
    }
}

/** Channel and sample index of the first sample that is NaN or infinite, if any. */
std::optional<std::pair<int, int>> findNonFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return std::make_pair (c, i);

    return std::nullopt;
}
} // namespace

TEST (Vst3Processing, acceptsExactlyTheSupportedLayouts)
{
    for (const auto& layoutCase : layoutCases)
    {
        SCOPED_TRACE (layoutCase.name);
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        // A refused layout must leave the one in place before the call untouched.
        const auto before = instance->getBusesLayout();
        EXPECT_EQ (instance->setBusesLayout (makeLayout (layoutCase)), layoutCase.supported);

        const auto expected = layoutCase.supported ? makeLayout (layoutCase) : before;
        EXPECT_TRUE (instance->getBusesLayout() == expected) << "the layout in use is not the one agreed";
    }
}

TEST (Vst3Processing, outputIsFiniteForEveryLayoutBlockSizeAndCallLength)
{
    forEachSupportedLayoutAndSetUp ([] (const auto&, const auto& output)
    {
        const auto bad = findNonFinite (output);
        // The message is built only when the expectation fails, so bad is dereferenced only when
        // it holds a value.
        EXPECT_FALSE (bad.has_value()) << "channel " << bad->first << ", sample " << bad->second;
    });
}

// With no impulse response the slots pass their input on, so the wet side and the dry side add
// up to twice the input at their default unity gains, a mono input on both sides of a stereo
// output.
TEST (Vst3Processing, passesTheDryPathWhileNoIrIsLoaded)
{
    forEachSupportedLayoutAndSetUp ([] (const auto& input, const auto& output)
    {
        for (int c = 0; c < output.getNumChannels(); ++c)
        {
            // A mono input feeds every output channel. For output channel 1 of mono to stereo,
            // jmin(1, 0) gives source 0.
            const auto source = juce::jmin (c, input.getNumChannels() - 1);

            for (int i = 0; i < output.getNumSamples(); ++i)
                if (std::abs (output.getSample (c, i) - 2.0f * input.getSample (source, i)) > 1.0e-5f)
                {
                    ADD_FAILURE() << "output channel " << c << " is not twice input channel " << source
                                  << " at sample " << i << ": " << output.getSample (c, i)
                                  << " for " << input.getSample (source, i);
                    // Only the first mismatching sample of each channel is reported, so one bad
                    // channel does not flood the log.
                    break;
                }
        }
    });
}

// Host automation reaches the audio: with "Wet" at 0 only the dry input remains, with "Dry" at
// 0 as well, silence.
TEST (Vst3Processing, parameterAutomationReachesTheAudio)
{
    constexpr auto blockSize = 256;
    const auto instance = createInstance (48000.0, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, blockSize);

    auto* wet = test::parameterNamed (*instance, "Wet");
    auto* dry = test::parameterNamed (*instance, "Dry");
    ASSERT_NE (wet, nullptr);
    ASSERT_NE (dry, nullptr);

    // Renders 40 blocks, but the checks below read only the last one, from 39 * blockSize on, so
    // the parameter ramps have time to finish.
    const auto settle = [&] (int seed)
    {
        const auto input = test::makeNoise (2, 40 * blockSize, seed);
        const auto output = processInCalls (*instance, input, std::vector<int> (40, blockSize));
        return std::make_pair (input, output);
    };

    wet->setValueNotifyingHost (0.0f);
    // With Wet at 0 only the dry side remains, at unity gain, so the output must match the input
    // within 1e-6.
    const auto [input, output] = settle (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 39 * blockSize; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;

    // Wet stays at 0 from before; with Dry at 0 too, the last block must be silent.
    dry->setValueNotifyingHost (0.0f);
    const auto silenced = settle (2).second;
    EXPECT_LT (silenced.getMagnitude (39 * blockSize, blockSize), 1.0e-6f);
}

TEST (Vst3Processing, reportsNoLatencyAndNoTailWhileNoIrIsLoaded)
{
    for (const auto& layoutCase : layoutCases)
    {
        if (! layoutCase.supported)
            continue;

        SCOPED_TRACE (layoutCase.name);
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->setBusesLayout (makeLayout (layoutCase)));
        // Checked right after preparing at 48 kHz with 512-sample blocks, before any state names
        // an IR.
        instance->prepareToPlay (48000.0, 512);

        EXPECT_EQ (instance->getLatencySamples(), 0);
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    }
}
} // namespace vesk::vst3host
