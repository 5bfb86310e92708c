/*
 * Checks the float, choice and bool parameter types one behaviour at a time: the host ID built
 * from the name, what construction reports and where the ramps start, how out-of-range and NaN
 * positions are handled, and how values turn into text and back. Two tests build a whole
 * processor, one to round-trip every float parameter's position and one to drive every parameter
 * kind through setValue inside an allocation trap. The tests read the parameters' public state
 * (value, ramps, countdowns) directly, beside the host-facing getters.
 */
#include <gtest/gtest.h>

#include "support/AllocationTrap.h"
#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterChoice.h"
#include "processor/KestraParameterFloat.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <cmath>
#include <limits>

using kestra::KestraParameterBool;
using kestra::KestraParameterChoice;
using kestra::KestraParameterFloat;
using kestra::ParameterUnit;

namespace
{
/** Records every change callback. */
struct CallbackLog
{
    // Parallel arrays with one entry per callback: the name at index i belongs to the value at
    // index i.
    juce::StringArray names;
    juce::Array<float> values;

    kestra::KestraParameter::ChangeCallback callback()
    {
        // The lambda captures this, so the log has to outlive the parameter it is handed to; each
        // test declares the log before the parameter for that reason.
        return [this] (const juce::String& name, float value)
        {
            names.add (name);
            values.add (value);
        };
    }
};

// Index 0 is the off text and index 1 the on text, as the bool tests read them.
const juce::StringArray switchTexts { "off", "on" };

// Ten entries, "entry 0" to "entry 9", so neighbouring choices lie 1/9 apart in normalised
// position.
juce::StringArray tenChoices()
{
    juce::StringArray choices;
    for (int i = 0; i < 10; ++i)
        choices.add ("entry " + juce::String (i));
    return choices;
}
} // namespace

TEST (KestraParameterFloat, hostIdDropsBlanksAndConstructionAimsTheRampsAtTheDefault)
{
    CallbackLog log;
    KestraParameterFloat p (juce::ParameterID ("Filter Cutoff IR1", 1), 0.5f, ParameterUnit::frequencyLog,
                            20.0f, 20000.0f, log.callback(), false);

    EXPECT_EQ (p.getParameterID(), "FilterCutoffIR1");
    EXPECT_EQ (p.getName (100), "Filter Cutoff IR1");
    EXPECT_EQ (p.getVersionHint(), 1);
    EXPECT_FALSE (p.isMetaParameter());
    EXPECT_TRUE (p.isAutomatable());
    EXPECT_FALSE (p.isDiscrete());
    // 0x7fffffff is the largest int, the step count a continuous parameter reports to the host.
    EXPECT_EQ (p.getNumSteps(), 0x7fffffff);

    // Once for the stored default, once more through setValue.
    ASSERT_EQ (log.names.size(), 2);
    EXPECT_EQ (log.names[0], "Filter Cutoff IR1");
    EXPECT_NEAR (log.values[1], 0.5f, 1.0e-6f);

    // On this log range the middle position maps to the geometric mean of the ends: sqrt (20 *
    // 20000) is about 632.46 Hz.
    EXPECT_NEAR (p.value.load(), std::sqrt (20.0f * 20000.0f), 0.01f);
    EXPECT_NEAR (p.plainRamp.target, p.value.load(), 1.0e-6f);
    EXPECT_EQ (p.normalisedRamp.target, 0.5f);
    EXPECT_EQ (p.plainRamp.current, 0.01f);
    EXPECT_EQ (p.normalisedRamp.current, 0.01f);
}

TEST (KestraParameterFloat, valueTextAndRepeatedSets)
{
    CallbackLog log;
    KestraParameterFloat p (juce::ParameterID ("Cutoff", 1), 0.0f, ParameterUnit::frequencyLog, 20.0f, 20000.0f,
                            log.callback(), false);

    const auto& range = p.getNormalisableRange();
    const auto x = range.convertTo0to1 (1000.0f);
    p.setValue (x);

    EXPECT_NEAR (p.value.load(), 1000.0f, 0.05f);
    EXPECT_NEAR (p.getValue(), x, 1.0e-6f);
    // 1000 Hz is shown in kilohertz with one decimal.
    EXPECT_EQ (p.getText (p.getValue(), 50), "1.0kHz");

    // The same position again restarts neither ramp but reports the change again.
    p.followValue ({});
    const auto countdown = p.plainRamp.countdown.load();
    const auto callbacks = log.names.size();
    p.plainRamp.getNextValue();
    p.normalisedRamp.getNextValue();
    p.setValue (x);
    p.followValue ({});
    // One getNextValue each and no restart leaves both countdowns exactly one lower.
    EXPECT_EQ (p.plainRamp.countdown, countdown - 1);
    EXPECT_EQ (p.normalisedRamp.countdown, countdown - 1);
    EXPECT_EQ (log.names.size(), callbacks + 1);

    // Out-of-range positions are limited; NaN leaves the value as it is.
    p.setValue (7.0f);
    p.followValue ({});
    EXPECT_FLOAT_EQ (p.value.load(), 20000.0f);
    EXPECT_EQ (p.normalisedRamp.target, 1.0f);
    p.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.value.load(), 20000.0f);
    EXPECT_EQ (p.getValue(), 1.0f);
}

