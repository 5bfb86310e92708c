// A minimal CLAP host in plain C++: loads the built plug-in with dlopen and checks it the way a
// host meets it. Usage: vesk_clap_test_host <plug-in.clap> [--gui | --soak]
// Exit codes: 0 passed, 1 failed, 77 skipped (--gui without an X display).

#include "plugin/clap/ClapExtensions.h"
#include "tests/plugin/clap/ChunkedStream.h"
#include "tests/plugin/clap/ClapProcessCall.h"
#include "tests/plugin/embedding/DesktopSettings.h"
#include "tests/plugin/embedding/EditorSessions.h"
#include "tests/plugin/embedding/WindowManager.h"
#include "tests/plugin/host/ClapEmbeddedEditor.h"
#include "tests/plugin/soak/SoakDriver.h"
#include "tests/plugin/soak/SoakMaterial.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/RoutingModel.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
int failures = 0;

#define CHECK(condition) check ((condition), #condition, __LINE__)

bool check (bool condition, const char* text, int line)
{
    if (! condition)
    {
        std::fprintf (stderr, "FAILED line %d: %s\n", line, text);
        ++failures;
    }

    return condition;
}

thread_local bool insideProcess = false;

namespace routing = vesk::test::routing;

//==============================================================================
/** The host side: the callbacks a plug-in may use, with what it asked for recorded. */
struct Host
{
    Host()
    {
        host.clap_version = veskClapVersion;
        host.host_data = this;
        host.name = "vesk-clap-test-host";
        host.vendor = "Merrowvale";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = *static_cast<Host*> (h->host_data);
            const std::map<std::string, const void*> extensions {
                { CLAP_EXT_PARAMS, &self.params },     { CLAP_EXT_STATE, &self.state },
                { CLAP_EXT_LOG, &self.log },           { CLAP_EXT_THREAD_CHECK, &self.threadCheck },
                { CLAP_EXT_TIMER_SUPPORT, &self.timers }, { CLAP_EXT_TAIL, &self.tail },
                { CLAP_EXT_LATENCY, &self.latency },   { CLAP_EXT_GUI, &self.gui },
            };
            const auto found = extensions.find (id);
            return found != extensions.end() ? found->second : nullptr;
        };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { static_cast<Host*> (h->host_data)->callbackRequested = true; };

        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) { static_cast<Host*> (h->host_data)->rescans.push_back (flags); };
        params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [] (const clap_host_t*) {};
        state.mark_dirty = [] (const clap_host_t*) {};
        log.log = [] (const clap_host_t*, clap_log_severity severity, const char* message)
        {
            std::fprintf (stderr, "plug-in log (%d): %s\n", (int) severity, message != nullptr ? message : "");
        };
        threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == static_cast<Host*> (h->host_data)->mainThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t*) { return insideProcess; };
        timers.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& self = *static_cast<Host*> (h->host_data);

            if (id == nullptr || period == 0)
                return false;

            *id = self.nextTimerId++;
            self.timerIds.insert (*id);
            return true;
        };
        timers.unregister_timer = [] (const clap_host_t* h, clap_id id) { return static_cast<Host*> (h->host_data)->timerIds.erase (id) == 1; };
        tail.changed = [] (const clap_host_t* h)
        {
            auto& self = *static_cast<Host*> (h->host_data);
            ++self.tailChanges;

            if (! insideProcess)
                ++self.misplacedCalls;
        };
        latency.changed = [] (const clap_host_t*) {};
        gui.resize_hints_changed = [] (const clap_host_t*) {};
        gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = *static_cast<Host*> (h->host_data);
            return self.resizeRequested == nullptr || self.resizeRequested (width, height);
        };
        gui.request_show = [] (const clap_host_t*) { return true; };
        gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};
    }

    /** What the host's main loop does between other work: run the plug-in's timers. */
    void idle (const clap_plugin_t& plugin)
    {
        const auto* support = static_cast<const clap_plugin_timer_support_t*> (plugin.get_extension (&plugin, CLAP_EXT_TIMER_SUPPORT));

        if (support != nullptr)
            for (const auto id : std::set<clap_id> (timerIds))
                support->on_timer (&plugin, id);

        if (callbackRequested)
        {
            callbackRequested = false;
            plugin.on_main_thread (&plugin);
        }
    }

    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_state_t state {};
    clap_host_log_t log {};
    clap_host_thread_check_t threadCheck {};
    clap_host_timer_support_t timers {};
    clap_host_tail_t tail {};
    clap_host_latency_t latency {};
    clap_host_gui_t gui {};

    std::thread::id mainThread = std::this_thread::get_id();
    std::set<clap_id> timerIds;
    clap_id nextTimerId = 1;
    std::vector<uint32_t> rescans;
    std::function<bool (uint32_t, uint32_t)> resizeRequested;   // the window's answer while one is open
    int misplacedCalls = 0;
    int tailChanges = 0;
    bool callbackRequested = false;
};

//==============================================================================
struct EmptyEvents
{
    EmptyEvents()
    {
        in.size = [] (const clap_input_events_t*) -> uint32_t { return 0; };
        in.get = [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
        out.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };
    }

    clap_input_events_t in {};
    clap_output_events_t out {};
};

//==============================================================================
struct Module
{
    explicit Module (const char* path)
    {
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            std::fprintf (stderr, "dlopen failed: %s\n", dlerror());
            return;
        }

        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    }

    ~Module()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
};

template <typename Extension>
const Extension* extension (const clap_plugin_t& plugin, const char* id)
{
    return static_cast<const Extension*> (plugin.get_extension (&plugin, id));
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = factory.create_plugin (&factory, &host.host, id);

    if (! CHECK (plugin != nullptr) || ! CHECK (plugin->init (plugin)))
        return nullptr;

    return plugin;
}

std::map<clap_id, double> parameterValues (const clap_plugin_t& plugin)
{
    std::map<clap_id, double> values;
    const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    for (uint32_t i = 0; params != nullptr && i < params->count (&plugin); ++i)
    {
        clap_param_info_t info {};
        double value = 0.0;

        if (CHECK (params->get_info (&plugin, i, &info)) && CHECK (params->get_value (&plugin, info.id, &value)))
            values[info.id] = value;
    }

    return values;
}

//==============================================================================
void checkDescriptor (const clap_plugin_descriptor_t& d)
{
    CHECK (clap_version_is_compatible (d.clap_version));
    CHECK (d.clap_version.major == 1 && d.clap_version.minor == 2 && d.clap_version.revision == 7);
    CHECK (d.id != nullptr && std::strcmp (d.id, "com.merrowvale.vesk-convolver-2") == 0);
    CHECK (d.name != nullptr && std::strcmp (d.name, "Vesk Convolver 2") == 0);
    CHECK (d.vendor != nullptr && std::strcmp (d.vendor, "Merrowvale") == 0);
    CHECK (d.version != nullptr && std::strcmp (d.version, "2.4.0") == 0);
    CHECK (d.features != nullptr && d.features[0] != nullptr && std::strcmp (d.features[0], "audio-effect") == 0
           && d.features[1] == nullptr);
}

void listParameters (const clap_plugin_t& plugin)
{
    const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    if (! CHECK (params != nullptr))
        return;

    // Hosts store parameters by their IDs: every one keeps its checked-in ID and name, in order.
    struct Expected { const char* name; clap_id id; };
    static const Expected expected[] {
       #define VESK_PARAMETER_ID(index, name, stringId, vst3Id, clapId) { name, clapId },
       #include "tests/processor/ParameterHostIds.def"
       #undef VESK_PARAMETER_ID
    };

    std::set<clap_id> ids;
    const auto count = params->count (&plugin);
    std::printf ("%u parameters\n", count);
    CHECK (count == std::size (expected));

    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info {};

        if (! CHECK (params->get_info (&plugin, i, &info)))
            continue;

        double value = 0.0;
        char text[CLAP_NAME_SIZE] {};
        CHECK (ids.insert (info.id).second);
        CHECK (info.id != CLAP_INVALID_ID);
        CHECK (params->get_value (&plugin, info.id, &value));
        CHECK (value >= info.min_value && value <= info.max_value);
        CHECK (info.default_value >= info.min_value && info.default_value <= info.max_value);
        CHECK (params->value_to_text (&plugin, info.id, value, text, sizeof (text)));
        CHECK (std::strlen (text) > 0);

        if (i < std::size (expected))
            CHECK (info.id == expected[i].id && std::strcmp (info.name, expected[i].name) == 0);

        std::printf ("  %08x %s = %s\n", info.id, info.name, text);
    }
}

struct Layout
{
    clap_id config;
    uint32_t inputs, outputs;
};

std::vector<Layout> layoutsOf (const clap_plugin_t& plugin)
{
    std::vector<Layout> layouts;
    const auto* configs = extension<clap_plugin_audio_ports_config_t> (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);

    for (uint32_t i = 0; configs != nullptr && i < configs->count (&plugin); ++i)
    {
        clap_audio_ports_config_t config {};

        if (CHECK (configs->get (&plugin, i, &config)))
            layouts.push_back ({ config.id, config.main_input_channel_count, config.main_output_channel_count });
    }

    return layouts;
}

/** One process call as the audio thread makes it, with one input and one output port. */
clap_process_status processOnce (const clap_plugin_t& plugin, const clap_audio_buffer_t* in, clap_audio_buffer_t* out,
                                 uint32_t frames, const clap_input_events_t* inEvents, const clap_output_events_t* outEvents)
{
    const auto process = vesk::test::makeProcessCall (frames, in, out, inEvents, outEvents);
    insideProcess = true;
    const auto status = plugin.process (&plugin, &process);
    insideProcess = false;
    return status;
}

/** Runs the same noise through two instances of one layout, one in place and one out of place,
    in blocks of 1..4096 frames: both must give the same finite output and leave the memory past
    each block alone. */
