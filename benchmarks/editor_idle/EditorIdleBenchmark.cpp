// What an open editor costs its host: a small CLAP host in plain C++ loads the built plug-in,
// runs its timers as a host's main loop does, and measures the CPU time of the whole process
// with and without the editor open on the X display, with no audio and with audio running; and,
// beside it, the X server's, which draws what the editor sends.
// Usage: editor_idle <plug-in.clap> [--seconds N] [--pages BROWSER,FILTERS,...]

#include "plugin/clap/ClapExtensions.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;

/** The page tabs along the top of the editor, in design pixels (tab t at x = 293 + 99 t, y 54,
    100 x 30); a click at a tab's middle switches the page. */
const char* const pageTabs[] { "BROWSER", "GENERATOR", "SPACE SIM", "LFOs", "FILTERS", "EFFECTS", "EXPORT", "SETTINGS" };

int ignoreXError (Display*, XErrorEvent*) { return 0; }

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The CPU time of the X server at the other end of the connection, or -1 when it cannot be
    read (a server on another machine, or another user's). */
double serverCpuSeconds (Display* display)
{
    ucred peer {};
    socklen_t size = sizeof (peer);

    if (getsockopt (ConnectionNumber (display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return -1.0;

    std::ifstream stat ("/proc/" + std::to_string (peer.pid) + "/stat");
    std::string line;

    if (! std::getline (stat, line) || line.rfind (')') == std::string::npos)
        return -1.0;

    // After the name in brackets: the state is field 3, user and system time fields 14 and 15.
    std::istringstream fields (line.substr (line.rfind (')') + 2));
    std::string field;
    double ticks = 0.0;

    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::atof (field.c_str());

    return ticks / (double) sysconf (_SC_CLK_TCK);
}

//==============================================================================
/** The host side: what a host's main loop gives the plug-in's editor, timers at the periods
    asked for and the answer to which thread is the main one. The plug-in needs no other host
    extension, and one it does not get costs it nothing. */
struct Host
{
    Host()
    {
        host.clap_version = veskClapVersion;
        host.host_data = this;
        host.name = "vesk-editor-idle";
        host.vendor = "Merrowvale";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = *static_cast<Host*> (h->host_data);

            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                return &self.threadCheck;

            return std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &self.timers : nullptr;
        };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { static_cast<Host*> (h->host_data)->callbackRequested = true; };

        threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == static_cast<Host*> (h->host_data)->mainThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() != static_cast<Host*> (h->host_data)->mainThread; };
        timers.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& self = *static_cast<Host*> (h->host_data);

            if (id == nullptr || period == 0)
                return false;

            *id = self.nextTimerId++;
            self.timerPeriods[*id] = { std::chrono::milliseconds (period), Clock::now() };
            return true;
        };
        timers.unregister_timer = [] (const clap_host_t* h, clap_id id) { return static_cast<Host*> (h->host_data)->timerPeriods.erase (id) == 1; };
    }

    /** The host's main loop for a while: each timer when it is due, then sleep until the next. */
    void runFor (const clap_plugin_t& plugin, Display* display, std::chrono::milliseconds duration)
    {
        const auto* support = static_cast<const clap_plugin_timer_support_t*> (plugin.get_extension (&plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto end = Clock::now() + duration;

        while (Clock::now() < end)
        {
            auto next = end;

            for (auto& [id, timer] : timerPeriods)
            {
                if (Clock::now() >= timer.due)
                {
                    timer.due += timer.period;

                    if (support != nullptr)
                        support->on_timer (&plugin, id);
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

            std::this_thread::sleep_until (next);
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
/** Stereo noise with a slow level swell, block by block in real time on a thread of its own,
    as a host's audio thread runs the plug-in. */
class AudioThread
{
public:
    explicit AudioThread (const clap_plugin_t& p) : plugin (p)
    {
        for (auto& channel : inputs)
            channel.resize (blockSize);

        for (auto& channel : outputs)
            channel.resize (blockSize);

        in.size = [] (const clap_input_events_t*) -> uint32_t { return 0; };
        in.get = [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
        out.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        plugin.start_processing (&plugin);
        std::minstd_rand random (17);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
        auto due = Clock::now();
        uint64_t frame = 0;

        while (running)
        {
            for (uint32_t i = 0; i < blockSize; ++i, ++frame)
            {
                const auto level = 0.1f + 0.09f * (float) std::sin ((double) frame / sampleRate);

                for (auto& channel : inputs)
                    channel[i] = level * noise (random);
            }

            float* inputPointers[] { inputs[0].data(), inputs[1].data() };
            float* outputPointers[] { outputs[0].data(), outputs[1].data() };
            const clap_audio_buffer_t input { inputPointers, nullptr, 2, 0, 0 };
            clap_audio_buffer_t output { outputPointers, nullptr, 2, 0, 0 };
            clap_process_t process {};
            process.steady_time = (int64_t) frame;
            process.frames_count = blockSize;
            process.audio_inputs = &input;
            process.audio_inputs_count = 1;
            process.audio_outputs = &output;
            process.audio_outputs_count = 1;
            process.in_events = &in;
            process.out_events = &out;
            plugin.process (&plugin, &process);

            due += period;
            std::this_thread::sleep_until (due);
        }

        plugin.stop_processing (&plugin);
    }

    const clap_plugin_t& plugin;
    std::vector<float> inputs[2], outputs[2];
    clap_input_events_t in {};
    clap_output_events_t out {};
    std::atomic<bool> running { true };
    std::thread thread;
};

//==============================================================================
/** The editor in a top-level window of the host's own X connection. */
class OpenEditor
{
public:
    OpenEditor (Host& h, const clap_plugin_t& p, Display* d) : host (h), plugin (p), display (d)
    {
        gui = static_cast<const clap_plugin_gui_t*> (plugin.get_extension (&plugin, CLAP_EXT_GUI));
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1100, 700, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;

        created = gui != nullptr && gui->create (&plugin, CLAP_WINDOW_API_X11, false);

        if (created)
        {
            gui->set_scale (&plugin, 1.0);
            uint32_t width = 0, height = 0;
            shown = gui->get_size (&plugin, &width, &height) && gui->set_parent (&plugin, &parent) && gui->show (&plugin);
        }

        // Let it lay out, map and paint once.
        host.runFor (plugin, display, std::chrono::milliseconds (1500));
    }

    ~OpenEditor()
    {
        if (created)
        {
            gui->hide (&plugin);
            gui->destroy (&plugin);
        }

        host.runFor (plugin, display, std::chrono::milliseconds (300));
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    bool isShown() const { return shown; }

    /** A left click in the middle of a page tab, sent to the plug-in's window. */
    void clickPageTab (int tab)
    {
        Window root = 0, parentOfWindow = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parentOfWindow, &children, &count) == 0 || count == 0)
            return;

        const auto child = children[0];
        XFree (children);

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = child;
            event.xbutton.root = root;
            event.xbutton.x = 293 + 99 * tab + 50;
            event.xbutton.y = 69;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            XSendEvent (display, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            XFlush (display);
            host.runFor (plugin, display, std::chrono::milliseconds (100));
        }

        // The page's first pictures (images, the browser's scan) are not idle cost.
        host.runFor (plugin, display, std::chrono::milliseconds (1500));
    }

private:
    Host& host;
    const clap_plugin_t& plugin;
    Display* display;
    const clap_plugin_gui_t* gui = nullptr;
    Window window = 0;
    bool created = false, shown = false;
};

//==============================================================================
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

/** HOME, XDG_DATA_HOME and TMPDIR in a temporary folder while it lives: the plug-in saves its
    settings when the editor opens. */
struct ScopedUserFolders
{
    ScopedUserFolders()
    {
        std::string pattern = "/tmp/vesk-editor-idle-XXXXXX";

        if (mkdtemp (pattern.data()) == nullptr)
            return;

        root = pattern;

        for (const auto& [variable, name] : { std::pair { "HOME", "home" }, std::pair { "XDG_DATA_HOME", "data" },
                                              std::pair { "TMPDIR", "tmp" } })
        {
            std::filesystem::create_directory (root / name);
            setenv (variable, (root / name).c_str(), 1);
        }
    }

    ~ScopedUserFolders()
    {
        std::error_code error;

        if (! root.empty())
            std::filesystem::remove_all (root, error);
    }

    std::filesystem::path root;
};

struct Figures
{
    double processPercent, mainThreadPercent, serverPercent;
};

/** CPU of the process, of its main thread and of the X server over the host loop's time, in %
    of one core (the server's -1 when unknown). */
Figures measure (Host& host, const clap_plugin_t& plugin, Display* display, int seconds)
{
    const auto wallStart = Clock::now();
    const auto processStart = processCpuSeconds();
    const auto mainStart = threadCpuSeconds();
    const auto serverStart = serverCpuSeconds (display);
    host.runFor (plugin, display, std::chrono::seconds (seconds));
    const auto wall = std::chrono::duration<double> (Clock::now() - wallStart).count();
    const auto serverEnd = serverCpuSeconds (display);
    return { 100.0 * (processCpuSeconds() - processStart) / wall, 100.0 * (threadCpuSeconds() - mainStart) / wall,
             serverStart < 0.0 || serverEnd < 0.0 ? -1.0 : 100.0 * (serverEnd - serverStart) / wall };
}

void printRow (const std::string& what, const Figures& figures, const Figures* baseline)
{
    std::printf ("| %s | %.2f | %.2f | ", what.c_str(), figures.processPercent, figures.mainThreadPercent);

    if (baseline != nullptr)
        std::printf ("%+.2f | ", figures.processPercent - baseline->processPercent);
    else
        std::printf ("| ");

    if (figures.serverPercent >= 0.0)
        std::printf ("%.2f |\n", figures.serverPercent);
    else
        std::printf ("? |\n");

    std::fflush (stdout);
}

std::vector<int> parsePages (const std::string& list)
{
    std::vector<int> pages;
    std::stringstream stream (list);
    std::string name;

    while (std::getline (stream, name, ','))
        for (int t = 0; t < (int) std::size (pageTabs); ++t)
            if (name == pageTabs[t])
                pages.push_back (t);

    return pages;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <plug-in.clap> [--seconds N] [--pages BROWSER,FILTERS,...]\n", argv[0]);
        return 1;
    }

    auto seconds = 20;
    auto pages = parsePages ("BROWSER,FILTERS");

    for (int i = 2; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--pages") == 0)
            pages = parsePages (argv[i + 1]);
    }

    XInitThreads();
    XSetErrorHandler (ignoreXError);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display: run it under xvfb-run\n");
        return 77;
    }

    const ScopedUserFolders userFolders;
    Host host;
    Module module (argv[1]);

    if (module.entry == nullptr || ! module.entry->init (argv[1]))
    {
        std::fprintf (stderr, "cannot load %s\n", argv[1]);
        return 1;
    }

    const auto* factory = static_cast<const clap_plugin_factory_t*> (module.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    const auto* plugin = factory != nullptr ? factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id) : nullptr;

    if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, sampleRate, 1, blockSize))
    {
        std::fprintf (stderr, "cannot start the plug-in\n");
        return 1;
    }

    // Whatever the first seconds load or build in the background is not idle cost.
    host.runFor (*plugin, display, std::chrono::seconds (3));

    std::printf ("%d s per row, CPU in %% of one core (process: all threads; main thread: the host's; editor's share: the\n"
                 "process against the same row without the editor; X server: its own time, not in the process)\n\n", seconds);
    std::printf ("| state | process | main thread | editor's share | X server |\n|---|---|---|---|---|\n");

    const auto run = [&] (bool withAudio)
    {
        const auto audioText = std::string (withAudio ? "audio running" : "no audio");
        const auto baseline = measure (host, *plugin, display, seconds);
        printRow ("no editor, " + audioText, baseline, nullptr);

        OpenEditor editor (host, *plugin, display);

        if (! editor.isShown())
        {
            std::fprintf (stderr, "the editor did not open\n");
            return;
        }

        for (const auto page : pages)
        {
            editor.clickPageTab (page);
            printRow (std::string ("editor open on ") + pageTabs[page] + ", " + audioText,
                      measure (host, *plugin, display, seconds), &baseline);
        }
    };

    run (false);

    {
        const AudioThread audio (*plugin);
        host.runFor (*plugin, display, std::chrono::seconds (1));
        run (true);
    }

    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    module.entry->deinit();
    XCloseDisplay (display);
    return 0;
}
