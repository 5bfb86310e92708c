#include "HostedPlugin.h"

#include "support/RoutingModel.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vesk::vst3host
{
namespace
{
namespace routing = test::routing;

constexpr int rate = 48000;
constexpr int blockSize = 512;

/** A decaying stereo noise IR with unit energy per channel, so the slot's automatic gain leaves
    it as it is. */
juce::AudioBuffer<float> makeIr (int length, juce::int64 seed)
{
    auto ir = test::makeNoise (2, length, seed);

    for (int c = 0; c < 2; ++c)
    {
        double energy = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto v = ir.getSample (c, i) * std::exp (-4.0f * (float) i / (float) length);
            ir.setSample (c, i, v);
            energy += (double) v * v;
        }

        ir.applyGain (c, 0, length, (float) (1.0 / std::sqrt (energy)));
    }

    return ir;
}

routing::Stereo toStereo (const juce::AudioBuffer<float>& buffer)
{
    routing::Stereo s;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        s.left.push_back (buffer.getSample (0, i));
        s.right.push_back (buffer.getSample (buffer.getNumChannels() > 1 ? 1 : 0, i));
    }

    return s;
}

void processSilence (juce::AudioPluginInstance& instance, int numSamples)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    processInCalls (instance, silence, std::vector<int> ((size_t) numSamples / blockSize, blockSize));
}
} // namespace

// The whole way a user's sound takes: a host state naming two IR files restores into the built
// plug-in, which then renders every convolution mode, in calls of irregular length, as the
// offline model of the routing does.
TEST (Vst3EndToEnd, restoredIrsRenderEveryModeLikeTheOfflineModel)
{
    test::ScopedTempFolder temp;
    const auto irA = makeIr (1200, 1), irB = makeIr (700, 2);
    const auto fileA = writeFloatWav (temp.get().getChildFile ("Hall A.wav"), irA, rate);
    const auto fileB = writeFloatWav (temp.get().getChildFile ("Plate B.wav"), irB, rate);
    const auto a = toStereo (irA), b = toStereo (irB);

    const auto instance = createInstance ((double) rate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay ((double) rate, blockSize);

    juce::MemoryBlock initial;
    instance->getStateInformation (initial);
    const HostState decoded (initial);
    ASSERT_NE (decoded.document, nullptr);

    // The sound: both IRs, only the convolved signal, no EQ colouring it.
    auto document = *decoded.document;
    auto* state = document.getChildByName ("STATE");
    state->setAttribute ("WaveFile", fileA.getFullPathName());
    state->setAttribute ("WaveFile2", fileB.getFullPathName());
    state->setAttribute ("EQEnable1", 0.0);
    state->setAttribute ("EQEnable2", 0.0);
    state->setAttribute ("Dry", 0.0);
    state->setAttribute ("ConvolutionMode", "SERIAL");
    const auto restored = decoded.withDocument (document);
    instance->setStateInformation (restored.getData(), (int) restored.getSize());

    // The IRs load on the plug-in's own threads while audio runs: wait until an impulse through
    // both slots in series comes out as the two IRs convolved.
    juce::AudioBuffer<float> impulse (2, 2048);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto impulseResponse = routing::route (1, toStereo (impulse), a, b);
    bool loaded = false;

    for (int attempt = 0; attempt < 250 && ! loaded; ++attempt)
    {
        processSilence (*instance, 4 * blockSize);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const auto probe = processInCalls (*instance, impulse, { blockSize, blockSize, blockSize, blockSize });
        loaded = routing::errorDecibels (toStereo (probe), impulseResponse) < -90.0;
    }

    ASSERT_TRUE (loaded) << "the restored IRs never played";

    auto* mode = test::parameterNamed (*instance, "Convolution Mode");
    ASSERT_NE (mode, nullptr);

    juce::Random random (2024);
    const auto input = test::makeNoise (2, 6000, 17);
    const auto in = toStereo (input);

    for (int m = 0; m < 6; ++m)
    {
        SCOPED_TRACE (m);
        mode->setValueNotifyingHost ((float) m / 9.0f);
        processSilence (*instance, 8 * blockSize); // the previous mode's tails die away

        const auto output = processInCalls (*instance, input, makeCallLengths (blockSize, input.getNumSamples(), random));
        EXPECT_LT (routing::errorDecibels (toStereo (output), routing::route (m, in, a, b)), -90.0);
    }

    instance->releaseResources();
}
} // namespace vesk::vst3host