void processLayout (const clap_plugin_factory_t& factory, Host& host, const char* id, const Layout& layout)
{
    std::printf ("layout %u -> %u\n", layout.inputs, layout.outputs);
    constexpr uint32_t maxFrames = 4096;
    constexpr float guardValue = 12345.0f;
    constexpr uint32_t guardFrames = 16;

    const clap_plugin_t* plugins[2] { createPlugin (factory, host, id), createPlugin (factory, host, id) };

    for (const auto* plugin : plugins)
    {
        if (plugin == nullptr)
            return;

        const auto* configs = extension<clap_plugin_audio_ports_config_t> (*plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
        const auto* ports = extension<clap_plugin_audio_ports_t> (*plugin, CLAP_EXT_AUDIO_PORTS);
        CHECK (configs->select (plugin, layout.config));

        clap_audio_port_info_t info {};
        CHECK (ports->count (plugin, true) == 1 && ports->count (plugin, false) == 1);
        CHECK (ports->get (plugin, 0, true, &info) && info.channel_count == layout.inputs);
        CHECK (ports->get (plugin, 0, false, &info) && info.channel_count == layout.outputs);
        CHECK (extension<clap_plugin_latency_t> (*plugin, CLAP_EXT_LATENCY)->get (plugin) == 0);
        CHECK (plugin->activate (plugin, 48000.0, 1, maxFrames));
        CHECK (plugin->start_processing (plugin));
    }

    std::mt19937 random (4242u + layout.inputs * 10u + layout.outputs);
    std::vector<uint32_t> blockSizes { 1, maxFrames, 2, 64, 4095, 3 };

    for (int i = 0; i < 60; ++i)
        blockSizes.push_back (std::uniform_int_distribution<uint32_t> (1, maxFrames) (random));

    const auto channels = std::max (layout.inputs, layout.outputs);
    std::vector<std::vector<float>> shared (channels, std::vector<float> (maxFrames + guardFrames));
    std::vector<std::vector<float>> inputs (layout.inputs, std::vector<float> (maxFrames + guardFrames));
    std::vector<std::vector<float>> outputs (layout.outputs, std::vector<float> (maxFrames + guardFrames));
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    EmptyEvents events;

    for (const auto frames : blockSizes)
    {
        for (auto* set : { &shared, &inputs, &outputs })
            for (auto& channel : *set)
                std::fill (channel.begin(), channel.end(), guardValue);

        for (uint32_t c = 0; c < layout.inputs; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                inputs[c][i] = shared[c][i] = sample (random);

        // In place: the outputs are the input channels, and extra outputs have their own memory.
        std::vector<float*> sharedPointers, inputPointers, outputPointers;
        for (auto& channel : shared)
            sharedPointers.push_back (channel.data());
        for (auto& channel : inputs)
            inputPointers.push_back (channel.data());
        for (auto& channel : outputs)
            outputPointers.push_back (channel.data());

        const clap_audio_buffer_t inPlaceIn { sharedPointers.data(), nullptr, layout.inputs, 0, 0 };
        clap_audio_buffer_t inPlaceOut { sharedPointers.data(), nullptr, layout.outputs, 0, 0 };
        const clap_audio_buffer_t separateIn { inputPointers.data(), nullptr, layout.inputs, 0, 0 };
        clap_audio_buffer_t separateOut { outputPointers.data(), nullptr, layout.outputs, 0, 0 };

        const auto run = [&] (const clap_plugin_t* plugin, const clap_audio_buffer_t* in, clap_audio_buffer_t* out)
        {
            return processOnce (*plugin, in, out, frames, &events.in, &events.out);
        };

        CHECK (run (plugins[0], &inPlaceIn, &inPlaceOut) != CLAP_PROCESS_ERROR);
        CHECK (run (plugins[1], &separateIn, &separateOut) != CLAP_PROCESS_ERROR);

        for (uint32_t c = 0; c < layout.outputs; ++c)
        {
            for (uint32_t i = 0; i < frames; ++i)
                if (! CHECK (std::isfinite (outputs[c][i]) && shared[c][i] == outputs[c][i]))
                {
                    std::fprintf (stderr, "  block of %u, channel %u, frame %u\n", frames, c, i);
                    break;
                }

            // No IR yet: the slot passes its input on, so the wet and the dry side add up to
            // twice the input at the default unity gains; a mono input feeds both sides.
            const auto& source = inputs[std::min (c, layout.inputs - 1)];

            for (uint32_t i = 0; i < frames; ++i)
                if (! CHECK (std::abs (outputs[c][i] - 2.0f * source[i]) <= 1.0e-5f))
                {
                    std::fprintf (stderr, "  dry path: block of %u, channel %u, frame %u: %g for input %g\n",
                                  frames, c, i, (double) outputs[c][i], (double) source[i]);
                    break;
                }

            // Nothing past the block may be touched.
            for (uint32_t i = frames; i < maxFrames + guardFrames; ++i)
                if (! CHECK (outputs[c][i] == guardValue && shared[c][i] == guardValue))
                    break;
        }

        host.idle (*plugins[0]);
    }

    for (const auto* plugin : plugins)
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }
}

/** Parameter changes a host sends in a block, each at its frame. */
struct ParameterEvents
{
    ParameterEvents()
    {
        in.ctx = this;
        in.size = [] (const clap_input_events_t* list) -> uint32_t
        {
            return (uint32_t) static_cast<const ParameterEvents*> (list->ctx)->events.size();
        };
        in.get = [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t*
        {
            return &static_cast<const ParameterEvents*> (list->ctx)->events[index].header;
        };
        out.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };
    }

    void add (clap_id parameter, double value, uint32_t frame)
    {
        clap_event_param_value_t event {};
        event.header.size = sizeof (event);
        event.header.time = frame;
        event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        event.header.type = CLAP_EVENT_PARAM_VALUE;
        event.param_id = parameter;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        events.push_back (event);
    }

    std::vector<clap_event_param_value_t> events;
    clap_input_events_t in {};
    clap_output_events_t out {};
};

/** Two channels of seeded noise through the plug-in, one block a call, as the audio thread
    makes it; the last block's input and output stay for the caller to look at. */
struct NoiseBlocks
{
    NoiseBlocks (uint32_t framesPerBlock, unsigned seed)
        : frames (framesPerBlock), random (seed), inputs (2, std::vector<float> (frames)), outputs (2, std::vector<float> (frames))
    {
    }

    void process (const clap_plugin_t& plugin, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        for (auto& channel : inputs)
            for (auto& s : channel)
                s = sample (random);

        float* inChannels[] { inputs[0].data(), inputs[1].data() };
        float* outChannels[] { outputs[0].data(), outputs[1].data() };
        const clap_audio_buffer_t input { inChannels, nullptr, 2, 0, 0 };
        clap_audio_buffer_t output { outChannels, nullptr, 2, 0, 0 };
        CHECK (processOnce (plugin, &input, &output, frames, in, out) != CLAP_PROCESS_ERROR);
    }

    uint32_t frames;
    std::mt19937 random;
    std::uniform_real_distribution<float> sample { -1.0f, 1.0f };
    std::vector<std::vector<float>> inputs, outputs;
};

/** Automation of "Wet" and then "Dry" reaches the audio: with the wet side at 0 only the dry
    input remains, with both at 0 silence. */
void automationReachesTheAudio (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    constexpr clap_id wetId = 86854u, dryId = 69003u;
    constexpr uint32_t frames = 512;
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr || ! CHECK (plugin->activate (plugin, 48000.0, 1, frames)) || ! CHECK (plugin->start_processing (plugin)))
        return;

    NoiseBlocks blocks (frames, 99u);
    const auto& inputs = blocks.inputs;
    const auto& outputs = blocks.outputs;

    const auto runBlocks = [&] (ParameterEvents& events, int count)
    {
        for (int block = 0; block < count; ++block)
        {
            ParameterEvents none;
            blocks.process (*plugin, block == 0 ? &events.in : &none.in, &events.out);
        }
    };

    // Enough blocks for the parameter ramps to arrive.
    ParameterEvents wetOff;
    wetOff.add (wetId, 0.0, 100);
    runBlocks (wetOff, 20);

    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            if (! CHECK (std::abs (outputs[c][i] - inputs[c][i]) <= 1.0e-6f))
                break;

    ParameterEvents dryOff;
    dryOff.add (dryId, 0.0, 0);
    runBlocks (dryOff, 20);

    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            if (! CHECK (std::abs (outputs[c][i]) <= 1.0e-6f))
                break;

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}

/** A temporary folder that is removed with everything in it. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        const auto* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/vesk-clap-XXXXXX";

        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~TemporaryFolder()
    {
        for (const auto& file : files)
            std::remove (file.c_str());

        if (! path.empty())
            rmdir (path.c_str());
    }

    /** Writes a short decaying 16-bit stereo WAV file and returns its path. */
    std::string writeWav (const char* name)
    {
        std::vector<std::vector<float>> channels (2);

        for (int i = 0; i < 64; ++i)
            for (auto& channel : channels)
                channel.push_back ((float) (8000.0 * std::exp (-0.1 * i) * (channel.size() % 3 == 0 ? 1 : -1) / 32767.0));

        return write (name, channels, false);
    }

    /** Writes a 32-bit float WAV file of the channels (all of one length) and returns its path. */
    std::string writeFloatWav (const char* name, const std::vector<std::vector<double>>& channels, int rate = 48000)
    {
        std::vector<std::vector<float>> samples;

        for (const auto& channel : channels)
            samples.emplace_back (channel.begin(), channel.end());

        return write (name, samples, true, rate);
    }

    std::string write (const char* name, const std::vector<std::vector<float>>& channels, bool floatSamples, int rate = 48000)
    {
        const auto file = path + "/" + name;
        files.push_back (file);
        CHECK (vesk::soak::writeWav (file, channels, rate, floatSamples));
        return file;
    }

    std::string path;
    std::vector<std::string> files;
};

/** Adds an event for every parameter but "Snapshot" at a seeded value of its range. */
void addSeededValues (const clap_plugin_t& plugin, unsigned seed, ParameterEvents& events)
{
    const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    if (! CHECK (params != nullptr))
        return;

    std::mt19937 random (seed);

    for (uint32_t i = 0; i < params->count (&plugin); ++i)
    {
        clap_param_info_t info {};

        if (! CHECK (params->get_info (&plugin, i, &info)) || std::strcmp (info.name, "Snapshot") == 0)
            continue;

        auto value = std::uniform_real_distribution<double> (info.min_value, info.max_value) (random);

        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
            value = std::round (value);

        events.add (info.id, value, 0);
    }
}

/** Sets every parameter but "Snapshot" to a seeded value of its range through a flush on the
    main thread, as a host does while the plug-in is inactive. */
void setSeededParameters (const clap_plugin_t& plugin, unsigned seed)
{
    ParameterEvents events;
    addSeededValues (plugin, seed, events);

    if (const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS))
        params->flush (&plugin, &events.in, &events.out);
}

/** The host state with attributes of its "STATE" element replaced: the block is the
    framework's binary XML (magic, length, single-line document, zero byte), and every parameter
    and both IR paths ("WaveFile", "WaveFile2") are attributes of "STATE". */
std::vector<char> withAttributes (const std::vector<char>& state, const std::vector<std::pair<std::string, std::string>>& attributes)
{
    if (! CHECK (state.size() > 9))
        return state;

    std::string text (state.data() + 8, state.size() - 9);

    for (const auto& [name, value] : attributes)
    {
        const auto attribute = " " + name + "=\"";
        const auto start = text.find (attribute);

        if (! CHECK (start != std::string::npos))
            return state;

        const auto valueStart = start + attribute.size();
        text.replace (valueStart, text.find ('"', valueStart) - valueStart, value);
    }

    return vesk::soak::makeStateBlock (text);
}

std::vector<char> withIrPaths (const std::vector<char>& state, const std::string& first, const std::string& second)
{
    return withAttributes (state, { { "WaveFile", first }, { "WaveFile2", second } });
}

bool contains (const std::vector<char>& bytes, const std::string& text)
{
    return std::search (bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

std::vector<char> saveState (const clap_plugin_t& plugin, unsigned seed)
{
    vesk::test::ChunkedStream saved (7, seed);
    CHECK (extension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE)->save (&plugin, saved.output()));
    return saved.bytes;
}

void loadState (const clap_plugin_t& plugin, const std::vector<char>& bytes, unsigned seed)
{
    vesk::test::ChunkedStream source (7, seed);
    source.bytes = bytes;
    CHECK (extension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE)->load (&plugin, source.input()));
    CHECK (source.readPosition == source.bytes.size());
}

/** A state with changed parameters and two IR files: restored into a fresh instance, and back
    into the source after its parameters changed again, it saves as the same bytes. */
void stateRoundTrip (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* source = createPlugin (factory, host, id);
    const auto* target = createPlugin (factory, host, id);

    if (source == nullptr || target == nullptr)
        return;

    if (CHECK (extension<clap_plugin_state_t> (*source, CLAP_EXT_STATE) != nullptr
               && extension<clap_plugin_state_t> (*target, CLAP_EXT_STATE) != nullptr))
    {
        TemporaryFolder folder;
        const auto first = folder.writeWav ("First.wav");
        const auto second = folder.writeWav ("Second.wav");

        setSeededParameters (*source, 1);
        loadState (*source, withIrPaths (saveState (*source, 7), first, second), 8);
        const auto saved = saveState (*source, 9);
        const auto values = parameterValues (*source);
        CHECK (contains (saved, "WaveFile=\"" + first + "\""));
        CHECK (contains (saved, "WaveFile2=\"" + second + "\""));

        setSeededParameters (*source, 2);
        CHECK (parameterValues (*source) != values);

        loadState (*target, saved, 10);
        CHECK (parameterValues (*target) == values);
        CHECK (saveState (*target, 11) == saved);

        loadState (*source, saved, 12);
        CHECK (parameterValues (*source) == values);
        CHECK (saveState (*source, 13) == saved);
        std::printf ("state: %zu bytes\n", saved.size());
    }

    source->destroy (source);
    target->destroy (target);
}

//==============================================================================
/** A decaying stereo noise IR with unit energy per channel, so the slot's automatic gain leaves
    it as it is. */
routing::Stereo makeIr (size_t length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    routing::Stereo ir;

    for (auto* channel : { &ir.left, &ir.right })
    {
        double energy = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const auto v = (double) (float) (noise (random) * std::exp (-4.0 * (double) i / (double) length));
            channel->push_back (v);
            energy += v * v;
        }

        for (auto& v : *channel)
            v = (double) (float) (v / std::sqrt (energy));
    }

    return ir;
}

/** The whole way of a user's sound: a host state naming two IR files restores into the built
    plug-in, which then renders every convolution mode, in calls of irregular length, as the
    offline model of the routing does. */
