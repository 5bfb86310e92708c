#include "WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace vesk::embedding
{
namespace
{
    // Whether a window manager names a window in _NET_SUPPORTING_WM_CHECK on the root window
    // that names itself there too (a stale property of a manager that went is not enough).
    bool announcesItself (Display* display)
    {
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);

        const auto supportingWindow = [display, check] (Window window) -> Window
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            Window result = 0;

            if (XGetWindowProperty (display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &remaining, &data) == Success
                && data != nullptr)
            {
                if (type == XA_WINDOW && format == 32 && count == 1)
                    result = *reinterpret_cast<Window*> (data);

                XFree (data);
            }

            return result;
        };

        // A missing window makes the second read fail with BadWindow: ignore that one.
        const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        const auto child = supportingWindow (DefaultRootWindow (display));
        const auto confirmed = child != 0 && supportingWindow (child) == child;
        XSync (display, False);
        XSetErrorHandler (previous);
        return confirmed;
    }

    /** Whether the manager has taken a window in: framed it (its parent is no longer the root)
        and shown it. */
    bool isManaged (Display* display, Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            XFree (children);

        XWindowAttributes attributes {};
        return parent != root && XGetWindowAttributes (display, window, &attributes) != 0
            && attributes.map_state == IsViewable;
    }

    /** Waits until the manager takes in a window of its own making. It announces itself before
        it serves map requests, and one that arrives while it is still starting can be lost, so
        the probe asks again now and then. */
    bool servesMapRequests (Display* display, std::chrono::steady_clock::time_point deadline)
    {
        const auto screen = DefaultScreen (display);
        const auto probe = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 8, 8, 0, 0, 0);
        auto managed = false;

        while (! (managed = isManaged (display, probe)) && std::chrono::steady_clock::now() < deadline)
        {
            XMapWindow (display, probe);
            XSync (display, False);
            poll (nullptr, 0, 50);
        }

        XDestroyWindow (display, probe);
        XSync (display, False);
        return managed;
    }
} // namespace

WindowManager::WindowManager()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // Listen before starting it, so that no announcement can slip between a check and the wait.
    XSelectInput (display, DefaultRootWindow (display), PropertyChangeMask);
    XSync (display, False);

    char program[] = "openbox";
    char sessionOption[] = "--sm-disable";
    char* arguments[] = { program, sessionOption, nullptr };

    std::vector<char*> environment;

    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp (*variable, "XDG_CACHE_HOME=", 15) != 0)
            environment.push_back (*variable);

    environment.push_back (nullptr);

    if (posix_spawnp (&process, program, nullptr, nullptr, arguments, environment.data()) != 0)
    {
        process = -1;
        XCloseDisplay (display);
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! (running = announcesItself (display)) && std::chrono::steady_clock::now() < deadline)
    {
        // Block until the root window's properties change (or the bound passes).
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }

        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        poll (&connection, 1, (int) std::max<long long> (1, left.count()));

        int status = 0;

        if (waitpid (process, &status, WNOHANG) == process)
        {
            process = -1;
            break;
        }
    }

    running = running && servesMapRequests (display, deadline);
    XCloseDisplay (display);
}

WindowManager::~WindowManager()
{
    if (process <= 0)
        return;

    kill (process, SIGTERM);
    int status = 0;
    waitpid (process, &status, 0);
}
} // namespace vesk::embedding
