/*
 * Starts polling on construction and stops it on destruction; each tick runs the housekeeping
 * callback before any change callback that is due.
 */
#include "engine/ChangeMessageRelay.h"

namespace kestra
{
ChangeMessageRelay::ChangeMessageRelay (std::function<void()> changeCallback, std::function<void()> tickCallback, int intervalMs)
    : onChange (std::move (changeCallback)), onTick (std::move (tickCallback))
{
    startTimer (intervalMs);
}

ChangeMessageRelay::~ChangeMessageRelay()
{
    stopTimer();
}

void ChangeMessageRelay::timerCallback()
{
    if (onTick != nullptr)
        onTick();

    // Reading and clearing the flag in one exchange keeps a post that lands afterwards for the
    // next tick.
    if (due.exchange (false, std::memory_order_acq_rel) && onChange != nullptr)
        onChange();
}
} // namespace kestra
