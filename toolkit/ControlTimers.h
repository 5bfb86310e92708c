#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace kestra
{
/** Numbered timers of a control, as juce::MultiTimer offers them (each id runs periodically from
    startTimer until stopTimer; starting a running id restarts its count), with one difference:
    while a ManualClock exists, timers started in its lifetime run on that clock instead of the
    framework's timer thread, so tests decide when they fire.

    [message thread]
*/
class ControlTimers
{
public:
    ControlTimers();
    virtual ~ControlTimers();

    /** Called on the message thread each time the timer with this id fires. The object may be
        deleted inside the call. */
    virtual void timerCallback (int timerId) = 0;

    void startTimer (int timerId, int intervalMs);
    void stopTimer (int timerId);
    bool isTimerRunning (int timerId) const;
    /** The interval of a running timer, 0 for a stopped one. */
    int getTimerInterval (int timerId) const;

    /** A clock for tests: while one exists, timers started on the message thread wait for
        advance() instead of real time. One at a time. */
    class ManualClock
    {
    public:
        ManualClock();
        ~ManualClock();

        /** Moves the time on, firing every due timer in the order of its due time (a periodic
            timer as often as it falls due). */
        void advance (int milliseconds);

        juce::int64 now() const noexcept { return nowMs; }

        /** Whether a clock exists now. */
        static bool isActive() noexcept;

    private:
        friend class ControlTimers;

        juce::int64 nowMs = 0;
        std::vector<ControlTimers*> owners;

        JUCE_DECLARE_NON_COPYABLE (ManualClock)
    };

private:
    class RealTimer;

    struct Entry
    {
        int id = 0;
        int intervalMs = 0;
        bool onClock = false;            // runs on the manual clock
        juce::int64 dueMs = 0;           // manual clock time of its next firing
        std::unique_ptr<RealTimer> real; // runs in real time
    };

    Entry* find (int timerId);
    const Entry* find (int timerId) const;

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ControlTimers)
};
} // namespace kestra
