#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Brings the framework the X events that wait in Xlib's queue unseen.

    The framework reads its X connection when the connection's socket has data. Every round trip
    to the server (the framework asking whether its window holds the focus or where the pointer
    is, and code of ours asking the same) reads the events that arrived meanwhile into Xlib's
    queue, so the socket can be empty while events wait there: the Expose for the area a host's
    window uncovered when it grew after the plug-in's own, the focus coming back. They would wait
    until an event arrives for another reason (a pointer move, a click), and until then part of
    the editor stays unpainted, or the keyboard stays where the focus left it.

    On every frame of the watched component's window (the framework's vertical-blank tick, which
    runs while the window exists, so this adds no wake-up of its own) this looks at Xlib's queue,
    a look that sends no request; when events wait, it sends the window an event of no meaning,
    whose arrival makes the socket readable, and the framework's own reading of the connection
    takes everything that waits, in order. The editor holds one. [message thread]
*/
class XEventBacklog
{
public:
    explicit XEventBacklog (juce::Component& watched);

    /** When events wait in Xlib's queue, wakes the connection for the window of the given
        component; whether any waited. */
    static bool wakeForWaitingEvents (juce::Component& component);

private:
    juce::Component& watched;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (XEventBacklog)
};