void restoredIrsRenderEveryMode (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    constexpr clap_id modeId = 1699056955u;
    constexpr uint32_t maxFrames = 512;
    TemporaryFolder folder;
    const auto a = makeIr (1200, 1), b = makeIr (700, 2);
    const auto fileA = folder.writeFloatWav ("Hall A.wav", { a.left, a.right });
    const auto fileB = folder.writeFloatWav ("Plate B.wav", { b.left, b.right });

    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr || ! CHECK (plugin->activate (plugin, 48000.0, 1, maxFrames)))
        return;

    // Only the convolved signal, with no EQ colouring it.
    loadState (*plugin, withAttributes (saveState (*plugin, 1u), { { "WaveFile", fileA }, { "WaveFile2", fileB },
                                                                   { "EQEnable1", "0.0" }, { "EQEnable2", "0.0" },
                                                                   { "Dry", "0.0" }, { "ConvolutionMode", "SERIAL" } }),
               2u);
    CHECK (plugin->start_processing (plugin));

    const auto render = [&] (const routing::Stereo& input, const std::vector<uint32_t>& lengths, ParameterEvents& events)
    {
        routing::Stereo output { routing::Signal (input.left.size()), routing::Signal (input.left.size()) };
        std::vector<float> left (maxFrames), right (maxFrames);
        ParameterEvents none;

        for (size_t start = 0, call = 0; start < input.left.size(); ++call)
        {
            const auto frames = (uint32_t) std::min<size_t> (lengths[call % lengths.size()], input.left.size() - start);

            for (uint32_t i = 0; i < frames; ++i)
            {
                left[i] = (float) input.left[start + i];
                right[i] = (float) input.right[start + i];
            }

            float* channels[] { left.data(), right.data() };
            const clap_audio_buffer_t in { channels, nullptr, 2, 0, 0 };
            clap_audio_buffer_t out { channels, nullptr, 2, 0, 0 };
            CHECK (processOnce (*plugin, &in, &out, frames, call == 0 ? &events.in : &none.in, &none.out) != CLAP_PROCESS_ERROR);

            for (uint32_t i = 0; i < frames; ++i)
            {
                output.left[start + i] = left[i];
                output.right[start + i] = right[i];
            }

            start += frames;
        }

        return output;
    };

    ParameterEvents none;
    const routing::Stereo silence { routing::Signal (8 * maxFrames), routing::Signal (8 * maxFrames) };
    routing::Stereo impulse { routing::Signal (2048), routing::Signal (2048) };
    impulse.left[0] = impulse.right[0] = 1.0;

    // The IRs load on the plug-in's own threads while audio runs: wait until an impulse through
    // both slots in series comes out as the two IRs convolved.
    bool loaded = false;

    for (int attempt = 0; attempt < 250 && ! loaded; ++attempt)
    {
        render (silence, { maxFrames }, none);
        host.idle (*plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        loaded = routing::errorDecibels (render (impulse, { maxFrames }, none), routing::route (1, impulse, a, b)) < -90.0;
    }

    if (CHECK (loaded))
    {
        std::mt19937 random (2024u);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        routing::Stereo input;

        for (int i = 0; i < 6000; ++i)
        {
            input.left.push_back ((double) (float) noise (random));
            input.right.push_back ((double) (float) noise (random));
        }

        std::vector<uint32_t> lengths { 0, 1, maxFrames, 3 };

        for (int i = 0; i < 40; ++i)
            lengths.push_back (std::uniform_int_distribution<uint32_t> (1, maxFrames) (random));

        for (int mode = 0; mode < 6; ++mode)
        {
            ParameterEvents select;
            select.add (modeId, (double) mode, 0);
            render (silence, { maxFrames }, select); // the previous mode's tails die away

            const auto error = routing::errorDecibels (render (input, lengths, none), routing::route (mode, input, a, b));
            std::printf ("mode %d: error %.1f dB\n", mode, error);
            CHECK (error < -90.0);
        }
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}

int ignoreXError (Display*, XErrorEvent*) { return 0; }

int childMapState (Display* display, Window parent, bool& hasChild)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    XSync (display, False);
    hasChild = false;
    int state = IsUnmapped;

    if (XQueryTree (display, parent, &root, &up, &children, &count) != 0 && children != nullptr)
    {
        if (count > 0)
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, children[0], &attributes);
            state = attributes.map_state;
            hasChild = true;
        }

        XFree (children);
    }

    return state;
}

/** Runs the host's idle loop for the plug-in (none once it is destroyed) until its window
    reaches a state; bounded. */
bool waitForChild (Host& host, const clap_plugin_t* plugin, Display* display, Window parent, bool wantChild, int wantState)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        if (plugin != nullptr)
            host.idle (*plugin);

        bool hasChild = false;
        const auto state = childMapState (display, parent, hasChild);

        if (hasChild == wantChild && (! wantChild || state == wantState))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return false;
}

void guiRoundTrip (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    auto* display = XOpenDisplay (nullptr);

    if (! CHECK (display != nullptr))
        return;

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 800, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);

    if (const auto* plugin = createPlugin (factory, host, id))
    {
        const auto* gui = extension<clap_plugin_gui_t> (*plugin, CLAP_EXT_GUI);

        if (CHECK (gui != nullptr) && CHECK (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false)))
        {
            // The editor opens at its design size, is resized by the host to three quarters,
            // and opens at that size again each following time.
            const uint32_t expectedWidths[] { 1100, 825, 825 };
            const uint32_t expectedHeights[] { 700, 525, 525 };

            for (int round = 0; round < 3; ++round)
            {
                uint32_t width = 0, height = 0;
                clap_window_t parent {};
                parent.api = CLAP_WINDOW_API_X11;
                parent.x11 = window;

                CHECK (gui->create (plugin, CLAP_WINDOW_API_X11, false));
                gui->set_scale (plugin, 1.0);
                CHECK (gui->get_size (plugin, &width, &height) && width == expectedWidths[round] && height == expectedHeights[round]);
                CHECK (gui->set_parent (plugin, &parent));
                CHECK (gui->show (plugin));
                CHECK (waitForChild (host, plugin, display, window, true, IsViewable));

                if (round == 0)
                {
                    CHECK (gui->can_resize (plugin));
                    CHECK (gui->set_size (plugin, 825, 525));
                    CHECK (gui->get_size (plugin, &width, &height) && width == 825 && height == 525);
                }

                CHECK (gui->hide (plugin));
                CHECK (waitForChild (host, plugin, display, window, true, IsUnmapped));
                CHECK (gui->show (plugin));
                CHECK (waitForChild (host, plugin, display, window, true, IsViewable));
                gui->destroy (plugin);
                CHECK (waitForChild (host, plugin, display, window, false, IsUnmapped));
                std::printf ("editor: %u x %u\n", width, height);
            }
        }

        plugin->destroy (plugin);
    }

    XDestroyWindow (display, window);
    XCloseDisplay (display);
}

/** The editor embedded in a host window as hosts embed it, driven by a person's mouse and
    keyboard; each session on a fresh instance. */
