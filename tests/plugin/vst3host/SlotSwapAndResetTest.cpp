#include "HostedPlugin.h"

#include "support/FifoGuard.h"
#include "support/RoutingModel.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Reset, four-channel files, hosts that send only empty blocks, and IR paths that name no
// regular file, as a VST3 host meets them.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace vesk::vst3host::slotSwapAndResetTests
{
namespace
{
namespace routing = test::routing;

constexpr int rate = 48000;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance()
{
    auto instance = createInstance ((double) rate, blockSize);

    if (instance != nullptr)
        instance->prepareToPlay ((double) rate, blockSize);

    return instance;
}

juce::AudioBuffer<float> silenceOf (int numSamples)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    return silence;
}

/** Renders the input in calls of blockSize (the last may be shorter). */
juce::AudioBuffer<float> renderInBlocks (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    std::vector<int> lengths ((size_t) (input.getNumSamples() / blockSize), blockSize);

    if (input.getNumSamples() % blockSize != 0)
        lengths.push_back (input.getNumSamples() % blockSize);

    return processInCalls (instance, input, lengths);
}

/** A "STATE" attribute of the instance's state as the host saves it. */
juce::String stateAttribute (juce::AudioPluginInstance& instance, const char* name)
{
    juce::MemoryBlock current;
    instance.getStateInformation (current);
    const HostState decoded (current);
    const auto* state = decoded.document != nullptr ? decoded.document->getChildByName ("STATE") : nullptr;
    return state != nullptr ? state->getStringAttribute (name) : juce::String();
}

/** Runs of at least 256 samples of silence: the fades of a slot to silence while it swaps. */
int silentRuns (const std::vector<float>& signal)
{
    int runs = 0, length = 0;

    for (const auto v : signal)
    {
        length = std::abs (v) < 1.0e-9f ? length + 1 : 0;
        runs += length == 256 ? 1 : 0;
    }

    return runs;
}
} // namespace

