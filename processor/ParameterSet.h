#pragma once

#include <juce_core/juce_core.h>

class VeskConvolver2AudioProcessor;

/** Builds the processor's 121 host parameters in their fixed order, hands them to the framework
    and stores a pointer to each in the processor's parameter members.

    The order and the names are the host's IDs: never reorder or rename an entry. Every
    parameter reports changes to VeskConvolver2AudioProcessor::onParameterChanged.
*/
class ParameterSet
{
public:
    /** Call once, from the processor's constructor, after the global settings have been read.
        [message thread] */
    static void create (VeskConvolver2AudioProcessor&);

    /** "Pre-Delay " and slot 0 give "Pre-Delay 1"; the slot number follows the base directly. */
    static juce::String slotName (const juce::String& base, int slot);

    /** "IR1-A", "IR2-A", "IR1-B", "IR2-B" for LFOs 0 to 3. */
    static juce::String lfoSuffix (int lfo);

    static const juce::StringArray& lfoWaveChoices();
    static const juce::StringArray& lfoDestinationChoices();
    static const juce::StringArray& filterTypeChoices();
    static const juce::StringArray& filterModeChoices();
    static const juce::StringArray& convolutionModeChoices();
    static const juce::StringArray& snapshotChoices();
    static const juce::StringArray& switchTexts(); // "off", "on"
};
