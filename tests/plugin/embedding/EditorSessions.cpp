#include "EditorSessions.h"

#include "HostWindow.h"
#include "XErrorLog.h"

namespace vesk::embedding
{
namespace
{
    constexpr int designWidth = 1100, designHeight = 700;

    /** A session of one open editor in a host window; the editor closes with it. */
    class Session
    {
    public:
        explicit Session (EditorHost& h) : host (h), window (designWidth, designHeight, [&h] { h.idle(); })
        {
            if (! window.isOpen())
                problem ("no X display with the XTest extension");
            else if (! window.show())
                problem ("the host's window was never shown");
            else if (! (open = host.openEditor (window)))
                problem ("the editor did not open in the host's window");
            else if (! window.settleUntil ([this] { return window.windowAt (550, 350) != 0; }))
                problem ("the plug-in's window never showed inside the host's");
            else
                window.focusPluginAt (550, 350);
        }

        ~Session()
        {
            if (open)
                host.closeEditor();

            window.settle();
        }

        bool isOpen() const { return open; }

        void problem (const std::string& text) { problems.push_back (text); }

        EditorHost& host;
        HostWindow window;
        Problems problems;
        bool open = false;
    };
} // namespace

Problems openAndCloseWithoutXErrors (EditorHost& host)
{
    const XErrorLog errors;
    Problems problems;

    for (int round = 0; round < 2; ++round)
    {
        Session session (host);
        problems.insert (problems.end(), session.problems.begin(), session.problems.end());
    }

    for (const auto& error : errors.describe (host.getOwnXConnection()))
        problems.push_back ("an X request failed while the editor opened or closed: " + error);

    return problems;
}
} // namespace vesk::embedding
