/*
 * Holds the static CLAP extension tables that every ClapPluginInstance shares, and getExtension,
 * which the host calls with an extension id to obtain one of them. The host calls a table's
 * functions with its clap_plugin_t, so the instance is recovered on each call by from() and no
 * table keeps any state. Most entries pass straight through to an instance member. The gui entries
 * instead work on the instance's editorHost, fail while it is null, and convert between the host's
 * unsigned sizes and the editor host's int sizes. The gui table is only handed out when the
 * processor has an editor.
 */
#include "plugin/clap/ClapPluginInstance.h"

#include <cstring>

// The C tables the host calls through: each entry finds the instance behind the plug-in pointer
// and forwards to its member, answering as a refusal when the pointer or an argument is null.

namespace vesk::clap
{
// The lambdas fill clap_plugin_params_t in field order: count, get_info, get_value, value_to_text,
// text_to_value, flush. The count is 0 for an unresolvable plug-in pointer, so the host sees no
// parameters.
const clap_plugin_params_t ClapPluginInstance::paramsExtension {
    [] (const clap_plugin_t* p) -> uint32_t { auto* self = from (p); return self != nullptr ? self->paramCount() : 0; },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        auto* self = from (p);
        return self != nullptr && info != nullptr && self->paramInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value)
    {
        auto* self = from (p);
        return self != nullptr && value != nullptr && self->paramValue (id, *value);
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    {
        auto* self = from (p);
        return self != nullptr && self->paramValueToText (id, value, display, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        auto* self = from (p);
        return self != nullptr && value != nullptr && self->paramTextToValue (id, display, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        // flush returns nothing, so an unresolvable plug-in pointer simply drops the call.
        if (auto* self = from (p))
            self->paramFlush (in, out);
    }
};

// The bool picks the input or output side, both for the count and for the per-index info.
const clap_plugin_audio_ports_t ClapPluginInstance::audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) -> uint32_t { auto* self = from (p); return self != nullptr ? self->audioPortCount (isInput) : 0; },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        auto* self = from (p);
        return self != nullptr && info != nullptr && self->audioPortInfo (index, isInput, *info);
    }
};

// select only forwards the id; whether a layout may be chosen at this moment is left to
// selectAudioPortsConfig.
const clap_plugin_audio_ports_config_t ClapPluginInstance::audioPortsConfigExtension {
    [] (const clap_plugin_t* p) -> uint32_t { auto* self = from (p); return self != nullptr ? self->audioPortsConfigCount() : 0; },
    [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
    {
        auto* self = from (p);
        return self != nullptr && config != nullptr && self->audioPortsConfigInfo (index, *config);
    },
    [] (const clap_plugin_t* p, clap_id id) { auto* self = from (p); return self != nullptr && self->selectAudioPortsConfig (id); }
};

// Saving writes to the host's stream and loading reads from it; a null stream fails the call
// before the instance sees it.
const clap_plugin_state_t ClapPluginInstance::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        auto* self = from (p);
        return self != nullptr && stream != nullptr && self->saveState (*stream);
    },
    [] (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        auto* self = from (p);
        return self != nullptr && stream != nullptr && self->loadState (*stream);
    }
};

const clap_plugin_latency_t ClapPluginInstance::latencyExtension {
    [] (const clap_plugin_t* p) -> uint32_t { auto* self = from (p); return self != nullptr ? self->latency() : 0; }
};

// A tail of INT32_MAX or more means an infinite tail to the host; an unresolvable plug-in reports
// 0.
const clap_plugin_tail_t ClapPluginInstance::tailExtension {
    [] (const clap_plugin_t* p) -> uint32_t { auto* self = from (p); return self != nullptr ? self->tail() : 0; }
};

// has_hard_realtime_requirement always answers false, so the host may render offline; set passes
// the chosen mode on.
const clap_plugin_render_t ClapPluginInstance::renderExtension {
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_plugin_render_mode mode) { auto* self = from (p); return self != nullptr && self->setRenderMode (mode); }
};

const clap_plugin_timer_support_t ClapPluginInstance::timerSupportExtension {
    [] (const clap_plugin_t* p, clap_id id)
    {
        // The host's timer id goes to onTimer unchanged; an unresolvable plug-in drops the tick.
        if (auto* self = from (p))
            self->onTimer (id);
    }
};

