/*
 * Starts copies of the running test binary with posix_spawn, waits for them under one shared
 * deadline and collects their exit codes. childIndex lets each copy learn which one it is. A
 * child's environment is the parent's, without any index it had, followed by the caller's values
 * and then its own index.
 */
#include "TestProcesses.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::test
{
namespace
{
    constexpr const char* indexVariable = "VESK_CHILD_INDEX";
} // namespace

std::vector<int> runThisProgramInChildren (const juce::String& gtestFilter, int count,
                                           const std::map<juce::String, juce::String>& environment, int maximumWaitMs)
{
    // The resolved target of /proc/self/exe, so the children run this same binary even when it was
    // started through a link or a relative path.
    const auto program = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName().toStdString();
    const auto filter = ("--gtest_filter=" + gtestFilter).toStdString();
    const std::string alsoDisabled ("--gtest_also_run_disabled_tests");

    std::vector<std::string> inherited;

    // Drops an inherited index, so each child sees only the one appended for it below.
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::string (*variable).rfind (std::string (indexVariable) + "=", 0) != 0)
            inherited.emplace_back (*variable);

    for (const auto& [name, value] : environment)
        inherited.push_back ((name + "=" + value).toStdString());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Only standard output is redirected; the children's standard error stays the parent's.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<pid_t> children;

    for (int index = 0; index < count; ++index)
    {
        auto variables = inherited;
        variables.push_back (std::string (indexVariable) + "=" + std::to_string (index));

        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back (variable.data());
        envp.push_back (nullptr);

        std::vector<char*> argv { const_cast<char*> (program.c_str()), const_cast<char*> (filter.c_str()),
                                  const_cast<char*> (alsoDisabled.c_str()), nullptr };
        pid_t pid = 0;

        // A spawn that fails is kept as -1, which the loop below marks as done with code -1
        // without waiting on it.
        children.push_back (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1);
    }

    posix_spawn_file_actions_destroy (&actions);

    std::vector<int> codes (children.size(), -1);
    std::vector<bool> done (children.size(), false);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + maximumWaitMs;

    // Polls every 5 ms with WNOHANG instead of blocking on one child, so a hung child cannot keep
    // the deadline from being checked for the others.
    for (size_t left = children.size();;)
    {
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (done[i])
                continue;

            if (children[i] < 0)
            {
                done[i] = true;
                --left;
                continue;
            }

            int status = 0;
            const auto ended = waitpid (children[i], &status, WNOHANG);

            // On EINTR the child is tried again on the next pass; any other error ends the wait
            // for it with -1.
            if (ended == children[i] || (ended < 0 && errno != EINTR))
            {
                // Only a normal exit yields its code; a child ended by a signal reads -1.
                codes[i] = ended == children[i] && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                done[i] = true;
                --left;
            }
        }

        if (left == 0)
            return codes;

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            break;

        juce::Thread::sleep (5);
    }

    for (size_t i = 0; i < children.size(); ++i)
    {
        if (done[i])
            continue;

        // The blocking waitpid after SIGKILL reaps the child, so none stays behind as a zombie.
        kill (children[i], SIGKILL);
        waitpid (children[i], nullptr, 0);
    }

    return codes;
}

int childIndex()
{
    const auto* value = std::getenv (indexVariable);
    return value != nullptr ? std::atoi (value) : -1;
}
} // namespace vesk::test