void editorSessions (const clap_plugin_factory_t& factory, Host& host, const char* id,
                     vesk::embedding::Problems (*session) (vesk::embedding::EditorHost&))
{
    const auto* plugin = createPlugin (factory, host, id);

    if (! CHECK (plugin != nullptr))
        return;

    {
        // The host calls its idle work from a timer of its main loop.
        vesk::embedding::ClapEmbeddedEditor editor (*plugin, [&host, plugin]
        {
            host.idle (*plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

        host.resizeRequested = [&editor] (uint32_t width, uint32_t height) { return editor.requestResize (width, height); };

        for (const auto& problem : session (editor))
        {
            std::fprintf (stderr, "FAILED: %s\n", problem.c_str());
            ++failures;
        }

        host.resizeRequested = nullptr;
    }

    plugin->destroy (plugin);
}

/** An instance of the plug-in in the host with its editor in the sessions; the instance is
    destroyed with it, once its editor has closed. */
struct OwnedPlugin
{
    ~OwnedPlugin() { plugin->destroy (plugin); }

    const clap_plugin_t* plugin;
};

class ClapInstanceWithEditor : private OwnedPlugin,
                               public vesk::embedding::ClapEmbeddedEditor
{
public:
    ClapInstanceWithEditor (const clap_plugin_t& made, Host& host)
        : OwnedPlugin { &made },
          ClapEmbeddedEditor (made, [&host, &made]
          {
              host.idle (made);
              std::this_thread::sleep_for (std::chrono::milliseconds (1));
          })
    {
    }
};

/** Two instances of one host, each with its editor, and one of them going: the other's editor
    keeps working (see the session). Both share the host's timer support. */
void editorSessionsOfTwo (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto problems = vesk::embedding::anEditorKeepsWorkingWhenAnotherInstanceGoes ([&]
    {
        const auto* plugin = createPlugin (factory, host, id);
        return plugin != nullptr ? std::make_unique<ClapInstanceWithEditor> (*plugin, host) : nullptr;
    });

    for (const auto& problem : problems)
    {
        std::fprintf (stderr, "FAILED: %s\n", problem.c_str());
        ++failures;
    }
}

//==============================================================================
/** An instance as the soak drives it through CLAP. Automation reaches an active instance
    through the input events of its next process call, an inactive one through params.flush on
    the main thread. Its editor opens in a top-level X11 window of the host's own connection. */
class ClapSoakInstance : public vesk::soak::SoakInstance
{
public:
    ClapSoakInstance (Host& h, const clap_plugin_t& p, std::set<const clap_plugin_t*>& livingInstances, Display* hostDisplay)
        : host (h), plugin (p), living (livingInstances), display (hostDisplay),
          gui (extension<clap_plugin_gui_t> (p, CLAP_EXT_GUI)),
          params (extension<clap_plugin_params_t> (p, CLAP_EXT_PARAMS)),
          state (extension<clap_plugin_state_t> (p, CLAP_EXT_STATE)),
          configs (extension<clap_plugin_audio_ports_config_t> (p, CLAP_EXT_AUDIO_PORTS_CONFIG)),
          render (extension<clap_plugin_render_t> (p, CLAP_EXT_RENDER))
    {
        CHECK (params != nullptr && state != nullptr && configs != nullptr && render != nullptr);

        for (uint32_t i = 0; params != nullptr && i < params->count (&plugin); ++i)
        {
            clap_param_info_t info {};

            if (CHECK (params->get_info (&plugin, i, &info)))
                infos.push_back (info);
        }

        queued.events.reserve (eventCapacity);
        delivered.events.reserve (eventCapacity);
        living.insert (&plugin);
    }

    ~ClapSoakInstance() override
    {
        CHECK (callFailures == 0);
        living.erase (&plugin);
        plugin.destroy (&plugin);

        // Destroyed with its editor open: the plug-in's window must go with it.
        if (window != 0)
        {
            CHECK (waitForChild (host, nullptr, display, window, false, IsUnmapped));
            destroyWindow();
        }
    }

    std::vector<Parameter> getParameters() override
    {
        std::vector<Parameter> parameters;

        for (const auto& info : infos)
        {
            Parameter parameter { info.name, {} };

            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0 && info.max_value - info.min_value < 64.0)
            {
                for (auto value = info.min_value; value <= info.max_value; value += 1.0)
                {
                    char text[CLAP_NAME_SIZE] {};
                    CHECK (params->value_to_text (&plugin, info.id, value, text, sizeof (text)));
                    parameter.stepTexts.push_back (text);
                }
            }

            parameters.push_back (std::move (parameter));
        }

        return parameters;
    }

    bool prepare (const vesk::soak::Setup& setup) override
    {
        auto selected = false;

        for (uint32_t i = 0; ! selected && i < configs->count (&plugin); ++i)
        {
            clap_audio_ports_config_t config {};

            if (CHECK (configs->get (&plugin, i, &config)) && config.main_input_channel_count == (uint32_t) setup.inputs
                && config.main_output_channel_count == (uint32_t) setup.outputs)
                selected = configs->select (&plugin, config.id);
        }

        if (! selected || ! render->set (&plugin, setup.offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME))
            return false;

        inputPointers.assign ((size_t) setup.inputs, nullptr);
        outputPointers.assign ((size_t) setup.outputs, nullptr);
        active = plugin.activate (&plugin, setup.sampleRate, 1, (uint32_t) setup.maximumBlockSize);
        return active;
    }

    void release() override
    {
        plugin.deactivate (&plugin);
        active = false;
    }

    void startProcessing() override
    {
        insideProcess = true;

        if (! plugin.start_processing (&plugin))
            ++callFailures;

        insideProcess = false;
    }

    void stopProcessing() override
    {
        insideProcess = true;
        plugin.stop_processing (&plugin);
        insideProcess = false;
    }

    void process (const float* const* inputs, float* const* outputs, int numFrames) override
    {
        // The main thread holds the queue only to add an event; should it do so now, its
        // events wait for the next call.
        if (queueLock.try_lock())
        {
            std::swap (queued.events, delivered.events);
            queueLock.unlock();
        }

        const auto numEvents = delivered.events.size();

        for (size_t i = 0; i < numEvents; ++i)
            delivered.events[i].header.time = (uint32_t) (i * (size_t) numFrames / numEvents);

        // CLAP hands inputs over as writable pointers; the inputs are refilled every call anyway.
        for (size_t c = 0; c < inputPointers.size(); ++c)
            inputPointers[c] = const_cast<float*> (inputs[c]);

        std::copy (outputs, outputs + outputPointers.size(), outputPointers.begin());
        const clap_audio_buffer_t input { inputPointers.data(), nullptr, (uint32_t) inputPointers.size(), 0, 0 };
        clap_audio_buffer_t output { outputPointers.data(), nullptr, (uint32_t) outputPointers.size(), 0, 0 };

        if (processOnce (plugin, &input, &output, (uint32_t) numFrames, &delivered.in, &delivered.out) == CLAP_PROCESS_ERROR)
            ++callFailures;
        delivered.events.clear();
    }

    void automate (int parameterIndex, double normalisedValue) override
    {
        const auto& info = infos[(size_t) parameterIndex];
        auto value = info.min_value + normalisedValue * (info.max_value - info.min_value);

        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
            value = std::round (value);

        if (active)
        {
            const std::lock_guard<std::mutex> guard (queueLock);

            if (queued.events.size() < eventCapacity)
                queued.add (info.id, value, 0);
        }
        else
        {
            ParameterEvents change;
            change.add (info.id, value, 0);
            params->flush (&plugin, &change.in, &change.out);
        }
    }

    std::vector<char> saveState() override
    {
        vesk::test::ChunkedStream saved (7, seed++);
        CHECK (state->save (&plugin, saved.output()));
        return saved.bytes;
    }

    void restoreState (const std::vector<char>& block) override
    {
        // Whether a block was taken is the plug-in's affair: undecodable ones are read and ignored.
        vesk::test::ChunkedStream restored (7, seed++);
        restored.bytes = block;
        state->load (&plugin, restored.input());
    }

    bool openEditor() override
    {
        if (display == nullptr || gui == nullptr)
            return false;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;
        uint32_t width = 0, height = 0;

        editorCreated = gui->create (&plugin, CLAP_WINDOW_API_X11, false);
        gui->set_scale (&plugin, 1.0);
        const auto shown = editorCreated && gui->get_size (&plugin, &width, &height) && width > 0 && height > 0
                           && gui->set_parent (&plugin, &parent) && gui->show (&plugin)
                           && waitForChild (host, &plugin, display, window, true, IsViewable);

        if (! shown)
            closeEditor();

        return shown;
    }

    bool closeEditor() override
    {
        auto closed = true;

        if (editorCreated)
        {
            closed = gui->hide (&plugin) && waitForChild (host, &plugin, display, window, true, IsUnmapped);
            gui->destroy (&plugin);
            closed = waitForChild (host, &plugin, display, window, false, IsUnmapped) && closed;
            editorCreated = false;
        }

        destroyWindow();
        return closed;
    }

private:
    void destroyWindow()
    {
        if (window != 0)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
            window = 0;
        }
    }

    static constexpr size_t eventCapacity = 256;

    Host& host;
    const clap_plugin_t& plugin;
    std::set<const clap_plugin_t*>& living;
    Display* const display;
    const clap_plugin_gui_t* gui;
    const clap_plugin_params_t* params;
    const clap_plugin_state_t* state;
    const clap_plugin_audio_ports_config_t* configs;
    const clap_plugin_render_t* render;
    std::vector<clap_param_info_t> infos;
    bool active = false;          // [main]
    unsigned seed = 1;            // [main]
    Window window = 0;            // [main] the host's window while the editor is open
    bool editorCreated = false;   // [main]

    std::mutex queueLock;
    ParameterEvents queued;       // filled by the main thread, guarded by queueLock
    ParameterEvents delivered;    // the audio thread's
    std::vector<float*> inputPointers, outputPointers;
    std::atomic<int> callFailures { 0 };
};

/** The soak's host; it shows editors when it has an X display. */
class ClapSoakHost : public vesk::soak::SoakHost
{
public:
    ClapSoakHost (const clap_plugin_factory_t& f, Host& h, const char* pluginId, Display* hostDisplay)
        : factory (f), host (h), id (pluginId), display (hostDisplay)
    {
    }

    std::unique_ptr<vesk::soak::SoakInstance> createInstance() override
    {
        const auto* plugin = createPlugin (factory, host, id);
        return plugin != nullptr ? std::make_unique<ClapSoakInstance> (host, *plugin, living, display) : nullptr;
    }

    bool showsEditors() const override
    {
        return display != nullptr;
    }

    /** The host's main loop: the timers of every instance, in turn, for about the given time. */
    void idle (int milliseconds) override
    {
        const auto start = std::chrono::steady_clock::now();

        do
        {
            for (const auto* plugin : std::vector<const clap_plugin_t*> (living.begin(), living.end()))
                host.idle (*plugin);

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (milliseconds));
    }

private:
    const clap_plugin_factory_t& factory;
    Host& host;
    const char* id;
    Display* const display;
    std::set<const clap_plugin_t*> living;
};

/** Points HOME, XDG_DATA_HOME and TMPDIR into a temporary folder while it lives, so that what
    the plug-in writes (settings, user folders, scratch files) stays there; removes it all. */
struct ScopedUserFolders
{
    ScopedUserFolders()
    {
        if (folder.path.empty())
            return;

        root = folder.path;

        for (const auto& [variable, name] : { std::pair { "HOME", "home" }, std::pair { "XDG_DATA_HOME", "data" },
                                              std::pair { "TMPDIR", "tmp" } })
        {
            std::filesystem::create_directory (root / name);
            setenv (variable, (root / name).c_str(), 1);
        }
    }

    ~ScopedUserFolders()
    {
        // What the plug-in wrote lies in folders of its own, which the folder does not know of.
        std::error_code error;

        if (! root.empty())
            for (const auto& entry : std::filesystem::directory_iterator (root, error))
                std::filesystem::remove_all (entry.path(), error);
    }

    TemporaryFolder folder;
    std::filesystem::path root;
};

/** Instances come and go while others process on an audio thread and the main thread automates
    them, restores states, changes their set-up and, on an X display, opens and closes their
    editors; everything the plug-in writes stays in a temporary folder. */
void soakInstances (const clap_plugin_factory_t& factory, Host& host, const char* id, bool withEditors)
{
    const ScopedUserFolders userFolders;

    if (! CHECK (! userFolders.root.empty()))
        return;

    const auto root = userFolders.root;
    std::filesystem::create_directory (root / "irs");

    auto* display = withEditors ? XOpenDisplay (nullptr) : nullptr;

    if (withEditors && ! CHECK (display != nullptr))
        return;

    if (! withEditors)
        std::printf ("no X display: the soak opens no editor\n");

    {
        ClapSoakHost soakHost (factory, host, id, display);
        const auto figures = vesk::soak::runSoak (soakHost, (root / "irs").string(), vesk::soak::soakSecondsFromEnvironment(), 20261213u);
        std::printf ("%s\n", figures.describe().c_str());

        CHECK (figures.problems.empty());
        CHECK (figures.instancesCreated > 1);
        CHECK (figures.creationFailures == 0);
        CHECK (figures.nonFiniteBlocks == 0);
        CHECK (figures.worstDestructionSeconds <= vesk::soak::destructionLimitSeconds);
        CHECK (figures.endThreads == figures.baselineThreads);
        CHECK (figures.editorFailures == 0);

       #if ! defined (__SANITIZE_THREAD__)
        // This host keeps no thread of its own: whatever the plug-in started ends with its last
        // instance. (ThreadSanitizer's runtime starts a thread of its own along the way.)
        CHECK (figures.endThreads == figures.threadsBeforeFirstInstance);
       #endif

        if (withEditors)
            CHECK (figures.editorOpens > 1 && figures.destructionsWithEditorOpen > 0);
    }

    if (display != nullptr)
        XCloseDisplay (display);
}

//==============================================================================
/** What the plug-in sends the host as output events: parameter values and gestures. */
struct OutputEvents
{
    struct Event
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    /** What the host made of one parameter's events. */
    struct Heard
    {
        int gestures = 0;
        int values = 0;
        double lastValue = -1.0;
        bool wellFormed = true; // every value inside a gesture, every gesture closed
    };

    OutputEvents()
    {
        events.reserve (4096);
        out.ctx = this;
        out.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event)
        {
            auto& self = *static_cast<OutputEvents*> (list->ctx);

            if (event->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return true;

            if (event->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto& change = *reinterpret_cast<const clap_event_param_value_t*> (event);
                self.events.push_back ({ event->type, change.param_id, change.value });
            }
            else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                self.events.push_back ({ event->type, reinterpret_cast<const clap_event_param_gesture_t*> (event)->param_id, 0.0 });
            }

            return true;
        };
    }

    Heard heardOf (clap_id id) const
    {
        Heard heard;
        bool open = false;

        for (const auto& event : events)
        {
            if (event.id != id)
                continue;

            if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
            {
                heard.wellFormed = heard.wellFormed && ! open;
                open = true;
            }
            else if (event.type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                heard.wellFormed = heard.wellFormed && open;
                open = false;
                ++heard.gestures;
            }
            else
            {
                heard.wellFormed = heard.wellFormed && open;
                heard.lastValue = event.value;
                ++heard.values;
            }
        }

        heard.wellFormed = heard.wellFormed && ! open;
        return heard;
    }

    std::vector<Event> events;
    clap_output_events_t out {};
};

/** The plug-in's parameters by name. */
std::map<std::string, clap_param_info_t> parametersByName (const clap_plugin_t& plugin)
{
    std::map<std::string, clap_param_info_t> infos;
    const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);

    for (uint32_t i = 0; params != nullptr && i < params->count (&plugin); ++i)
    {
        clap_param_info_t info {};

        if (CHECK (params->get_info (&plugin, i, &info)))
            infos[info.name] = info;
    }

    return infos;
}

double valueOf (const clap_plugin_t& plugin, clap_id id)
{
    double value = -1.0;
    CHECK (extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS)->get_value (&plugin, id, &value));
    return value;
}

/** A host's play loop: blocks of silence, each with the events given to the first, and the
    host's idle work (the plug-in's timers) between them, until the condition holds after a block
    or a generous bound passes. Everything the plug-in sends lands in out. */
bool playUntil (const clap_plugin_t& plugin, Host& host, ParameterEvents& first, OutputEvents& out,
                const std::function<bool()>& condition)
{
    constexpr uint32_t frames = 64;
    std::vector<float> left (frames), right (frames);
    ParameterEvents none;

    for (int round = 0; round < 500; ++round)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        float* channels[] { left.data(), right.data() };
        const clap_audio_buffer_t in { channels, nullptr, 2, 0, 0 };
        clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };
        CHECK (processOnce (plugin, &in, &output, frames, round == 0 ? &first.in : &none.in, &out.out) != CLAP_PROCESS_ERROR);

        if (condition())
            return true;

        host.idle (plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return false;
}

/** The same for long enough that the plug-in's timers have run several times. */
void playForAWhile (const clap_plugin_t& plugin, Host& host, ParameterEvents& first, OutputEvents& out)
{
    int rounds = 0;
    playUntil (plugin, host, first, out, [&rounds] { return ++rounds == 50; });
}

/** The slot parameters IR Link mirrors, without their slot number. */
const char* const linkedNames[] { "Pre-Delay", "Gain", "Pitch", "Start", "End", "Fade In", "Fade In Curve",
                                  "Fade Out", "Fade Out Curve", "Reverse", "Phase Invert" };

bool isLinkedSwitch (size_t row)
{
    return std::strcmp (linkedNames[row], "Reverse") == 0 || std::strcmp (linkedNames[row], "Phase Invert") == 0;
}

clap_id linkedId (const std::map<std::string, clap_param_info_t>& infos, size_t row, int slot)
{
    return infos.at (std::string (linkedNames[row]) + " " + std::to_string (slot)).id;
}

