/*
 * Exercises ParameterRandomiser against a real processor, checking randomise, knobValueFor and
 * isLimitedToUnity. The helpers below gather every Kestra parameter into a Targets set by kind.
 * They run randomise with a juce::Random built from a given seed, then read back every normalised
 * value in getParameters order. Because of that order, two runs can be compared element by
 * element, and an entry can be found by getParameterIndex. HeardEdits listens to the processor and
 * turns each gesture-begin, value and gesture-end callback into one character per parameter index,
 * so a test can compare the whole sequence as a string.
 */
#include "processor/ParameterRandomiser.h"

#include "ProcessorTestHelpers.h"

#include <cmath>
#include <map>
#include <set>

// The randomiser: a seed gives one result, locked parameters and "Bypass" never move, "Gain",
// "Output" and "Wet" stay at or below unity, and the host hears every change in a gesture.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Targets = ParameterRandomiser::Targets;

/** Every parameter of the processor but "Snapshot", sorted by kind as the window binds them:
    floats as knobs, bools as switches, choices as boxes. */
Targets everyParameter (Processor& p)
{
    Targets targets;

    for (auto* parameter : p.getParameters())
    {
        auto* kestraParameter = dynamic_cast<kestra::KestraParameter*> (parameter);

        // The cast also drops any parameter that is not a KestraParameter, because a target holds
        // only that type.
        if (kestraParameter == nullptr || kestraParameter == p.snapshotParameter)
            continue;

        // Float is tried before bool, and everything else, choices included, falls through to
        // boxes. Each target is built from its parameter alone, so its lock flag and other fields
        // are value-initialised.
        if (dynamic_cast<kestra::KestraParameterFloat*> (parameter) != nullptr)
            targets.knobs.push_back ({ kestraParameter });
        else if (dynamic_cast<kestra::KestraParameterBool*> (parameter) != nullptr)
            targets.switches.push_back ({ kestraParameter });
        else
            targets.boxes.push_back ({ kestraParameter });
    }

    return targets;
}

