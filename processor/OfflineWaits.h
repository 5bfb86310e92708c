#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** How long an offline render waits for what the slots' threads do (a load, a build, a rebuild).

    Rendering offline (a bounce, an export) the host waits for each block anyway, so a block waits
    for late work and the render holds what it would had the work taken no time. Such a wait is
    bounded per load, not per block: the time a slot's blocks wait adds up until nothing of the
    slot is outstanding any more; once it passes the bound (a load from a share that stopped
    answering), the render goes on without waiting for that work again, and the slot plays as it
    would in real time (silent until the build lands, then faded in). Such a give-up is kept for
    the host's log.

    A host thread that is about to wait for the audio callback lock (a state restore) says so
    first: the wait in progress then ends at its next look, and no new one begins, so the host's
    thread waits for the rest of one block's work, not for a load.

    The render mode is taken once per block (beginBlock()): a host that switches it meanwhile
    changes the next block, never the one running.

    Thread contract: beginBlock(), slotCaughtUp() and await() on the audio thread; the bound, the
    host-thread notice and the reports from any thread.
*/
class OfflineWaits
{
public:
    static constexpr int numSlots = 2;

    /** The bound of a load's waits unless set otherwise. */
    static constexpr int defaultBoundMs = 30000;

    /** The longest the waits of an offline render add up to for one load of a slot. Tests set a
        short one. [any thread; read as a wait begins] */
    std::atomic<int> boundMs { defaultBoundMs };

    //==============================================================================
    /** Takes the render mode for the block about to run. [audio thread] */
    void beginBlock (bool nonRealtime) noexcept { offline = nonRealtime; }

    /** Whether the block running renders offline. [audio thread] */
    bool isOffline() const noexcept { return offline; }

    /** Nothing of the slot is outstanding: its next wait may take the whole bound again.
        [audio thread] */
    void slotCaughtUp (int slot) noexcept;

    /** Rendering offline, waits while waitsFor() is true, pausing with pause() between looks, for
        as long as the slot's bound has time left and no host thread waits for the callback lock.
        Returns at once in real time, having called nothing. [audio thread] */
    template <typename Condition, typename Pause>
    void await (int slot, Condition&& waitsFor, Pause&& pause)
    {
        auto& s = slots[(size_t) slot];

        if (! offline || s.gaveUp || hostThreadsWaiting.load() > 0 || ! waitsFor())
            return;

        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        const auto deadlineMs = startMs + (double) boundMs.load() - s.waitedMs;
        auto ended = false;

        while (juce::Time::getMillisecondCounterHiRes() < deadlineMs && hostThreadsWaiting.load() == 0)
        {
            pause();

            if (! waitsFor())
            {
                ended = true;
                break;
            }
        }

        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
        s.waitedMs += waitedMs;
        totalWaitedMs.store (totalWaitedMs.load (std::memory_order_relaxed) + waitedMs, std::memory_order_relaxed);

        if (! ended && s.waitedMs >= (double) boundMs.load())
            giveUp (slot);
    }

    /** Whether the slot's blocks waited for its outstanding work, or stopped doing so, since it
        last caught up. [audio thread] */
    bool hasWaited (int slot) const noexcept { return slots[(size_t) slot].waitedMs > 0.0 || slots[(size_t) slot].gaveUp; }

    /** How long the slot's blocks have waited for its outstanding work so far. [audio thread] */
    double getWaitedMs (int slot) const noexcept { return slots[(size_t) slot].waitedMs; }

    /** Whether the render has stopped waiting for the slot's outstanding work. [audio thread] */
    bool hasGivenUp (int slot) const noexcept { return slots[(size_t) slot].gaveUp; }

    /** Everything every offline block has waited, in milliseconds. [any thread] */
    double getTotalWaitedMs() const noexcept { return totalWaitedMs.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Held by a host thread while it waits for the audio callback lock. */
    class HostThreadWaiting
    {
    public:
        explicit HostThreadWaiting (OfflineWaits& w) noexcept : waits (w) { waits.hostThreadsWaiting.fetch_add (1); }
        ~HostThreadWaiting() { waits.hostThreadsWaiting.fetch_sub (1); }

    private:
        OfflineWaits& waits;
        JUCE_DECLARE_NON_COPYABLE (HostThreadWaiting)
    };

    //==============================================================================
    /** Whether a give-up waits to be told. [any thread; lock-free] */
    bool hasReport() const noexcept { return reportedSlots.load() != 0; }

    /** Takes the give-ups not told yet as one line for a log (empty when there are none).
        [any thread but audio] */
    juce::String takeReport();

private:
    struct Slot
    {
        double waitedMs = 0.0; // waited for the slot's outstanding work so far [audio thread]
        bool gaveUp = false;   // the bound passed: no more waits until the slot has caught up [audio thread]
    };

    void giveUp (int slot) noexcept;

    std::array<Slot, numSlots> slots;
    bool offline = false;                         // [audio thread]
    std::atomic<int> hostThreadsWaiting { 0 };
    std::atomic<unsigned> reportedSlots { 0 };    // one bit per slot that gave up and was not told
    std::atomic<double> totalWaitedMs { 0.0 };
};
