#include "HostedPlugin.h"

#include "support/StepClicks.h"
#include "support/TestHelpers.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vesk::vst3host
{
// A host bypasses the effect through its bypass parameter; once the crossfade has run its
// course only the dry signal remains, in every layout - a mono input on both sides of a stereo
// output, as when the effect runs.
TEST (Vst3Bypass, leavesOnlyTheDrySignalInEveryLayout)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet input, output;
    };

    const Case cases[] {
        { "mono to mono",     juce::AudioChannelSet::mono(),   juce::AudioChannelSet::mono() },
        { "mono to stereo",   juce::AudioChannelSet::mono(),   juce::AudioChannelSet::stereo() },
        { "stereo to stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
    };

    constexpr auto sampleRate = 48000.0;
    constexpr auto blockSize = 256;
    constexpr auto settledAfterSamples = (int) (sampleRate * 0.02) + blockSize;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = createInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        ASSERT_TRUE (instance->setBusesLayout (layout));
        instance->prepareToPlay (sampleRate, blockSize);

        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);

        const auto totalSamples = settledAfterSamples + 4 * blockSize;
        const auto input = test::makeNoise (c.input.size(), totalSamples, 99);
        const auto output = processInCalls (*instance, input, std::vector<int> ((size_t) totalSamples / blockSize, blockSize));

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
        {
            const auto source = juce::jmin (ch, input.getNumChannels() - 1);

            for (int i = settledAfterSamples; i < output.getNumSamples(); ++i)
                if (output.getSample (ch, i) != input.getSample (source, i))
                {
                    ADD_FAILURE() << "output channel " << ch << " is not the dry input channel " << source
                                  << " at sample " << i << ": " << output.getSample (ch, i)
                                  << " instead of " << input.getSample (source, i);
                    break;
                }
        }
    }
}

//==============================================================================
// The host's bypass and the plug-in's own "Bypass" switched while a reverb plays: both move
// between the processed and the dry signal without a click, and what the reverb plays once the
// bypass ends is what came in after it - nothing of the sound from before the bypass, nor of
// what came in while it lasted, which the bypass, costing nothing, never fed the reverb.
namespace bypassSwitchTests
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int irLength = 24000;

enum class Rendering { realtime, offline };
enum class Switch { host, plugin };

const char* describe (Rendering r) { return r == Rendering::realtime ? "real time" : "offline"; }
const char* describe (Switch s)    { return s == Switch::host ? "the host's bypass" : "the plug-in's \"Bypass\""; }

/** The plug-in's own "Bypass": an on switch, which bypasses below 0.5. */
juce::AudioProcessorParameter* ownBypassOf (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName (100) == "Bypass")
            return parameter;

    return nullptr;
}

/** An instance playing a fully wet reverb (a half-second IR) in single mode. */
std::unique_ptr<juce::AudioPluginInstance> createReverb (Rendering rendering, const juce::File& irFile,
                                                         const juce::AudioBuffer<float>& ir)
{
    auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return nullptr;

    if (instance->getBypassParameter() == nullptr || ownBypassOf (*instance) == nullptr)
    {
        ADD_FAILURE() << "the host sees no bypass parameter, or no \"Bypass\" of the plug-in's own";
        return nullptr;
    }

    instance->setNonRealtime (rendering == Rendering::offline);
    instance->prepareToPlay (rate, blockSize);
    restoreWith (*instance, attributesOf ({ { "WaveFile", irFile.getFullPathName() }, { "ConvolutionMode", "SINGLE" },
                                            { "Dry", "0.0" }, { "EQEnable1", "0.0" } }));

    if (! waitUntilPlaying (*instance, blockSize, 0, toStereo (ir), toStereo (ir)))
    {
        ADD_FAILURE() << "the IR never played";
        return nullptr;
    }

    return instance;
}

void setBypass (juce::AudioPluginInstance& instance, Switch how, bool engage)
{
    if (how == Switch::host)
        instance.getBypassParameter()->setValueNotifyingHost (engage ? 1.0f : 0.0f);
    else
        ownBypassOf (instance)->setValueNotifyingHost (engage ? 0.0f : 1.0f);
}

/** Renders the input block by block, engaging the bypass before block engageBlock and releasing
    it before block releaseBlock. */
juce::AudioBuffer<float> renderSwitching (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                          Switch how, int engageBlock, int releaseBlock)
{
    return processInCalls (instance, input, std::vector<int> ((size_t) (input.getNumSamples() / blockSize), blockSize), [&] (int b)
    {
        if (b == engageBlock || b == releaseBlock)
            setBypass (instance, how, b == engageBlock);
    });
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
}

