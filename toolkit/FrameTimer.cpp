#include "toolkit/FrameTimer.h"

namespace kestra
{
FrameTimer::FrameTimer (juce::Component& c, std::function<void()> tick)
    : owner (c), onTick (std::move (tick))
{
    owner.addComponentListener (this);
}

FrameTimer::~FrameTimer()
{
    stopTimer();
    owner.removeComponentListener (this);
}

void FrameTimer::startTimer (int newIntervalMs)
{
    intervalMs = juce::jmax (1, newIntervalMs);
    onManualClock = ControlTimers::ManualClock::isActive();
    dueMs = juce::Time::getMillisecondCounterHiRes() + intervalMs;
    fallback.stopTimer (0);
    follow();
}

void FrameTimer::stopTimer()
{
    intervalMs = 0;
    follow();
}

void FrameTimer::componentParentHierarchyChanged (juce::Component&)
{
    follow();
}

void FrameTimer::follow()
{
    auto* peer = isTimerRunning() && ! onManualClock ? owner.getPeer() : nullptr;
    auto* window = peer != nullptr ? peer->getNativeHandle() : nullptr;

    // A peer made after the old one went may take its address: the screen window tells them
    // apart.
    if (peer != framesPeer || window != framesWindow)
    {
        // Leaving a peer's list inside its own frame call is safe: the list allows it.
        if (framesPeer != nullptr && juce::ComponentPeer::isValidPeer (framesPeer))
            framesPeer->removeVBlankListener (this);

        framesPeer = peer;
        framesWindow = window;

        if (framesPeer != nullptr)
        {
            framesPeer->addVBlankListener (this);
            lastFrameMs = 0.0;
            framePeriodMs = 0.0;
        }
    }

    if (isTimerRunning() && framesPeer == nullptr)
    {
        if (! fallback.isTimerRunning (0))
            fallback.startTimer (0, intervalMs);
    }
    else
    {
        fallback.stopTimer (0);
    }
}

void FrameTimer::onVBlank()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (lastFrameMs > 0.0)
        framePeriodMs = juce::jlimit (0.0, 100.0, now - lastFrameMs);

    lastFrameMs = now;

    // The frame nearest to the due time takes the tick, so the ticks keep the asked interval on
    // average whatever the display's rate.
    if (now + framePeriodMs / 2.0 < dueMs)
        return;

    // After a stall (a busy message thread, frames held back) the count starts again from now
    // rather than firing the missed ticks back to back.
    dueMs = now - dueMs > intervalMs ? now + intervalMs : dueMs + intervalMs;

    // Last: the callback may stop, restart or delete this.
    onTick();
}
} // namespace kestra
