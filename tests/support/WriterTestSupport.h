#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

// What the atomic writer's tests look at: modes, the hidden files it leaves or not, and links.
namespace vesk::test
{
/** The permission bits of what the path leads to; -1 when nothing is there. */
inline int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toByteString().c_str(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/** The mode any new file of this process gets: 0666 less the umask. */
inline int newFileMode()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return 0666 & ~(int) mask;
}

/** The hidden entries of the folder (a temporary file of the writer is one). */
inline juce::StringArray hiddenNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        names.add (file.getFileName());

    return names;
}

/** The file type bits of what is at the path, the path not followed; 0 when nothing is there. */
inline mode_t typeAt (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toByteString().c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

/** Sets the file's times (the path not followed) that many seconds back. */
inline bool backdate (const juce::File& file, int seconds)
{
    const timespec then { std::time (nullptr) - seconds, 0 };
    const timespec times[] { then, then };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toByteString().c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
} // namespace vesk::test
