#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/XEventBacklog.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

XEventBacklog::XEventBacklog()
{
    startTimer (intervalMs);
}

XEventBacklog::~XEventBacklog()
{
    stopTimer();
}

void XEventBacklog::timerCallback()
{
    dispatchWaitingEvents();
}

bool XEventBacklog::dispatchWaitingEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int connection = -1;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        if (x->xEventsQueued (display, QueuedAlready) <= 0)
            return false;

        connection = x->xConnectionNumber (display);
    }

    // The handler reads on until Xlib's queue and the socket are both empty.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}
