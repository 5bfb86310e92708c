#pragma once

#include <sys/types.h>

namespace vesk::embedding
{
/** A window manager (openbox) on the current X display for the object's lifetime, started as
    a child process. Construction returns once it has announced itself on the root window
    (_NET_SUPPORTING_WM_CHECK) and has taken in a window of its own, or after a generous bound
    when it never does; destruction ends it and waits for it.

    It reads its configuration and writes its log under HOME (the XDG folder variables are
    left out of its environment): create it once HOME points into a temporary folder.
    [main thread]
*/
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    /** Whether it runs and manages the display. */
    bool isRunning() const noexcept { return running; }

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

private:
    pid_t process = -1;
    bool running = false;
};
} // namespace vesk::embedding
