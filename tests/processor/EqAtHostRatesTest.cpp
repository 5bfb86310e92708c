#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The whole processor with its default settings and an IR, at every host rate it accepts: once
// the input stops and the IR has rung out, nothing goes on sounding. Below 40 kHz the EQ's
// low-pass, off at the top of its range, must stay off although the rate's Nyquist frequency
// lies below that top.

namespace eqAtHostRatesTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;

constexpr int blockSize = 512;
constexpr double irRate = 48000.0;
constexpr double irSeconds = 0.2;
constexpr double noiseSeconds = 0.5;
constexpr double totalSeconds = 3.0;

/** Decaying stereo noise, -60 dB at its end. */
juce::File writeIr (const juce::File& folder)
{
    const auto length = (int) (irSeconds * irRate);
    auto ir = vesk::test::makeNoise (2, length, 9);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.3f * std::pow (0.001f, (float) i / (float) length));

    return vesk::test::writeWavFile (folder.getChildFile ("room.wav"), ir, irRate);
}

/** The left output of the defaults with the IR in slot 1: noise, then silence. */
std::vector<float> render (double rate, bool offline, const juce::File& irFile)
{
    Processor p;
    p.loadIrInAudioThread = true;
    p.setNonRealtime (offline);
    p.prepareToPlay (rate, blockSize);
    p.requestIRSwap (0, irFile.getFullPathName(), true);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int guard = 0; guard < 10000 && (! p.irHandOver.isIdle (0) || ! p.engines[0]->isReady()); ++guard)
    {
        block.clear();
        p.processBlock (block, midi);
    }

    EXPECT_TRUE (p.engines[0]->isReady());

    const auto noiseBlocks = (int) (noiseSeconds * rate / blockSize);
    const auto blocks = (int) (totalSeconds * rate / blockSize);
    std::vector<float> output;

    for (int b = 0; b < blocks; ++b)
    {
        if (b < noiseBlocks)
        {
            block = vesk::test::makeNoise (2, blockSize, 100 + b);
            block.applyGain (0.5f);
        }
        else
        {
            block.clear();
        }

        p.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    return output;
}
} // namespace

TEST (EqAtHostRates, theDefaultsWithAnIrFallSilentOnceTheInputStops)
{
    const vesk::test::ScopedTempFolder folder;
    const auto irFile = writeIr (folder.get());

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        std::vector<float> renders[2];

        for (const auto offline : { false, true })
        {
            auto& output = renders[offline ? 1 : 0];
            output = render (rate, offline, irFile);

            // Half a second after the input and the IR have ended, to the end.
            const auto quietFrom = (int) ((noiseSeconds + irSeconds + 0.5) * rate);
            float peak = 0.0f, lastPeak = 0.0f;

            for (size_t i = (size_t) quietFrom; i < output.size(); ++i)
            {
                peak = std::max (peak, std::abs (output[i]));

                if (i + (size_t) (0.5 * rate) >= output.size())
                    lastPeak = std::max (lastPeak, std::abs (output[i]));
            }

            EXPECT_LT (peak, 1.0e-6f) << rate << " Hz" << (offline ? ", offline" : "") << ": after the input stopped the output still peaks at "
                                      << juce::Decibels::gainToDecibels (peak, -400.0f) << " dBFS, over its last half second at "
                                      << juce::Decibels::gainToDecibels (lastPeak, -400.0f) << " dBFS";
        }

        EXPECT_EQ (renders[0], renders[1]) << rate << " Hz: the offline render differs from the real-time one";
    }
}
} // namespace eqAtHostRatesTests
