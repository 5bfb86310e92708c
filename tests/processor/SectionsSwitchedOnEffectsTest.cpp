#include "ProcessorTestHelpers.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A section that is switched on starts from the settings its controls show, whatever was moved
// while it was off. Listened for as a user would: a 1 kHz tone at -12 dBFS through the plug-in,
// driven as a host drives it (parameters between blocks), the section switched off, its
// settings moved, switched on again; each millisecond of the first ten must sound as the same
// switching does when those settings were in place all along.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace sectionsSwitchedOnEffectsTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;

constexpr double toneHz = 1000.0;
constexpr float toneAmplitude = 0.25118864f; // -12 dBFS
constexpr int hostBlock = 512;

struct Setting
{
    const char* parameter;
    float value;
    bool plain = false; // in the parameter's own units, else normalised
};

struct Case
{
    const char* name;
    double rate;
    const char* enable;
    std::vector<Setting> before;     // while the section is on, before it is switched off
    std::vector<Setting> whileOff;   // moved while it is off
    float inputWhileOff = 1.0f;      // the tone's gain from the switch-off on
    bool movedWithTheSwitch = false; // moved in the block that switches it on, as a preset or snapshot does
};

void apply (Processor& p, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
    {
        if (s.plain)
            vesk::test::setPlain (p, s.parameter, s.value);
        else
            vesk::test::setNormalised (p, s.parameter, s.value);
    }
}

/** The block at which a moment in seconds falls. */
int blockAt (double rate, double seconds)
{
    return (int) (seconds * rate) / hostBlock;
}

/** The output with the section on for a quarter of a second, off for a third of one (its
    settings moved in the middle of that, or as it is switched on), then on again. With settingsAllAlong, what is moved
    while off is in place from the start, the tone's gain too. Returns the left channel; onAt
    receives the sample at which the section was switched on. */
juce::AudioBuffer<float> render (const Case& c, bool settingsAllAlong, int& onAt)
{
    Processor p;
    vesk::test::setChoice (p, "Convolution Mode", "SINGLE");
    vesk::test::setNormalised (p, "Dry", 0.0f);
    vesk::test::setNormalised (p, "EQ Enable 1", 0.0f);
    vesk::test::setNormalised (p, "EQ Enable 2", 0.0f);
    apply (p, c.before);

    if (settingsAllAlong)
        apply (p, c.whileOff);

    vesk::test::setNormalised (p, c.enable, 1.0f);
    p.prepareToPlay (c.rate, hostBlock);

    const auto offBlock = blockAt (c.rate, 0.25);
    const auto changeBlock = blockAt (c.rate, 0.4);
    const auto onBlock = blockAt (c.rate, 0.6);
    const auto numBlocks = onBlock + blockAt (c.rate, 0.05) + 1;
    onAt = onBlock * hostBlock;

    juce::AudioBuffer<float> output (1, numBlocks * hostBlock);
    juce::AudioBuffer<float> block (2, hostBlock);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == offBlock)
            vesk::test::setNormalised (p, c.enable, 0.0f);

        if (b == (c.movedWithTheSwitch ? onBlock : changeBlock) && ! settingsAllAlong)
            apply (p, c.whileOff);

        if (b == onBlock)
            vesk::test::setNormalised (p, c.enable, 1.0f);

        const auto gain = (settingsAllAlong || b >= offBlock) ? c.inputWhileOff : 1.0f;

        for (int i = 0; i < hostBlock; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * toneHz * (double) (b * hostBlock + i) / c.rate;
            const auto x = gain * toneAmplitude * (float) std::sin (phase);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        p.processBlock (block, midi);
        output.copyFrom (0, b * hostBlock, block, 0, 0, hostBlock);
    }

    return output;
}
} // namespace

