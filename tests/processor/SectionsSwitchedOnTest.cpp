#include "ProcessorTestHelpers.h"

#include "support/AllocationTrap.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

// A section switched on plays what its controls show from its first sample: a change made to its
// controls while it was off has landed, and nothing of what it played before it was switched off
// comes back; only the switch's own crossfade is heard. Listened for as a user would: a tone at
// -12 dBFS through slot 1 without an IR (the slot passes its input), heard alone, driven as a
// host drives it (parameters between blocks). The section plays with its first settings, is
// switched off, the change is made, and it is switched on; each of the first ten milliseconds
// must read the tone within 0.5 dB of its settled level there: the level of the same millisecond
// when the change was in place all along, the section switched alike. What the section played
// before lies far from that level at the tone. The blocks from the switch-off on allocate
// nothing and take no lock.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace sectionsSwitchedOnTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using vesk::test::setChoice;
using vesk::test::setNormalised;
using vesk::test::setPlain;

constexpr float toneAmplitude = 0.25118864f; // -12 dBFS
constexpr int hostBlock = 128;
constexpr double offAtSeconds = 0.25, changeAtSeconds = 0.4, onAtSeconds = 0.6, afterSeconds = 0.1;
constexpr int watchedMilliseconds = 10;
constexpr double toleranceDb = 0.5;

using Action = std::function<void (Processor&)>;

struct Row
{
    const char* what;
    std::vector<double> rates;
    double toneHz;
    Action setUp;                                 // the section's first settings
    std::function<void (Processor&, bool)> turn;  // switches the section on or off; it starts on
    Action change;                                // the controls moved while it is off
    float inputWhileOff = 1.0f;                   // the tone's gain from the switch-off on
    bool changedWithTheSwitch = false;            // made in the block that switches it on, as a preset or snapshot does
};

struct Rendered
{
    juce::AudioBuffer<float> signal;
    int switchOnSample = 0;
    vesk::test::AllocationTrap::Counts callbackCounts; // of the blocks from the switch-off on
};

int blockAt (double rate, double seconds)
{
    return (int) (seconds * rate) / hostBlock;
}

/** The tone through the section as the row plays it; with changeAllAlong, the change and the
    input's gain are in place from the start instead. */
Rendered render (double rate, const Row& row, bool changeAllAlong)
{
    Processor p;
    vesk::test::hearOnlyIrOne (p);
    row.setUp (p);
    row.turn (p, true);

    if (changeAllAlong)
        row.change (p);

    p.prepareToPlay (rate, hostBlock);

    const auto offBlock = blockAt (rate, offAtSeconds);
    const auto changeBlock = blockAt (rate, row.changedWithTheSwitch ? onAtSeconds : changeAtSeconds);
    const auto onBlock = blockAt (rate, onAtSeconds);
    const auto numBlocks = onBlock + blockAt (rate, afterSeconds);

    // The tone's fade-out comes well after the watched milliseconds.
    Rendered r { vesk::test::makeTone (row.toneHz, rate, numBlocks * hostBlock, 2, toneAmplitude), onBlock * hostBlock, {} };
    const auto gainFrom = changeAllAlong ? 0 : offBlock * hostBlock;
    r.signal.applyGain (gainFrom, r.signal.getNumSamples() - gainFrom, row.inputWhileOff);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == offBlock)
            row.turn (p, false);

        if (b == changeBlock && ! changeAllAlong)
            row.change (p);

        if (b == onBlock)
            row.turn (p, true);

        juce::AudioBuffer<float> block (r.signal.getArrayOfWritePointers(), 2, b * hostBlock, hostBlock);
        const vesk::test::AllocationTrap trap;
        p.processBlock (block, midi);

        if (b >= offBlock)
            r.callbackCounts += trap.counts();
    }

    return r;
}

/** Sets each parameter to a value of its own range (Hz, dB, Q, ratio; 0..1 for the others). */
Action set (std::vector<std::pair<const char*, float>> values)
{
    return [values] (Processor& p)
    {
        for (const auto& [name, value] : values)
            setPlain (p, name, value);
    };
}

std::function<void (Processor&, bool)> switchNamed (const char* name)
{
    return [name] (Processor& p, bool on) { setNormalised (p, name, on ? 1.0f : 0.0f); };
}

Action then (Action first, Action second)
{
    return [first, second] (Processor& p)
    {
        first (p);
        second (p);
    };
}

Action filterMovedTo (const char* type, float cutoffHz, float resonance)
{
    return then ([type] (Processor& p) { setChoice (p, "Filter Type IR1", type); },
                 set ({ { "Filter Cutoff IR1", cutoffHz }, { "Filter Resonance IR1", resonance } }));
}

