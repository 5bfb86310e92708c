#include "HostedPlugin.h"

#include "support/RoutingModel.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>


// Its own namespace: the file shares a translation unit with others in unity builds.
namespace vesk::vst3host::endToEndTests
{
namespace
{
namespace routing = test::routing;

constexpr int rate = 48000;
constexpr int blockSize = 512;
} // namespace

// The whole way a user's sound takes: a host state naming two IR files restores into the built
// plug-in, which then renders every convolution mode, in calls of irregular length, as the
// offline model of the routing does.
TEST (Vst3EndToEnd, restoredIrsRenderEveryModeLikeTheOfflineModel)
{
    test::ScopedTempFolder temp;
    const auto irA = makeUnitEnergyIr (1200, 1), irB = makeUnitEnergyIr (700, 2);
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
    ASSERT_TRUE (waitUntilPlaying (*instance, blockSize, 1, a, b)) << "the restored IRs never played";

    auto* mode = test::parameterNamed (*instance, "Convolution Mode");
    ASSERT_NE (mode, nullptr);

    juce::Random random (2024);
    const auto input = test::makeNoise (2, 6000, 17);
    const auto in = toStereo (input);

    for (int m = 0; m < 6; ++m)
    {
        SCOPED_TRACE (m);
        mode->setValueNotifyingHost ((float) m / 9.0f);
        processSilence (*instance, 8 * blockSize, blockSize); // the previous mode's tails die away

        const auto output = processInCalls (*instance, input, makeCallLengths (blockSize, input.getNumSamples(), random));
        EXPECT_LT (routing::errorDecibels (toStereo (output), routing::route (m, in, a, b)), -90.0);
    }

    instance->releaseResources();
}
} // namespace vesk::vst3host::endToEndTests
