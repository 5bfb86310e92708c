// What an open editor costs its host, CLAP: a small CLAP host in plain C++ loads the built
// plug-in, runs its timers as a host's main loop does, and
// measures the CPU time of the whole process with and without the editor open on the X display,
// with no audio and with audio running; and, beside it, the X server's, which draws what the
// editor sends.
// Usage: editor_idle <plug-in.clap> [--seconds N] [--pages BROWSER,FILTERS,...] [--no-audio] [--pointer-over]

#include "editor_idle/EditorIdleRows.h"
#include "plugin/clap/ClapExtensions.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

//==============================================================================
/** The host's side of the plug-in: what a host's main loop gives it (timers at the periods asked
    for and the answer to which thread is the main one). The plug-in needs no other host
    extension, and one it does not get costs it nothing. */
struct ClapHost
{
    ClapHost()
    {
        host.clap_version = veskClapVersion;
        host.host_data = this;
        host.name = "vesk-editor-idle";
        host.vendor = "Merrowvale";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = *static_cast<ClapHost*> (h->host_data);

            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                return &self.threadCheck;

            return std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &self.timers : nullptr;
        };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { static_cast<ClapHost*> (h->host_data)->callbackRequested = true; };

        threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == static_cast<ClapHost*> (h->host_data)->mainThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() != static_cast<ClapHost*> (h->host_data)->mainThread; };
        timers.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& self = *static_cast<ClapHost*> (h->host_data);

            if (id == nullptr || period == 0)
                return false;

            *id = self.nextTimerId++;
            self.timerPeriods[*id] = { std::chrono::milliseconds (period), Clock::now() + std::chrono::milliseconds (period) };
            return true;
        };
        timers.unregister_timer = [] (const clap_host_t* h, clap_id id) { return static_cast<ClapHost*> (h->host_data)->timerPeriods.erase (id) == 1; };
    }

    /** The host's main loop for a while: each timer when it is due and the events of the host's
        own window; asleep in between. */
    void runFor (const clap_plugin_t& plugin, Display* display, std::chrono::milliseconds duration)
    {
        const auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (plugin.get_extension (&plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto end = Clock::now() + duration;

        while (Clock::now() < end)
        {
            auto next = end;

            for (auto& [id, timer] : timerPeriods)
            {
                if (Clock::now() >= timer.due)
                {
                    timer.due += timer.period;

                    if (timerSupport != nullptr)
                        timerSupport->on_timer (&plugin, id);
                }

                next = std::min (next, timer.due);
            }

            if (callbackRequested)
            {
                callbackRequested = false;
                plugin.on_main_thread (&plugin);
            }

            // The host's own window gets events too (exposures); a host reads them.
            while (display != nullptr && XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }

            pollfd hostWindow { display != nullptr ? ConnectionNumber (display) : -1, POLLIN, 0 };
            const auto timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds> (next - Clock::now()).count() + 1;
            poll (&hostWindow, 1, (int) std::max<long long> (0, timeoutMs));
        }
    }

    struct Timer
    {
        Clock::duration period;
        Clock::time_point due;
    };

    clap_host_t host {};
    clap_host_thread_check_t threadCheck {};
    clap_host_timer_support_t timers {};

    std::thread::id mainThread = std::this_thread::get_id();
    std::map<clap_id, Timer> timerPeriods;
    clap_id nextTimerId = 1;
    bool callbackRequested = false;
};

//==============================================================================
/** Runs the plug-in in real time on a thread of its own, as a host's audio thread does. */
class AudioThread
{
public:
    explicit AudioThread (const clap_plugin_t& p) : plugin (p)
    {
        in.size = [] (const clap_input_events_t*) -> uint32_t { return 0; };
        in.get = [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
        out.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };
        loop = std::make_unique<editor_idle::AudioLoop> (editor_idle::AudioLoop::Calls {
            [this] { plugin.start_processing (&plugin); },
            [this] (float* const* inputs, float* const* outputs, uint64_t frame)
            {
                const clap_audio_buffer_t input { const_cast<float**> (inputs), nullptr, 2, 0, 0 };
                clap_audio_buffer_t output { const_cast<float**> (outputs), nullptr, 2, 0, 0 };
                clap_process_t process {};
                process.steady_time = (int64_t) frame;
                process.frames_count = editor_idle::blockSize;
                process.audio_inputs = &input;
                process.audio_inputs_count = 1;
                process.audio_outputs = &output;
                process.audio_outputs_count = 1;
                process.in_events = &in;
                process.out_events = &out;
                plugin.process (&plugin, &process);
            },
            [this] { plugin.stop_processing (&plugin); } });
    }

private:
    const clap_plugin_t& plugin;
    clap_input_events_t in {};
    clap_output_events_t out {};
    std::unique_ptr<editor_idle::AudioLoop> loop;  // last: its thread ends before the rest goes
};

//==============================================================================
/** The rows' host: the editor in a top-level window of the host's own X connection. */
class Rows : public editor_idle::Host
{
public:
    Rows (ClapHost& h, const clap_plugin_t& p, Display* d) : host (h), plugin (p), display (d)
    {
        gui = static_cast<const clap_plugin_gui_t*> (plugin.get_extension (&plugin, CLAP_EXT_GUI));
    }

    void runFor (std::chrono::milliseconds duration) override { host.runFor (plugin, display, duration); }

    bool openEditor() override
    {
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, editor_idle::editorWidth, editor_idle::editorHeight, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;

        created = gui != nullptr && gui->create (&plugin, CLAP_WINDOW_API_X11, false);
        auto shown = false;

        if (created)
        {
            gui->set_scale (&plugin, 1.0);
            uint32_t width = 0, height = 0;
            shown = gui->get_size (&plugin, &width, &height) && gui->set_parent (&plugin, &parent) && gui->show (&plugin);
        }

        // Let it lay out, map and paint once.
        runFor (std::chrono::milliseconds (1500));
        return shown;
    }

    void closeEditor() override
    {
        if (created)
        {
            gui->hide (&plugin);
            gui->destroy (&plugin);
            created = false;
        }

        runFor (std::chrono::milliseconds (300));
        XDestroyWindow (display, window);
        XSync (display, False);
        window = 0;
    }

    Window getEditorParent() override { return window; }

    void startAudio() override { audio = std::make_unique<AudioThread> (plugin); }
    void stopAudio() override { audio.reset(); }

private:
    ClapHost& host;
    const clap_plugin_t& plugin;
    Display* display;
    const clap_plugin_gui_t* gui = nullptr;
    Window window = 0;
    bool created = false;
    std::unique_ptr<AudioThread> audio;
};

struct Module
{
    explicit Module (const char* path)
    {
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (handle != nullptr)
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
} // namespace

int main (int argc, char** argv)
{
    return editor_idle::runProgram (argc, argv, ".clap", [] (const char* path, Display* display, const editor_idle::Options& options)
    {
        ClapHost host;
        Module module (path);

        if (module.entry == nullptr || ! module.entry->init (path))
        {
            std::fprintf (stderr, "cannot load %s\n", path);
            return 1;
        }

        const auto* factory = static_cast<const clap_plugin_factory_t*> (module.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        const auto* plugin = factory != nullptr ? factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id) : nullptr;

        if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, editor_idle::sampleRate, 1, editor_idle::blockSize))
        {
            std::fprintf (stderr, "cannot start the plug-in\n");
            return 1;
        }

        std::printf ("CLAP\n");

        {
            Rows rows (host, *plugin, display);
            editor_idle::runRows (rows, display, options);
        }

        plugin->deactivate (plugin);
        plugin->destroy (plugin);
        module.entry->deinit();
        return 0;
    });
}
