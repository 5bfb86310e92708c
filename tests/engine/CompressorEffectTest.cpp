#include "engine/CompressorEffect.h"

#include "support/TestHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace compressorEffectTests
{
namespace
{
/** The gain in dB a constant input of 0.5 leaves the compressor with, after n more samples. */
double gainDbAfter (CompressorEffect& c, int n = 1)
{
    float y = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        c.advance();
        y = c.processSample (0, 0.5f);
    }

    return 20.0 * std::log10 (y / 0.5);
}

CompressorEffect prepared (double rate, const CompressorEffect::Setting& setting)
{
    CompressorEffect c;
    c.prepare (rate);
    c.setAttack (0.0f);
    c.setRelease (100.0f);
    c.setSetting (setting);
    c.snapToTargets();
    return c;
}
} // namespace

// Presets and projects sound as they did when the framework's compressor ran here.
TEST (CompressorEffect, atRestItComputesWhatTheFrameworksCompressorComputes)
{
    struct Case { double rate; float thresholdDb, ratio, attackMs, releaseMs, makeUp; };
    const Case cases[] { { 44100.0, -10.0f, 4.0f, 0.0f, 757.0f, 2.4f }, { 48000.0, -30.0f, 100.0f, 5.0f, 10.0f, 13.6f },
                         { 96000.0, 0.0f, 1.0f, 300.0f, 3000.0f, 1.0f }, { 192000.0, -100.0f, 2.0f, 0.2f, 120.0f, 15.0f } };

    const auto noise = vesk::test::makeNoise (2, 20000, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.thresholdDb) + " dB, " + juce::String (c.ratio) + ":1 at " + juce::String (c.rate));
        juce::dsp::Compressor<float> framework;
        framework.prepare ({ c.rate, 512, 2 });
        framework.setThreshold (c.thresholdDb);
        framework.setRatio (c.ratio);
        framework.setAttack (c.attackMs);
        framework.setRelease (c.releaseMs);

        CompressorEffect ours;
        ours.prepare (c.rate);
        ours.setSetting ({ c.thresholdDb, c.ratio, c.makeUp });
        ours.setAttack (c.attackMs);
        ours.setRelease (c.releaseMs);
        ours.snapToTargets();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
            {
                const auto x = noise.getSample (ch, i) * 2.0f;
                ASSERT_EQ (ours.processSample (ch, x), framework.processSample (ch, x) * c.makeUp) << "channel " << ch << " sample " << i;
            }
    }
}

// A new setting moves the gain over 10 ms on a smooth step and lands on it exactly; settings
// that come faster than that are followed in such moves, one after another, never by a jump.
TEST (CompressorEffect, newSettingsMoveTheGainSmoothlyAndLandOnTheNewest)
{
    constexpr double rate = 48000.0;
    constexpr int length = 480;
    const CompressorEffect::Setting gentle { -10.0f, 2.0f, 1.0f }, hard { -60.0f, 20.0f, 6.0f };

    struct Case { const char* name; int every, count; };
    const Case cases[] { { "one step", 0, 1 }, { "a new setting every 64 samples", 64, 12 }, { "every sample", 1, 700 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto compressor = prepared (rate, gentle);
        const auto from = gainDbAfter (compressor, 2000);
        auto previous = from;
        auto largestStep = 0.0;

        for (int k = 0; k < c.count; ++k)
        {
            // Ending on the hard setting: alternate, so that a waiting setting replaces another.
            compressor.setSetting ((c.count - 1 - k) % 2 == 0 ? hard : gentle);

            for (int i = 0; i < juce::jmax (1, c.every); ++i)
            {
                const auto now = gainDbAfter (compressor);
                largestStep = juce::jmax (largestStep, std::abs (now - previous));
                previous = now;
            }
        }

        int landed = 0;

        while (compressor.isMoving() && landed < 10 * length)
        {
            const auto now = gainDbAfter (compressor);
            largestStep = juce::jmax (largestStep, std::abs (now - previous));
            previous = now;
            ++landed;
        }

        auto reference = prepared (rate, hard);
        const auto expected = gainDbAfter (reference, 2000);

        EXPECT_LE (landed, 2 * length) << "within 20 ms of the last setting";
        EXPECT_NEAR (gainDbAfter (compressor), expected, 1.0e-4);
        // A smooth step is at its steepest halfway: 1.5 times the mean slope of one move.
        EXPECT_LE (largestStep, 1.5 * std::abs (expected - from) / length * 1.01) << "no jump";
    }
}
} // namespace compressorEffectTests