/** IR Link mirrors slot 1 into slot 2 on the audio thread; the host hears every mirrored value as
    an output event within a gesture, its values follow, and unlinking is heard the same way. */
void irLinkEditsReachTheHost (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr || ! CHECK (plugin->activate (plugin, 48000.0, 1, 64)) || ! CHECK (plugin->start_processing (plugin)))
        return;

    const auto infos = parametersByName (*plugin);
    const auto linkId = infos.at ("IR Link").id;
    ParameterEvents distinct;

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        distinct.add (linkedId (infos, row, 1), isLinkedSwitch (row) ? 1.0 : 0.31 + 0.05 * (double) row, 0);
        distinct.add (linkedId (infos, row, 2), isLinkedSwitch (row) ? 0.0 : 0.13 + 0.03 * (double) row, 0);
    }

    OutputEvents out;
    playUntil (*plugin, host, distinct, out, [] { return true; });

    std::vector<double> slotOne, slotTwo;

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        slotOne.push_back (valueOf (*plugin, linkedId (infos, row, 1)));
        slotTwo.push_back (valueOf (*plugin, linkedId (infos, row, 2)));
    }

    // Each step: the events that set the link, and the slot-2 values the host must then hold.
    const std::pair<double, const std::vector<double>*> steps[] { { 1.0, &slotOne }, { 0.0, &slotTwo } };

    for (const auto& [link, expected] : steps)
    {
        std::printf ("IR Link %s\n", link > 0.5 ? "on" : "off");
        ParameterEvents change;
        change.add (linkId, link, 0);
        OutputEvents heard;

        const auto hostHoldsSlotTwo = [&]
        {
            for (size_t row = 0; row < std::size (linkedNames); ++row)
            {
                const auto sent = heard.heardOf (linkedId (infos, row, 2));

                if (sent.gestures == 0 || std::abs (sent.lastValue - (*expected)[row]) > 1.0e-6)
                    return false;
            }

            return true;
        };

        CHECK (playUntil (*plugin, host, change, heard, hostHoldsSlotTwo));

        for (size_t row = 0; row < std::size (linkedNames); ++row)
        {
            const auto slotTwoId = linkedId (infos, row, 2);
            const auto sent = heard.heardOf (slotTwoId);
            CHECK (sent.wellFormed);
            CHECK (sent.lastValue == valueOf (*plugin, slotTwoId));
            CHECK (std::abs (valueOf (*plugin, linkedId (infos, row, 1)) - slotOne[row]) <= 1.0e-6);
            CHECK (heard.heardOf (linkedId (infos, row, 1)).values == 0);
        }
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}

/** A state saved linked with slot 2 still holding other values restores linked: the values read
    right after the load are the ones the sound uses, and the host hears of them through a values
    rescan, not as events it would record as automation. */
void aRestoredLinkedStateShowsTheValuesTheSoundUses (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr)
        return;

    const auto infos = parametersByName (*plugin);
    std::vector<std::pair<std::string, std::string>> attributes { { "IRLink", "1.0" } };
    std::vector<double> slotOne;

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        std::string base = linkedNames[row];
        base.erase (std::remove (base.begin(), base.end(), ' '), base.end());
        slotOne.push_back (isLinkedSwitch (row) ? 1.0 : 0.27 + 0.06 * (double) row);
        attributes.push_back ({ base + "1", std::to_string (slotOne.back()) });
        attributes.push_back ({ base + "2", std::to_string (isLinkedSwitch (row) ? 0.0 : 0.11 + 0.02 * (double) row) });
    }

    host.rescans.clear();
    loadState (*plugin, withAttributes (saveState (*plugin, 3u), attributes), 4u);

    for (size_t row = 0; row < std::size (linkedNames); ++row)
    {
        CHECK (std::abs (valueOf (*plugin, linkedId (infos, row, 1)) - slotOne[row]) <= 1.0e-6);
        CHECK (std::abs (valueOf (*plugin, linkedId (infos, row, 2)) - slotOne[row]) <= 1.0e-6);
    }

    CHECK (std::find_if (host.rescans.begin(), host.rescans.end(),
                         [] (uint32_t flags) { return (flags & CLAP_PARAM_RESCAN_VALUES) != 0; })
           != host.rescans.end());

    ParameterEvents none;
    OutputEvents out;
    extension<clap_plugin_params_t> (*plugin, CLAP_EXT_PARAMS)->flush (plugin, &none.in, &out.out);
    host.idle (*plugin);
    extension<clap_plugin_params_t> (*plugin, CLAP_EXT_PARAMS)->flush (plugin, &none.in, &out.out);
    CHECK (out.events.empty());

    plugin->destroy (plugin);
}

/** Standard Base64 (RFC 4648, with padding) of the bytes. */
std::string toBase64 (const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;

    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        uint32_t group = 0;
        const auto count = std::min<size_t> (3, bytes.size() - i);

        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < count ? (uint8_t) bytes[i + k] : 0u);

        for (size_t k = 0; k < 4; ++k)
            text += k <= count ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }

    return text;
}

/** A snapshot recalled by the host's automation of "Snapshot" reaches the host: every parameter
    that changes is sent within a gesture, and every value the host reads is the snapshot's. */
void aSnapshotRecallReachesTheHost (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr)
        return;

    const auto infos = parametersByName (*plugin);
    const auto snapshotId = infos.at ("Snapshot").id;

    const auto soundValues = [&]
    {
        auto values = parameterValues (*plugin);
        values.erase (snapshotId);
        return values;
    };

    // The snapshot's sound, settled by a few blocks (IR Link may change slot 2 by itself).
    setSeededParameters (*plugin, 41);

    if (! CHECK (plugin->activate (plugin, 48000.0, 1, 64)) || ! CHECK (plugin->start_processing (plugin)))
        return;

    ParameterEvents none;
    OutputEvents ignored;
    playForAWhile (*plugin, host, none, ignored);
    const auto snapshotState = saveState (*plugin, 5u);
    const auto snapshotSound = soundValues();

    // Another sound, with the first one in snapshot slot 3.
    ParameterEvents other;
    std::mt19937 random (42u);

    for (const auto& [name, info] : infos)
    {
        if (info.id == snapshotId)
            continue;

        auto value = std::uniform_real_distribution<double> (info.min_value, info.max_value) (random);
        other.add (info.id, (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? std::round (value) : value, 0);
    }

    playForAWhile (*plugin, host, other, ignored);
    const std::string snapshotDocument (snapshotState.data() + 8, snapshotState.size() - 9);
    loadState (*plugin, withAttributes (saveState (*plugin, 6u), { { "Snapshot", "0|0|" + toBase64 (snapshotDocument) + "|0|0|0|0|0|0|0" } }), 7u);
    CHECK (soundValues() != snapshotSound);
    const auto before = soundValues();

    ParameterEvents recall;
    recall.add (snapshotId, 2.0, 0);
    OutputEvents heard;

    // A choice is stored by its entry's text, so entries that read alike ("none", "-") come
    // back as the first of them: the same setting.
    const auto* params = extension<clap_plugin_params_t> (*plugin, CLAP_EXT_PARAMS);
    std::set<clap_id> stepped;

    for (const auto& [name, info] : infos)
        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
            stepped.insert (info.id);

    const auto differs = [&] (clap_id parameter, double now, double wanted)
    {
        if (stepped.count (parameter) == 0)
            return std::abs (now - wanted) > 1.0e-6;

        char nowText[CLAP_NAME_SIZE] {}, wantedText[CLAP_NAME_SIZE] {};
        params->value_to_text (plugin, parameter, now, nowText, sizeof (nowText));
        params->value_to_text (plugin, parameter, wanted, wantedText, sizeof (wantedText));
        return std::strcmp (nowText, wantedText) != 0;
    };

    const auto recalled = [&]
    {
        const auto now = soundValues();

        for (const auto& [parameter, value] : snapshotSound)
            if (differs (parameter, now.at (parameter), value))
                return false;

        return true;
    };

    if (! CHECK (playUntil (*plugin, host, recall, heard, recalled)))
    {
        const auto now = soundValues();

        for (const auto& [parameter, value] : snapshotSound)
            if (differs (parameter, now.at (parameter), value))
                std::fprintf (stderr, "  parameter %08x is %g, the snapshot's %g\n", parameter, now.at (parameter), value);
    }

    // What the host last heard of each changed parameter is what it now reads.
    playForAWhile (*plugin, host, none, heard);

    for (const auto& [parameter, value] : soundValues())
    {
        if (value == before.at (parameter))
            continue;

        const auto sent = heard.heardOf (parameter);

        if (! CHECK (sent.gestures > 0 && sent.wellFormed && sent.lastValue == value))
            std::fprintf (stderr, "  parameter %08x: %d gestures, last value %g, now %g\n", parameter, sent.gestures, sent.lastValue, value);
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}

/** Whatever the host shows for a value, typed back through the host, shows the same again: at
    20 points of every parameter's range. */
void everyShownTextSurvivesBeingTypedBack (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr)
        return;

    const auto* params = extension<clap_plugin_params_t> (*plugin, CLAP_EXT_PARAMS);
    constexpr int points = 20;

    for (const auto& [name, info] : parametersByName (*plugin))
    {
        for (int k = 0; k < points; ++k)
        {
            auto value = info.min_value + (info.max_value - info.min_value) * k / (points - 1);

            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
                value = std::round (value);

            char shown[CLAP_NAME_SIZE] {}, again[CLAP_NAME_SIZE] {};
            double typed = -1.0;

            if (CHECK (params->value_to_text (plugin, info.id, value, shown, sizeof (shown)))
                && CHECK (params->text_to_value (plugin, info.id, shown, &typed))
                && CHECK (params->value_to_text (plugin, info.id, typed, again, sizeof (again)))
                && ! CHECK (std::strcmp (shown, again) == 0))
                std::fprintf (stderr, "  %s at %g shows '%s', typed back %g shows '%s'\n", name.c_str(), value, shown, typed, again);
        }
    }

    plugin->destroy (plugin);
}

//==============================================================================
/** The info of the parameter of that name; its id is CLAP_INVALID_ID when there is none. */
clap_param_info_t parameterNamed (const clap_plugin_t& plugin, const char* name)
{
    const auto infos = parametersByName (plugin);

    if (const auto found = infos.find (name); found != infos.end())
        return found->second;

    CHECK (! "a parameter of that name");
    clap_param_info_t none {};
    none.id = CLAP_INVALID_ID;
    return none;
}

/** Every parameter, "Snapshot" among them, at a seeded value anywhere in its range: any value of
    a continuous one, any entry of a stepped one that has a text of its own (the document names
    an entry by its text, and "-" stands for several entries of "Convolution Mode"). */
void setAnyParameters (const clap_plugin_t& plugin, unsigned seed)
{
    const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    std::mt19937 random (seed);
    ParameterEvents events;
    std::map<clap_id, double> values;

    const auto textOf = [&] (clap_id id, double value)
    {
        char text[CLAP_NAME_SIZE] {};
        CHECK (params->value_to_text (&plugin, id, value, text, sizeof (text)));
        return std::string (text);
    };

    for (uint32_t i = 0; i < params->count (&plugin); ++i)
    {
        clap_param_info_t info {};

        if (! CHECK (params->get_info (&plugin, i, &info)))
            continue;

        auto value = std::uniform_real_distribution<double> (info.min_value, info.max_value) (random);

        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
        {
            const auto sharesItsText = [&] (double entry)
            {
                for (auto lower = info.min_value; lower < entry; lower += 1.0)
                    if (textOf (info.id, lower) == textOf (info.id, entry))
                        return true;

                return false;
            };

            do
                value = std::round (std::uniform_real_distribution<double> (info.min_value, info.max_value) (random));
            while (sharesItsText (value));
        }

        values[info.id] = value;
    }

    // A linked sound holds slot 1's values in slot 2's linked parameters, as the plug-in keeps it.
    const auto infos = parametersByName (plugin);

    if (values[infos.at ("IR Link").id] >= 0.5)
        for (size_t row = 0; row < std::size (linkedNames); ++row)
            values[linkedId (infos, row, 2)] = values[linkedId (infos, row, 1)];

    for (const auto& [parameter, value] : values)
        events.add (parameter, value, 0);

    params->flush (&plugin, &events.in, &events.out);
}