// After the host's reset, silence in gives silence out at once, whatever rang before: the
// convolution tails, the pre-delays, resonant filters before and after the IRs, the EQs and
// every effect.
TEST (Vst3SlotsAndReset, hostResetSilencesEveryTail)
{
    test::ScopedTempFolder temp;
    const auto file = writeFloatWav (temp.get().getChildFile ("Long.wav"), makeUnitEnergyIr (24000, 11), rate);
    const auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    restoreWith (*instance, attributesOf ({ { "WaveFile", file.getFullPathName() }, { "WaveFile2", file.getFullPathName() },
                                            { "ConvolutionMode", "PARALLEL MIX" }, { "Pre-Delay1", "0.3" }, { "Pre-Delay2", "0.6" },
                                            { "FilterEnableIR1", "1.0" }, { "FilterModeIR1", "Pre IR" }, { "FilterResonanceIR1", "0.95" },
                                            { "FilterEnableIR2", "1.0" }, { "FilterModeIR2", "Post IR" }, { "FilterResonanceIR2", "0.95" },
                                            { "EQBand2Gain1", "0.9" }, { "EQBand2Gain2", "0.9" }, { "ChorusEnable", "1.0" },
                                            { "PhaserEnable", "1.0" }, { "CompressorEnable", "1.0" }, { "WaveshaperEnable", "1.0" } }));

    // Without a reset the IRs still sound 0.4 s after the input stopped, once they are loaded
    // (the pre-delays and the effects have died away by then).
    const auto noise = test::makeNoise (2, 12000, 12);
    auto ringing = 0.0f;

    for (int attempt = 0; attempt < 100 && ringing < 1.0e-4f; ++attempt)
    {
        renderInBlocks (*instance, noise);
        ringing = renderInBlocks (*instance, silenceOf (24000)).getMagnitude (19000, 3000);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ASSERT_GE (ringing, 1.0e-4f) << "the IRs never rang";

    renderInBlocks (*instance, noise);
    instance->reset();
    const auto afterReset = renderInBlocks (*instance, silenceOf (96000));
    EXPECT_LT (afterReset.getMagnitude (0, afterReset.getNumSamples()), 1.0e-7f);
}

// A four-channel file restored while audio runs fills both slots, and IR 2 swaps once: it waits
// for its half instead of fading back in with its old IR and swapping again. With only the right
// input sounding, the right output is IR 2's alone ("PARALLEL", then "TRUE STEREO", which the
// file selects once IR 1 has read it).
TEST (Vst3SlotsAndReset, fourChannelFileSwapsTheSecondSlotOnce)
{
    test::ScopedTempFolder temp;
    const auto irA = makeUnitEnergyIr (1500, 21), irB = makeUnitEnergyIr (900, 22);
    const auto front = makeUnitEnergyIr (48000, 23), back = makeUnitEnergyIr (48000, 24);
    juce::AudioBuffer<float> quad (4, 48000);

    for (int c = 0; c < 2; ++c)
    {
        quad.copyFrom (c, 0, front, c, 0, 48000);
        quad.copyFrom (c + 2, 0, back, c, 0, 48000);
    }

    const auto fileA = writeFloatWav (temp.get().getChildFile ("A.wav"), irA, rate);
    const auto fileB = writeFloatWav (temp.get().getChildFile ("B.wav"), irB, rate);
    const auto quadFile = writeFloatWav (temp.get().getChildFile ("Quad.wav"), quad, rate);
    const auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    restoreWith (*instance, attributesOf ({ { "WaveFile", fileA.getFullPathName() }, { "WaveFile2", fileB.getFullPathName() },
                                            { "ConvolutionMode", "PARALLEL" }, { "Dry", "0.0" }, { "EQEnable1", "0.0" },
                                            { "EQEnable2", "0.0" } }));
    ASSERT_TRUE (waitUntilPlaying (*instance, blockSize, 2, toStereo (irA), toStereo (irB)));

    restoreWith (*instance, attributesOf ({ { "WaveFile", quadFile.getFullPathName() }, { "WaveFile2", "./TrueStereoQuad" } }));

    auto noise = test::makeNoise (2, 4800, 25);
    noise.clear (0, 0, noise.getNumSamples());
    std::vector<float> right;
    const auto start = std::chrono::steady_clock::now();
    int chunksAfterSwitch = -1;

    // Until IR 1 has read the file (the mode switches), and half a second of audio after.
    while (chunksAfterSwitch < 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds (20))
    {
        const auto output = renderInBlocks (*instance, noise);
        right.insert (right.end(), output.getReadPointer (1), output.getReadPointer (1) + output.getNumSamples());
        pumpMessages (5);

        if (chunksAfterSwitch >= 0 || stateAttribute (*instance, "ConvolutionMode") == "TRUE STEREO")
            ++chunksAfterSwitch;
    }

    ASSERT_GE (chunksAfterSwitch, 5) << "IR 1 never read the file";
    EXPECT_EQ (silentRuns (right), 1) << "IR 2 went silent more than once";
    EXPECT_TRUE (waitUntilPlaying (*instance, blockSize, 4, toStereo (front), toStereo (back)));
}

// A host that sends only empty blocks while its transport stands still: a restored IR still
// swaps in, so that it sounds in full from the first real sample.
TEST (Vst3SlotsAndReset, onlyEmptyBlocksCompleteASwap)
{
    test::ScopedTempFolder temp;
    const auto ir = makeUnitEnergyIr (700, 31);
    const auto file = writeFloatWav (temp.get().getChildFile ("Room.wav"), ir, rate);
    const auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    // The settings first, with real blocks for their ramps; then the IR, with empty blocks only.
    restoreWith (*instance, attributesOf ({ { "ConvolutionMode", "SINGLE" }, { "Dry", "0.0" }, { "EQEnable1", "0.0" } }));
    renderInBlocks (*instance, silenceOf (4096));
    restoreWith (*instance, attributesOf ({ { "WaveFile", file.getFullPathName() } }));

    const juce::AudioBuffer<float> nothing (2, 0);

    for (int call = 0; call < 500; ++call)
    {
        processInCalls (*instance, nothing, { 0 });
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    auto impulse = silenceOf (blockSize);
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto output = renderInBlocks (*instance, impulse);
    EXPECT_LT (routing::errorDecibels (toStereo (output), routing::route (0, toStereo (impulse), toStereo (ir), toStereo (ir))), -90.0);
}

// A file name is bytes: an IR whose name is no UTF-8 (or holds any other byte a name may hold)
// loads from a state that names it, is saved back under its own bytes, and loads again from that
// saved state in a fresh instance.
TEST (Vst3SlotsAndReset, irsOfAnyNameLoadAgainAfterASaveAndAReload)
{
    test::ScopedTempFolder temp;
    const auto ir = makeUnitEnergyIr (600, 41);

    for (const auto* name : { "Caf\xe9 Hall.wav", "Price \x80.wav", "Over\xc0\x80long.wav", "Cut \xe2\x82.wav", "\xff.wav", "Line\nfeed.wav" })
    {
        const auto file = writeFloatWav (temp.get().getChildFile (juce::String::fromUTF8 (name)), ir, rate);
        SCOPED_TRACE (file.getFullPathName().toByteString());
        ASSERT_TRUE (file.existsAsFile());

        juce::MemoryBlock saved;
        {
            const auto instance = createPreparedInstance();
            ASSERT_NE (instance, nullptr);
            restoreWith (*instance, attributesOf ({ { "ConvolutionMode", "SINGLE" }, { "Dry", "0.0" }, { "EQEnable1", "0.0" },
                                                    { "WaveFile", file.getFullPathName() } }));
            EXPECT_TRUE (waitUntilPlaying (*instance, blockSize, 0, toStereo (ir), toStereo (ir)));
            EXPECT_EQ (stateAttribute (*instance, "WaveFile").toByteString(), file.getFullPathName().toByteString());
            instance->getStateInformation (saved);
        }

        const auto fresh = createPreparedInstance();
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (waitUntilPlaying (*fresh, blockSize, 0, toStereo (ir), toStereo (ir)));
        EXPECT_EQ (stateAttribute (*fresh, "WaveFile").toByteString(), file.getFullPathName().toByteString());
    }
}

// A state naming a FIFO (or a folder) as IR restores at once and nothing ever opens it: not the
// restore, not the loaders, which the destruction then joins at once.
TEST (Vst3SlotsAndReset, irPathsNamingAFifoAreNeverOpened)
{
    test::ScopedTempFolder temp;
    const auto fifo = temp.get().getChildFile ("Hall.wav");
    ASSERT_TRUE (test::makeFifo (fifo.getFullPathName().toStdString()));
    auto instance = createPreparedInstance();
    ASSERT_NE (instance, nullptr);

    const auto fifoPath = fifo.getFullPathName().toStdString();
    EXPECT_TRUE (test::returnsWithoutBlockingOn (fifoPath, [&]
    {
        restoreWith (*instance, attributesOf ({ { "WaveFile", fifo.getFullPathName() }, { "WaveFile2", temp.get().getFullPathName() } }));
    }));

    EXPECT_TRUE (test::returnsWithoutBlockingOn (fifoPath, [&]
    {
        for (int round = 0; round < 20; ++round)
        {
            renderInBlocks (*instance, silenceOf (4096));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        instance.reset();
    }));
}
} // namespace vesk::vst3host::slotSwapAndResetTests
