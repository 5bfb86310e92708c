#pragma once

#include <juce_events/juce_events.h>

/** Hands the framework the X events that wait in Xlib's queue unseen.

    The framework reads its X connection when the connection's socket has data. Every round trip
    to the server (the framework asking whether its window holds the focus or where a window
    lies, and code of ours asking the same) reads the events that arrived meanwhile into Xlib's
    queue, so the socket can be empty while events wait there: the Expose for the area a host's
    window uncovered when it grew after the plug-in's own, the focus coming back. They would wait
    until an event arrives for another reason (a pointer move, a click), and until then part of
    the editor stays unpainted, or the keyboard stays where the focus left it.

    While it exists, this looks at Xlib's queue now and then (a look that sends no request) and,
    when events wait, runs the framework's handler of the connection as the socket would have.
    The editor holds one. [message thread]
*/
class XEventBacklog : private juce::Timer
{
public:
    XEventBacklog();
    ~XEventBacklog() override;

    /** Handles the events that wait in Xlib's queue; whether there were any. */
    static bool dispatchWaitingEvents();

    /** How often the queue is looked at: well within a frame of the editor's drawing. */
    static constexpr int intervalMs = 20;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (XEventBacklog)
};
