#include "ProcessorTestHelpers.h"

#include "support/AllocationTrap.h"
#include "support/StepClicks.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// A section switched on or off while audio plays moves between its off and on sound without a
// click of its own. Listened for as a user would: a 200 Hz tone at -9.8 dBFS through slot 1
// without an IR (the slot passes its input), heard alone, driven as a host drives it
// (parameters between blocks). The section plays, is switched off, is switched on again (after
// a change of its controls made while it was off, with its controls as they were, or 5 ms after
// the switch-off, halfway through its fade), plays on, and is switched off once more. Around
// each switch (5 ms before to 25 ms after) the energy
// above 1.5 kHz must stay within 3 dB of the section's own sound there: the loudest stretch of
// the same length while it plays on between the switches, or the noise of 16-bit audio in the
// band, whichever is louder. The tone itself lies 140 dB down in the band, so what is heard
// there is the section's own distortion, or the switch. The blocks allocate nothing and take
// no lock.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace sectionSwitchClicksTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using vesk::test::setChoice;
using vesk::test::setNormalised;
using vesk::test::setPlain;

constexpr double toneHz = 200.0;
constexpr float toneAmplitude = 0.32359366f; // -9.8 dBFS
constexpr double bandFromHz = 1500.0;
constexpr int hostBlock = 128;
constexpr double offSeconds = 0.15, changeSeconds = 0.25, onSeconds = 0.35, offAgainSeconds = 1.05, endSeconds = 1.1;
constexpr double reversedAfterSeconds = 0.005;
constexpr double beforeSwitchSeconds = 0.005, afterSwitchSeconds = 0.025;
constexpr double toleranceDb = 3.0;

// The noise of 16-bit audio above 1.5 kHz reads -98 dB in this measure: below it nothing is
// heard as a click.
constexpr double silentDb = -100.0;

using Action = std::function<void (Processor&)>;
using Turn = std::function<void (Processor&, bool)>;

struct Section
{
    const char* what;
    Action setUp;  // the section on, with its first settings
    Turn turn;     // switches it on or off
    Action change; // its controls moved while it is off
    bool reversible = true; // switched on again halfway off without a click
};

Action set (std::vector<std::pair<const char*, float>> values)
{
    return [values] (Processor& p)
    {
        for (const auto& [name, value] : values)
            setPlain (p, name, value);
    };
}

Turn switchNamed (const char* name)
{
    return [name] (Processor& p, bool on) { setNormalised (p, name, on ? 1.0f : 0.0f); };
}

/** The slot's filter on, after the IR, with these settings. */
Action filterOnWith (const char* type, float cutoffHz, float resonance)
{
    return [type, cutoffHz, resonance] (Processor& p)
    {
        setChoice (p, "Filter Mode IR1", "Post IR");
        setNormalised (p, "Filter Enable IR1", 1.0f);
        setChoice (p, "Filter Type IR1", type);
        setPlain (p, "Filter Cutoff IR1", cutoffHz);
        setPlain (p, "Filter Resonance IR1", resonance);
    };
}

/** Switches the slot's filter by its place: on where the section names, off where the other
    choice puts it. */
Turn filterPlaces (const char* on, const char* off)
{
    return [on, off] (Processor& p, bool isOn) { setChoice (p, "Filter Mode IR1", isOn ? on : off); };
}

enum class Way { asItWas, changedWhileOff, reversedHalfway };

/** When the section is switched on again. */
double onAgainSeconds (Way way)
{
    return way == Way::reversedHalfway ? offSeconds + reversedAfterSeconds : onSeconds;
}

struct Rendered
{
    std::vector<float> left;
    vesk::test::AllocationTrap::Counts callbackCounts;
};

