#pragma once

#include "processor/SettingsFileLock.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test
{
/** Another process that takes the settings lock of the files and stops, as one under a debugger
    does, until it is let go on (it then ends, and the locks are free). It is killed when the
    thread that made it ends, so it is made on a thread that outlives it (the test's own). */
class StoppedHolder
{
public:
    explicit StoppedHolder (const std::vector<juce::File>& settingsFiles)
    {
        std::vector<std::string> lockPaths;

        for (const auto& file : settingsFiles)
            lockPaths.push_back (kestra::SettingsFileLock::lockFileFor (file).getFullPathName().toByteString());

        const auto parent = ::getpid();
        pid = ::fork();

        if (pid == 0)
        {
            // Only calls that are safe in the child of a process with threads. Should the tests
            // die, the child dies with them rather than stay stopped holding the locks (a parent
            // gone before the notice was asked for shows in the child's parent's id).
            if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
                ::_exit (3);

            for (const auto& path : lockPaths)
            {
                const auto descriptor = ::open (path.c_str(), O_RDWR | O_CREAT, 0666);

                if (descriptor < 0 || ::flock (descriptor, LOCK_EX) != 0)
                    ::_exit (2);
            }

            ::raise (SIGSTOP);
            ::_exit (0);
        }

        int status = 0;
        stopped = pid > 0 && ::waitpid (pid, &status, WUNTRACED) == pid && WIFSTOPPED (status);
    }

    ~StoppedHolder() { goOn(); }

    bool isStopped() const noexcept { return stopped; }

    void goOn()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGCONT);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
        stopped = false;
    }

private:
    pid_t pid = -1;
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE (StoppedHolder)
};

/** The value of the key in the settings file as it is on disk; -1 without one. */
inline int valueOnDisk (const juce::File& file, const juce::String& key)
{
    const auto xml = juce::parseXML (file);
    return xml != nullptr ? xml->getIntAttribute (key, -1) : -1;
}
} // namespace vesk::test
