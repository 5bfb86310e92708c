/*
 * Keeps a list of numbered timer entries for each owner. Each entry runs either on a real
 * juce::Timer, which calls back into the owner with its id, or on the ManualClock, which lists the
 * owner and fires its due entries from advance(). Which of the two an entry uses is decided at
 * each startTimer by whether a clock exists at that moment. A file-local pointer holds the one
 * active clock, and the destructor takes the owner off that clock's list so advance() does not
 * walk a deleted owner.
 */
#include "ControlTimers.h"

#include <algorithm>

namespace kestra
{
namespace
{
// The clock of the process: set by ManualClock's constructor and cleared by its destructor.
ControlTimers::ManualClock* activeClock = nullptr;
} // namespace

class ControlTimers::RealTimer : public juce::Timer
{
public:
    RealTimer (ControlTimers& o, int i) : owner (o), id (i) {}

    // The owner may delete this timer inside the call; nothing here is touched after it.
    void timerCallback() override { owner.timerCallback (id); }

private:
    ControlTimers& owner;
    const int id;
};

ControlTimers::ControlTimers() = default;

ControlTimers::~ControlTimers()
{
    if (activeClock != nullptr)
    {
        auto& owners = activeClock->owners;
        // Erase-remove takes the owner off the list; startTimer adds an owner at most once.
        owners.erase (std::remove (owners.begin(), owners.end(), this), owners.end());
    }
}

ControlTimers::Entry* ControlTimers::find (int timerId)
{
    for (auto& entry : entries)
        if (entry.id == timerId)
            return &entry;

    return nullptr;
}

const ControlTimers::Entry* ControlTimers::find (int timerId) const
{
    // Reuses the non-const search, and nothing is modified through it.
    return const_cast<ControlTimers*> (this)->find (timerId);
}

void ControlTimers::startTimer (int timerId, int intervalMs)
{
    auto* entry = find (timerId);

    if (entry == nullptr)
    {
        // A push_back may move the vector's entries, so a pointer from find() is good only until a
        // new id is started.
        entries.push_back ({});
        entry = &entries.back();
        entry->id = timerId;
    }

    // Intervals below 1 ms become 1, so dueMs always moves forward in advance(); an interval of 0
    // would make the same entry due again forever.
    entry->intervalMs = juce::jmax (1, intervalMs);

    if (activeClock != nullptr)
    {
        // A real timer left from a start made before the clock existed is stopped, so the entry
        // fires only from advance().
        if (entry->real != nullptr)
            entry->real->stopTimer();

        entry->onClock = true;
        // With the clock at 100 and an interval of 30, the first firing is at 130; restarting a
        // running id recomputes this.
        entry->dueMs = activeClock->nowMs + entry->intervalMs;

        auto& owners = activeClock->owners;
        if (std::find (owners.begin(), owners.end(), this) == owners.end())
            owners.push_back (this);
    }
    else
    {
        entry->onClock = false;

        if (entry->real == nullptr)
            entry->real = std::make_unique<RealTimer> (*this, timerId);

        entry->real->startTimer (entry->intervalMs);
    }
}

void ControlTimers::stopTimer (int timerId)
{
    if (auto* entry = find (timerId))
    {
        entry->onClock = false;

        if (entry->real != nullptr)
            entry->real->stopTimer();
    }
}

bool ControlTimers::isTimerRunning (int timerId) const
{
    if (const auto* entry = find (timerId))
        return (entry->onClock && activeClock != nullptr) || (entry->real != nullptr && entry->real->isTimerRunning());

    return false;
}

int ControlTimers::getTimerInterval (int timerId) const
{
    if (isTimerRunning (timerId))
        return find (timerId)->intervalMs;

    return 0;
}

ControlTimers::ManualClock::ManualClock()
{
    jassert (activeClock == nullptr);
    activeClock = this;
}

ControlTimers::ManualClock::~ManualClock()
{
    activeClock = nullptr;
}

bool ControlTimers::ManualClock::isActive() noexcept
{
    return activeClock != nullptr;
}

void ControlTimers::ManualClock::advance (int milliseconds)
{
    // A negative advance counts as 0, so the clock never goes back.
    const auto end = nowMs + juce::jmax (0, milliseconds);

    for (;;)
    {
        // Searched afresh after every callback: a callback may start, stop or delete timers.
        ControlTimers* dueOwner = nullptr;
        int dueId = 0;
        // The limit end + 1 admits only entries due at or before end; the strict < keeps the first
        // entry found among equal due times.
        auto dueAt = end + 1;

        for (auto* owner : owners)
            for (const auto& entry : owner->entries)
                if (entry.onClock && entry.dueMs < dueAt)
                {
                    dueOwner = owner;
                    dueId = entry.id;
                    dueAt = entry.dueMs;
                }

        if (dueOwner == nullptr)
            break;

        nowMs = dueAt;
        auto* entry = dueOwner->find (dueId);
        // The next due time is set before the callback, so a restart or stop inside the callback
        // overrides it. From 100 with an interval of 30 and due at 130, advance(100) fires at 130,
        // 160 and 190.
        entry->dueMs += entry->intervalMs;
        dueOwner->timerCallback (dueId);
    }

    // The clock ends exactly at end, even when the last firing came earlier.
    nowMs = end;
}
} // namespace kestra
