#pragma once

#include <X11/Xlib.h>

namespace vesk::embedding
{
/** The settings a desktop session publishes on the X display for its toolkits (the XSETTINGS
    manager of screen 0): the theme's name and the window scaling factor, for the object's
    lifetime, unless another client publishes settings already.

    Without them the framework asks a settings program instead, when a process (the host, or a
    plug-in in it) first uses the desktop and whenever it reads the displays: it forks while the
    host's and the plug-in's threads run and allocates before the exec, and a child forked while
    another thread held a lock of the sanitizers' allocator spins for ever. A session on a
    desktop answers from here, so the test hosts do too.

    It keeps an X connection of its own open; nothing when there is no X display. Create it at
    the start of main, after XInitThreads. [main thread]
*/
class DesktopSettings
{
public:
    DesktopSettings();
    ~DesktopSettings();

    /** Whether the display has a settings manager now, this one or another. */
    bool arePublished() const noexcept { return published; }

    DesktopSettings (const DesktopSettings&) = delete;
    DesktopSettings& operator= (const DesktopSettings&) = delete;

private:
    Display* display = nullptr;
    bool published = false;
};
} // namespace vesk::embedding
