/*
 * Stops chosen threads of this process from outside. Each ThreadHeldUp forks a child that attaches
 * to one thread as a ptrace tracer, reports through a pipe whether it stopped it, sleeps out the
 * pause and detaches. The constructor waits for that report, so the thread is already stopped when
 * it returns. The destructor waits for the child, so the pause is over by then.
 */
#include "HeldThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vesk::test
{
std::set<pid_t> threadsOfThisProcess()
{
    std::set<pid_t> ids;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ids.insert ((pid_t) std::stoi (entry.path().filename().string()));

    return ids;
}

bool threadsGone (const std::set<pid_t>& ids)
{
    const auto anyLeft = [&]
    {
        const auto now = threadsOfThisProcess();
        return std::any_of (ids.begin(), ids.end(), [&] (pid_t id) { return now.count (id) != 0; });
    };

    // At most 2000 tries 5 ms apart: about ten seconds before giving up.
    for (int attempt = 0; attempt < 2000 && anyLeft(); ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return ! anyLeft();
}

ThreadHeldUp::ThreadHeldUp (pid_t thread, std::chrono::milliseconds pause)
{
    int ready[2] {};

    if (::pipe (ready) != 0)
        return;

    child = ::fork();

    if (child == 0)
    {
        // Only calls that are safe in the child of a process with threads.
        char held = ::ptrace (PTRACE_SEIZE, thread, nullptr, nullptr) == 0
                    && ::ptrace (PTRACE_INTERRUPT, thread, nullptr, nullptr) == 0
                    && ::waitpid (thread, nullptr, __WALL) == thread;
        // The byte goes out before the pause, so the parent's read never waits for it.
        [[maybe_unused]] const auto written = ::write (ready[1], &held, 1);

        if (held)
        {
            const auto seconds = pause.count() / 1000;
            // A pause of 1500 ms becomes 1 s and 500000000 ns.
            timespec rest { (time_t) seconds, (long) (pause.count() - seconds * 1000) * 1000000L };
            ::nanosleep (&rest, nullptr);
            ::ptrace (PTRACE_DETACH, thread, nullptr, nullptr);
        }

        ::_exit (0);
    }

    ::close (ready[1]);
    char held = 0;
    // A failed fork leaves child negative. A child that exits without writing gives end of file,
    // since the parent has closed its write end.
    holding = child > 0 && ::read (ready[0], &held, 1) == 1 && held != 0;
    ::close (ready[0]);
}

ThreadHeldUp::~ThreadHeldUp()
{
    if (child > 0)
        ::waitpid (child, nullptr, 0);
}

std::optional<HeldThreads> holdThreadsNewSince (const std::set<pid_t>& before, std::chrono::milliseconds pause)
{
    HeldThreads heldUp;

    for (const auto id : threadsOfThisProcess())
    {
        if (before.count (id) == 0)
        {
            auto& held = heldUp[id] = std::make_unique<ThreadHeldUp> (id, pause);

            // Returning here destroys the holders already made, and each waits for its child's
            // pause.
            if (! held->isHolding())
                return std::nullopt;
        }
    }

    return heldUp;
}

void expectTheEndWaitsForTheThreads (const std::function<void()>& end, std::chrono::milliseconds pause, const HeldThreads& heldUp)
{
    const auto start = std::chrono::steady_clock::now();
    end();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

    // 200 ms of slack: with a 1000 ms pause the end must take at least 800 ms.
    EXPECT_GE (elapsedMs, pause.count() - 200) << "the end did not wait for its threads";

    std::set<pid_t> held;

    for (const auto& entry : heldUp)
        held.insert (entry.first);

    EXPECT_TRUE (threadsGone (held)) << "a thread outlived its owner";
}
} // namespace vesk::test