// Entry i belongs to the parameter whose getParameterIndex is i, which is how the tests below look
// values up.
std::vector<float> valuesOf (Processor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

// Builds a fresh processor for each call, so the result depends only on the seed and on setUp.
// setUp runs after the targets are gathered and before the draw, which lets a test lock targets or
// change the processor first.
std::vector<float> randomised (juce::int64 seed, const std::function<void (Processor&, Targets&)>& setUp = {})
{
    Processor p;
    auto targets = everyParameter (p);

    if (setUp)
        setUp (p, targets);

    // The seed fixes the whole sequence of draws, so equal seeds on equal setups give equal
    // vectors.
    juce::Random random (seed);
    ParameterRandomiser::randomise (p, targets, random);
    return valuesOf (p);
}

/** Gesture starts, values and gesture ends the host heard, per parameter index. */
struct HeardEdits : juce::AudioProcessorListener
{
    // Registers on construction and unregisters on destruction, so an instance must not outlive
    // the processor it listens to.
    explicit HeardEdits (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HeardEdits() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { text[index] += 'v'; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { text[index] += '('; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { text[index] += ')'; }
    // Processor-wide change notices are ignored; only per-parameter callbacks are recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, std::string> text;
};
} // namespace

TEST (ParameterRandomiser, aSeedGivesOneResultAndAnotherSeedAnother)
{
    // The same seed must give an identical vector, while another seed must differ in at least one
    // value.
    const auto first = randomised (1234), again = randomised (1234), other = randomised (98765);

    EXPECT_EQ (first, again);
    EXPECT_NE (first, other);
}

TEST (ParameterRandomiser, leavesBypassLockedParametersAndTheLockListAlone)
{
    // Each randomised call builds its own processor, so this reference supplies only the default
    // values and the names and indices used to find parameters in the results.
    Processor reference;
    const auto defaults = valuesOf (reference);
    auto* mix1 = reference.slotParameters[Processor::mixRow][0];
    auto* reverse1 = reference.slotParameters[Processor::reverseRow][0];
    auto* mode = reference.convolutionModeParameter;
    auto* dry = reference.dryParameter;

    for (juce::int64 seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto values = randomised (seed, [&] (Processor& p, Targets& targets)
        {
            // Targets belong to the processor built inside randomised, so locks are matched by
            // name instead of by pointer.
            for (auto* list : { &targets.knobs, &targets.switches, &targets.boxes })
                for (auto& target : *list)
                    target.locked = target.parameter->getName (50) == mix1->getName (50)
                                    || target.parameter->getName (50) == reverse1->getName (50)
                                    || target.parameter->getName (50) == mode->getName (50);

            // Dry is not locked in the targets at all; it is named only in the processor's lock
            // list, and the check below expects it to stay at its default anyway.
            p.lockedParameterNames = { dry->getName (50) };
        });

        // Each pointer is cast to the common base so the initialiser list has one element type.
        // Bypass is never locked here, yet it is still expected unchanged.
        for (const auto* parameter : { (juce::AudioProcessorParameter*) reference.bypassParameter, (juce::AudioProcessorParameter*) mix1,
                                       (juce::AudioProcessorParameter*) reverse1, (juce::AudioProcessorParameter*) mode,
                                       (juce::AudioProcessorParameter*) dry })
            EXPECT_EQ (values[(size_t) parameter->getParameterIndex()], defaults[(size_t) parameter->getParameterIndex()])
                << parameter->getName (50);
    }
}

TEST (ParameterRandomiser, gainOutputAndWetNeverGoAboveUnity)
{
    Processor p;
    // The guarded set is the wet parameter plus both slots of the gain and output rows.
    std::vector<kestra::KestraParameter*> limited { p.wetParameter };

    for (const auto row : { Processor::gainRow, Processor::outputRow })
        for (auto* parameter : p.slotParameters[(size_t) row])
            limited.push_back (parameter);

    const auto targets = everyParameter (p);
    // quietest starts above any allowed plain value, so the first reading always replaces it.
    float loudest = 0.0f, quietest = 10.0f;

    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        juce::Random random (seed);
        // The same processor is randomised 200 times in a row, so each draw starts from the
        // previous draw's values.
        ParameterRandomiser::randomise (p, targets, random);
        const auto values = valuesOf (p);

        for (const auto* parameter : limited)
        {
            // Converts the normalised value to the parameter's plain range so it can be compared
            // with unity, which is 1.0. The allowance of 1e-5 covers float rounding.
            const auto plain = parameter->getNormalisableRange().convertFrom0to1 (values[(size_t) parameter->getParameterIndex()]);
            EXPECT_LE (plain, 1.0f + 1.0e-5f) << parameter->getName (50) << ", seed " << seed;
            loudest = juce::jmax (loudest, plain);
            quietest = juce::jmin (quietest, plain);
        }
    }

    // Together these two checks show the draws spread from near zero to near unity, rather than
    // being capped well below it.
    EXPECT_GT (loudest, 0.9f) << "the range up to unity is used";
    EXPECT_LT (quietest, 0.1f);
    EXPECT_TRUE (ParameterRandomiser::isLimitedToUnity (p, *p.wetParameter));
    // isLimitedToUnity must pick out wet but not dry, even though the two share the same range.
    EXPECT_FALSE (ParameterRandomiser::isLimitedToUnity (p, *p.dryParameter)) << "the dry signal is the input itself";
}

TEST (ParameterRandomiser, knobsTakeHundredthsSnappedToTheirStepsAndBoxesNeverTheirFirstItem)
{
    Processor p;
    auto& pitch = *p.slotParameters[Processor::pitchRow][0];
    auto& reverseAsKnob = *p.slotParameters[Processor::reverseRow][0];
    auto& wet = *p.wetParameter;
    // The normalised position of plain 1.0 in wet's range; limited knobs scale their hundredths by
    // it.
    const auto unity = wet.getNormalisableRange().convertTo0to1 (1.0f);

    struct Case
    {
        kestra::KestraParameter& parameter;
        float draw, expected;
    };

    // Knob draws are floored to hundredths, not rounded: 0.123456 gives 0.12 and 0.999999 gives
    // 0.99. Reverse, a switch handled here as a knob, snaps to its two steps, so 0.49 gives 0 and
    // 0.5 gives 1. Wet's hundredths are scaled by unity, so a draw of 0.5 lands at 0.5 × unity.
    const Case cases[] { { pitch, 0.0f, 0.0f },
                         { pitch, 0.123456f, 0.12f },
                         { pitch, 0.999999f, 0.99f },
                         { reverseAsKnob, 0.49f, 0.0f },
                         { reverseAsKnob, 0.5f, 1.0f },
                         { wet, 0.999999f, 0.99f * unity },
                         { wet, 0.5f, 0.5f * unity } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter.getName (50) + " " + juce::String (c.draw));
        EXPECT_NEAR (ParameterRandomiser::knobValueFor (p, c.parameter, c.draw), c.expected, 1.0e-6f);
    }

    // Three items: only 1 and 2 are drawn. A box of one item is left alone and draws nothing.
    Processor& a = p;
    // a and b receive the same seed, and b's list starts with the type box marked as having one
    // item. Mode can only match between the two if that one-item box consumes no draw from b's
    // generator.
    Processor b;
    const auto typeBefore = b.filterParameters[Processor::filterTypeRow][0]->getValue();
    std::set<int> seen;

    juce::Random seeds (42);

    for (int round = 0; round < 60; ++round)
    {
        const auto seed = seeds.nextInt64();
        juce::Random randomA (seed), randomB (seed);
        ParameterRandomiser::randomise (a, { {}, {}, { { a.filterParameters[Processor::filterModeRow][0], false, 3 } } }, randomA);
        ParameterRandomiser::randomise (b, { {}, {}, { { b.filterParameters[Processor::filterTypeRow][0], false, 1 },
                                                        { b.filterParameters[Processor::filterModeRow][0], false, 3 } } }, randomB);

        // The raw value is read as a choice index, and across 60 rounds only indices 1 and 2 may
        // appear.
        seen.insert ((int) a.filterParameters[Processor::filterModeRow][0]->value.load());
        EXPECT_EQ (a.filterParameters[Processor::filterModeRow][0]->getValue(), b.filterParameters[Processor::filterModeRow][0]->getValue());
        EXPECT_EQ (b.filterParameters[Processor::filterTypeRow][0]->getValue(), typeBefore);
    }

    EXPECT_EQ (seen, (std::set<int> { 1, 2 }));
}

TEST (ParameterRandomiser, theHostHearsEachChangeInAGestureOfItsOwn)
{
    Processor p;
    HeardEdits host (p);
    juce::Random random (7);
    // Exactly one target of each kind: a pitch knob, a reverse switch on the second slot, and the
    // convolution mode box.
    const Targets targets { { { p.slotParameters[Processor::pitchRow][0] } },
                            { { p.slotParameters[Processor::reverseRow][1] } },
                            { { p.convolutionModeParameter } } };

    ParameterRandomiser::randomise (p, targets, random);

    for (const auto* target : { &targets.knobs[0], &targets.switches[0], &targets.boxes[0] })
        EXPECT_EQ (host.text[target->parameter->getParameterIndex()], "(v)") << target->parameter->getName (50);

    // Three entries means no other parameter reached the host at all.
    EXPECT_EQ (host.text.size(), 3u);
}
