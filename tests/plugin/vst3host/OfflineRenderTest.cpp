#include "HostedPlugin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <utility>

// A host that renders offline (kOffline: a bounce, a batch export) calls the plug-in as fast as
// it can. What the plug-in builds on its own threads meanwhile must decide nothing: a render right
// after a state load equals one made after the IR was built, and a render during which a state
// load swaps the IR is the same however fast the host goes.

namespace vesk::vst3host
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 64;

/** 5 s at 192 kHz: its build (reading, resampling, partitioning) takes far longer than a state
    load waits for it, and a render started right after the load has to wait for it. Not longer:
    an offline render waits 30 s at most for a load and then goes on without it, and a 20 s IR
    has taken longer than that in a sanitizer build on a machine shared by many test programs. */
juce::File writeLongIr (const juce::File& folder, const char* name, juce::int64 seed)
{
    constexpr int fileRate = 192000;
    return writeFloatWav (folder.getChildFile (name), makeUnitEnergyIr (5 * fileRate, seed), fileRate);
}

juce::StringPairArray soundWith (const juce::File& ir)
{
    return attributesOf ({ { "WaveFile", ir.getFullPathName() }, { "ConvolutionMode", "SINGLE" }, { "Dry", "0.0" },
                           { "EQEnable1", "0.0" } });
}

/** An impulse at the start of every eighth block. */
juce::AudioBuffer<float> impulses()
{
    juce::AudioBuffer<float> input (2, numBlocks * blockSize);
    input.clear();

    for (int i = 0; i < input.getNumSamples(); i += 8 * blockSize)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, 1.0f);

    return input;
}

/** An instance ready to play offline. */
std::unique_ptr<juce::AudioPluginInstance> offlineInstance()
{
    auto instance = createInstance (rate, blockSize);

    if (instance != nullptr)
    {
        instance->setNonRealtime (true);
        instance->prepareToPlay (rate, blockSize);
    }

    return instance;
}

/** Restores the sound and lets the message thread run until the IR is in place, as a host plays
    once its project has loaded: the tail the plug-in tells grows by the IR then. The bound only
    catches a build that never lands. */
void restoreAndWaitForTheBuild (juce::AudioPluginInstance& instance, const juce::StringPairArray& sound)
{
    const auto before = instance.getTailLengthSeconds();
    restoreWith (instance, sound);
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 300000;

    while (instance.getTailLengthSeconds() <= before && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_GT (instance.getTailLengthSeconds(), before);
}

/** Renders the input block by block; from block firstPausedBlock on, the host lets pauseMs pass
    after each block. beforeBlock runs ahead of each block. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                 const std::function<void (int)>& beforeBlock, int firstPausedBlock, int pauseMs)
{
    return processInCalls (instance, input, std::vector<int> ((size_t) numBlocks, blockSize), beforeBlock, [&] (int b)
    {
        if (b >= firstPausedBlock && pauseMs > 0)
            juce::Thread::sleep (pauseMs);
    });
}

} // namespace

TEST (Vst3OfflineRender, rightAfterAStateLoadEqualsTheRenderOnceTheIrIsBuilt)
{
    vesk::test::ScopedTempFolder temp;
    const auto sound = soundWith (writeLongIr (temp.get(), "Hall.wav", 51));
    const auto input = impulses();
    const auto noChange = [] (int) {};

    const auto settled = offlineInstance();
    ASSERT_NE (settled, nullptr);
    restoreAndWaitForTheBuild (*settled, sound);
    const auto reference = render (*settled, input, noChange, numBlocks, 0);
    ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.01f);

    const auto atOnce = offlineInstance();
    ASSERT_NE (atOnce, nullptr);
    restoreWith (*atOnce, sound);
    EXPECT_TRUE (test::sameSamples (render (*atOnce, input, noChange, numBlocks, 0), reference));
}

TEST (Vst3OfflineRender, aStateLoadDuringTheRenderSoundsTheSameAtAnyPace)
{
    vesk::test::ScopedTempFolder temp;
    const auto first = soundWith (writeLongIr (temp.get(), "Hall.wav", 51));
    const auto second = soundWith (writeLongIr (temp.get(), "Plate.wav", 52));
    const auto input = impulses();
    constexpr int swapBlock = 16;

    const auto renderAtPace = [&] (int pauseMs, int pauseBeforeTheLoadMs)
    {
        const auto instance = offlineInstance();
        EXPECT_NE (instance, nullptr);

        if (instance == nullptr)
            return juce::AudioBuffer<float>();

        restoreAndWaitForTheBuild (*instance, first);

        return render (*instance, input, [&] (int block)
        {
            if (block == swapBlock)
            {
                juce::Thread::sleep (pauseBeforeTheLoadMs);
                restoreWith (*instance, second);
            }
        }, swapBlock, pauseMs);
    };

    const auto fast = renderAtPace (0, 0);

    // A host that takes its time after every block, and one that stops for longer than a host
    // playing in real time may stop before the plug-in takes its audio as stopped (a busy
    // machine, a slow disk).
    for (const auto& [pauseMs, pauseBeforeTheLoadMs] : { std::pair { 25, 0 }, std::pair { 0, 1500 } })
    {
        SCOPED_TRACE (juce::String (pauseMs) + " ms after each block, " + juce::String (pauseBeforeTheLoadMs) + " ms before the load");
        const auto paced = renderAtPace (pauseMs, pauseBeforeTheLoadMs);
        ASSERT_EQ (fast.getNumSamples(), paced.getNumSamples());
        EXPECT_TRUE (test::sameSamples (fast, paced));
    }
}
} // namespace vesk::vst3host