// The lambdas follow clap_plugin_gui_t in field order: is_api_supported, get_preferred_api,
// create, destroy, set_scale, get_size, can_resize, get_resize_hints, adjust_size, set_size,
// set_parent, set_transient, suggest_title, show, hide.
const clap_plugin_gui_t ClapPluginInstance::guiExtension {
    [] (const clap_plugin_t* p, const char* api, bool isFloating)
    {
        auto* self = from (p);
        return self != nullptr && self->guiIsApiSupported (api, isFloating);
    },
    [] (const clap_plugin_t* p, const char** api, bool* isFloating)
    {
        auto* self = from (p);

        // Only embedded X11 is ever offered as the preferred API, and only when guiIsApiSupported
        // accepts it for a non-floating window.
        if (self == nullptr || api == nullptr || isFloating == nullptr || ! self->guiIsApiSupported (CLAP_WINDOW_API_X11, false))
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { auto* self = from (p); return self != nullptr && self->guiCreate (api, isFloating); },
    [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->guiDestroy();
    },
    [] (const clap_plugin_t* p, double scale)
    {
        auto* self = from (p);
        // false tells the host that the scale was not applied.
        return self != nullptr && self->editorHost != nullptr && self->editorHost->setScale (scale);
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* self = from (p);
        // The editor host fills these locals; the host's pointers are written only after getSize
        // succeeds.
        int w = 0, h = 0;

        if (self == nullptr || width == nullptr || height == nullptr || self->editorHost == nullptr || ! self->editorHost->getSize (w, h))
            return false;

        *width = (uint32_t) w;
        *height = (uint32_t) h;
        return true;
    },
    [] (const clap_plugin_t* p)
    {
        auto* self = from (p);
        return self != nullptr && self->editorHost != nullptr && self->editorHost->canResize();
    },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto* self = from (p);
        bool preserve = false;
        int aspectWidth = 0, aspectHeight = 0;

        if (self == nullptr || hints == nullptr || self->editorHost == nullptr
            || ! self->editorHost->getResizeHints (preserve, aspectWidth, aspectHeight))
            return false;

        // Once hints are available, both directions are always reported as resizable; whether to
        // keep the aspect ratio, and its width and height, come from the editor host.
        hints->can_resize_horizontally = true;
        hints->can_resize_vertically = true;
        hints->preserve_aspect_ratio = preserve;
        hints->aspect_ratio_width = (uint32_t) aspectWidth;
        hints->aspect_ratio_height = (uint32_t) aspectHeight;
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* self = from (p);

        if (self == nullptr || width == nullptr || height == nullptr || self->editorHost == nullptr)
            return false;

        // The unsigned request is clamped before narrowing, so 4294967295 becomes 2147483647
        // instead of wrapping to -1. adjustSize may then change w and h, and the changed values go
        // back as the answer.
        auto w = (int) juce::jmin (*width, (uint32_t) std::numeric_limits<int>::max());
        auto h = (int) juce::jmin (*height, (uint32_t) std::numeric_limits<int>::max());

        if (! self->editorHost->adjustSize (w, h))
            return false;

        *width = (uint32_t) w;
        *height = (uint32_t) h;
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        auto* self = from (p);
        // Unlike adjust_size, sizes above INT_MAX are refused rather than clamped, so the editor
        // host only receives the exact size requested.
        return self != nullptr && self->editorHost != nullptr && width <= (uint32_t) std::numeric_limits<int>::max()
               && height <= (uint32_t) std::numeric_limits<int>::max()
               && self->editorHost->setSize ((int) width, (int) height);
    },
    [] (const clap_plugin_t* p, const clap_window_t* window) { auto* self = from (p); return self != nullptr && self->guiSetParent (window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p)
    {
        auto* self = from (p);
        // show and hide forward to the editor host and fail while it does not exist.
        return self != nullptr && self->editorHost != nullptr && self->editorHost->show();
    },
    [] (const clap_plugin_t* p)
    {
        auto* self = from (p);
        return self != nullptr && self->editorHost != nullptr && self->editorHost->hide();
    }
};

// The id is compared with each known extension id in turn, and the address of the matching static
// table is returned. An unknown id gets nullptr, which tells the host the extension is absent.
const void* ClapPluginInstance::getExtension (const char* id) const
{
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (CLAP_EXT_PARAMS))               return &paramsExtension;
    if (is (CLAP_EXT_AUDIO_PORTS))          return &audioPortsExtension;
    if (is (CLAP_EXT_AUDIO_PORTS_CONFIG))   return &audioPortsConfigExtension;
    if (is (CLAP_EXT_STATE))                return &stateExtension;
    if (is (CLAP_EXT_LATENCY))              return &latencyExtension;
    if (is (CLAP_EXT_TAIL))                 return &tailExtension;
    if (is (CLAP_EXT_RENDER))               return &renderExtension;
    if (is (CLAP_EXT_TIMER_SUPPORT))        return &timerSupportExtension;

    // Without a processor that has an editor the host never sees a gui extension, so it has no
    // reason to call guiCreate.
    if (is (CLAP_EXT_GUI) && processor != nullptr && processor->hasEditor())
        return &guiExtension;

    return nullptr;
}
} // namespace vesk::clap
