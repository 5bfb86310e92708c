#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

/** A file system that refuses some calls (a share that keeps no file modes, one without a lock
    service), made on this machine: work runs on a thread of its own whose listed system calls
    fail with the given error. Built on a seccomp filter that applies to that thread alone and
    ends with it.
*/
namespace vesk::test
{
/** Runs work on a new thread where each of calls fails with error. False when the kernel refuses
    the filter (work did not run): the test then skips. */
inline bool runWithCallsRefused (std::initializer_list<int> calls, int error, const std::function<void()>& work)
{
    std::vector<sock_filter> filter {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
    };

    for (const auto call : calls)
    {
        filter.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) call, 0, 1));
        filter.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) error & SECCOMP_RET_DATA)));
    }

    filter.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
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
} // namespace vesk::test