TEST (SectionsSwitchedOn, effectsStartFromTheSettingsTheirControlsShow)
{
    constexpr double toleranceDb = 0.5;

    const Case cases[] {
        { "compressor, threshold -60 dB to 0 dB (make-up +15.6 dB to 0 dB)", 48000.0, "Compressor Enable",
          { { "Compressor Threshold", 0.6f }, { "Compressor Ratio", 4.0f, true } }, { { "Compressor Threshold", 0.0f } } },
        { "compressor, threshold 0 dB to -40 dB and ratio 1 to 8, 44.1 kHz", 44100.0, "Compressor Enable",
          { { "Compressor Threshold", 0.0f }, { "Compressor Ratio", 1.0f, true } },
          { { "Compressor Threshold", 0.4f }, { "Compressor Ratio", 8.0f, true } } },
        { "compressor, the input falls by 24 dB while it is off", 48000.0, "Compressor Enable",
          { { "Compressor Threshold", 0.4f }, { "Compressor Ratio", 8.0f, true }, { "Compressor Release", 0.2f } }, {},
          0.063f },
        { "compressor, threshold -60 dB to -20 dB as it is switched on", 48000.0, "Compressor Enable",
          { { "Compressor Threshold", 0.6f }, { "Compressor Ratio", 4.0f, true } }, { { "Compressor Threshold", 0.2f } },
          1.0f, true },
        { "wave shaper, ceiling 0.1 to 1", 48000.0, "Waveshaper Enable",
          { { "Waveshaper Shape", 0.5f }, { "Waveshaper Ceiling", 0.1f }, { "Waveshaper Mix", 1.0f } },
          { { "Waveshaper Ceiling", 1.0f } } },
        { "wave shaper, shape 0 to 1, 96 kHz", 96000.0, "Waveshaper Enable",
          { { "Waveshaper Shape", 0.0f }, { "Waveshaper Ceiling", 1.0f }, { "Waveshaper Mix", 1.0f } },
          { { "Waveshaper Shape", 1.0f } } },
        { "wave shaper, mix 0 to 1", 48000.0, "Waveshaper Enable",
          { { "Waveshaper Shape", 1.0f }, { "Waveshaper Ceiling", 0.5f }, { "Waveshaper Mix", 0.0f } },
          { { "Waveshaper Mix", 1.0f } } },
        { "wave shaper, shape 1 to 0.2 and ceiling 0.3 to 0.8 as it is switched on", 48000.0, "Waveshaper Enable",
          { { "Waveshaper Shape", 1.0f }, { "Waveshaper Ceiling", 0.3f }, { "Waveshaper Mix", 1.0f } },
          { { "Waveshaper Shape", 0.2f }, { "Waveshaper Ceiling", 0.8f } }, 1.0f, true },
        { "chorus, rate 0.2 Hz to 8 Hz, depth 0.1 to 1, feedback 0 to 0.9", 48000.0, "Chorus Enable",
          { { "Chorus Rate", 0.2f, true }, { "Chorus Depth", 0.1f }, { "Chorus Feedback", 0.0f }, { "Chorus Mix", 1.0f } },
          { { "Chorus Rate", 8.0f, true }, { "Chorus Depth", 1.0f }, { "Chorus Feedback", 0.9f } } },
        { "phaser, rate 0.2 Hz to 8 Hz, depth 0.1 to 1, feedback 0 to 0.9", 48000.0, "Phaser Enable",
          { { "Phaser Rate", 0.2f, true }, { "Phaser Depth", 0.1f }, { "Phaser Feedback", 0.0f }, { "Phaser Mix", 1.0f } },
          { { "Phaser Rate", 8.0f, true }, { "Phaser Depth", 1.0f }, { "Phaser Feedback", 0.9f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int onAt = 0, settledOnAt = 0;
        const auto heard = render (c, false, onAt);
        const auto settled = render (c, true, settledOnAt);
        ASSERT_EQ (onAt, settledOnAt);

        const auto millisecond = (int) std::lround (c.rate / 1000.0);
        const auto heardLevels = vesk::test::toneAmplitudes (heard, 0, toneHz, c.rate, onAt, millisecond, 10);
        const auto settledLevels = vesk::test::toneAmplitudes (settled, 0, toneHz, c.rate, onAt, millisecond, 10);

        double worst = 0.0;
        juce::String levels;

        for (size_t k = 0; k < heardLevels.size(); ++k)
        {
            const auto off = vesk::test::decibels (heardLevels[k]) - vesk::test::decibels (settledLevels[k]);
            worst = std::max (worst, std::abs (off));
            levels << juce::String (off, 1) << " ";
        }

        EXPECT_LE (worst, toleranceDb) << "the first ten milliseconds, in dB from the settled level: " << levels;
    }
}
} // namespace sectionsSwitchedOnEffectsTests
