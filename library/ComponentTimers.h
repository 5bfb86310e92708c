#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace vesk::library
{
/** A component's numbered timers behind an interface, so that tests run them on a clock of
    their own instead of waiting in real time. A started timer ticks every interval until it
    is stopped; starting a running timer restarts it with the new interval. [message thread] */
class ComponentTimers
{
public:
    virtual ~ComponentTimers() = default;

    virtual void start (int timerId, int intervalMs) = 0;
    virtual void stop (int timerId) = 0;
    virtual bool isRunning (int timerId) const = 0;

    /** Called with the timer's id on each tick. */
    std::function<void (int timerId)> onTick;
};

/** The framework's timers (juce::MultiTimer), on the message loop's clock. */
class FrameworkTimers final : public ComponentTimers,
                              private juce::MultiTimer
{
public:
    void start (int timerId, int intervalMs) override;
    void stop (int timerId) override;
    bool isRunning (int timerId) const override;

private:
    void timerCallback (int timerId) override;
};
} // namespace vesk::library