/** Randomised states, several seeds: a fresh instance restores every parameter exactly as
    saved, "Snapshot" included, and saves the very same bytes again. */
void randomisedStatesRestoreExactly (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    for (const unsigned seed : { 11u, 12u, 13u, 14u })
    {
        const auto* source = createPlugin (factory, host, id);
        const auto* target = createPlugin (factory, host, id);

        if (source != nullptr && target != nullptr)
        {
            setAnyParameters (*source, seed);
            host.idle (*source);
            const auto saved = saveState (*source, seed);
            const auto values = parameterValues (*source);

            loadState (*target, saved, seed + 1);
            host.idle (*target);

            const auto restored = parameterValues (*target);
            CHECK (restored == values);

            for (const auto& [parameter, value] : values)
                if (restored.count (parameter) != 0 && restored.at (parameter) != value)
                    std::fprintf (stderr, "  parameter %08x: saved %.9g, restored %.9g\n", parameter, value, restored.at (parameter));

            CHECK (saveState (*target, seed + 2) == saved);
        }

        if (source != nullptr)
            source->destroy (source);

        if (target != nullptr)
            target->destroy (target);
    }
}

/** Streams that hold no state of the plug-in are refused, promptly, and change nothing: empty,
    random bytes, another plug-in's document, a damaged document of ours (one that made the
    framework's XML reader spin for ever), and a stream that fails part-way. */
void invalidStatesAreRefused (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin == nullptr)
        return;

    const auto* state = extension<clap_plugin_state_t> (*plugin, CLAP_EXT_STATE);
    setAnyParameters (*plugin, 5u);
    const auto before = saveState (*plugin, 1u);
    const auto values = parameterValues (*plugin);

    std::mt19937 random (3u);
    std::vector<char> noise (1000);

    for (auto& byte : noise)
        byte = (char) std::uniform_int_distribution<int> (0, 255) (random);

    struct Case { const char* name; std::vector<char> bytes; size_t failAfter; };
    const Case cases[] {
        { "empty stream", {}, SIZE_MAX },
        { "random bytes", noise, SIZE_MAX },
        { "another plug-in's document", vesk::soak::makeStateBlock ("<OTHER_PLUGIN gain=\"0.5\"/>"), SIZE_MAX },
        { "a document that made the reader spin", vesk::soak::makeStateBlock ("<V><?\?>a"), SIZE_MAX },
        { "our document with the same damage", withAttributes (before, { { "Version", "2.4.0\"/><?x?>text<x a=\"" } }), SIZE_MAX },
        { "a stream that fails part-way", before, before.size() / 2 },
    };

    struct FailingStream
    {
        const std::vector<char>* bytes;
        size_t position, failAfter;
    };

    for (const auto& c : cases)
    {
        FailingStream source { &c.bytes, 0, c.failAfter };
        clap_istream_t stream {};
        stream.ctx = &source;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<FailingStream*> (s->ctx);

            if (self.position >= self.failAfter)
                return -1;

            const auto count = std::min<size_t> ({ (size_t) size, self.bytes->size() - self.position, (size_t) 100 });
            std::copy_n (self.bytes->data() + self.position, count, static_cast<char*> (buffer));
            self.position += count;
            return (int64_t) count;
        };

        // A load that spins never returns: past a generous bound the host gives up on it.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> lock (mutex);

            if (! finished.wait_for (lock, std::chrono::seconds (10), [&] { return done; }))
            {
                std::fprintf (stderr, "HANG: loading %s did not finish within 10 s\n", c.name);
                std::abort();
            }
        });

        const auto loaded = state->load (plugin, &stream);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        finished.notify_one();
        watchdog.join();

        if (! CHECK (! loaded))
            std::fprintf (stderr, "  case: %s\n", c.name);

        CHECK (parameterValues (*plugin) == values);
        CHECK (saveState (*plugin, 2u) == before);
    }

    plugin->destroy (plugin);
}

/** A state saved bypassed ("Bypass" off) passes the input untouched from the first sample of
    the first block, whether it is loaded before activation or while audio runs. */
void bypassedStateRestoresDry (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    constexpr uint32_t frames = 512;
    std::vector<char> bypassedState;

    if (const auto* source = createPlugin (factory, host, id))
    {
        const auto bypass = parameterNamed (*source, "Bypass");
        const auto output = parameterNamed (*source, "Output 1");
        ParameterEvents events;
        events.add (bypass.id, 0.0, 0);
        events.add (output.id, 0.9, 0);
        extension<clap_plugin_params_t> (*source, CLAP_EXT_PARAMS)->flush (source, &events.in, &events.out);
        bypassedState = saveState (*source, 1u);
        source->destroy (source);
    }

    for (const auto loadWhileProcessing : { false, true })
    {
        const auto* plugin = createPlugin (factory, host, id);

        if (plugin == nullptr)
            continue;

        if (! loadWhileProcessing)
            loadState (*plugin, bypassedState, 2u);

        if (CHECK (plugin->activate (plugin, 48000.0, 1, frames)) && CHECK (plugin->start_processing (plugin)))
        {
            NoiseBlocks blocks (frames, 7u);
            EmptyEvents none;

            if (loadWhileProcessing)
            {
                blocks.process (*plugin, &none.in, &none.out);
                loadState (*plugin, bypassedState, 3u);
            }

            blocks.process (*plugin, &none.in, &none.out);
            auto dry = true;

            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    dry = dry && blocks.outputs[c][i] == blocks.inputs[c][i];

            if (! CHECK (dry))
                std::fprintf (stderr, "  loaded %s\n", loadWhileProcessing ? "while processing" : "before activation");

            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
        }

        plugin->destroy (plugin);
    }
}

/** Settings picked at random, no IR: after noise, the output falls below 1e-7 within the tail
    the plug-in reports, once its housekeeping has measured it on the main thread. */
void randomSettingsFallSilentWithinTheTail (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    constexpr uint32_t frames = 512;
    constexpr double rate = 48000.0;

    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        const auto* plugin = createPlugin (factory, host, id);

        if (plugin == nullptr)
            return;

        // Every parameter at random, then the plug-in switched on (a bypassed one has no tail).
        setSeededParameters (*plugin, seed);
        const auto* params = extension<clap_plugin_params_t> (*plugin, CLAP_EXT_PARAMS);
        ParameterEvents on;

        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};

            if (params->get_info (plugin, i, &info) && std::strcmp (info.name, "Bypass") == 0)
                on.add (info.id, 1.0, 0);
        }

        params->flush (plugin, &on.in, &on.out);

        if (! CHECK (plugin->activate (plugin, rate, 1, frames)) || ! CHECK (plugin->start_processing (plugin)))
            return;

        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> left (frames), right (frames);
        EmptyEvents events;
        int lastLoud = -1;
        int silentFrames = 0;

        const auto runBlock = [&] (bool loud)
        {
            for (uint32_t i = 0; i < frames; ++i)
            {
                left[i] = loud ? noise (random) : 0.0f;
                right[i] = loud ? noise (random) : 0.0f;
            }

            float* channels[] { left.data(), right.data() };
            const clap_audio_buffer_t in { channels, nullptr, 2, 0, 0 };
            clap_audio_buffer_t out { channels, nullptr, 2, 0, 0 };
            CHECK (processOnce (*plugin, &in, &out, frames, &events.in, &events.out) != CLAP_PROCESS_ERROR);

            if (loud)
                return;

            for (uint32_t i = 0; i < frames; ++i)
                if (! (std::abs (left[i]) < 1.0e-7f && std::abs (right[i]) < 1.0e-7f))
                    lastLoud = silentFrames + (int) i;

            silentFrames += (int) frames;
        };

        // Noise at about its real pace for a second, while the host's main loop runs the
        // plug-in's timers.
        for (int block = 0; block < (int) (rate / frames); ++block)
        {
            runBlock (true);
            host.idle (*plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        const auto tail = extension<clap_plugin_tail_t> (*plugin, CLAP_EXT_TAIL)->get (plugin);
        const auto silence = std::min<double> (tail / rate, 60.0) + 0.5;

        while (silentFrames < (int) (silence * rate))
            runBlock (false);

        std::printf ("seed %u: tail %.3f s, silent after %.3f s\n", seed, tail / rate, (lastLoud + 1) / rate);
        CHECK (lastLoud + 1 <= (int) tail);

        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }
}
//==============================================================================
// Reset, four-channel files, hosts that send only empty blocks, and IR paths that name no
// regular file.

/** Renders the input through the plug-in, in place, in calls of the given length (the last may
    be shorter). */
routing::Stereo renderInCalls (const clap_plugin_t& plugin, const routing::Stereo& input, uint32_t frames)
{
    routing::Stereo output { routing::Signal (input.left.size()), routing::Signal (input.left.size()) };
    std::vector<float> left (frames), right (frames);
    EmptyEvents events;

    for (size_t start = 0; start < input.left.size(); start += frames)
    {
        const auto length = (uint32_t) std::min<size_t> (frames, input.left.size() - start);
        std::copy_n (input.left.begin() + (long) start, length, left.begin());
        std::copy_n (input.right.begin() + (long) start, length, right.begin());

        float* channels[] { left.data(), right.data() };
        const clap_audio_buffer_t in { channels, nullptr, 2, 0, 0 };
        clap_audio_buffer_t out { channels, nullptr, 2, 0, 0 };
        CHECK (processOnce (plugin, &in, &out, length, &events.in, &events.out) != CLAP_PROCESS_ERROR);

        std::copy_n (left.begin(), length, output.left.begin() + (long) start);
        std::copy_n (right.begin(), length, output.right.begin() + (long) start);
    }

    return output;
}

routing::Stereo silenceOf (size_t length)
{
    return { routing::Signal (length), routing::Signal (length) };
}

routing::Stereo noiseOf (size_t length, unsigned seed, bool left = true, bool right = true)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    auto signal = silenceOf (length);

    for (size_t i = 0; i < length; ++i)
    {
        signal.left[i] = left ? (double) (float) noise (random) : 0.0;
        signal.right[i] = right ? (double) (float) noise (random) : 0.0;
    }

    return signal;
}

/** The largest magnitude of both channels over samples [start, end). */
double peakOf (const routing::Stereo& signal, size_t start, size_t end)
{
    double peak = 0.0;

    for (const auto* channel : { &signal.left, &signal.right })
    {
        const auto last = channel->begin() + (long) std::min (end, channel->size());

        for (auto sample = channel->begin() + (long) std::min (start, channel->size()); sample < last; ++sample)
            peak = std::max (peak, std::abs (*sample));
    }

    return peak;
}

/** Renders silence and an impulse until the impulse comes out as the mode makes it of the IRs a
    and b: the plug-in loads them on threads of its own meanwhile. */
