#include "HostedPlugin.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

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
} // namespace vesk::vst3host