/** The slot's filter after the IR, on, with these settings. */
Action filterOnWith (const char* type, float cutoffHz, float resonance)
{
    return then ([] (Processor& p)
                 {
                     setChoice (p, "Filter Mode IR1", "Post IR");
                     setNormalised (p, "Filter Enable IR1", 1.0f);
                 },
                 filterMovedTo (type, cutoffHz, resonance));
}

} // namespace

TEST (SectionsSwitchedOn, eachSectionPlaysTheSettingsItShowsFromItsFirstMillisecond)
{
    const std::vector<double> filterRates { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    const std::vector<double> eqRates { 44100.0, 48000.0, 96000.0 };
    const auto turnFilter = switchNamed ("Filter Enable IR1");
    const auto turnEq = switchNamed ("EQ Enable 1");
    const auto turnCompressor = switchNamed ("Compressor Enable");
    const auto turnShaper = switchNamed ("Waveshaper Enable");

    const Row rows[] {
        // The low-pass moved from 200 Hz to the top: a 2 kHz tone passes at once.
        { "slot filter, cutoff raised", filterRates, 2000.0, filterOnWith ("LowPass 2-pole", 200.0f, 0.0f), turnFilter,
          filterMovedTo ("LowPass 2-pole", 20000.0f, 0.0f) },
        // The high-pass moved from the top to the bottom: a 1 kHz tone passes at once.
        { "slot filter, cutoff lowered", filterRates, 1000.0, filterOnWith ("HighPass 4-pole", 20000.0f, 0.0f), turnFilter,
          filterMovedTo ("HighPass 4-pole", 20.0f, 0.0f) },
        // The notch narrowed: at 1.5 kHz the wide notch at 1 kHz took some 8 dB, the narrow one
        // takes nothing.
        { "slot filter, resonance raised", filterRates, 1500.0, filterOnWith ("Notch 2-pole", 1000.0f, 0.0f), turnFilter,
          filterMovedTo ("Notch 2-pole", 1000.0f, 1.0f) },
        // The 4-pole type's second stage, unused while a 2-pole type was chosen.
        { "slot filter, second stage", filterRates, 2000.0, filterOnWith ("LowPass 4-pole", 200.0f, 0.0f),
          [] (Processor& p, bool on) { setChoice (p, "Filter Type IR1", on ? "LowPass 4-pole" : "LowPass 2-pole"); },
          set ({ { "Filter Cutoff IR1", 20000.0f } }) },
        // The whole slot, its filter on, bypassed while the filter's cutoff moves.
        { "slot with its filter", filterRates, 2000.0, filterOnWith ("LowPass 2-pole", 200.0f, 0.0f), switchNamed ("IR Bypass 1"),
          filterMovedTo ("LowPass 2-pole", 20000.0f, 0.0f) },

        { "EQ, band 2 at the tone from +24 dB to 0 dB", eqRates, 1000.0,
          set ({ { "EQ Band2 Freq 1", 1000.0f }, { "EQ Band2 Gain 1", 24.0f } }), turnEq, set ({ { "EQ Band2 Gain 1", 0.0f } }) },
        { "EQ, the same, written in the block that switches it on", eqRates, 1000.0,
          set ({ { "EQ Band2 Freq 1", 1000.0f }, { "EQ Band2 Gain 1", 24.0f } }), turnEq, set ({ { "EQ Band2 Gain 1", 0.0f } }),
          1.0f, true },
        { "EQ, a -24 dB notch at the tone moved to 30 Hz", eqRates, 1000.0,
          set ({ { "EQ Band1 Freq 1", 1000.0f }, { "EQ Band1 Gain 1", -24.0f }, { "EQ Band1 Q 1", 10.0f } }), turnEq,
          set ({ { "EQ Band1 Freq 1", 30.0f } }) },
        { "EQ, the low-pass from 500 Hz to off", eqRates, 1000.0, set ({ { "EQ LowPass Freq 1", 500.0f } }), turnEq,
          set ({ { "EQ LowPass Freq 1", 20000.0f } }) },
        { "EQ, the high-pass from 4 kHz to off", eqRates, 1000.0, set ({ { "EQ HighPass Freq 1", 4000.0f } }), turnEq,
          set ({ { "EQ HighPass Freq 1", 20.0f } }) },

        { "compressor, threshold -60 dB to 0 dB (make-up +15.6 dB to 0 dB)", { 48000.0 }, 1000.0,
          set ({ { "Compressor Threshold", 0.6f }, { "Compressor Ratio", 4.0f } }), turnCompressor,
          set ({ { "Compressor Threshold", 0.0f } }) },
        { "compressor, threshold 0 dB to -40 dB and ratio 1 to 8", { 44100.0 }, 1000.0,
          set ({ { "Compressor Threshold", 0.0f }, { "Compressor Ratio", 1.0f } }), turnCompressor,
          set ({ { "Compressor Threshold", 0.4f }, { "Compressor Ratio", 8.0f } }) },
        { "compressor, the input falls by 24 dB while it is off", { 48000.0 }, 1000.0,
          set ({ { "Compressor Threshold", 0.4f }, { "Compressor Ratio", 8.0f }, { "Compressor Release", 0.2f } }), turnCompressor,
          [] (Processor&) {}, 0.063f },
        { "compressor, threshold -60 dB to -20 dB as it is switched on", { 48000.0 }, 1000.0,
          set ({ { "Compressor Threshold", 0.6f }, { "Compressor Ratio", 4.0f } }), turnCompressor,
          set ({ { "Compressor Threshold", 0.2f } }), 1.0f, true },

        { "wave shaper, ceiling 0.1 to 1", { 48000.0 }, 1000.0,
          set ({ { "Waveshaper Shape", 0.5f }, { "Waveshaper Ceiling", 0.1f }, { "Waveshaper Mix", 1.0f } }), turnShaper,
          set ({ { "Waveshaper Ceiling", 1.0f } }) },
        { "wave shaper, shape 0 to 1", { 96000.0 }, 1000.0,
          set ({ { "Waveshaper Shape", 0.0f }, { "Waveshaper Ceiling", 1.0f }, { "Waveshaper Mix", 1.0f } }), turnShaper,
          set ({ { "Waveshaper Shape", 1.0f } }) },
        { "wave shaper, mix 0 to 1", { 48000.0 }, 1000.0,
          set ({ { "Waveshaper Shape", 1.0f }, { "Waveshaper Ceiling", 0.5f }, { "Waveshaper Mix", 0.0f } }), turnShaper,
          set ({ { "Waveshaper Mix", 1.0f } }) },
        { "wave shaper, shape 1 to 0.2 and ceiling 0.3 to 0.8 as it is switched on", { 48000.0 }, 1000.0,
          set ({ { "Waveshaper Shape", 1.0f }, { "Waveshaper Ceiling", 0.3f }, { "Waveshaper Mix", 1.0f } }), turnShaper,
          set ({ { "Waveshaper Shape", 0.2f }, { "Waveshaper Ceiling", 0.8f } }), 1.0f, true },

        { "chorus, rate 0.2 Hz to 8 Hz, depth 0.1 to 1, feedback 0 to 0.9", { 48000.0 }, 1000.0,
          set ({ { "Chorus Rate", 0.2f }, { "Chorus Depth", 0.1f }, { "Chorus Feedback", 0.0f }, { "Chorus Mix", 1.0f } }),
          switchNamed ("Chorus Enable"), set ({ { "Chorus Rate", 8.0f }, { "Chorus Depth", 1.0f }, { "Chorus Feedback", 0.9f } }) },
        { "phaser, rate 0.2 Hz to 8 Hz, depth 0.1 to 1, feedback 0 to 0.9", { 48000.0 }, 1000.0,
          set ({ { "Phaser Rate", 0.2f }, { "Phaser Depth", 0.1f }, { "Phaser Feedback", 0.0f }, { "Phaser Mix", 1.0f } }),
          switchNamed ("Phaser Enable"), set ({ { "Phaser Rate", 8.0f }, { "Phaser Depth", 1.0f }, { "Phaser Feedback", 0.9f } }) },
    };

    for (const auto& row : rows)
        for (const auto rate : row.rates)
        {
            SCOPED_TRACE (juce::String (row.what) + " at " + juce::String (rate) + " Hz");
            const auto heard = render (rate, row, false);
            const auto settled = render (rate, row, true);
            const auto heardLevels = vesk::test::toneLevelsDb (heard.signal, 0, row.toneHz, rate, heard.switchOnSample, watchedMilliseconds);
            const auto settledLevels = vesk::test::toneLevelsDb (settled.signal, 0, row.toneHz, rate, settled.switchOnSample,
                                                                 watchedMilliseconds);

            for (size_t ms = 0; ms < heardLevels.size(); ++ms)
                EXPECT_NEAR (heardLevels[ms], settledLevels[ms], toleranceDb) << "millisecond " << ms << " after the switch";

            if (vesk::test::AllocationTrap::isAvailable())
            {
                EXPECT_EQ (heard.callbackCounts, vesk::test::AllocationTrap::onlyWakes (0));
            }
        }
}
} // namespace sectionsSwitchedOnTests
