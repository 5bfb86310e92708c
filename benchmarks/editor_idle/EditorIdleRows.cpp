/*
 * Measures and prints the benchmark's table for either plug-in format, reaching the plug-in only
 * through the Host calls so that both programs share every row. runProgram parses the options,
 * opens the X connection and puts the user's folders in a temporary place, then hands them to the
 * format's own code, which builds its Host and calls runRows. runRows runs the host's loop for a
 * fixed time per row and takes a Reading before and after, turning each pair into Figures. Clicks
 * and pointer moves go to the plug-in's window through the same connection, and the audio rows add
 * an AudioLoop thread that feeds Noise at the pace of a BlockClock.
 */
#include "editor_idle/EditorIdleRows.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace editor_idle
{
namespace
{
    using Clock = std::chrono::steady_clock;

    /** The page tabs along the top of the editor, in design pixels (tab t at x = 293 + 99 t,
        y 54, 100 x 30); a click at a tab's middle switches the page. */
    const char* const pageTabs[] { "BROWSER", "GENERATOR", "SPACE SIM", "LFOs", "FILTERS", "EFFECTS", "EXPORT", "SETTINGS" };

    // Seconds plus microseconds as one double, e.g. 3 s and 250000 us give 3.25.
    double seconds (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; }

    // A snapshot of the clocks at one moment; only the difference between two Readings means
    // anything.
    struct Reading
    {
        // Every member is initialised before this body runs, so time is taken first, then the
        // process, thread and server clocks.
        Reading (Display* display)
        {
            rusage usage {};
            getrusage (RUSAGE_SELF, &usage);
            // User plus system time of all threads of the process, the audio thread included.
            processCpu = seconds (usage.ru_utime) + seconds (usage.ru_stime);
            // Voluntary context switches: a thread blocked (poll, sleep) and later ran again; the
            // count is what the wake-ups column shows.
            waits = usage.ru_nvcsw;

            timespec t {};
            // The calling thread's own CPU time; measure runs on the host's main thread, so this
            // is the main thread's share.
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            mainThreadCpu = (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
            serverCpu = serverCpuSeconds (display);
        }

        /** The CPU time of the X server at the other end of the connection, or -1 when it
            cannot be read (a server on another machine, or another user's). */
        static double serverCpuSeconds (Display* display)
        {
            ucred peer {};
            socklen_t size = sizeof (peer);

            // SO_PEERCRED gives the process at the other end of a local socket; a connection over
            // TCP or a missing pid gives -1.
            if (getsockopt (ConnectionNumber (display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
                return -1.0;

            std::ifstream stat ("/proc/" + std::to_string (peer.pid) + "/stat");
            std::string line;

            // The last ')' is used, since the command name inside the brackets may itself hold
            // ')'.
            if (! std::getline (stat, line) || line.rfind (')') == std::string::npos)
                return -1.0;

            // After the name in brackets: the state is field 3, user and system time fields 14 and 15.
            std::istringstream fields (line.substr (line.rfind (')') + 2));
            std::string field;
            double ticks = 0.0;

            // Field 3 is the first one after ") "; the loop stops after field 15 or when the line
            // runs out, adding only fields 14 and 15, which are in clock ticks.
            for (int i = 3; i <= 15 && fields >> field; ++i)
                if (i >= 14)
                    ticks += std::atof (field.c_str());

            // Ticks to seconds, e.g. 250 ticks at 100 ticks per second give 2.5 s.
            return ticks / (double) sysconf (_SC_CLK_TCK);
        }

        Clock::time_point time = Clock::now();
        double processCpu = 0.0, mainThreadCpu = 0.0, serverCpu = 0.0;
        long waits = 0;   // how often the process's threads gave up the processor to wait
    };

    /** A row's figures, CPU in % of one core over the host loop's time. */
    struct Figures
    {
        // Each figure is a difference over the wall time between the two Readings, e.g. 0.4 s of
        // CPU over 20 s gives 2 %.
        Figures (const Reading& start, const Reading& end)
        {
            const auto wall = std::chrono::duration<double> (end.time - start.time).count();
            processPercent = 100.0 * (end.processCpu - start.processCpu) / wall;
            mainThreadPercent = 100.0 * (end.mainThreadCpu - start.mainThreadCpu) / wall;
            // If either Reading could not see the server, the row shows it as unknown (-1) instead
            // of a wrong difference.
            serverPercent = start.serverCpu < 0.0 || end.serverCpu < 0.0 ? -1.0 : 100.0 * (end.serverCpu - start.serverCpu) / wall;
            wakeUpsPerSecond = (double) (end.waits - start.waits) / wall;
        }

        double processPercent, mainThreadPercent, serverPercent, wakeUpsPerSecond;
    };

    // The end Reading is taken after runFor returns, so the wall time also holds the time of
    // taking the start Reading.
    Figures measure (Host& host, Display* display, int rowSeconds)
    {
        const Reading start (display);
        host.runFor (std::chrono::seconds (rowSeconds));
        return { start, Reading (display) };
    }

    // One Markdown table row; without a baseline the editor's-share cell stays empty.
    void printRow (const std::string& what, const Figures& figures, const Figures* baseline)
    {
        std::printf ("| %s | %.2f | %.2f | ", what.c_str(), figures.processPercent, figures.mainThreadPercent);

        if (baseline != nullptr)
            std::printf ("%+.2f | ", figures.processPercent - baseline->processPercent);
        else
            std::printf ("| ");

        // A negative server figure means it could not be read and is printed as "?".
        if (figures.serverPercent >= 0.0)
            std::printf ("%.2f | ", figures.serverPercent);
        else
            std::printf ("? | ");

        // Flushed at once so that each row appears while the next one is still being measured,
        // even when stdout is a pipe.
        std::printf ("%.0f |\n", figures.wakeUpsPerSecond);
        std::fflush (stdout);
    }

    /** The plug-in's window: the deepest window under the host's that has the editor's size. */
    Window findPluginWindow (Display* display, Window parent)
    {
        // XQueryTree returns the children bottom to top; the list is freed with XFree, as Xlib
        // requires.
        Window root = 0, parentOfWindow = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, parent, &root, &parentOfWindow, &children, &count) == 0)
            return 0;

        Window found = 0;

        // Depth first: the first child of the editor's size wins, and the search goes below it;
        // any child of another size is skipped with all of its subtree.
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) == 0
                || attributes.width != editorWidth || attributes.height != editorHeight)
                continue;

            const auto deeper = findPluginWindow (display, children[i]);
            // If nothing of the editor's size lies below, the child itself is the deepest match.
            found = deeper != 0 ? deeper : children[i];
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    /** The pointer moved to a place of the plug-in's window, or, with window 0, to the corner of
        the screen, outside the editor: the X server sends the windows it leaves and enters their
        crossing events, as when a person moves the mouse. */
    void movePointer (Host& host, Display* display, Window window, int x, int y)
    {
        // With window 0 the pointer goes to the bottom-right pixel of the root window, e.g. (1919,
        // 1079) on a 1920 x 1080 screen.
        if (window == 0)
        {
            window = DefaultRootWindow (display);
            x = DisplayWidth (display, DefaultScreen (display)) - 1;
            y = DisplayHeight (display, DefaultScreen (display)) - 1;
        }

        // With no source window the pointer moves to (x, y) relative to the destination window,
        // wherever it was before.
        XWarpPointer (display, None, window, 0, 0, 0, 0, x, y);
        XFlush (display);
        // The host's loop runs for 100 ms so that the plug-in handles the crossing and motion
        // events the move caused.
        host.runFor (std::chrono::milliseconds (100));
    }

    /** A left click in the middle of a page tab, sent to the plug-in's window with the pointer
        moved there first; then the pointer leaves the editor, unless it is to stay over it. */
    void clickPageTab (Host& host, Display* display, int tab, bool pointerStaysOver)
    {
        const auto window = findPluginWindow (display, host.getEditorParent());

        // Without the window no click is sent, and the row that follows measures whatever page is
        // showing.
        if (window == 0)
        {
            std::fprintf (stderr, "the plug-in's window was not found\n");
            return;
        }

        // The middle of the tab, e.g. FILTERS (tab 4) at x = 293 + 396 + 50 = 739 and y = 54 + 15
        // = 69.
        const auto x = 293 + 99 * tab + 50, y = 69;
        movePointer (host, display, window, x, y);

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            // On release the state holds Button1Mask, the button still down as the server reports
            // it for a real release; on press it is 0.
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            // A synthetic event (send_event set), delivered to the window's ButtonPress or
            // ButtonRelease selection and propagated to its ancestors if not selected there.
            XSendEvent (display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            XFlush (display);
            host.runFor (std::chrono::milliseconds (100));
        }

        // Moving the pointer away gives the rows the editor at rest without the pointer over it;
        // with --pointer-over it stays on the tab.
        if (! pointerStaysOver)
            movePointer (host, display, 0, 0, 0);

        // The page's first pictures (images, the browser's scan) are not idle cost.
        host.runFor (std::chrono::milliseconds (1500));
    }
} // namespace

//==============================================================================
void Noise::fill (float* left, float* right, uint32_t frames, uint64_t firstFrame)
{
    for (uint32_t i = 0; i < frames; ++i)
    {
        // The level swings between 0.01 and 0.19 as a sine of the time in seconds, one full swing
        // about every 6.3 s.
        const auto level = 0.1f + 0.09f * (float) std::sin ((double) (firstFrame + i) / sampleRate);

        for (auto* channel : { left, right })
        {
            // Each channel draws its own number from the linear congruential sequence, so left and
            // right differ.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits of the state, 0 to 16777215, are scaled to about -1 to +1 and then
            // by the level.
            channel[i] = level * ((float) (state >> 8) / 8388608.0f - 1.0f);
        }
    }
}

void BlockClock::waitForNextBlock()
{
    // A block is 256 frames at 48 kHz, about 5.33 ms; due grows from the previous due, not from
    // now, so lateness does not add up, and after an overrun sleep_until returns at once until the
    // blocks catch up.
    due += std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
    std::this_thread::sleep_until (due);
}

AudioLoop::AudioLoop (Calls c) : calls (std::move (c))
{
    // The buffers get their size before the thread starts and never change it, so the pointers run
    // takes stay valid.
    for (auto* channels : { inputs, outputs })
        for (int i = 0; i < 2; ++i)
            channels[i].resize (blockSize);

    thread = std::thread ([this] { run(); });
}

AudioLoop::~AudioLoop()
{
    // The loop sees this after its current block and wait, so the join can take up to one block's
    // time; calls.stop then runs on the audio thread before it ends.
    running = false;
    thread.join();
}

void AudioLoop::run()
{
    // start, each block and stop all run on the audio thread, in that order.
    calls.start();
    Noise noise;
    BlockClock clock;
    uint64_t frame = 0;
    float* const inputPointers[] { inputs[0].data(), inputs[1].data() };
    float* const outputPointers[] { outputs[0].data(), outputs[1].data() };

    while (running)
    {
        // Only the inputs are filled; the outputs are left to the plug-in.
        noise.fill (inputs[0].data(), inputs[1].data(), blockSize, frame);
        calls.block (inputPointers, outputPointers, frame);
        frame += blockSize;
        clock.waitForNextBlock();
    }

    calls.stop();
}

Options parseOptions (int argc, char** argv, int firstOption)
{
    Options options;
    std::string pageList = "BROWSER,FILTERS";

    for (int i = firstOption; i < argc; ++i)
    {
        // Anything not known, or a --seconds or --pages with nothing after it, goes to rest.
        if (std::strcmp (argv[i], "--no-audio") == 0)
            options.withAudioRows = false;
        else if (std::strcmp (argv[i], "--pointer-over") == 0)
            options.pointerStaysOver = true;
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            options.seconds = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--pages") == 0 && i + 1 < argc)
            pageList = argv[++i];
        else
            options.rest.push_back (argv[i]);
    }

    std::stringstream stream (pageList);
    std::string name;

    // Names must match a tab exactly; unknown names are dropped without a message, and a name
    // given twice gives that page's row twice.
    while (std::getline (stream, name, ','))
        for (int t = 0; t < (int) std::size (pageTabs); ++t)
            if (name == pageTabs[t])
                options.pages.push_back (t);

    return options;
}

ScopedUserFolders::ScopedUserFolders()
{
    std::string pattern = "/tmp/vesk-editor-idle-XXXXXX";

    // If the folder cannot be made, root stays empty, the environment is left as it was and the
    // destructor removes nothing.
    if (mkdtemp (pattern.data()) == nullptr)
        return;

    root = pattern;

    for (const auto& [variable, name] : { std::pair { "HOME", "home" }, std::pair { "XDG_DATA_HOME", "data" },
                                          std::pair { "TMPDIR", "tmp" } })
    {
        std::filesystem::create_directory (root / name);
        // Overwrites any value the variable had, for this process and whatever it starts.
        setenv (variable, (root / name).c_str(), 1);
    }
}

ScopedUserFolders::~ScopedUserFolders()
{
    std::error_code error;

    // Errors go to the error code, so a destructor never throws.
    if (! root.empty())
        std::filesystem::remove_all (root, error);
}

void runRows (Host& host, Display* display, const Options& options)
{
    // Whatever the first seconds load or build in the background is not idle cost.
    host.runFor (std::chrono::seconds (3));

    // Printed once, before the rows, to explain the columns.
    std::printf ("%d s per row, CPU in %% of one core (process: all threads; main thread: the host's; editor's share: the\n"
                 "process against the same row without the editor; X server: its own time, not in the process;\n"
                 "wake-ups: how often a thread of the process slept and was woken, per second)\n\n", options.seconds);
    std::printf ("| state | process | main thread | editor's share | X server | wake-ups |\n|---|---|---|---|---|---|\n");

    const auto run = [&] (bool withAudio)
    {
        const auto audioText = std::string (withAudio ? "audio running" : "no audio");
        // Each audio state gets its own baseline, and the editor rows of that state are compared
        // only with it.
        const auto baseline = measure (host, display, options.seconds);
        printRow ("no editor, " + audioText, baseline, nullptr);

        // If the editor does not open, this state's editor rows are skipped but the audio rows
        // still run.
        if (! host.openEditor())
        {
            std::fprintf (stderr, "the editor did not open\n");
            return;
        }

        for (const auto page : options.pages)
        {
            clickPageTab (host, display, page, options.pointerStaysOver);
            printRow (std::string ("editor open on ") + pageTabs[page] + ", " + audioText,
                      measure (host, display, options.seconds), &baseline);
        }

        host.closeEditor();
    };

    // The rows without audio always come first; the audio rows follow unless --no-audio was given.
    run (false);

    if (options.withAudioRows)
    {
        host.startAudio();
        // One second for the audio thread to settle before its baseline is measured.
        host.runFor (std::chrono::seconds (1));
        run (true);
        host.stopAudio();
    }
}

namespace
{
// An Xlib error handler must return an int; returning 0 lets the program go on instead of Xlib's
// default of exiting.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int runProgram (int argc, char** argv, const char* pluginExtension,
                const std::function<int (const char* pluginPath, Display*, const Options&)>& run)
{
    // The plug-in's path is the only argument that is required.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <plug-in%s> [--seconds N] [--pages BROWSER,FILTERS,...] [--no-audio] [--pointer-over]\n",
                      argv[0], pluginExtension);
        return 1;
    }

    // The options start after the plug-in's path.
    const auto options = parseOptions (argc, argv, 2);

    // XInitThreads only takes effect if it comes before every other Xlib call in the process.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display: run it under xvfb-run\n");
        // No display is not counted as a failure but reported with a code of its own.
        return 77;
    }

    auto status = 0;

    {
        // The folders live only while run does, so they are removed after the plug-in's code has
        // ended and before the display closes.
        const ScopedUserFolders userFolders;
        status = run (argv[1], display, options);
    }

    XCloseDisplay (display);
    return status;
}
} // namespace editor_idle
