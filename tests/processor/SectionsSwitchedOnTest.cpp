#include "ProcessorTestHelpers.h"

#include "support/AllocationTrap.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// A section switched on plays what its controls show from its first sample: the controls moved
// while it was off have landed, and nothing of what it played before it was switched off comes
// back. Listened for as a user would: a tone at -12 dBFS through the plug-in, chosen where the
// section's shown settings pass it at the level of the dry signal, so that the switch's
// crossfade moves nothing; every millisecond of the first ten must then lie within 0.5 dB of the
// level that follows. What the section played before lies far from that level at the tone.
// The blocks from the switch-off on allocate nothing and take no lock.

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
constexpr double phaseSeconds = 0.06;        // before the switch-off, while off, and after the switch-on
constexpr int watchedMilliseconds = 10;
constexpr double settledFromSeconds = 0.03;  // after the switch-on, 10 ms long
constexpr double toleranceDb = 0.5;

struct Row
{
    const char* what;
    double toneHz;
    std::function<void (Processor&)> setUp;       // the section playing, before it is switched off
    std::function<void (Processor&, bool)> turn;  // switches the section on or off
    std::function<void (Processor&)> change;      // the controls moved while it is off
};

struct Rendered
{
    juce::AudioBuffer<float> signal;
    int switchOnSample = 0;
    vesk::test::AllocationTrap::Counts callbackCounts; // of the blocks from the switch-off on
};

/** The tone through slot 1 without an IR (the slot passes its input), heard alone: the section
    plays with its first settings, is switched off, its controls move, and it is switched on. */
Rendered render (double rate, const Row& row)
{
    Processor p;
    vesk::test::hearOnlyIrOne (p);
    row.setUp (p);
    p.prepareToPlay (rate, hostBlock);

    // The tone's fade-out comes after the last phase.
    const auto phaseBlocks = (int) std::ceil (phaseSeconds * rate / hostBlock);
    const auto numBlocks = 5 * phaseBlocks;
    Rendered r { vesk::test::makeTone (row.toneHz, rate, numBlocks * hostBlock, 2, toneAmplitude),
                 3 * phaseBlocks * hostBlock, {} };
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == phaseBlocks)
            row.turn (p, false);
        else if (b == 2 * phaseBlocks)
            row.change (p);
        else if (b == 3 * phaseBlocks)
            row.turn (p, true);

        juce::AudioBuffer<float> block (r.signal.getArrayOfWritePointers(), 2, b * hostBlock, hostBlock);
        const vesk::test::AllocationTrap trap;
        p.processBlock (block, midi);

        if (b >= phaseBlocks)
            r.callbackCounts += trap.counts();
    }

    return r;
}

void setFilter (Processor& p, const char* type, float cutoffHz, float resonance)
{
    setChoice (p, "Filter Type IR1", type);
    setPlain (p, "Filter Cutoff IR1", cutoffHz);
    setNormalised (p, "Filter Resonance IR1", resonance);
}

void turnFilter (Processor& p, bool on)
{
    setNormalised (p, "Filter Enable IR1", on ? 1.0f : 0.0f);
}

std::function<void (Processor&)> filterOnWith (const char* type, float cutoffHz, float resonance)
{
    return [=] (Processor& p)
    {
        setChoice (p, "Filter Mode IR1", "Post IR");
        turnFilter (p, true);
        setFilter (p, type, cutoffHz, resonance);
    };
}

std::function<void (Processor&)> filterMovedTo (const char* type, float cutoffHz, float resonance)
{
    return [=] (Processor& p) { setFilter (p, type, cutoffHz, resonance); };
}
} // namespace

TEST (SectionsSwitchedOn, eachSectionPlaysTheSettingsItShowsFromItsFirstMillisecond)
{
    const auto turnSlot = [] (Processor& p, bool on) { setNormalised (p, "IR Bypass 1", on ? 1.0f : 0.0f); };

    const Row rows[] {
        // The low-pass moved from 200 Hz to the top: a 2 kHz tone passes at once.
        { "slot filter, cutoff raised", 2000.0, filterOnWith ("LowPass 2-pole", 200.0f, 0.0f), turnFilter,
          filterMovedTo ("LowPass 2-pole", 20000.0f, 0.0f) },
        // The high-pass moved from the top to the bottom: a 1 kHz tone passes at once.
        { "slot filter, cutoff lowered", 1000.0, filterOnWith ("HighPass 4-pole", 20000.0f, 0.0f), turnFilter,
          filterMovedTo ("HighPass 4-pole", 20.0f, 0.0f) },
        // The notch narrowed: at 1.5 kHz the wide notch at 1 kHz took some 8 dB, the narrow one
        // takes nothing.
        { "slot filter, resonance raised", 1500.0, filterOnWith ("Notch 2-pole", 1000.0f, 0.0f), turnFilter,
          filterMovedTo ("Notch 2-pole", 1000.0f, 1.0f) },
        // The 4-pole type's second stage, unused while a 2-pole type was chosen.
        { "slot filter, second stage", 2000.0, filterOnWith ("LowPass 4-pole", 200.0f, 0.0f),
          [] (Processor& p, bool on) { setChoice (p, "Filter Type IR1", on ? "LowPass 4-pole" : "LowPass 2-pole"); },
          [] (Processor& p) { setPlain (p, "Filter Cutoff IR1", 20000.0f); } },
        // The whole slot, its filter on, bypassed while the filter's cutoff moves.
        { "slot with its filter", 2000.0, filterOnWith ("LowPass 2-pole", 200.0f, 0.0f), turnSlot,
          filterMovedTo ("LowPass 2-pole", 20000.0f, 0.0f) },
    };

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.what) + " at " + juce::String (rate) + " Hz");
            const auto r = render (rate, row);
            const auto settled = vesk::test::toneLevelsDb (r.signal, 0, row.toneHz, rate,
                                                           r.switchOnSample + (int) (settledFromSeconds * rate), 1, 0.01)[0];
            const auto levels = vesk::test::toneLevelsDb (r.signal, 0, row.toneHz, rate, r.switchOnSample, watchedMilliseconds);

            for (size_t ms = 0; ms < levels.size(); ++ms)
                EXPECT_NEAR (levels[ms], settled, toleranceDb) << "millisecond " << ms << " after the switch";

            if (vesk::test::AllocationTrap::isAvailable())
            {
                EXPECT_EQ (r.callbackCounts, vesk::test::AllocationTrap::onlyWakes (0));
            }
        }
}
} // namespace sectionsSwitchedOnTests
