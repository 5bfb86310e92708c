#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

// What the atomic writer's tests look at: modes and the hidden files it leaves or not.
namespace vesk::test
{
/** The permission bits of what the path leads to; -1 when nothing is there. */
inline int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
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
} // namespace vesk::test
