#include "HostedPlugin.h"

#include "support/RoutingModel.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace vesk::vst3host::tailTests
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Records what the host knows of the plug-in's tail each time the plug-in has it restart. */
struct TailWatcher : juce::AudioProcessorListener
{
    explicit TailWatcher (juce::AudioPluginInstance& i) : instance (i) { instance.addListener (this); }
    ~TailWatcher() override { instance.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
        toldTails.push_back (instance.getTailLengthSeconds());
    }

    juce::AudioPluginInstance& instance;
    std::vector<double> toldTails;
};

/** Runs the given seconds of audio (noise, or silence) in whole blocks and returns the output. */
juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, double seconds, bool noise, juce::int64 seed)
{
    const auto blocks = (int) std::ceil (seconds * rate / blockSize);
    juce::AudioBuffer<float> input (2, blocks * blockSize);

    if (noise)
        input = test::makeNoise (2, blocks * blockSize, seed);
    else
        input.clear();

    return processInCalls (instance, input, std::vector<int> ((size_t) blocks, blockSize));
}

/** Audio and the message loop run on for a while, as in a host, so the plug-in's housekeeping
    measures its tail and the host handles what the plug-in asked of it. */
void letTheHostCatchUp (juce::AudioPluginInstance& instance)
{
    for (int i = 0; i < 10; ++i)
    {
        run (instance, 0.02, false, 0);
        pumpMessages (60);
    }
}
} // namespace

// A VST3 host reads the tail again only when the plug-in asks it to restart: a new pre-delay
// makes the plug-in ask, and the host then reads the longer tail.
TEST (Vst3Tail, aNewTailReachesTheHost)
{
    const auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, blockSize);
    TailWatcher watcher (*instance);

    letTheHostCatchUp (*instance);
    const auto before = instance->getTailLengthSeconds();
    EXPECT_LT (before, 0.1);
    watcher.toldTails.clear();

    auto* preDelay = test::parameterNamed (*instance, "Pre-Delay 1");
    ASSERT_NE (preDelay, nullptr);
    preDelay->setValueNotifyingHost (0.6f); // 300 ms

    for (int attempt = 0; attempt < 20 && watcher.toldTails.empty(); ++attempt)
        letTheHostCatchUp (*instance);

    ASSERT_FALSE (watcher.toldTails.empty()) << "the host was never asked to read the tail again";
    EXPECT_GE (watcher.toldTails.back(), 0.3);
    EXPECT_LT (watcher.toldTails.back(), 0.4);

    instance->releaseResources();
}

namespace
{
/** Samples of the output at or after which it was last at 1e-7 or above, plus one (0 when never). */
int soundingSamples (const juce::AudioBuffer<float>& output)
{
    int lastLoud = -1;

    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (! (std::abs (output.getSample (c, i)) < 1.0e-7f))
                lastLoud = juce::jmax (lastLoud, i);

    return lastLoud + 1;
}

/** Noise for a second, then silence for the tail and half a second more: the output falls below
    1e-7 within the tail and one block. */
void expectSilentWithinTheTail (juce::AudioPluginInstance& instance, double tailSeconds, juce::int64 seed)
{
    run (instance, 1.0, true, seed);
    const auto silence = run (instance, juce::jmin (tailSeconds, 60.0) + 0.5, false, 0);
    EXPECT_LE (soundingSamples (silence), tailSeconds * rate + blockSize) << "told " << tailSeconds << " s";
}
} // namespace

// Settings picked at random, no IR: after noise, the output falls below 1e-7 within the tail the
// host is told, whether the host asks at once, as an offline render does right after an edit,
// or after its message loop and the plug-in's timers have run.
TEST (Vst3Tail, randomSettingsFallSilentWithinTheReportedTail)
{
    for (const auto catchUp : { false, true })
    {
        for (juce::int64 seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << (catchUp ? ", after the host caught up" : ", asked at once"));
            const auto instance = createInstance (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (rate, blockSize);

            juce::Random random (seed);

            for (auto* parameter : instance->getParameters())
            {
                const auto name = parameter->getName (100);

                if (name != "Snapshot" && name != "Bypass")
                    parameter->setValueNotifyingHost (random.nextFloat());
            }

            // The host hands the edits over with the first block.
            run (*instance, 1.0, true, seed);

            if (catchUp)
                letTheHostCatchUp (*instance);

            expectSilentWithinTheTail (*instance, instance->getTailLengthSeconds(), seed + 100);
            instance->releaseResources();
        }
    }
}

// A state load and a render right after it, as a host bouncing a project it has just opened: the
// restored IR sounds from the first block, and the tail the host reads at once covers it and
// whatever else of the sound rings.
TEST (Vst3Tail, afterAStateLoadTheTailReadAtOnceCoversTheOutput)
{
    test::ScopedTempFolder temp;
    const auto ir = makeUnitEnergyIr (12000, 9);
    const auto file = writeFloatWav (temp.get().getChildFile ("Room.wav"), ir, (int) rate);

    struct Case
    {
        const char* name;
        juce::StringPairArray sound;
        bool plainConvolution; // the output is the IR's convolution alone
    };

    const Case cases[] {
        { "an IR alone", attributesOf ({ { "WaveFile", file.getFullPathName() }, { "ConvolutionMode", "SINGLE" },
                                         { "Dry", "0.0" }, { "EQEnable1", "0.0" } }), true },
        { "an IR after a pre-delay, then a chorus with feedback",
          attributesOf ({ { "WaveFile", file.getFullPathName() }, { "ConvolutionMode", "SINGLE" }, { "Pre-Delay1", "0.4" },
                          { "ChorusEnable", "1.0" }, { "ChorusFeedback", "0.8" }, { "ChorusMix", "1.0" } }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = createInstance (rate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, blockSize);

        // The sound without its IR first, for the tail it has without one.
        auto withoutIr = c.sound;
        withoutIr.set ("WaveFile", {});
        restoreWith (*instance, withoutIr);
        const auto tailWithoutIr = instance->getTailLengthSeconds();

        // A host plays a project once it has loaded: the IR may still be built after the load
        // returns (slow builds, such as the sanitiser's, take longer than a load waits), and the
        // tail the plug-in tells grows by the IR once it is in place.
        restoreWith (*instance, c.sound);

        for (int wait = 0; wait < 2000 && instance->getTailLengthSeconds() <= tailWithoutIr; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        const auto tail = instance->getTailLengthSeconds();
        EXPECT_GE (tail, ir.getNumSamples() / rate);
        EXPECT_GT (tail, tailWithoutIr);

        if (c.plainConvolution)
        {
            juce::AudioBuffer<float> impulse (2, blockSize);
            impulse.clear();
            impulse.setSample (0, 0, 1.0f);
            impulse.setSample (1, 0, 1.0f);
            const auto output = processInCalls (*instance, impulse, { blockSize });
            EXPECT_LT (test::routing::errorDecibels (toStereo (output), test::routing::route (0, toStereo (impulse), toStereo (ir), toStereo (ir))),
                       -90.0);
        }

        expectSilentWithinTheTail (*instance, tail, 5);
        instance->releaseResources();
    }
}

} // namespace vesk::vst3host::tailTests