Rendered render (double rate, const Section& section, Way way)
{
    Processor p;
    vesk::test::hearOnlyIrOne (p);
    section.setUp (p);
    section.turn (p, true);
    p.prepareToPlay (rate, hostBlock);

    const auto blockAt = [rate] (double seconds) { return (int) (seconds * rate) / hostBlock; };
    const auto numBlocks = blockAt (endSeconds);

    // The tone's fade-out comes after the last block.
    auto tone = vesk::test::makeTone (toneHz, rate, numBlocks * hostBlock + (int) (0.1 * rate), 2, toneAmplitude);
    juce::MidiBuffer midi;
    Rendered r;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == blockAt (offSeconds) || b == blockAt (offAgainSeconds))
            section.turn (p, false);

        if (b == blockAt (changeSeconds) && way == Way::changedWhileOff)
            section.change (p);

        if (b == blockAt (onAgainSeconds (way)))
            section.turn (p, true);

        juce::AudioBuffer<float> block (tone.getArrayOfWritePointers(), 2, b * hostBlock, hostBlock);
        const vesk::test::AllocationTrap trap;
        p.processBlock (block, midi);
        r.callbackCounts += trap.counts();
    }

    r.left.assign (tone.getReadPointer (0), tone.getReadPointer (0) + numBlocks * hostBlock);
    return r;
}
} // namespace

