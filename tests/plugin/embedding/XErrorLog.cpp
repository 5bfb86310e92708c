/*
 * Keeps a process-wide list of X protocol errors. logError turns each error into one line, prints
 * it to stderr, and appends it under errorsLock, tagged with the Display it came from. The
 * constructor empties the list and installs logError, keeping the handler it replaces, and the
 * destructor puts that one back. describe copies the lines out, skipping those of one connection.
 */
#include "XErrorLog.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <mutex>

namespace vesk::embedding
{
namespace
{
    std::mutex errorsLock;
    struct Error
    {
        const void* connection;
        std::string text;
    };

    std::vector<Error> errors;

    int logError (Display* display, XErrorEvent* event)
    {
        char text[256] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));

        char line[512] = {};
        std::snprintf (line, sizeof (line), "X error: %s (code %d), request %d.%d, resource 0x%lx",
                       text, (int) event->error_code, (int) event->request_code, (int) event->minor_code,
                       (unsigned long) event->resourceid);
        std::fprintf (stderr, "%s\n", line);

        const std::lock_guard<std::mutex> lock (errorsLock);
        errors.push_back ({ display, line });
        // Returning 0 tells Xlib the error is handled, so the process goes on.
        return 0;
    }
} // namespace

XErrorLog::XErrorLog()
{
    {
        const std::lock_guard<std::mutex> lock (errorsLock);
        errors.clear();
    }

    previousHandler = reinterpret_cast<void*> (XSetErrorHandler (logError));
}

XErrorLog::~XErrorLog()
{
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
}

std::vector<std::string> XErrorLog::describe (const void* ignoredConnection) const
{
    const std::lock_guard<std::mutex> lock (errorsLock);
    std::vector<std::string> lines;

    for (const auto& error : errors)
        if (ignoredConnection == nullptr || error.connection != ignoredConnection)
            lines.push_back (error.text);

    return lines;
}
} // namespace vesk::embedding
