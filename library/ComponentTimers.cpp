/*
 * Runs ComponentTimers on juce::MultiTimer: start, stop and isRunning pass the id straight
 * through, and each tick reaches onTick when it is set.
 */
#include "library/ComponentTimers.h"

namespace vesk::library
{
void FrameworkTimers::start (int timerId, int intervalMs)
{
    startTimer (timerId, intervalMs);
}

void FrameworkTimers::stop (int timerId)
{
    stopTimer (timerId);
}

bool FrameworkTimers::isRunning (int timerId) const
{
    return isTimerRunning (timerId);
}

void FrameworkTimers::timerCallback (int timerId)
{
    if (onTick)
        onTick (timerId);
}
} // namespace vesk::library
