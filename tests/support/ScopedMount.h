#pragma once

#include <juce_core/juce_core.h>

#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <utility>

namespace vesk::test
{
/** A file system mounted at a folder for one test: a small tmpfs (a second drive, full or
    read-only), or another mount of a folder (a bind mount). It lives in a mount namespace of
    the calling thread's own (and of the threads it starts afterwards), so that it goes with the
    test program whatever happens; it is taken away again at the end. Only a process that may
    mount (the superuser) gets one: tests skip without it. */
class ScopedMount
{
public:
    /** A tmpfs with the options ("size=4m", "size=1m,nr_inodes=16", "ro") at the folder. */
    static ScopedMount tmpfs (const juce::File& folder, const juce::String& options)
    {
        ScopedMount mount (folder);
        mount.mounted = enterOwnNamespace() && ::mount ("tmpfs", path (folder).c_str(), "tmpfs", 0, options.toRawUTF8()) == 0;
        return mount;
    }

    /** The source folder mounted again at the folder, read-only when asked. */
    static ScopedMount bind (const juce::File& source, const juce::File& folder, bool readOnly)
    {
        ScopedMount mount (folder);
        mount.mounted = enterOwnNamespace() && ::mount (path (source).c_str(), path (folder).c_str(), nullptr, MS_BIND, nullptr) == 0
                        && (! readOnly || mount.remountReadOnly());
        return mount;
    }

    /** The source folder mounted again at the folder in the mount namespace the calling thread
        is in: one that an earlier ScopedMount of the test made, which the process has not left. */
    static ScopedMount bindInCurrentNamespace (const juce::File& source, const juce::File& folder)
    {
        ScopedMount mount (folder);
        mount.mounted = ::mount (path (source).c_str(), path (folder).c_str(), nullptr, MS_BIND, nullptr) == 0;
        return mount;
    }

    ScopedMount (ScopedMount&& other) noexcept : mountPoint (other.mountPoint), mounted (std::exchange (other.mounted, false)) {}

    ~ScopedMount()
    {
        if (mounted)
            ::umount2 (path (mountPoint).c_str(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

    /** Makes the mounted file system read-only from now on. */
    bool remountReadOnly() const
    {
        return ::mount (nullptr, path (mountPoint).c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    const juce::File mountPoint;

private:
    explicit ScopedMount (const juce::File& folder) : mountPoint (folder) {}

    /** The folder's name as the system has it: bytes, which need not be UTF-8. */
    static std::string path (const juce::File& folder) { return folder.getFullPathName().toByteString(); }

    static bool enterOwnNamespace()
    {
        return ::unshare (CLONE_NEWNS) == 0 && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedMount)
};
} // namespace vesk::test
