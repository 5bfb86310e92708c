#pragma once

#include "processor/SettingsSaveQueue.h"

namespace vesk::test
{
/** Waits until the settings worker of the process has nothing left to do (but writes that
    failed, which wait for the next save), so that what it could write is in the files and what
    it told is on its way to the message loop; false when that did not come within the time-out
    (a bound that only a hang, or a lock held all along, reaches). */
inline bool settingsWorkerIdle (int timeoutMs = 30000)
{
    return kestra::SettingsSaveQueue::waitUntilIdle (timeoutMs);
}
} // namespace vesk::test
