#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** One message-thread tick that every processor of the process shares for its housekeeping.

    Each timer of its own would wake the framework's timer thread and the message thread on its
    own phase, so every idle instance added its own wake-ups; on one shared tick, a host with many
    instances and no audio wakes as often as with one.
*/
class HousekeepingClock
{
public:
    static constexpr int intervalMs = 200;

    /** A place on the tick; the callback runs on every tick until this is destroyed. */
    class Subscription
    {
    public:
        ~Subscription();

        Subscription (const Subscription&) = delete;
        Subscription& operator= (const Subscription&) = delete;

    private:
        friend class HousekeepingClock;
        struct Shared;

        explicit Subscription (std::function<void()> onTick);

        std::function<void()> onTick;
        juce::SharedResourcePointer<Shared> shared;
    };

    /** Starts ticking the callback every intervalMs on the message thread. [message thread] */
    static std::unique_ptr<Subscription> subscribe (std::function<void()> onTick);

    /** Runs every subscriber's callback once, now, as a tick of the timer does. [message thread] */
    static void tickNow();

    /** How many subscriptions the tick serves. [message thread] */
    static int getNumSubscribers();
};