bool waitUntilPlaying (const clap_plugin_t& plugin, Host& host, int mode, const routing::Stereo& a, const routing::Stereo& b)
{
    auto impulse = silenceOf (4096);
    impulse.left[0] = impulse.right[0] = 1.0;
    const auto expected = routing::route (mode, impulse, a, b);
    const auto tails = silenceOf (std::max (a.left.size(), b.left.size()) + 4096);

    for (int attempt = 0; attempt < 250; ++attempt)
    {
        renderInCalls (plugin, tails, 512);
        host.idle (plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

        if (routing::errorDecibels (renderInCalls (plugin, impulse, 512), expected) < -90.0)
            return true;
    }

    return false;
}

const clap_plugin_t* createActivePlugin (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    const auto* plugin = createPlugin (factory, host, id);

    if (plugin != nullptr && CHECK (plugin->activate (plugin, 48000.0, 1, 512)) && CHECK (plugin->start_processing (plugin)))
        return plugin;

    if (plugin != nullptr)
        plugin->destroy (plugin);

    return nullptr;
}

void destroyActivePlugin (const clap_plugin_t& plugin)
{
    plugin.stop_processing (&plugin);
    plugin.deactivate (&plugin);
    plugin.destroy (&plugin);
}

/** Runs the check on a new instance, active at 48 kHz with blocks of up to 512 frames, and
    destroys the instance after. */
void withActivePlugin (const clap_plugin_factory_t& factory, Host& host, const char* id,
                       const std::function<void (const clap_plugin_t&)>& check)
{
    if (const auto* plugin = createActivePlugin (factory, host, id))
    {
        check (*plugin);
        destroyActivePlugin (*plugin);
    }
}

/** After the host's reset, silence in gives silence out at once, whatever rang before: the
    convolution tails, the pre-delays, resonant filters before and after the IRs, the EQs and
    every effect. */
void resetSilencesEveryTail (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    TemporaryFolder folder;
    const auto ir = makeIr (24000, 11);
    const auto file = folder.writeFloatWav ("Long.wav", { ir.left, ir.right });

    withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
    {
        loadState (plugin, withAttributes (saveState (plugin, 1u), {
                       { "WaveFile", file }, { "WaveFile2", file }, { "ConvolutionMode", "PARALLEL MIX" },
                       { "Pre-Delay1", "0.3" }, { "Pre-Delay2", "0.6" },
                       { "FilterEnableIR1", "1.0" }, { "FilterModeIR1", "Pre IR" }, { "FilterResonanceIR1", "0.95" },
                       { "FilterEnableIR2", "1.0" }, { "FilterModeIR2", "Post IR" }, { "FilterResonanceIR2", "0.95" },
                       { "EQBand2Gain1", "0.9" }, { "EQBand2Gain2", "0.9" }, { "ChorusEnable", "1.0" },
                       { "PhaserEnable", "1.0" }, { "CompressorEnable", "1.0" }, { "WaveshaperEnable", "1.0" } }), 2u);

        // Without a reset the IRs still sound 0.4 s after the input stopped, once they are loaded
        // (the pre-delays and the effects have died away by then).
        const auto noise = noiseOf (12000, 12);
        double ringing = 0.0;

        for (int attempt = 0; attempt < 100 && ringing < 1.0e-4; ++attempt)
        {
            renderInCalls (plugin, noise, 512);
            ringing = peakOf (renderInCalls (plugin, silenceOf (24000), 512), 19000, 22000);
            host.idle (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        CHECK (ringing >= 1.0e-4);

        renderInCalls (plugin, noise, 512);
        plugin.reset (&plugin);
        const auto afterReset = peakOf (renderInCalls (plugin, silenceOf (96000), 512), 0, 96000);
        std::printf ("reset: tail %.3g without, %.3g after a reset\n", ringing, afterReset);
        CHECK (afterReset < 1.0e-7);
    });
}

/** Runs of at least 256 samples of silence: the fades of a slot to silence while it swaps. */
int silentRuns (const routing::Signal& signal)
{
    int runs = 0;
    size_t length = 0;

    for (const auto v : signal)
    {
        length = std::abs (v) < 1.0e-9 ? length + 1 : 0;
        runs += length == 256 ? 1 : 0;
    }

    return runs;
}

/** A four-channel file restored while audio runs fills both slots, and IR 2 swaps once: it waits
    for its half instead of fading back in with its old IR and swapping again. With only the right
    input sounding, the right output is IR 2's alone ("PARALLEL", then "TRUE STEREO", which the
    file selects once IR 1 has read it). */
void fourChannelFileSwapsTheSecondSlotOnce (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    constexpr clap_id modeId = 1699056955u;
    TemporaryFolder folder;
    const auto a = makeIr (1500, 21), b = makeIr (900, 22), front = makeIr (48000, 23), back = makeIr (48000, 24);
    const auto fileA = folder.writeFloatWav ("A.wav", { a.left, a.right });
    const auto fileB = folder.writeFloatWav ("B.wav", { b.left, b.right });
    const auto quad = folder.writeFloatWav ("Quad.wav", { front.left, front.right, back.left, back.right });

    withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
    {
        const auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
        const auto mode = [&]
        {
            double value = -1.0;
            params->get_value (&plugin, modeId, &value);
            return value;
        };

        loadState (plugin, withAttributes (saveState (plugin, 1u), { { "WaveFile", fileA }, { "WaveFile2", fileB },
                                                                     { "ConvolutionMode", "PARALLEL" }, { "Dry", "0.0" },
                                                                     { "EQEnable1", "0.0" }, { "EQEnable2", "0.0" } }), 2u);

        if (! CHECK (waitUntilPlaying (plugin, host, 2, a, b)))
            return;

        loadState (plugin, withIrPaths (saveState (plugin, 3u), quad, "./TrueStereoQuad"), 4u);

        routing::Signal right;
        const auto noise = noiseOf (4800, 25, false, true);
        const auto start = std::chrono::steady_clock::now();
        int chunksAfterSwitch = -1;

        // Until IR 1 has read the file (the mode switches), and half a second of audio after.
        while (chunksAfterSwitch < 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds (20))
        {
            const auto output = renderInCalls (plugin, noise, 512);
            right.insert (right.end(), output.right.begin(), output.right.end());
            host.idle (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

            if (chunksAfterSwitch >= 0 || mode() == 4.0)
                ++chunksAfterSwitch;
        }

        const auto runs = silentRuns (right);
        std::printf ("four-channel file: IR 2 went silent %d time(s)\n", runs);
        CHECK (chunksAfterSwitch >= 5);
        CHECK (runs == 1);
        CHECK (waitUntilPlaying (plugin, host, 4, front, back));
    });
}

/** A host that sends only empty blocks while its transport stands still: a restored IR still
    swaps in, so that it sounds in full from the first real sample. */
void onlyEmptyBlocksCompleteASwap (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    TemporaryFolder folder;
    const auto a = makeIr (700, 31);
    const auto file = folder.writeFloatWav ("Room.wav", { a.left, a.right });

    withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
    {
        // The settings first, with real blocks for their ramps; then the IR, with empty blocks only.
        const auto settings = withAttributes (saveState (plugin, 1u), { { "ConvolutionMode", "SINGLE" }, { "Dry", "0.0" },
                                                                        { "EQEnable1", "0.0" } });
        loadState (plugin, settings, 2u);
        renderInCalls (plugin, silenceOf (4096), 512);
        loadState (plugin, withIrPaths (settings, file, ""), 3u);

        float left = 0.0f, right = 0.0f;
        float* channels[] { &left, &right };
        const clap_audio_buffer_t in { channels, nullptr, 2, 0, 0 };
        clap_audio_buffer_t out { channels, nullptr, 2, 0, 0 };
        EmptyEvents events;

        for (int call = 0; call < 500; ++call)
        {
            CHECK (processOnce (plugin, &in, &out, 0, &events.in, &events.out) != CLAP_PROCESS_ERROR);
            host.idle (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        auto impulse = silenceOf (512);
        impulse.left[0] = impulse.right[0] = 1.0;
        const auto error = routing::errorDecibels (renderInCalls (plugin, impulse, 512), routing::route (0, impulse, a, a));
        std::printf ("empty blocks only: first real block %.1f dB off the IR\n", error);
        CHECK (error < -90.0);
    });
}

/** A file name is bytes: an IR whose name is no UTF-8 (or holds any other byte a name may hold)
    loads from a state that names it, is saved back under its own bytes, and loads again from
    that saved state in a fresh instance. */
void irsOfAnyNameLoadAgainAfterASaveAndAReload (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    TemporaryFolder folder;
    const auto a = makeIr (600, 41);

    for (const char* name : { "Caf\xe9 Hall.wav", "Price \x80.wav", "Over\xc0\x80long.wav", "Cut \xe2\x82.wav", "\xff.wav",
                              "Line\nfeed.wav" })
    {
        const auto file = folder.writeFloatWav (name, { a.left, a.right });
        std::vector<char> saved;

        withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
        {
            const auto settings = withAttributes (saveState (plugin, 1u), { { "ConvolutionMode", "SINGLE" }, { "Dry", "0.0" },
                                                                            { "EQEnable1", "0.0" } });
            loadState (plugin, withIrPaths (settings, file, ""), 2u);
            CHECK (waitUntilPlaying (plugin, host, 0, a, a));
            saved = saveState (plugin, 3u);
        });

        withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
        {
            loadState (plugin, saved, 4u);
            CHECK (waitUntilPlaying (plugin, host, 0, a, a));
            CHECK (saveState (plugin, 5u) == saved);
        });
    }
}

/** Noise for a second, then silence for the tail and half a second more, faster than real time:
    the output falls below 1e-7 within the tail and one call. */
void expectSilentWithinTheTail (const clap_plugin_t& plugin, uint32_t tail, unsigned seed)
{
    constexpr uint32_t frames = 512;
    renderInCalls (plugin, noiseOf (48000, seed), frames);
    const auto silence = renderInCalls (plugin, silenceOf (std::min<size_t> (tail, 60 * 48000) + 24000), frames);
    size_t sounding = 0;

    for (size_t i = 0; i < silence.left.size(); ++i)
        if (! (std::abs (silence.left[i]) < 1.0e-7 && std::abs (silence.right[i]) < 1.0e-7))
            sounding = i + 1;

    std::printf ("tail %u samples, silent after %zu\n", tail, sounding);
    CHECK (sounding <= (size_t) tail + frames);
}

/** The tail the host reads at once after an edit or a state load covers what the plug-in then
    plays, rendered faster than real time with no main-thread work in between (a host bouncing
    right after an edit, or right after opening a project). The host hears of each new tail from
    the process call in which it took effect. */
void theTailReadAtOnceCoversTheOutput (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    // Edits from the host's automation, every parameter at random in one process call, the
    // plug-in switched on (a bypassed one has no tail).
    for (unsigned seed = 11; seed <= 13; ++seed)
    {
        withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
        {
            const auto* tail = extension<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL);
            const auto before = tail->get (&plugin);
            const auto changesBefore = host.tailChanges;

            ParameterEvents edits;
            addSeededValues (plugin, seed, edits);
            edits.add (parametersByName (plugin).at ("Bypass").id, 1.0, 0);

            float left = 0.0f, right = 0.0f;
            float* channels[] { &left, &right };
            const clap_audio_buffer_t in { channels, nullptr, 2, 0, 0 };
            clap_audio_buffer_t out { channels, nullptr, 2, 0, 0 };
            CHECK (processOnce (plugin, &in, &out, 1, &edits.in, &edits.out) != CLAP_PROCESS_ERROR);

            // Every seed's settings ring, so the edits change the tail, and the same call said so.
            const auto told = tail->get (&plugin);
            CHECK (told != before);
            CHECK (host.tailChanges == changesBefore + 1);
            expectSilentWithinTheTail (plugin, told, seed);
        });
    }

    // A state load naming an IR, then rendering at once.
    TemporaryFolder folder;
    const auto ir = makeIr (12000, 41);
    const auto file = folder.writeFloatWav ("Room.wav", { ir.left, ir.right });

    struct Case
    {
        std::vector<std::pair<std::string, std::string>> sound;
        bool plainConvolution; // the output is the IR's convolution alone
    };

    const Case cases[] {
        { { { "WaveFile", file }, { "ConvolutionMode", "SINGLE" }, { "Dry", "0.0" }, { "EQEnable1", "0.0" } }, true },
        { { { "WaveFile", file }, { "ConvolutionMode", "SINGLE" }, { "Pre-Delay1", "0.4" }, { "ChorusEnable", "1.0" },
            { "ChorusFeedback", "0.8" }, { "ChorusMix", "1.0" } }, false },
    };

    for (const auto& c : cases)
    {
        withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
        {
            const auto* tail = extension<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL);

            // The sound without its IR first, for the tail it has without one.
            auto withoutIr = c.sound;
            withoutIr.front().second = "";
            const auto saved = saveState (plugin, 1u);
            loadState (plugin, withAttributes (saved, withoutIr), 2u);
            const auto tailWithoutIr = tail->get (&plugin);

            // A host plays a project once it has loaded: the IR may still be built after the load
            // returns (slow builds, such as the sanitiser's, take longer than a load waits), and
            // the tail the plug-in tells grows by the IR once it is in place.
            const auto changesBefore = host.tailChanges;
            loadState (plugin, withAttributes (saved, c.sound), 3u);

            for (int wait = 0; wait < 10000 && tail->get (&plugin) <= tailWithoutIr; ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            const auto told = tail->get (&plugin);
            CHECK (told >= ir.left.size());
            CHECK (told > tailWithoutIr);

            auto impulse = silenceOf (512);
            impulse.left[0] = impulse.right[0] = 1.0;
            const auto first = renderInCalls (plugin, impulse, 512);
            CHECK (host.tailChanges == changesBefore + 1);

            if (c.plainConvolution)
            {
                const auto error = routing::errorDecibels (first, routing::route (0, impulse, ir, ir));
                std::printf ("restored IR: first block %.1f dB off the IR\n", error);
                CHECK (error < -90.0);
            }

            expectSilentWithinTheTail (plugin, told, 7);
        });
    }
}

