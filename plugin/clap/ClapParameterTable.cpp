/*
 * Builds and answers the host-side parameter table. build() walks the processor's parameters once,
 * giving each a CLAP id from the hash of its string ID, a step count, a bypass mark and a group
 * path. It also keeps the ids sorted for a binary search in indexOf. The table index equals the
 * processor's parameter index, and fillInfo and the value and text conversions all take that
 * index.
 */
#include "plugin/clap/ClapParameterTable.h"

#include <algorithm>
#include <cmath>

namespace vesk::clap
{
namespace
{
    // A parameter without a string ID uses its index as text, for example "3", so its host id is
    // the hash of that text.
    juce::String stringIdOf (juce::AudioProcessorParameter& parameter, int index)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            return hosted->getParameterID();

        return juce::String (index);
    }

    // The names of the groups containing the parameter, joined with "/".
    juce::String modulePathOf (const juce::AudioProcessorParameterGroup& tree, juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray names;

        for (auto* group : tree.getGroupsForParameter (&parameter))
            names.add (group->getName());

        return names.joinIntoString ("/");
    }
} // namespace

clap_id ClapParameterTable::idForParameterId (const juce::String& parameterId) noexcept
{
    // The 32-bit int hash is cast to unsigned, so negative hashes become large ids; the id depends
    // only on the string.
    return static_cast<clap_id> (parameterId.hashCode());
}

bool ClapParameterTable::build (juce::AudioProcessor& processor)
{
    // Clearing first lets build be called again on the same table.
    entries.clear();
    sortedIds.clear();

    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = *parameters.getUnchecked (i);
        const auto stepped = parameter.isDiscrete() || parameter.isBoolean();
        // Stepped parameters get at least 2 steps, so a boolean reporting fewer still has the
        // range 0..1; continuous parameters get 0.
        const auto steps = stepped ? juce::jmax (2, parameter.getNumSteps()) : 0;

        entries.push_back ({ idForParameterId (stringIdOf (parameter, i)),
                             &parameter,
                             steps,
                             &parameter == processor.getBypassParameter(),
                             modulePathOf (processor.getParameterTree(), parameter) });
        // The table index is stored next to the id so it survives the sort.
        sortedIds.push_back ({ entries.back().id, i });
    }

    std::sort (sortedIds.begin(), sortedIds.end(), [] (auto a, auto b) { return a.id < b.id; });

    // After sorting, equal ids sit next to each other, so one pass finds any collision.
    const auto collides = std::adjacent_find (sortedIds.begin(), sortedIds.end(),
                                              [] (auto a, auto b) { return a.id == b.id; })
                          != sortedIds.end();
    // CLAP_INVALID_ID is the largest clap_id, so after the sort only the last id can equal it.
    const auto usesInvalidId = ! sortedIds.empty() && sortedIds.back().id == CLAP_INVALID_ID;

    if (collides || usesInvalidId)
    {
        // On failure both vectors are emptied, so the host sees no parameters rather than
        // ambiguous ids.
        entries.clear();
        sortedIds.clear();
        return false;
    }

    return true;
}

int ClapParameterTable::indexOf (clap_id id) const noexcept
{
    // The binary search relies on build having sorted sortedIds by id.
    const auto found = std::lower_bound (sortedIds.begin(), sortedIds.end(), id,
                                         [] (const IdIndex& entry, clap_id wanted) { return entry.id < wanted; });

    return found != sortedIds.end() && found->id == id ? found->index : -1;
}

bool ClapParameterTable::fillInfo (int index, clap_param_info_t& info) const
{
    if (index < 0 || index >= size())
        return false;

    const auto& entry = entries[(size_t) index];
    auto& parameter = *entry.parameter;

    // Resetting info makes the flags start at 0 and zeroes the fields not set below.
    info = {};
    info.id = entry.id;
    info.cookie = nullptr;

    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;

    if (entry.numSteps > 0)
    {
        info.flags |= CLAP_PARAM_IS_STEPPED;

        // A parameter is marked as an enum only when it has one value string per step; booleans
        // stay plain stepped parameters.
        if (! parameter.isBoolean() && parameter.getAllValueStrings().size() == entry.numSteps)
            info.flags |= CLAP_PARAM_IS_ENUM;
    }

    if (entry.isBypass)
        info.flags |= CLAP_PARAM_IS_BYPASS;

    info.min_value = 0.0;
    // For example, 4 steps give the range 0..3, and continuous parameters give 0..1.
    info.max_value = entry.numSteps > 0 ? (double) (entry.numSteps - 1) : 1.0;
    info.default_value = toHostValue (index, parameter.getDefaultValue());

    parameter.getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    entry.module.copyToUTF8 (info.module, sizeof (info.module));
    return true;
}

double ClapParameterTable::toHostValue (int index, float normalised) const noexcept
{
    const auto steps = entries[(size_t) index].numSteps;
    const auto clamped = juce::jlimit (0.0, 1.0, (double) normalised);

    // For example, 4 steps and a normalised 0.5 give 0.5 × 3 = 1.5, which rounds to step 2.
    return steps > 0 ? std::round (clamped * (steps - 1)) : clamped;
}

float ClapParameterTable::toNormalised (int index, double hostValue) const noexcept
{
    const auto steps = entries[(size_t) index].numSteps;

    // NaN or an infinite value is treated as 0.
    if (! std::isfinite (hostValue))
        hostValue = 0.0;

    if (steps > 0)
        return (float) (juce::jlimit (0.0, (double) (steps - 1), std::round (hostValue)) / (steps - 1));

    return (float) juce::jlimit (0.0, 1.0, hostValue);
}

juce::String ClapParameterTable::valueToText (int index, double hostValue) const
{
    auto& parameter = getParameter (index);
    auto text = parameter.getText (toNormalised (index, hostValue), CLAP_NAME_SIZE - 1);
    const auto label = parameter.getLabel();

    // The label follows after a space, for example "-6.0 dB".
    if (label.isNotEmpty())
        text << " " << label;

    return text;
}

double ClapParameterTable::textToValue (int index, const juce::String& text) const
{
    auto& parameter = getParameter (index);
    auto trimmed = text.trim();
    const auto label = parameter.getLabel();

    // The label is stripped case-insensitively, so "-6 db" and "-6" parse alike; the rest is
    // parsed by the parameter and returned as a host value.
    if (label.isNotEmpty() && trimmed.endsWithIgnoreCase (label))
        trimmed = trimmed.dropLastCharacters (label.length()).trimEnd();

    return toHostValue (index, parameter.getValueForText (trimmed));
}
} // namespace vesk::clap
