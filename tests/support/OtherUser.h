#pragma once

#include "support/SettingsWorker.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk::test
{
/** Runs work on a thread of its own as another user without the superuser's rights (user and
    group "nobody", no other groups), as a person of a shared machine meets another user's
    private folders: closed. The folders above reachable are opened to others for their search
    bit (no listing) while work runs, so that the other user reaches what the test put there,
    and are closed again afterwards. Only the superuser can switch user: false (work did not
    run) elsewhere, and the test then skips. The switch is the thread's alone: made with the
    system calls, not the C library's, which would switch every thread of the process. */
inline bool runAsOtherUser (const juce::File& reachable, const std::function<void()>& work)
{
    constexpr uid_t nobody = 65534;

    if (::geteuid() != 0)
        return false;

    struct Opened
    {
        juce::String path;
        mode_t mode;
    };

    std::vector<Opened> opened;

    for (auto folder = reachable; folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
    {
        struct stat info {};
        const auto path = folder.getFullPathName();

        if (::stat (path.toRawUTF8(), &info) == 0 && (info.st_mode & S_IXOTH) == 0 && ::chmod (path.toRawUTF8(), (info.st_mode & 07777) | S_IXOTH) == 0)
            opened.push_back ({ path, (mode_t) (info.st_mode & 07777) });
    }

    auto switched = false, settingsWorkerEnded = true;

    std::thread worker ([&]
    {
        switched = ::syscall (SYS_setgroups, 0, nullptr) == 0 && ::syscall (SYS_setresgid, nobody, nobody, nobody) == 0
                   && ::syscall (SYS_setresuid, nobody, nobody, nobody) == 0;

        if (! switched)
            return;

        work();

        // A settings worker started here runs as this user. Still at the end of its round when
        // the test's next save comes, it would take that save too and write it as this user: it
        // comes to rest (and ends) before this thread does.
        settingsWorkerEnded = settingsWorkerIdle();
    });

    worker.join();
    EXPECT_TRUE (settingsWorkerEnded) << "the settings worker did not come to rest";

    for (const auto& folder : opened)
        ::chmod (folder.path.toRawUTF8(), folder.mode);

    return switched;
}
} // namespace vesk::test