// A host sets positions and reads them back, and a saved state is restored from them: every
// float parameter of the processor gives back exactly the position it was given, while that
// position still stands for its value.
TEST (KestraParameterFloat, everyPositionReadsBackAsGiven)
{
    VeskConvolver2AudioProcessor processor;
    juce::Random random (515);

    for (auto* parameter : processor.getParameters())
    {
        auto* p = dynamic_cast<KestraParameterFloat*> (parameter);

        if (p == nullptr)
            continue;

        SCOPED_TRACE (p->getName (100).toStdString());

        for (int i = 0; i < 2000; ++i)
        {
            // The first two rounds try the ends 0 and 1 exactly; the rest use random positions
            // from the fixed seed.
            const auto x = i < 2 ? (float) i : random.nextFloat();
            p->setValue (x);
            // Exact equality with no tolerance: the position must come back as stored, not
            // recomputed through the range.
            ASSERT_EQ (p->getValue(), x);

            // A value the position no longer stands for is read through the range.
            const auto& range = p->getNormalisableRange();
            const auto plain = p->value.load();
            // Writes the end opposite to x, so the plain value no longer matches the stored
            // position (x = 0.8 gives range.start).
            p->value.store (x > 0.5f ? range.start : range.end);
            EXPECT_EQ (p->getValue(), range.convertTo0to1 (p->value.load()));
            // Puts the plain value back so the next round starts from a consistent pair.
            p->value.store (plain);
        }
    }
}

TEST (KestraParameterFloat, decimalTextFollowsTheInterval)
{
    struct Case { float interval; float plain; const char* text; };
    // The decimals shown follow the interval: 0.5 gives one, 1 gives none, 0.25 two, 0.001 three;
    // an interval of 0 gives seven.
    const Case cases[] { { 0.5f, 2.5f, "2.5" }, { 1.0f, 2.0f, "2" }, { 1.0f, 1500.0f, "1500" },
                         { 0.0f, 2.5f, "2.5000000" }, { 0.25f, 2.75f, "2.75" }, { 0.001f, 1.234f, "1.234" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.interval).toStdString());
        KestraParameterFloat p (juce::ParameterID ("Plain", 1), 0.0f, { 0.0f, 2000.0f, c.interval }, {}, {}, {}, false);
        const auto x = p.getNormalisableRange().convertTo0to1 (c.plain);
        // A length of 0 leaves the text whole, while the length of 4 below cuts "2.5000000" to
        // "2.50".
        EXPECT_EQ (p.getText (x, 0), c.text);
        EXPECT_NEAR (p.getValueForText (c.text), x, 1.0e-6f);
    }

    KestraParameterFloat cut (juce::ParameterID ("Plain", 1), 0.0f, { 0.0f, 2000.0f, 0.0f }, {}, {}, {}, false);
    EXPECT_EQ (cut.getText (cut.getNormalisableRange().convertTo0to1 (2.5f), 4), "2.50");
}

// With ten entries the position 0.5 lies at 4.5 steps, and the half rounds to the even index 4;
// positions below 0 give index 0.
TEST (KestraParameterChoice, snapsHalvesToEvenAndUnknownTextsPickTheFirstEntry)
{
    CallbackLog log;
    KestraParameterChoice p (juce::ParameterID ("LFO Wave IR1-A", 1), log.callback(), tenChoices());

    // Unlike the float type, this constructor reports nothing to the callback.
    EXPECT_TRUE (log.names.isEmpty());
    EXPECT_EQ (p.getParameterID(), "LFOWaveIR1-A");
    EXPECT_EQ (p.getNumSteps(), 10);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_EQ (p.getDefaultValue(), 0.0f);

    p.setValue (0.5f);
    EXPECT_EQ (p.getIndex(), 4);
    EXPECT_EQ (p.getText (0.5f, 50), "entry 4");
    p.setValue (1.0f);
    EXPECT_EQ (p.getIndex(), 9);
    // The callback gets the normalised position, 1.0 here, not the index 9.
    EXPECT_EQ (log.values.getLast(), 1.0f);
    p.setValue (-3.0f);
    EXPECT_EQ (p.getIndex(), 0);
    p.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p.getIndex(), 0);

    EXPECT_EQ (p.getValueForText ("no such entry"), 0.0f);
    EXPECT_EQ (p.getValueForText ("entry 3"), 3.0f / 9.0f);
    // The text lookup is case sensitive: "ENTRY 3" matches nothing and falls back to the first
    // entry.
    EXPECT_EQ (p.getValueForText ("ENTRY 3"), 0.0f);

    // A default of 1.0 picks the last of the three entries, index 2, and the trailing false makes
    // the parameter not automatable.
    KestraParameterChoice mode (juce::ParameterID ("Mode", 1), 1.0f, {}, { "a", "b", "c" }, false);
    EXPECT_EQ (mode.getIndex(), 2);
    EXPECT_EQ (mode.getDefaultValue(), 1.0f);
    EXPECT_FALSE (mode.isAutomatable());
}

