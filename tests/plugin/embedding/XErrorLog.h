#pragma once

#include <string>
#include <vector>

/** Plain C++ and Xlib helpers that let a test host embed a plug-in's editor the way real hosts
    on Linux do, and drive it with a person's mouse and keyboard.
*/
namespace vesk::embedding
{
/** Collects the X protocol errors of every X connection of the process (Xlib's error handler
    is one per process, so the plug-in's connection is covered as well as the host's).

    Xlib's default handler prints an error and ends the process; a host that keeps it dies on
    the plug-in's first failing request. This one prints the error the same way but lets the
    process go on, so that a test can count and name every failing request. It is installed
    for the object's lifetime; the handler before it comes back afterwards.
    [any thread: Xlib calls the handler on the thread whose request failed]
*/
class XErrorLog
{
public:
    XErrorLog();
    ~XErrorLog();

    /** One line per error since construction (request, error code and resource), leaving out
        those of one connection when one is given. */
    std::vector<std::string> describe (const void* ignoredConnection = nullptr) const;

    XErrorLog (const XErrorLog&) = delete;
    XErrorLog& operator= (const XErrorLog&) = delete;

private:
    void* previousHandler;
};
} // namespace vesk::embedding
