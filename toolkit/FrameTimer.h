#pragma once

#include "toolkit/ControlTimers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestra
{
/** A periodic callback that runs on the frames of its component's window instead of a timer of
    its own.

    Every timer wakes the host's main thread on a moment of its own, through the framework's
    timer thread: with the frame tick of the window (which the framework runs as long as the
    window exists, at the display's rate) an idle editor woke its host for each of them. On the
    window's frames the callback costs its work and no wake-up. Its intervals average the one
    asked for, each within half a frame of it.

    While the component is on no window (not yet shown, or in a test without a screen) it runs
    as a ControlTimers timer, so a timer started while a ControlTimers::ManualClock exists runs
    on that clock, window or not, and tests decide when it fires. [message thread]
*/
class FrameTimer : private juce::ComponentListener,
                   private juce::ComponentPeer::VBlankListener
{
public:
    /** The component must outlive this. */
    FrameTimer (juce::Component& owner, std::function<void()> onTick);
    ~FrameTimer() override;

    /** Starts (or restarts) the ticks: the first one intervalMs from now. */
    void startTimer (int intervalMs);
    void stopTimer();

    bool isTimerRunning() const noexcept  { return intervalMs > 0; }
    int getTimerInterval() const noexcept { return intervalMs; }

    /** Whether the ticks ride the window's frames now (rather than a timer). */
    bool isOnFrames() const noexcept      { return framesPeer != nullptr; }

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void onVBlank() override;
    void follow();

    struct Fallback : public ControlTimers
    {
        explicit Fallback (FrameTimer& t) : owner (t) {}
        void timerCallback (int) override { owner.onTick(); }
        FrameTimer& owner;
    };

    juce::Component& owner;
    std::function<void()> onTick;
    Fallback fallback { *this };
    juce::ComponentPeer* framesPeer = nullptr;
    void* framesWindow = nullptr;
    int intervalMs = 0;
    bool onManualClock = false;
    double dueMs = 0.0, lastFrameMs = 0.0, framePeriodMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (FrameTimer)
};
} // namespace kestra
