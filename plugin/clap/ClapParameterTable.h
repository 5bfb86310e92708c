#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vesk::clap
{
/** The host's view of a processor's parameters.

    Each parameter is known to the host by the full 32-bit hash of its string ID. Continuous
    parameters travel as their normalised value 0..1; stepped ones (discrete or boolean) as
    the step index 0..steps-1, because hosts expect whole numbers for stepped parameters.

    Built once on the main thread; afterwards immutable, so lookups and conversions are safe on
    any thread and never allocate.
*/
class ClapParameterTable
{
public:
    ClapParameterTable() = default;

    /** Reads the processor's parameters. False when two of them share a host id (or one hashes to
        the reserved invalid id); the table is then empty. [main thread] */
    bool build (juce::AudioProcessor& processor);

    int size() const noexcept { return static_cast<int> (entries.size()); }

    /** The table index of a host id, or -1. [any thread] */
    int indexOf (clap_id id) const noexcept;

    clap_id getId (int index) const noexcept { return entries[(size_t) index].id; }
    juce::AudioProcessorParameter& getParameter (int index) const noexcept { return *entries[(size_t) index].parameter; }

    /** The host id that belongs to a parameter's string ID. */
    static clap_id idForParameterId (const juce::String& parameterId) noexcept;

    /** [main thread] */
    bool fillInfo (int index, clap_param_info_t& info) const;

    /** Host value <-> normalised value; host values are clamped to the parameter's range. [any thread] */
    double toHostValue (int index, float normalised) const noexcept;
    float toNormalised (int index, double hostValue) const noexcept;

    /** The parameter's text for a host value, with its unit label when it has one. [main thread] */
    juce::String valueToText (int index, double hostValue) const;

    /** The host value for a text, accepting it with or without the unit label. [main thread] */
    double textToValue (int index, const juce::String& text) const;

private:
    struct Entry
    {
        clap_id id;
        juce::AudioProcessorParameter* parameter;
        int numSteps;      // 0 for continuous parameters
        bool isBypass;
        juce::String module;
    };

    struct IdIndex
    {
        clap_id id;
        int index;
    };

    std::vector<Entry> entries;
    std::vector<IdIndex> sortedIds;
};
} // namespace vesk::clap
