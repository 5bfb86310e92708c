#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/** FIFOs for tests that check that nothing opens one: opening a FIFO for reading waits until
    something opens it for writing. Plain C++, so that every test program can use it, the CLAP
    host without the framework included.
*/
namespace vesk::test
{
/** Makes a FIFO at the path; false when none could be made. */
inline bool makeFifo (const std::string& path)
{
    return mkfifo (path.c_str(), 0600) == 0;
}

/** Runs the call on this thread and says whether it returned within a generous bound. Should it
    not, it opened the FIFO and waits for a writer: a watchdog then opens the FIFO's other end
    until the call has returned, so that the test fails instead of hanging. */
inline bool returnsWithoutBlockingOn (const std::string& fifo, const std::function<void()>& call)
{
    std::mutex mutex;
    std::condition_variable returned;
    auto done = false, released = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (returned.wait_for (lock, std::chrono::seconds (10), [&] { return done; }))
            return;

        released = true;

        while (! done)
        {
            const auto writer = open (fifo.c_str(), O_RDWR | O_NONBLOCK);

            if (writer >= 0)
                close (writer);

            returned.wait_for (lock, std::chrono::milliseconds (10), [&] { return done; });
        }
    });

    call();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }

    returned.notify_all();
    watchdog.join();
    return ! released;
}
} // namespace vesk::test