/** Rendering offline (a bounce, a batch export), what the plug-in builds on its own threads
    meanwhile decides nothing: a render right after a state load equals one made once the IR was
    built, and a render during which a state load swaps the IR is the same at any pace. */
void offlineRendersDoNotDependOnBuildTimes (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    constexpr uint32_t blockFrames = 512;
    constexpr size_t numBlocks = 64, swapBlock = 16;
    // 20 s at 192 kHz: the build (reading, resampling, partitioning) takes far longer than a
    // state load waits for it.
    TemporaryFolder folder;
    const auto irA = makeIr (20 * 192000, 51), irB = makeIr (20 * 192000, 52);
    const auto fileA = folder.writeFloatWav ("Hall.wav", { irA.left, irA.right }, 192000);
    const auto fileB = folder.writeFloatWav ("Plate.wav", { irB.left, irB.right }, 192000);

    auto input = silenceOf (numBlocks * blockFrames);

    for (size_t i = 0; i < input.left.size(); i += 8 * blockFrames)
        input.left[i] = input.right[i] = 1.0;

    const auto soundOf = [] (const clap_plugin_t& plugin, const std::string& file)
    {
        return withAttributes (saveState (plugin, 1u), { { "WaveFile", file }, { "ConvolutionMode", "SINGLE" },
                                                          { "Dry", "0.0" }, { "EQEnable1", "0.0" } });
    };

    const auto renderOffline = [] (const clap_plugin_t& plugin)
    {
        const auto* render = extension<clap_plugin_render_t> (plugin, CLAP_EXT_RENDER);
        CHECK (render != nullptr && render->set (&plugin, CLAP_RENDER_OFFLINE));
    };

    // A host plays a project once it has loaded: the tail the plug-in tells grows by the IR once
    // the IR is in place.
    const auto loadAndWaitForTheBuild = [] (const clap_plugin_t& plugin, const std::vector<char>& state)
    {
        const auto* tail = extension<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL);
        const auto before = tail->get (&plugin);
        loadState (plugin, state, 2u);

        for (int wait = 0; wait < 20000 && tail->get (&plugin) <= before; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        CHECK (tail->get (&plugin) > before);
    };

    // Block by block; from block firstPaused on, the host lets pauseMs pass after each.
    const auto renderBlocks = [&] (const clap_plugin_t& plugin, const std::function<void (size_t)>& beforeBlock,
                                   size_t firstPaused, int pauseMs)
    {
        auto output = silenceOf (input.left.size());

        for (size_t b = 0; b < numBlocks; ++b)
        {
            beforeBlock (b);
            const auto start = (long) (b * blockFrames);
            routing::Stereo block { routing::Signal (input.left.begin() + start, input.left.begin() + start + blockFrames),
                                    routing::Signal (input.right.begin() + start, input.right.begin() + start + blockFrames) };
            const auto out = renderInCalls (plugin, block, blockFrames);
            std::copy (out.left.begin(), out.left.end(), output.left.begin() + start);
            std::copy (out.right.begin(), out.right.end(), output.right.begin() + start);

            if (b >= firstPaused && pauseMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
        }

        return output;
    };

    const auto noChange = [] (size_t) {};
    routing::Stereo settled, atOnce;

    withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
    {
        renderOffline (plugin);
        loadAndWaitForTheBuild (plugin, soundOf (plugin, fileA));
        settled = renderBlocks (plugin, noChange, numBlocks, 0);
    });

    withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
    {
        loadState (plugin, soundOf (plugin, fileA), 2u);
        renderOffline (plugin);
        atOnce = renderBlocks (plugin, noChange, numBlocks, 0);
    });

    std::printf ("offline render right after a restore: peak %.3f, %s the settled render\n", peakOf (settled, 0, input.left.size()),
                 atOnce.left == settled.left && atOnce.right == settled.right ? "equal to" : "NOT equal to");
    CHECK (peakOf (settled, 0, input.left.size()) > 0.01);
    CHECK (atOnce.left == settled.left && atOnce.right == settled.right);

    const auto renderAtPace = [&] (int pauseMs)
    {
        routing::Stereo output;

        withActivePlugin (factory, host, id, [&] (const clap_plugin_t& plugin)
        {
            renderOffline (plugin);
            loadAndWaitForTheBuild (plugin, soundOf (plugin, fileA));
            const auto second = soundOf (plugin, fileB);

            output = renderBlocks (plugin, [&] (size_t block)
            {
                if (block == swapBlock)
                    loadState (plugin, second, 3u);
            }, swapBlock, pauseMs);
        });

        return output;
    };

    const auto fast = renderAtPace (0);
    const auto paced = renderAtPace (25);
    CHECK (fast.left == paced.left && fast.right == paced.right);
}

/** A state naming a FIFO (or a folder) as IR restores at once and nothing ever opens it: not the
    restore on the main thread, not the loaders, which the destruction then joins at once. */
void irPathsNamingAFifoAreNeverOpened (const clap_plugin_factory_t& factory, Host& host, const char* id)
{
    TemporaryFolder folder;
    const auto fifo = folder.path + "/Hall.wav";

    if (! CHECK (vesk::test::makeFifo (fifo)))
        return;

    folder.files.push_back (fifo);
    const auto* plugin = createActivePlugin (factory, host, id);

    if (plugin == nullptr)
        return;

    const auto state = withIrPaths (saveState (*plugin, 1u), fifo, folder.path);
    CHECK (vesk::test::returnsWithoutBlockingOn (fifo, [&] { loadState (*plugin, state, 2u); }));
    CHECK (vesk::test::returnsWithoutBlockingOn (fifo, [&]
    {
        for (int round = 0; round < 20; ++round)
        {
            renderInCalls (*plugin, silenceOf (4096), 512);
            host.idle (*plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        destroyActivePlugin (*plugin);
    }));
}
} // namespace

#if defined (__SANITIZE_THREAD__)
// ThreadSanitizer's bookkeeping of the dynamic TLS of a dlopen'd module misreads this glibc's
// and dies mapping a shadow range of hundreds of terabytes when another thread of the host
// first touches the plug-in's thread_local variables; without it the soak cannot run under TSan.
extern "C" const char* __tsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <plug-in.clap> [--gui | --soak]\n", argv[0]);
        return 1;
    }

    const auto withGui = argc > 2 && std::strcmp (argv[2], "--gui") == 0;
    const auto withWindowManager = withGui && argc > 3 && std::strcmp (argv[3], "--window-manager") == 0;
    const auto withSoak = argc > 2 && std::strcmp (argv[2], "--soak") == 0;
    const auto* display = std::getenv ("DISPLAY");
    const auto hasDisplay = display != nullptr && *display != 0;

    if (withGui && ! hasDisplay)
    {
        std::printf ("no X display: gui check skipped\n");
        return 77;
    }

    // The desktop's settings are published before any thread starts: the plug-in's framework
    // then reads them from the display instead of forking a settings program.
    std::optional<vesk::embedding::DesktopSettings> desktopSettings;

    // The gui checks keep Xlib's default error handler, as many hosts do: any failing X
    // request ends the run.
    if ((withGui || withSoak) && hasDisplay)
    {
        XInitThreads();
        desktopSettings.emplace();
    }

    if (withSoak && hasDisplay)
        XSetErrorHandler (ignoreXError);

    const ScopedUserFolders userFolders;
    std::unique_ptr<vesk::embedding::WindowManager> windowManager;

    if (withWindowManager)
    {
        windowManager = std::make_unique<vesk::embedding::WindowManager>();

        if (! CHECK (windowManager->isRunning()))
            return 1;
    }
    Host host;

    {
        Module module (argv[1]);

        if (! CHECK (module.entry != nullptr))
            return 1;

        const auto& entry = *module.entry;
        CHECK (clap_version_is_compatible (entry.clap_version));

        if (! CHECK (entry.init (argv[1])))
            return 1;

        CHECK (entry.get_factory ("clap.unknown-factory") == nullptr);
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));

        if (CHECK (factory != nullptr) && CHECK (factory->get_plugin_count (factory) == 1))
        {
            const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
            CHECK (factory->get_plugin_descriptor (factory, 1) == nullptr);
            CHECK (factory->create_plugin (factory, &host.host, "com.merrowvale.unknown") == nullptr);

            if (CHECK (descriptor != nullptr))
            {
                checkDescriptor (*descriptor);

                if (withGui)
                {
                    // First, while the server knows only the atoms its clients made so far; and the
                    // plug-in starts no other program to show its editor (a fork while threads run
                    // can leave a child that never reaches its exec).
                    const auto forksBefore = vesk::test::countForks();
                    editorSessions (*factory, host, descriptor->id, vesk::embedding::openAndCloseWithoutXErrors);
                    CHECK (vesk::test::countForks() == forksBefore);
                    guiRoundTrip (*factory, host, descriptor->id);
                    editorSessions (*factory, host, descriptor->id, vesk::embedding::typedTextReachesTheFields);
                    editorSessions (*factory, host, descriptor->id, vesk::embedding::editorRequestsGetTheKeyboard);
                    editorSessions (*factory, host, descriptor->id, vesk::embedding::windowSizesApply);
                    editorSessions (*factory, host, descriptor->id, vesk::embedding::optionsMenuOpensAtTheFirstClickAfterASizeChange);
                    editorSessions (*factory, host, descriptor->id, vesk::embedding::hidingTheEditorEndsItsKeyboardRequest);
                    editorSessionsOfTwo (*factory, host, descriptor->id);
                }
                else if (withSoak)
                {
                    soakInstances (*factory, host, descriptor->id, hasDisplay);
                }
                else
                {
                    if (const auto* plugin = createPlugin (*factory, host, descriptor->id))
                    {
                        listParameters (*plugin);

                        // No impulse response is loaded in a fresh instance: no tail yet.
                        const auto* tail = extension<clap_plugin_tail_t> (*plugin, CLAP_EXT_TAIL);
                        CHECK (tail != nullptr && tail->get (plugin) == 0);

                        const auto* render = extension<clap_plugin_render_t> (*plugin, CLAP_EXT_RENDER);
                        CHECK (render != nullptr && render->set (plugin, CLAP_RENDER_OFFLINE)
                               && render->set (plugin, CLAP_RENDER_REALTIME));

                        const auto layouts = layoutsOf (*plugin);
                        CHECK (layouts.size() == 3);
                        plugin->destroy (plugin);

                        for (const auto& layout : layouts)
                            processLayout (*factory, host, descriptor->id, layout);
                    }

                    automationReachesTheAudio (*factory, host, descriptor->id);
                    stateRoundTrip (*factory, host, descriptor->id);
                    restoredIrsRenderEveryMode (*factory, host, descriptor->id);
                    irLinkEditsReachTheHost (*factory, host, descriptor->id);
                    aRestoredLinkedStateShowsTheValuesTheSoundUses (*factory, host, descriptor->id);
                    aSnapshotRecallReachesTheHost (*factory, host, descriptor->id);
                    everyShownTextSurvivesBeingTypedBack (*factory, host, descriptor->id);
                    randomisedStatesRestoreExactly (*factory, host, descriptor->id);
                    invalidStatesAreRefused (*factory, host, descriptor->id);
                    bypassedStateRestoresDry (*factory, host, descriptor->id);
                    randomSettingsFallSilentWithinTheTail (*factory, host, descriptor->id);
                    resetSilencesEveryTail (*factory, host, descriptor->id);
                    fourChannelFileSwapsTheSecondSlotOnce (*factory, host, descriptor->id);
                    onlyEmptyBlocksCompleteASwap (*factory, host, descriptor->id);
                    theTailReadAtOnceCoversTheOutput (*factory, host, descriptor->id);
                    irPathsNamingAFifoAreNeverOpened (*factory, host, descriptor->id);
                    irsOfAnyNameLoadAgainAfterASaveAndAReload (*factory, host, descriptor->id);
                    offlineRendersDoNotDependOnBuildTimes (*factory, host, descriptor->id);
                }
            }
        }

        CHECK (host.timerIds.empty());
        CHECK (host.misplacedCalls == 0);
        entry.deinit();
    }

    // A child still running now would outlive the host.
    windowManager.reset();
    CHECK (vesk::test::reapLeftoverChildren() == 0);

    std::printf ("%s\n", failures == 0 ? "CLAP host checks passed" : "CLAP host checks FAILED");
    return failures == 0 ? 0 : 1;
}
