// The product's CLAP entry: one plug-in, the processor made by createPluginFilter().

#include "plugin/clap/ClapPluginInstance.h"

#include <cstring>

namespace
{
// The list ends in a null entry because the descriptor's features field is read up to the first
// null pointer.
const char* const features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

const clap_plugin_descriptor_t descriptor {
    veskClapVersion,
    "com.merrowvale.vesk-convolver-2",
    "Vesk Convolver 2",
    "Merrowvale",
    "",
    "",
    "",
    "2.4.0",
    "",
    const_cast<const char**> (features)
};

// setTypeOfNextNewPlugin must come before createPluginFilter(), since the framework gives that
// wrapper type to the next processor constructed.
std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    // The framework has no CLAP wrapper type; the processor is told "undefined".
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return std::unique_ptr<juce::AudioProcessor> (::createPluginFilter());
}

// The factory offers exactly one plug-in: the count is 1 and only index 0 maps to the descriptor.
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    {
        return index == 0 ? &descriptor : nullptr;
    },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
    {
        // A null host or id, any id but this descriptor's, or a host with an incompatible CLAP
        // version all get null, which the host reads as a failed creation.
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        // makeProcessor is handed over as a function rather than called here, so the processor is
        // built by the instance.
        auto* instance = new vesk::clap::ClapPluginInstance (descriptor, *host, makeProcessor);
        return instance->getClapPlugin();
    }
};
} // namespace

// init accepts any non-null path and deinit does nothing; only the plug-in factory id yields a
// factory.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    veskClapVersion,
    [] (const char* pluginPath) { return pluginPath != nullptr; },
    [] {},
    [] (const char* factoryId) -> const void*
    {
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
};