TEST (KestraParameterBool, keepsPositionsWithinZeroToOneAndShowsTheThreshold)
{
    CallbackLog log;
    KestraParameterBool p (juce::ParameterID ("Reverse 1", 1), "Reverse 1", false, log.callback(), switchTexts);

    EXPECT_TRUE (log.names.isEmpty());
    EXPECT_TRUE (p.isBoolean());
    EXPECT_EQ (p.getNumSteps(), 2);
    EXPECT_EQ (p.getParameterID(), "Reverse1");

    struct Case { float set, stored; const char* text; };
    // The bool keeps the limited position as given rather than snapping it to 0 or 1; the text
    // switches to on at 0.5 and above.
    const Case cases[] { { 0.7f, 0.7f, "on" }, { 0.49f, 0.49f, "off" }, { 0.5f, 0.5f, "on" },
                         { 3.5f, 1.0f, "on" }, { -2.0f, 0.0f, "off" }, { 1.0f, 1.0f, "on" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        p.setValue (c.set);
        EXPECT_EQ (p.value.load(), c.stored);
        EXPECT_EQ (p.getValue(), c.stored);
        p.followValue ({});
        EXPECT_EQ (p.ramp.target, c.stored);
        EXPECT_EQ (log.values.getLast(), c.stored);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }

    p.setValue (std::numeric_limits<float>::quiet_NaN());
    // NaN leaves the last stored position, 1.0 from the final case, in place.
    EXPECT_EQ (p.value.load(), 1.0f);

    // The short form takes its name from the ID and starts off.
    KestraParameterBool shortForm (juce::ParameterID ("IR Link", 1), {}, switchTexts);
    EXPECT_EQ (shortForm.getName (50), "IR Link");
    EXPECT_EQ (shortForm.getDefaultValue(), 0.0f);

    KestraParameterBool on (juce::ParameterID ("Bypass", 1), "Bypass", true, {}, switchTexts);
    EXPECT_EQ (on.getDefaultValue(), 1.0f);
    EXPECT_EQ (on.value.load(), 1.0f);
    on.ramp.reset (48000.0);
    // After a reset the ramp already stands at the default of 1, so a bypass that starts on does
    // not glide up from 0.
    EXPECT_EQ (on.ramp.getNextValue(), 1.0f);
}

TEST (KestraParameterBool, missingValueTextsAreEmptyWords)
{
    KestraParameterBool p (juce::ParameterID ("Odd", 1), {}, juce::StringArray { "nope" });
    // With only one text, the on text is missing and reads as empty.
    EXPECT_EQ (p.getText (1.0f, 50), "");
    EXPECT_EQ (p.getText (0.0f, 50), "nope");
    EXPECT_EQ (p.getValueForText (""), 1.0f); // the empty on text is searched first
    EXPECT_EQ (p.getValueForText ("nope"), 0.0f);
}

// Sets one parameter of each kind 100 times inside the trap and expects no heap allocation, while
// the processor still learns of the changes.
TEST (ParameterChanges, changeCallbacksDoNotAllocateOnTheCallingThread)
{
    // A sanitizer that takes over the allocator leaves the trap blind, so the test is skipped
    // rather than passed.
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "the allocator is interposed by a sanitizer";

    VeskConvolver2AudioProcessor processor;
    auto& slot = processor.slotParameters;

    auto* gain = dynamic_cast<KestraParameterFloat*> (slot[VeskConvolver2AudioProcessor::gainRow][0]);
    auto* reverse = dynamic_cast<KestraParameterBool*> (slot[VeskConvolver2AudioProcessor::reverseRow][1]);
    auto* mode = processor.convolutionModeParameter;
    auto* snapshot = processor.snapshotParameter;
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (reverse, nullptr);

    // The trap sees what it should.
    int control = 0;
    {
        const vesk::test::AllocationTrap trap;
        juce::String built ("a string long enough to need the heap");
        // A string this long must use the heap, so a count above 0 proves the trap is counting.
        control = trap.count();
    }
    ASSERT_GT (control, 0);

    // Cleared first so the check at the end shows that the sets themselves raised the flag.
    processor.parametersDirty = false;
    int allocations = 0;
    {
        const vesk::test::AllocationTrap trap;
        for (int i = 0; i < 100; ++i)
        {
            // Runs from 0 to exactly 1 in 99 steps; the last set, at 1, leaves the snapshot
            // request at 9.
            const auto x = (float) i / 99.0f;
            gain->setValue (x);
            reverse->setValue (x);
            mode->setValue (x);
            snapshot->setValue (x);
            gain->plainRamp.getNextValue();
        }
        allocations = trap.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (processor.parametersDirty.load());
    EXPECT_EQ (processor.requestedSnapshot.load(), 9);
}