struct Reverb
{
    test::ScopedTempFolder temp;
    juce::AudioBuffer<float> ir = makeUnitEnergyIr (irLength, 61);
    juce::File file = writeFloatWav (temp.get().getChildFile ("Hall.wav"), ir, (int) rate);
};
} // namespace

// A 200 Hz tone through the reverb, the bypass engaged after 1 s and released 1 s later: what
// lies above 1.5 kHz around each switch is the click. The windows run from 5 ms before each
// switch to the end of the IR's length after it, so that a broadband tail the release may
// start counts too. The host's bypass clicks no more than the plug-in's own, and the reverb
// building up again after the release no more than the crossfade into the bypass.
TEST (Vst3Bypass, theHostsBypassSwitchesAsSmoothlyAsThePluginsOwn)
{
    const Reverb reverb;
    constexpr int engageBlock = (int) rate / blockSize, releaseBlock = 2 * engageBlock;
    constexpr int numBlocks = releaseBlock + 2 * irLength / blockSize;
    const auto tone = test::makeTone (200.0, rate, (numBlocks + 40) * blockSize, 2, 0.5f);
    juce::AudioBuffer<float> input (2, numBlocks * blockSize);

    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, tone, c, 0, input.getNumSamples());

    const auto clickAround = [] (const std::vector<float>& signal, int block)
    {
        const auto at = block * blockSize;
        return test::energyAboveDb (signal, 1500.0, rate, at - (int) (0.005 * rate), at + irLength);
    };

    for (const auto rendering : { Rendering::realtime, Rendering::offline })
    {
        SCOPED_TRACE (describe (rendering));
        double engage[2] {}, release[2] {};

        for (const auto how : { Switch::host, Switch::plugin })
        {
            const auto instance = createReverb (rendering, reverb.file, reverb.ir);
            ASSERT_NE (instance, nullptr);

            const auto left = channelOf (renderSwitching (*instance, input, how, engageBlock, releaseBlock), 0);
            engage[(int) how] = clickAround (left, engageBlock);
            release[(int) how] = clickAround (left, releaseBlock);
            std::printf ("%s, %s: %.1f dB above 1.5 kHz around the engaging, %.1f dB around the release\n",
                         describe (rendering), describe (how), engage[(int) how], release[(int) how]);
        }

        EXPECT_NEAR (engage[(int) Switch::host], engage[(int) Switch::plugin], 3.0) << "engaging";
        EXPECT_NEAR (release[(int) Switch::host], release[(int) Switch::plugin], 3.0) << "releasing";

        for (const auto how : { Switch::host, Switch::plugin })
            EXPECT_LE (release[(int) how], engage[(int) how] + 3.0) << describe (how);
    }
}

// After the release, silence in gives silence out: whether the input stopped as the bypass
// engaged or as it was released, nothing of it comes back.
TEST (Vst3Bypass, nothingFromBeforeTheReleasePlaysAfterIt)
{
    const Reverb reverb;
    constexpr int engageBlock = 40, releaseBlock = engageBlock + 40, numBlocks = releaseBlock + 2 * irLength / blockSize;

    struct InputEnd
    {
        const char* name;
        int lastBlock;
    };

    const InputEnd inputEnds[] { { "input stops as the bypass engages", engageBlock },
                                 { "input stops as the bypass is released", releaseBlock } };

    for (const auto rendering : { Rendering::realtime, Rendering::offline })
    {
        for (const auto how : { Switch::host, Switch::plugin })
        {
            for (const auto& end : inputEnds)
            {
                SCOPED_TRACE (juce::String (describe (rendering)) + ", " + describe (how) + ", " + end.name);
                const auto instance = createReverb (rendering, reverb.file, reverb.ir);
                ASSERT_NE (instance, nullptr);

                auto input = test::makeNoise (2, numBlocks * blockSize, 62);
                input.clear (end.lastBlock * blockSize, input.getNumSamples() - end.lastBlock * blockSize);
                const auto output = renderSwitching (*instance, input, how, engageBlock, releaseBlock);

                const auto from = releaseBlock * blockSize;
                const auto stale = output.getMagnitude (from, output.getNumSamples() - from);
                std::printf ("%s, %s, %s: %.1f dBFS after the release\n", describe (rendering), describe (how), end.name,
                             test::decibels (stale));
                EXPECT_LT (stale, 1.0e-7f);
            }
        }
    }
}
} // namespace bypassSwitchTests
} // namespace vesk::vst3host
