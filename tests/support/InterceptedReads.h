#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <thread>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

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
    std::promise<int> listenerPromise;
    auto listenerFuture = listenerPromise.get_future();

    std::thread reader ([&]
    {
        sock_filter filter[] {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };

        const auto listener = prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                                  ? (int) syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program)
                                  : -1;
        listenerPromise.set_value (listener);

        if (listener >= 0)
            work();
    });

    const auto listener = listenerFuture.get();

    // Answers every read until the thread has ended, which hangs the listener up.
    while (listener >= 0)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (poll (&waiting, 1, -1) < 0 || (waiting.revents & POLLIN) == 0)
            break;

        seccomp_notif request {};

        if (ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue; // the read was given up meanwhile

        beforeRead ((off_t) request.data.args[3], (size_t) request.data.args[2]);

        seccomp_notif_resp response {};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }

    reader.join();

    if (listener >= 0)
        close (listener);

    return listener >= 0;
}
} // namespace vesk::test
