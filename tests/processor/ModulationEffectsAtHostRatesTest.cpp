#include "processor/OutputStage.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The chorus and the phaser at the ends of their controls, fully wet, at every host rate the
// plug-in accepts: a second of noise at -12 dBFS, then silence. Without feedback they add
// nothing that lasts: below 0 dBFS throughout and below -100 dBFS from a second after the input.
// With the feedback all the way up they ring on by design (their resonances then lift the noise
// above full scale at 44.1 kHz as well), but they still fall below -100 dBFS, and no later than
// their design lets them ring at 44.1 kHz, nor than the tail the host is told at the rate.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace modulationEffectsAtHostRatesTests
{
namespace
{
constexpr int blockSize = 512;
constexpr float inputPeak = 0.25118864f; // -12 dBFS
constexpr float silentLevel = 1.0e-5f;   // -100 dBFS
constexpr double longestListen = 15.0;    // seconds of silence the test listens to at most

struct Setting
{
    bool chorus;
    float rateHz, depth, feedback;
};

/** The time the setting's design takes at a rate to fall from the stage's clamp level to
    silentLevel, in seconds. */
double designRing (const Setting& s, double rate)
{
    const auto ringing = s.chorus ? OutputStage::chorusRinging (rate, s.depth, s.feedback, 1.0f)
                                  : OutputStage::phaserRinging (rate, s.depth, s.feedback, 1.0f);
    return ringing.samplesToFallBy (std::log (OutputStage::clampLevel / silentLevel)) / rate;
}

struct Heard
{
    float peak = 0.0f;     // over the whole render
    double lastLoud = 0.0; // seconds after the input stopped that the output was last at silentLevel or above
};

Heard listen (const Setting& s, double rate, double silenceSeconds)
{
    const juce::ScopedNoDenormals noDenormals;

    OutputStage stage;
    stage.prepare (rate, blockSize);
    stage.setChorus (s.rateHz, s.depth, s.feedback, s.chorus ? 1.0f : 0.0f);
    stage.setPhaser (s.rateHz, s.depth, s.feedback, s.chorus ? 0.0f : 1.0f);
    stage.snapToTargets();
    stage.reset();

    BypassCrossfader crossfader;
    crossfader.prepare (rate);
    LinearRamp wet, dry;
    wet.target = 1.0f;
    dry.target = 0.0f;
    wet.reset (rate);
    dry.reset (rate);

    OutputStage::Controls controls;
    controls.wet = &wet;
    controls.dry = &dry;

    const auto inputBlocks = (int) std::ceil (rate / blockSize);
    const auto blocks = inputBlocks + (int) std::ceil (silenceSeconds * rate / blockSize);
    juce::AudioBuffer<float> block (2, blockSize), dryBlock (2, blockSize);
    Heard heard;
    int lastLoud = -1;

    for (int b = 0; b < blocks; ++b)
    {
        if (b < inputBlocks)
        {
            block = vesk::test::makeNoise (2, blockSize, 1000 + b);
            block.applyGain (inputPeak);
        }
        else
        {
            block.clear();
        }

        dryBlock.clear();
        stage.process (block, dryBlock, blockSize, controls, crossfader);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto magnitude = std::abs (block.getSample (c, i));
                heard.peak = std::max (heard.peak, magnitude);

                if (b >= inputBlocks && ! (magnitude < silentLevel))
                    lastLoud = std::max (lastLoud, (b - inputBlocks) * blockSize + i);
            }
    }

    heard.lastLoud = (lastLoud + 1) / rate;
    return heard;
}
} // namespace

TEST (ModulationEffectsAtHostRates, atTheEndsOfTheirControlsTheyFallSilentAfterTheirInput)
{
    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (const auto chorus : { true, false })
            for (const auto rateHz : { 0.01f, 20.0f })
                for (const auto depth : { 0.0f, 1.0f })
                    for (const auto feedback : { 0.0f, 1.0f })
                    {
                        const Setting s { chorus, rateHz, depth, feedback };
                        const auto name = juce::String (chorus ? "chorus" : "phaser") + " at " + juce::String (rate) + " Hz, rate "
                                          + juce::String (rateHz) + " Hz, depth " + juce::String (depth) + ", feedback "
                                          + juce::String (feedback);

                        // Without feedback a second; with it, what the design rings for at 44.1 kHz
                        // and at this rate.
                        const auto allowed = feedback > 0.0f ? std::min (designRing (s, 44100.0), designRing (s, rate)) : 1.0;
                        const auto heard = listen (s, rate, std::min (allowed, longestListen) + 0.5);

                        EXPECT_LE (heard.lastLoud, std::min (allowed, longestListen))
                            << name << ": above -100 dBFS until " << heard.lastLoud << " s after the input, where "
                            << allowed << " s are allowed";

                        if (feedback == 0.0f)
                        {
                            EXPECT_LT (heard.peak, 1.0f) << name << ": peaks at " << juce::Decibels::gainToDecibels (heard.peak)
                                                         << " dBFS";
                        }
                    }
}
} // namespace modulationEffectsAtHostRatesTests
