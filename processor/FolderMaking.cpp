#include "processor/FolderMaking.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra
{
namespace
{
    /** The folders from the outermost missing one down to the folder itself, and what stops
        the walk up from it: a folder that is there, or something that stands in the way (a file
        where a folder should be, a folder that can't be looked into), with its error. */
    struct Walk
    {
        juce::Array<juce::File> missing;
        juce::File blocker;
        int error = 0;
    };

    Walk walkUp (const juce::File& folder)
    {
        Walk walk;

        for (auto f = folder; f != juce::File(); f = f.getParentDirectory())
        {
            struct stat info {};

            if (::stat (f.getFullPathName().toByteString().c_str(), &info) == 0)
            {
                if (! S_ISDIR (info.st_mode))
                    walk = { {}, f, ENOTDIR };

                break;
            }

            // ENOTDIR: a file stands somewhere above; the walk goes on up to it.
            if (errno != ENOENT && errno != ENOTDIR)
            {
                walk = { {}, f, errno };
                break;
            }

            walk.missing.insert (0, f);

            if (f == f.getParentDirectory())
                break;
        }

        return walk;
    }
} // namespace

juce::String describeFolderProblem (int error)
{
    const auto reason = juce::String::fromUTF8 (std::strerror (error));

    if (error == EEXIST || error == ENOTDIR)
        return reason + " (a file of that name is in the way)";

    if (error == EINVAL)
        return reason + " (the drive does not take this name)";

    return reason;
}

juce::String MadeFolders::describeFailure() const
{
    if (succeeded())
        return {};

    return "The folder \"" + failed.getFullPathName() + "\" could not be made: " + describeFolderProblem (error) + ".";
}

void MadeFolders::takeBack() const
{
    for (int i = made.size(); --i >= 0;)
        ::rmdir (made.getReference (i).getFullPathName().toByteString().c_str());
}

MadeFolders makeFolders (const juce::File& folder, mode_t mode)
{
    MadeFolders result;
    const auto walk = walkUp (folder);

    if (walk.error != 0)
    {
        result.failed = walk.blocker;
        result.error = walk.error;
        return result;
    }

    for (const auto& f : walk.missing)
    {
        if (::mkdir (f.getFullPathName().toByteString().c_str(), mode) == 0)
        {
            result.made.add (f);
            continue;
        }

        const auto error = errno;
        struct stat info {};

        if (error == EEXIST && ::stat (f.getFullPathName().toByteString().c_str(), &info) == 0 && S_ISDIR (info.st_mode))
            continue;

        result.failed = f;
        result.error = error;
        break;
    }

    return result;
}
} // namespace kestra
