#include "processor/HousekeepingClock.h"

struct HousekeepingClock::Subscription::Shared : private juce::Timer
{
    ~Shared() override { stopTimer(); }

    void add (Subscription& s)
    {
        subscribers.add (&s);

        if (! isTimerRunning())
            startTimer (intervalMs);
    }

    void remove (Subscription& s)
    {
        subscribers.remove (&s);

        if (subscribers.isEmpty())
            stopTimer();
    }

    void timerCallback() override
    {
        // Safe against a callback that ends a subscription, its own or another's. The framework's
        // list links an iterator of the call's own into itself for as long as the call lasts;
        // GCC 12 takes that for a dangling pointer, inside the framework's header.
       #pragma GCC diagnostic push
       #pragma GCC diagnostic ignored "-Wdangling-pointer"
        subscribers.call ([] (Subscription& s) { s.onTick(); });
       #pragma GCC diagnostic pop
    }

    juce::ListenerList<Subscription> subscribers;
};

HousekeepingClock::Subscription::Subscription (std::function<void()> callback)
    : onTick (std::move (callback))
{
    shared->add (*this);
}

HousekeepingClock::Subscription::~Subscription()
{
    shared->remove (*this);
}

std::unique_ptr<HousekeepingClock::Subscription> HousekeepingClock::subscribe (std::function<void()> onTick)
{
    return std::unique_ptr<Subscription> (new Subscription (std::move (onTick)));
}

void HousekeepingClock::tickNow()
{
    juce::SharedResourcePointer<Subscription::Shared> shared;
    shared->timerCallback();
}

int HousekeepingClock::getNumSubscribers()
{
    juce::SharedResourcePointer<Subscription::Shared> shared;
    return shared->subscribers.size();
}
