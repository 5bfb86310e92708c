#pragma once

#include "support/RefusedCalls.h"

#include <cstddef>
#include <functional>

#include <sys/syscall.h>
#include <sys/types.h>

/** Changing a file between two reads of one reader, at a chosen point and without timing: the
    reader runs on a thread of its own, and each of that thread's positioned reads (pread, as the
    system's file stream reads) waits until the test has looked at it. Built on the kernel's
    seccomp user notifications; the filter applies to that thread alone and ends with it.
*/
namespace vesk::test
{
/** Runs work on a new thread; before each of its positioned reads proceeds, beforeRead (offset,
    count) runs on the calling thread and may change the file. False when the kernel refuses
    the filter (work did not run): the test then skips. */
inline bool runWithReadsIntercepted (const std::function<void()>& work,
                                     const std::function<void (off_t offset, size_t count)>& beforeRead)
{
    return runWithCallsAnswered ({ __NR_pread64 }, [&] (const PendingCall& read)
    {
        beforeRead ((off_t) read.arguments[3], (size_t) read.arguments[2]);
        return 0;
    }, work);
}
} // namespace vesk::test
