#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <sys/types.h>

namespace vesk::test
{
/** The ids of this process's threads, as the kernel lists them now. */
std::set<pid_t> threadsOfThisProcess();

/** Waits a few seconds at most until none of these threads is in the task list any more (an
    ended thread leaves it a moment after its object says so); whether they all went. */
bool threadsGone (const std::set<pid_t>& ids);

/** Holds one thread of this process still for a while, as a machine too loaded to give it any
    time would: a child process stops it (as a tracer, which stops that thread alone) and lets it
    go on after the pause. */
class ThreadHeldUp
{
public:
    ThreadHeldUp (pid_t thread, std::chrono::milliseconds pause);
    ~ThreadHeldUp();

    bool isHolding() const noexcept { return holding; }

private:
    pid_t child = -1;
    bool holding = false;
};

using HeldThreads = std::map<pid_t, std::unique_ptr<ThreadHeldUp>>;

/** The threads that came since before, each held up for the pause; none when they can't be
    held here (tracing is not allowed: the test then skips). */
std::optional<HeldThreads> holdThreadsNewSince (const std::set<pid_t>& before, std::chrono::milliseconds pause);

/** Ends the owner of the held threads: the end waits out the pause, and the threads go (other
    threads of the process may come and go meanwhile). An end that kills a thread by force
    instead ends this process. */
void expectTheEndWaitsForTheThreads (const std::function<void()>& end, std::chrono::milliseconds pause, const HeldThreads& heldUp);
} // namespace vesk::test
