#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace kestra
{
/** Carries "something changed" from any thread, the audio thread included, to the message thread.

    post() only sets a flag: it never allocates, locks or makes a system call. A timer on the
    message thread looks at the flag every interval and runs the callback once for any number of
    posts since its last look; it also runs the housekeeping callback on every tick.
*/
class ChangeMessageRelay : private juce::Timer
{
public:
    /** Starts polling at once. [message thread] */
    ChangeMessageRelay (std::function<void()> onChange, std::function<void()> onTick, int intervalMs);
    ~ChangeMessageRelay() override;

    /** Asks for one run of the change callback. [any thread] */
    void post() noexcept { due.store (true, std::memory_order_release); }

    /** True while a post has not been delivered yet. [any thread] */
    bool isPending() const noexcept { return due.load (std::memory_order_acquire); }

    /** Stops the relay's own timer: from now on its owner calls tick() from a timer of its own,
        so that the polls of a whole plug-in instance share one wake-up. [message thread] */
    void stopOwnTimer() noexcept { stopTimer(); }

    /** One look: runs the housekeeping callback, and the change callback when a post is due.
        [message thread] */
    void tick() { timerCallback(); }

private:
    void timerCallback() override;

    std::function<void()> onChange;
    std::function<void()> onTick;
    std::atomic<bool> due { false };
};
} // namespace kestra
