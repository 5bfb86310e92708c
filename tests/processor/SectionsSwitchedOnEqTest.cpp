#include "ProcessorTestHelpers.h"

#include "support/MillisecondLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// A section switched on plays what its controls show from its first sample: a change made while
// it was off lands at once, and only the switch's own crossfade is heard. Each row ends at
// settings that leave the tone as it is, so every millisecond after the switch must read the
// level the output settles at.

namespace sectionsSwitchedOnEqTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Settings = std::vector<std::pair<const char*, float>>; // parameter and its value in Hz, dB or Q

constexpr double toneHz = 1000.0;
constexpr float toneAmplitude = 0.25f; // -12 dBFS
constexpr int hostBlock = 512;

struct Row
{
    const char* name;
    Settings whileOn, whileOff;
    bool changedWithTheSwitch; // the change arrives in the block that switches the EQ on
};

/** A 1 kHz tone through slot 1's EQ alone (no IR, no dry signal): on with whileOn, off, changed
    to whileOff, on again. Returns the output from the block that switches it on. */
std::vector<float> render (double rate, const Row& row)
{
    Processor p;
    vesk::test::setChoice (p, "Convolution Mode", "SINGLE");
    vesk::test::setNormalised (p, "Dry", 0.0f);

    for (const auto& [name, value] : row.whileOn)
        vesk::test::setPlain (p, name + juce::String (" 1"), value);

    p.prepareToPlay (rate, hostBlock);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, hostBlock);
    std::vector<float> output;
    int64_t position = 0;

    const auto play = [&] (double seconds, bool keep)
    {
        for (int n = 0; n < (int) (seconds * rate / hostBlock); ++n)
        {
            for (int i = 0; i < hostBlock; ++i)
            {
                const auto x = toneAmplitude * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) position++ / rate);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }

            p.processBlock (block, midi);

            if (keep)
                output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + hostBlock);
        }
    };

    play (0.2, false);
    vesk::test::setNormalised (p, "EQ Enable 1", 0.0f);
    play (0.1, false);

    for (const auto& [name, value] : row.whileOff)
        vesk::test::setPlain (p, name + juce::String (" 1"), value);

    if (! row.changedWithTheSwitch)
        play (0.1, false);

    vesk::test::setNormalised (p, "EQ Enable 1", 1.0f);
    play (0.3, true);
    return output;
}
} // namespace

TEST (SectionsSwitchedOn, theEqPlaysTheSettingsItsControlsShowFromItsFirstMillisecond)
{
    const Row rows[] {
        { "band 2 at the tone moved from +24 dB to 0 dB", { { "EQ Band2 Freq", 1000.0f }, { "EQ Band2 Gain", 24.0f } },
          { { "EQ Band2 Gain", 0.0f } }, false },
        { "the same, written in the block that switches it on", { { "EQ Band2 Freq", 1000.0f }, { "EQ Band2 Gain", 24.0f } },
          { { "EQ Band2 Gain", 0.0f } }, true },
        { "a -24 dB notch at the tone moved to 30 Hz", { { "EQ Band1 Freq", 1000.0f }, { "EQ Band1 Gain", -24.0f }, { "EQ Band1 Q", 10.0f } },
          { { "EQ Band1 Freq", 30.0f } }, false },
        { "the low-pass from 500 Hz to off", { { "EQ LowPass Freq", 500.0f } }, { { "EQ LowPass Freq", 20000.0f } }, false },
        { "the high-pass from 4 kHz to off", { { "EQ HighPass Freq", 4000.0f } }, { { "EQ HighPass Freq", 20.0f } }, false },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& row : rows)
        {
            const auto output = render (rate, row);
            const auto settled = vesk::test::levelDb (output, (int) (0.1 * rate), (int) (0.25 * rate));
            const auto levels = vesk::test::millisecondLevelsDb (output, rate, 0, 10);

            for (size_t ms = 0; ms < levels.size(); ++ms)
                EXPECT_NEAR (levels[ms], settled, 0.5) << row.name << " at " << rate << " Hz: millisecond " << ms << " reads "
                                                       << levels[ms] << " dB, the settled level " << settled << " dB";
        }
    }
}
} // namespace sectionsSwitchedOnEqTests
