#include "library/Trash.h"

#include "library/LibraryFiles.h"
#include "processor/GlobalSettings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::library
{
namespace
{
    constexpr int mostNameAttempts = 10000;

    juce::String describeError (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    /** The path as the trash entry records it: the bytes of its name (which may be no UTF-8)
        with everything but unreserved characters and "/" escaped as %XX. */
    juce::String escapePath (const juce::String& path)
    {
        static const char* unreserved = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()/";
        juce::String escaped;

        const auto bytes = path.toByteString();

        for (auto* byte = bytes.c_str(); *byte != 0; ++byte)
        {
            if (std::strchr (unreserved, *byte) != nullptr)
                escaped << *byte;
            else
                escaped << "%" << juce::String::toHexString ((int) (unsigned char) *byte).paddedLeft ('0', 2).toUpperCase();
        }

        return escaped;
    }

    /** Makes one folder of the trash, private to the user as the layout asks. */
    bool makeTrashFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        return ::mkdir (folder.getFullPathName().toByteString().c_str(), 0700) == 0 || folder.isDirectory();
    }

    juce::String candidateName (const juce::File& item, bool isFolder, int attempt)
    {
        if (attempt == 1)
            return item.getFileName();

        if (isFolder || item.getFileExtension().isEmpty())
            return item.getFileName() + "." + juce::String (attempt);

        return item.getFileNameWithoutExtension() + "." + juce::String (attempt) + item.getFileExtension();
    }

    bool writeEntry (int descriptor, const juce::String& text)
    {
        const auto size = text.getNumBytesAsUTF8();
        return ::write (descriptor, text.toRawUTF8(), size) == (ssize_t) size;
    }
} // namespace

juce::File getHomeTrashFolder()
{
    return juce::File (kestra::getDataHomePath() + "/Trash");
}

juce::Result moveToTrash (const juce::File& item)
{
    struct stat itemInfo {};

    if (item == juce::File() || ::lstat (item.getFullPathName().toByteString().c_str(), &itemInfo) != 0)
        return juce::Result::fail ("\"" + item.getFullPathName() + "\" does not exist.");

    const auto trash = getHomeTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    trash.getParentDirectory().createDirectory();

    if (! makeTrashFolder (trash) || ! makeTrashFolder (filesFolder) || ! makeTrashFolder (infoFolder))
        return juce::Result::fail ("The trash folder \"" + trash.getFullPathName() + "\" can't be made.");

    const auto location = realLocationOf (item);
    const auto originalPath = location.isNotEmpty() ? location : item.getFullPathName();
    const auto entryText = "[Trash Info]\nPath=" + escapePath (originalPath) + "\nDeletionDate="
                           + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto isFolder = S_ISDIR (itemInfo.st_mode);

    for (int attempt = 1; attempt <= mostNameAttempts; ++attempt)
    {
        const auto name = candidateName (item, isFolder, attempt);
        const auto entry = childOf (infoFolder, name + ".trashinfo");

        // Creating the entry exclusively claims the name against other programs trashing now.
        const auto descriptor = ::open (entry.getFullPathName().toByteString().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            return juce::Result::fail ("The trash entry \"" + entry.getFullPathName() + "\" can't be written: " + describeError (errno));
        }

        const auto written = writeEntry (descriptor, entryText);
        const auto closed = ::close (descriptor) == 0;

        if (! written || ! closed)
        {
            entry.deleteFile();
            return juce::Result::fail ("The trash entry \"" + entry.getFullPathName() + "\" can't be written.");
        }

        auto error = 0;
        const auto moved = moveWithoutReplacing (item, childOf (filesFolder, name), &error);

        if (moved.wasOk())
            return moved;

        entry.deleteFile();

        if (error == EEXIST)
            continue;

        if (error == EXDEV)
            return juce::Result::fail ("\"" + item.getFullPathName() + "\" is on another drive than the trash folder, so it can't be moved into the trash.");

        return juce::Result::fail ("\"" + item.getFullPathName() + "\" can't be moved into the trash: " + moved.getErrorMessage());
    }

    return juce::Result::fail ("The trash holds too many items named \"" + item.getFileName() + "\".");
}
} // namespace vesk::library
