/*
 * Writes fresh values to the unlocked controls the editor binds, through the processor's
 * setParameterFromPlugin. Knobs are drawn first, then switches, then boxes, and mayChange filters
 * each target before it draws. A target that is skipped draws nothing, so locking one control
 * shifts the draws of every control after it.
 */
#include "processor/ParameterRandomiser.h"

#include "processor/VeskConvolver2AudioProcessor.h"

#include <cmath>

namespace
{
using Processor = VeskConvolver2AudioProcessor;

// Skips a null parameter, a target flagged locked, the bypass parameter, and any parameter whose
// name (read up to 50 characters) is in the processor's lock list.
bool mayChange (const Processor& processor, const ParameterRandomiser::Target& target)
{
    return target.parameter != nullptr && ! target.locked && target.parameter != processor.bypassParameter
           && ! processor.lockedParameterNames.contains (target.parameter->getName (50));
}
} // namespace

bool ParameterRandomiser::isLimitedToUnity (const Processor& processor, const juce::AudioProcessorParameter& parameter)
{
    if (&parameter == processor.wetParameter)
        return true;

    for (const auto row : { Processor::gainRow, Processor::outputRow })
        for (const auto* slotParameter : processor.slotParameters[(size_t) row])
            if (&parameter == slotParameter)
                return true;

    return false;
}

float ParameterRandomiser::knobValueFor (const Processor& processor, const kestra::KestraParameter& parameter, float draw)
{
    // Example: a draw of 0.537 gives floor (53.7) = 53, so the value is 0.53.
    auto value = (double) std::floor (draw * 100.0f) / 100.0;

    if (isLimitedToUnity (processor, parameter))
        value *= (double) juce::jlimit (0.0f, 1.0f, parameter.getNormalisableRange().convertTo0to1 (1.0f));

    // As the knob snaps a value: to its parameter's steps, 1 / (steps - 1) apart.
    const auto interval = 1.0 / juce::jmax (1, parameter.getNumSteps() - 1);
    return (float) juce::jlimit (0.0, 1.0, interval * std::floor (value / interval + 0.5));
}

void ParameterRandomiser::randomise (Processor& processor, const Targets& targets, juce::Random& random)
{
    for (const auto& knob : targets.knobs)
        if (mayChange (processor, knob))
            processor.setParameterFromPlugin (*knob.parameter, knobValueFor (processor, *knob.parameter, random.nextFloat()));

    for (const auto& button : targets.switches)
        if (mayChange (processor, button))
            processor.setParameterFromPlugin (*button.parameter, random.nextBool() ? 1.0f : 0.0f);

    for (const auto& box : targets.boxes)
    {
        if (! mayChange (processor, box))
            continue;

        // A numItems of 0 falls back to the parameter's own step count.
        const auto numItems = box.numItems > 0 ? box.numItems : box.parameter->getNumSteps();

        if (numItems < 2)
            continue;

        // The upper end of the Range is excluded, so the index is 1 .. numItems - 1. For example,
        // 4 items give 1, 2 or 3.
        const auto index = random.nextInt (juce::Range<int> (1, numItems));
        const auto& range = box.parameter->getNormalisableRange();
        // The plain item index is mapped through the parameter's range to a normalised value and
        // clamped to 0..1.
        processor.setParameterFromPlugin (*box.parameter, juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) index)));
    }
}
