#pragma once

#include "processor/KestraParameter.h"

#include <juce_core/juce_core.h>

#include <vector>

class VeskConvolver2AudioProcessor;

/** The top bar's randomiser: new values for the parameters of the editor's bound controls,
    drawn from one juce::Random in a fixed order, so that a seed gives a result.

    The controls come in the editor's binding order, in three lists. The draws are, in this
    order: one float per unlocked knob (the value floor (f x 100) / 100, so 0.00 to 0.99, then
    snapped to the parameter's steps), one bool per unlocked switch, one item index from 1 to
    n - 1 per unlocked choice box of n items (the first item is never chosen; a box of fewer
    than two items is left alone and draws nothing).

    Never touched: the processor's "Bypass", a control marked locked, and any parameter the
    processor's lock list names. "Gain " of both slots, "Output " of both slots and "Wet" are
    kept at or below unity gain: their draw is scaled onto the range from silence to unity, so
    the randomiser never makes the plug-in louder than its input.

    Every value is written with VeskConvolver2AudioProcessor::setParameterFromPlugin, so the
    host hears each change inside a gesture of its own. The editor's controls show the new
    values at their next refresh. [message thread] */
class ParameterRandomiser
{
public:
    /** A bound control's parameter. locked: the person locked it against the randomiser (the
        knob's or box's random lock or lock, the switch's lock). numItems: a box's number of
        items (0 for the parameter's own number of choices); unused for knobs and switches. */
    struct Target
    {
        kestra::KestraParameter* parameter = nullptr;
        bool locked = false;
        int numItems = 0;
    };

    struct Targets
    {
        std::vector<Target> knobs, switches, boxes;
    };

    /** Draws and writes new values for every unlocked target. */
    static void randomise (VeskConvolver2AudioProcessor&, const Targets&, juce::Random&);

    /** Whether the randomiser keeps this parameter at or below unity gain. */
    static bool isLimitedToUnity (const VeskConvolver2AudioProcessor&, const juce::AudioProcessorParameter&);

    /** A knob's normalised value for the draw f in [0, 1): floor (f x 100) / 100, scaled onto
        silence to unity for the limited parameters, then snapped to the parameter's steps. */
    static float knobValueFor (const VeskConvolver2AudioProcessor&, const kestra::KestraParameter&, float draw);
};
