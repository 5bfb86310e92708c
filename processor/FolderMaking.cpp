#include "processor/FolderMaking.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra
{
namespace
{
    juce::String describeFolderError (const juce::File& folder, int error)
    {
        const auto reason = error == EEXIST || error == ENOTDIR ? juce::String ("a file of that name is in the way")
                                                                 : juce::String::fromUTF8 (std::strerror (error));
        return "the folder \"" + folder.getFullPathName() + "\" could not be made: " + reason;
    }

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

juce::String MadeFolders::describeFailure() const
{
    return succeeded() ? juce::String() : describeFolderError (failed, error);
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

juce::String whyFolderIsMissing (const juce::File& folder)
{
    const auto walk = walkUp (folder);

    if (walk.error != 0)
        return describeFolderError (walk.blocker, walk.error);

    if (walk.missing.isEmpty())
        return {};

    const auto& first = walk.missing.getReference (0);

    if (::faccessat (AT_FDCWD, first.getParentDirectory().getFullPathName().toByteString().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return describeFolderError (first, errno);

    return {};
}
} // namespace kestra
