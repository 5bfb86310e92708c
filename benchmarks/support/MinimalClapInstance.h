#pragma once

#include "plugin/clap/ClapPluginInstance.h"
#include "processor/VeskConvolver2AudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vesk::benchmark
{
/** The product's CLAP client, initialised, under the least a CLAP host offers: no extensions at
    all. Made, started, stopped and destroyed as a host does; the program ends with a message
    where the client refuses a step. */
class MinimalClapInstance
{
public:
    explicit MinimalClapInstance (const char* hostName)
    {
        host.clap_version = veskClapVersion;
        host.name = hostName;
        host.vendor = "";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t*) {};

        descriptor.clap_version = veskClapVersion;
        descriptor.id = "benchmark";
        descriptor.name = "benchmark";
        descriptor.features = const_cast<const char**> (features);

        auto* instance = new vesk::clap::ClapPluginInstance (descriptor, host, []
        {
            return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
        });
        plugin = instance->getClapPlugin();

        if (! plugin->init (plugin))
            fail ("the CLAP instance did not start");

        processor = &dynamic_cast<VeskConvolver2AudioProcessor&> (*instance->getProcessor());
    }

    ~MinimalClapInstance()
    {
        if (started)
        {
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
        }

        plugin->destroy (plugin);
    }

    /** Activates for calls of up to maxFrames and starts processing, in the render mode given. */
    void start (double sampleRate, uint32_t maxFrames, clap_plugin_render_mode mode = CLAP_RENDER_REALTIME)
    {
        if (mode != CLAP_RENDER_REALTIME)
        {
            const auto* render = static_cast<const clap_plugin_render_t*> (plugin->get_extension (plugin, CLAP_EXT_RENDER));

            if (render == nullptr || ! render->set (plugin, mode))
                fail ("the CLAP instance refused the render mode");
        }

        if (! plugin->activate (plugin, sampleRate, 1, maxFrames) || ! plugin->start_processing (plugin))
            fail ("the CLAP instance did not start");

        started = true;
    }

    /** The CLAP id of the parameter of that name. */
    clap_id idOf (const char* name) const
    {
        const auto* params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));

        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};

            if (params->get_info (plugin, i, &info) && std::strcmp (info.name, name) == 0)
                return info.id;
        }

        std::fprintf (stderr, "no parameter %s\n", name);
        std::exit (1);
    }

    const clap_plugin_t* plugin = nullptr;
    VeskConvolver2AudioProcessor* processor = nullptr;

private:
    [[noreturn]] static void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::exit (1);
    }

    clap_host_t host {};
    const char* const features[1] { nullptr };
    clap_plugin_descriptor_t descriptor {};
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (MinimalClapInstance)
};
} // namespace vesk::benchmark
