#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/XEventBacklog.h"

XEventBacklog::XEventBacklog (juce::Component& c)
    : watched (c), frames (&c, [this] { wakeForWaitingEvents (watched); })
{
}

bool XEventBacklog::wakeForWaitingEvents (juce::Component& component)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    auto* peer = component.getPeer();

    if (display == nullptr || peer == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return false;

    // A client message of no type: the server hands it back to this connection alone, and the
    // framework passes over a message it does not know.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) peer->getNativeHandle();
    wake.xclient.message_type = None;
    wake.xclient.format = 32;
    x->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x->xFlush (display);
    return true;
}
