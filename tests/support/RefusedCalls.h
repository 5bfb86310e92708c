#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

/** A file system that refuses some calls (a share that keeps no file modes, one without a lock
    service), made on this machine: work runs on a thread of its own whose listed system calls
    fail with the given error. Built on a seccomp filter that applies to that thread alone and
    ends with it. Where only some calls of a kind must fail (the sync of a folder, not that of a
    file), runWithCallsRefusedWhen asks before each one; runWithCallsAnswered, which it runs on,
    lets each listed call wait until the test has looked at it.
*/
namespace vesk::test
{
/** The start of every filter here: calls made for another architecture go ahead, and the call's
    number is loaded for what follows. */
inline std::vector<sock_filter> filterStart()
{
    return {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
    };
}

/** A filter under which each of calls meets action and every other call goes ahead. */
inline std::vector<sock_filter> filterFor (std::initializer_list<int> calls, std::uint32_t action)
{
    auto filter = filterStart();

    for (const auto call : calls)
    {
        filter.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) call, 0, 1));
        filter.push_back (BPF_STMT (BPF_RET | BPF_K, action));
    }

    filter.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return filter;
}

/** Runs work on a new thread under the filter. False when the kernel refuses the filter (work did
    not run): the test then skips. */
inline bool runWithFilter (std::vector<sock_filter> filter, const std::function<void()>& work)
{
    sock_fprog program { (unsigned short) filter.size(), filter.data() };
    auto installed = false;

    std::thread worker ([&]
    {
        installed = prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                    && syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;

        if (installed)
            work();
    });

    worker.join();
    return installed;
}

/** Runs work on a new thread where each of calls fails with error. False when the kernel refuses
    the filter (work did not run): the test then skips. */
inline bool runWithCallsRefused (std::initializer_list<int> calls, int error, const std::function<void()>& work)
{
    return runWithFilter (filterFor (calls, SECCOMP_RET_ERRNO | ((unsigned) error & SECCOMP_RET_DATA)), work);
}

/** One call the work's thread is about to make: its number and arguments, and the thread. */
struct PendingCall
{
    int number = 0;
    std::uint64_t arguments[6] {};
    pid_t thread = 0;

    /** Whether the descriptor in the argument at that index is open on a folder. */
    bool descriptorIsFolder (int index) const
    {
        struct stat info {};
        const auto path = "/proc/" + std::to_string (thread) + "/fd/" + std::to_string ((int) arguments[index]);
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }
};

/** Runs work on a new thread; each of its listed calls waits until answer (run on the calling
    thread meanwhile) has looked at it and said the error it fails with, or 0 for going ahead.
    False when the kernel refuses the filter (work did not run): the test then skips. */
inline bool runWithCallsAnswered (std::initializer_list<int> calls,
                                  const std::function<int (const PendingCall&)>& answer,
                                  const std::function<void()>& work)
{
    auto filter = filterFor (calls, SECCOMP_RET_USER_NOTIF);
    sock_fprog program { (unsigned short) filter.size(), filter.data() };

    std::promise<int> listenerPromise;
    auto listenerFuture = listenerPromise.get_future();

    std::thread worker ([&]
    {
        const auto listener = prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                                  ? (int) syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program)
                                  : -1;
        listenerPromise.set_value (listener);

        if (listener >= 0)
            work();
    });

    const auto listener = listenerFuture.get();

    // Answers every listed call until the thread has ended, which hangs the listener up.
    while (listener >= 0)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (poll (&waiting, 1, -1) < 0 || (waiting.revents & POLLIN) == 0)
            break;

        seccomp_notif request {};

        if (ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue; // the call was given up meanwhile

        PendingCall pending;
        pending.number = request.data.nr;
        pending.thread = (pid_t) request.pid;

        for (int i = 0; i < 6; ++i)
            pending.arguments[i] = request.data.args[i];

        seccomp_notif_resp response {};
        response.id = request.id;

        if (const auto error = answer (pending); error != 0)
            response.error = -error;
        else
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;

        ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }

    worker.join();

    if (listener >= 0)
        close (listener);

    return listener >= 0;
}

/** Runs work on a new thread; before each of its listed calls, refuse (run on the calling thread
    while that call waits) says whether it fails with error or goes ahead. False when the kernel
    refuses the filter (work did not run): the test then skips. */
inline bool runWithCallsRefusedWhen (std::initializer_list<int> calls, int error,
                                     const std::function<bool (const PendingCall&)>& refuse,
                                     const std::function<void()>& work)
{
    return runWithCallsAnswered (calls, [&] (const PendingCall& call) { return refuse (call) ? error : 0; }, work);
}
} // namespace vesk::test