TEST (SectionSwitchClicks, aSectionSwitchedWhilePlayingAddsNoClickToItsOwnSound)
{
    const Section sections[] {
        { "slot filter, low-pass, by its switch", filterOnWith ("LowPass 2-pole", 400.0f, 0.5f), switchNamed ("Filter Enable IR1"),
          set ({ { "Filter Cutoff IR1", 3000.0f } }) },
        { "slot filter, high-pass, by its switch", filterOnWith ("HighPass 2-pole", 1000.0f, 0.3f), switchNamed ("Filter Enable IR1"),
          set ({ { "Filter Cutoff IR1", 100.0f } }) },
        // Inside the IR the engine applies it instead; with no IR loaded, nothing does.
        { "slot filter, moved into the IR and back", filterOnWith ("LowPass 2-pole", 400.0f, 0.5f), filterPlaces ("Post IR", "IR"),
          set ({ { "Filter Cutoff IR1", 3000.0f } }) },
        // With no IR loaded the two places sound alike; the filter fades out at one and in at the other.
        { "slot filter, moved across the IR", filterOnWith ("HighPass 2-pole", 300.0f, 0.7f), filterPlaces ("Post IR", "Pre IR"),
          set ({ { "Filter Cutoff IR1", 100.0f } }) },
        { "slot filter, its second stage", filterOnWith ("LowPass 4-pole", 400.0f, 0.5f),
          [] (Processor& p, bool on) { setChoice (p, "Filter Type IR1", on ? "LowPass 4-pole" : "LowPass 2-pole"); },
          set ({ { "Filter Cutoff IR1", 3000.0f } }) },
        // The slot's own crossfade with its input stays small where the filter hardly touches the
        // tone. That crossfade restarts its fades when reversed halfway, which is not the filter's.
        { "slot filter, the slot bypassed", filterOnWith ("LowPass 2-pole", 3000.0f, 0.5f), switchNamed ("IR Bypass 1"),
          set ({ { "Filter Cutoff IR1", 5000.0f }, { "Filter Resonance IR1", 0.9f } }), false },
        { "EQ, band 2 and a narrow band 3 raised", set ({ { "EQ Band2 Freq 1", 400.0f }, { "EQ Band2 Gain 1", 12.0f }, { "EQ Band3 Freq 1", 3000.0f },
                                                          { "EQ Band3 Gain 1", 12.0f }, { "EQ Band3 Q 1", 8.0f } }),
          switchNamed ("EQ Enable 1"), set ({ { "EQ Band2 Gain 1", -12.0f }, { "EQ HighPass Freq 1", 150.0f } }) },
        { "compressor, -30 dB at 8:1", set ({ { "Compressor Threshold", 0.3f }, { "Compressor Ratio", 8.0f }, { "Compressor Attack", 0.1f },
                                             { "Compressor Release", 0.2f } }),
          switchNamed ("Compressor Enable"), set ({ { "Compressor Threshold", 0.5f } }) },
        // Nearly linear at this drive: the shaper mostly scales the tone, with few overtones of its own.
        { "wave shaper, low drive, low ceiling", set ({ { "Waveshaper Shape", 0.05f }, { "Waveshaper Ceiling", 0.3f }, { "Waveshaper Mix", 1.0f } }),
          switchNamed ("Waveshaper Enable"), set ({ { "Waveshaper Ceiling", 0.15f } }) },
        { "wave shaper, high drive", set ({ { "Waveshaper Shape", 0.3f }, { "Waveshaper Ceiling", 0.6f }, { "Waveshaper Mix", 1.0f } }),
          switchNamed ("Waveshaper Enable"), set ({ { "Waveshaper Shape", 0.8f }, { "Waveshaper Ceiling", 1.0f } }) },
        { "chorus", set ({ { "Chorus Rate", 2.0f }, { "Chorus Depth", 0.5f }, { "Chorus Feedback", 0.5f }, { "Chorus Mix", 0.5f } }),
          switchNamed ("Chorus Enable"), set ({ { "Chorus Depth", 0.2f }, { "Chorus Feedback", 0.8f } }) },
        { "phaser", set ({ { "Phaser Rate", 2.0f }, { "Phaser Depth", 0.5f }, { "Phaser Feedback", 0.5f }, { "Phaser Mix", 0.5f } }),
          switchNamed ("Phaser Enable"), set ({ { "Phaser Depth", 0.3f }, { "Phaser Feedback", 0.8f } }) },
    };

    for (const auto& section : sections)
        for (const auto rate : { 22050.0, 48000.0, 192000.0 })
            for (const auto way : { Way::asItWas, Way::changedWhileOff, Way::reversedHalfway })
            {
                if (way == Way::reversedHalfway && ! section.reversible)
                    continue;

                static const char* const wayNames[] { "as it was", "changed while off", "switched on again halfway off" };
                SCOPED_TRACE (juce::String (section.what) + ", " + wayNames[(int) way] + ", at " + juce::String (rate) + " Hz");
                const auto heard = render (rate, section, way);
                const auto windowLength = (int) ((beforeSwitchSeconds + afterSwitchSeconds) * rate);
                const auto sampleAt = [rate] (double seconds) { return (int) (seconds * rate) / hostBlock * hostBlock; };
                const auto energyFrom = [&] (int start)
                { return vesk::test::energyAboveDb (heard.left, bandFromHz, rate, start, start + windowLength); };

                // Its own sound: the loudest stretch while it plays on, once its switch has settled
                // (over a whole period of the chorus and phaser sweeps).
                auto own = silentDb;

                for (auto start = sampleAt (onSeconds + 0.15); start + windowLength <= sampleAt (offAgainSeconds - 0.02);
                     start += windowLength / 4)
                    own = std::max (own, energyFrom (start));

                // Switched on again halfway, the window holds the switch-off too.
                const auto onClick = energyFrom (sampleAt (way == Way::reversedHalfway ? offSeconds : onSeconds)
                                                 - (int) (beforeSwitchSeconds * rate));
                const auto offClick = energyFrom (sampleAt (offAgainSeconds) - (int) (beforeSwitchSeconds * rate));

                EXPECT_LE (onClick, own + toleranceDb) << "switched on: " << onClick << " dB above 1.5 kHz, its own sound " << own << " dB";
                EXPECT_LE (offClick, own + toleranceDb) << "switched off: " << offClick << " dB above 1.5 kHz, its own sound " << own << " dB";

                if (vesk::test::AllocationTrap::isAvailable())
                {
                    EXPECT_EQ (heard.callbackCounts, vesk::test::AllocationTrap::onlyWakes (0));
                }
            }
}
} // namespace sectionSwitchClicksTests
