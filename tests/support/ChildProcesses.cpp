/*
 * Finds this process's children by scanning /proc for entries whose parent id is our pid, telling
 * zombies from running ones. reapLeftoverChildren prints and kills each running child, then waits
 * on every child so none stays a zombie. countForks stands apart: its first call registers a fork
 * handler, and every call reads the count that handler keeps.
 */
#include "ChildProcesses.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vesk::test
{
namespace
{
    struct Child
    {
        pid_t pid = 0;
        bool ended = false;  // a zombie: it exited and only waits to be collected
    };

    /** The children of this process, from /proc/<pid>/stat: "pid (name) state ppid ...", where
        the name may hold spaces and parentheses, so the fields are counted from the last ')'. */
    std::vector<Child> findChildren()
    {
        std::vector<Child> children;
        std::error_code error;
        const auto self = getpid();

        // With the error-code overload, a /proc that can't be opened gives an empty loop, so no
        // children are found.
        for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
        {
            const auto name = entry.path().filename().string();

            if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
                continue;

            std::ifstream statFile (entry.path() / "stat");
            std::string stat;
            std::getline (statFile, stat);
            // Counting from the last ')': for "1234 (a) b) S 1000 ...", the scan after it reads
            // state 'S' and parent 1000.
            const auto nameEnd = stat.rfind (')');

            if (nameEnd == std::string::npos)
                continue;

            char state = 0;
            long parent = 0;

            if (std::sscanf (stat.c_str() + nameEnd + 1, " %c %ld", &state, &parent) == 2 && parent == self)
                children.push_back ({ (pid_t) std::atol (name.c_str()), state == 'Z' });
        }

        return children;
    }

    std::string commandLineOf (pid_t pid)
    {
        std::ifstream file ("/proc/" + std::to_string (pid) + "/cmdline", std::ios::binary);
        std::string line { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

        // cmdline separates arguments with NULs; turning them into spaces makes one printable
        // line, which ends in a space.
        for (auto& c : line)
            if (c == '\0')
                c = ' ';

        return line;
    }
} // namespace

int countForks()
{
    static std::atomic<int> forks { 0 };
    // Registered as the parent handler, it counts in this process after each fork; forks before
    // the first call are not counted.
    [[maybe_unused]] static const auto counting = pthread_atfork (nullptr, [] { ++forks; }, nullptr);
    return forks.load();
}

int reapLeftoverChildren()
{
    int running = 0;

    for (const auto& child : findChildren())
    {
        if (! child.ended)
        {
            ++running;
            std::fprintf (stderr, "a child process was left running: pid %d: %s\n", (int) child.pid,
                          commandLineOf (child.pid).c_str());
            kill (child.pid, SIGKILL);
        }

        // Blocks until a killed child has died, then collects it; a child that had already ended
        // is collected at once.
        waitpid (child.pid, nullptr, 0);
    }

    return running;
}
} // namespace vesk::test
