#include "processor/WriterTemporaries.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <tuple>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestra::WriterTemporaries
{
namespace
{
    constexpr const char* prefix = ".write-";
    constexpr const char* suffix = ".tmp";

    struct flock wholeFile (short type)
    {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return lock;
    }

    bool sameFile (const struct stat& a, const struct stat& b) noexcept
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    using Clock = std::chrono::steady_clock;
    /** A folder by its device, its number and its birth time (a new folder may get the number
        of one removed; where the file system keeps no birth time, the number alone). */
    using FolderId = std::tuple<dev_t, ino_t, juce::int64, juce::uint32>;

    /** Folders this process listed and left with no temporary but ones too young to be stale,
        each with the time until which none can have gone stale there: a temporary a writer leaves
        from then on is younger than that, and one that was too young becomes old enough only
        then. So a folder written many times in a row (an import into a bank of thousands of
        files) is listed once, not once per file. */
    struct CleanFolders
    {
        std::mutex lock;
        std::map<FolderId, Clock::time_point> cleanUntil;

        static constexpr size_t maximumFolders = 1024;
    };

    CleanFolders& cleanFolders()
    {
        static CleanFolders folders;
        return folders;
    }

    /** Whether the name in the folder is still the file open at descriptor. */
    bool stillNamed (int descriptor, const char* path)
    {
        struct stat opened {}, named {};
        return ::fstat (descriptor, &opened) == 0 && ::lstat (path, &named) == 0 && sameFile (opened, named);
    }
} // namespace

bool isTemporaryName (const char* name) noexcept
{
    const auto prefixLength = std::strlen (prefix), suffixLength = std::strlen (suffix);
    const auto length = std::strlen (name);

    if (length <= prefixLength + suffixLength || length > prefixLength + 16 + suffixLength
        || std::strncmp (name, prefix, prefixLength) != 0 || std::strcmp (name + length - suffixLength, suffix) != 0)
        return false;

    for (auto i = prefixLength; i < length - suffixLength; ++i)
        if (! ((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;

    return true;
}

int createHeld (const juce::String& folderPath, juce::String& path)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        path = folderPath + "/" + prefix + juce::String::toHexString (juce::Random().nextInt64()) + suffix;
        const auto bytes = path.toByteString();
        const auto descriptor = ::open (bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            const auto error = errno;
            path.clear();
            errno = error;
            return -1;
        }

        // A file system without such locks (some shares) is written unlocked: a remover there
        // can't take the lock either, so it never removes a temporary.
        auto lock = wholeFile (F_WRLCK);
        const auto locked = ::fcntl (descriptor, F_OFD_SETLK, &lock) == 0;
        const auto taken = ! locked && (errno == EAGAIN || errno == EACCES);

        // Taken, or gone: a remover got to the file in the instant between its making and its
        // lock (it only does so for a file that looks old, so hardly ever). Another name.
        if (! taken && stillNamed (descriptor, bytes.c_str()))
            return descriptor;

        if (taken && stillNamed (descriptor, bytes.c_str()))
            ::unlink (bytes.c_str());

        ::close (descriptor);
    }

    path.clear();
    errno = EEXIST;
    return -1;
}

void prepare()
{
    cleanFolders();
}

int removeStale (int folderDescriptor)
{
    struct statx folderInfo {};

    if (::statx (folderDescriptor, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folderInfo) != 0)
        return 0;

    const auto born = (folderInfo.stx_mask & STATX_BTIME) != 0;
    const FolderId folderId { makedev (folderInfo.stx_dev_major, folderInfo.stx_dev_minor), (ino_t) folderInfo.stx_ino,
                              born ? (juce::int64) folderInfo.stx_btime.tv_sec : 0, born ? folderInfo.stx_btime.tv_nsec : 0u };
    auto& clean = cleanFolders();

    {
        const std::scoped_lock scope (clean.lock);

        if (const auto found = clean.cleanUntil.find (folderId); found != clean.cleanUntil.end())
        {
            if (Clock::now() < found->second)
                return 0;

            clean.cleanUntil.erase (found);
        }
    }

    const auto scannedAt = Clock::now();
    auto listAgainAt = scannedAt + std::chrono::seconds (staleAfterSeconds);
    auto keptAny = false;

    // A descriptor of its own, so that the listing has its own position.
    const auto listingDescriptor = ::openat (folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto* listing = listingDescriptor >= 0 ? ::fdopendir (listingDescriptor) : nullptr;

    if (listing == nullptr)
    {
        if (listingDescriptor >= 0)
            ::close (listingDescriptor);

        return 0;
    }

    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    auto removed = 0;

    while (const auto* entry = ::readdir (listing))
    {
        if (! isTemporaryName (entry->d_name))
            continue;

        // Looked at before it is opened: nothing but an old regular file is opened at all (no
        // FIFO that would block, no device).
        struct stat named {};

        if (::fstatat (folderDescriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode))
            continue;

        // One too young has the folder looked at again once it may have become stale (later,
        // when a writer changes it meanwhile); one that stays for another reason (held, another
        // user's) has it looked at again by the next write.
        const auto ageNs = (juce::int64) (now.tv_sec - named.st_mtim.tv_sec) * 1000000000 + (now.tv_nsec - named.st_mtim.tv_nsec);
        const auto staleAfterNs = (juce::int64) staleAfterSeconds * 1000000000;

        if (ageNs < staleAfterNs)
        {
            listAgainAt = std::min (listAgainAt, scannedAt + std::chrono::nanoseconds (juce::jmax ((juce::int64) 0, staleAfterNs - ageNs)));
            continue;
        }

        const auto descriptor = ::openat (folderDescriptor, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (descriptor < 0)
        {
            keptAny = true;
            continue;
        }

        // Its lock is held while it is removed, so a writer that made a file of that name in
        // the meantime can't be holding it (and finds it gone when it looks).
        auto probe = wholeFile (F_RDLCK);
        struct stat opened {}, stillThere {};

        if (::fcntl (descriptor, F_OFD_SETLK, &probe) == 0 && ::fstat (descriptor, &opened) == 0 && sameFile (opened, named)
            && ::fstatat (folderDescriptor, entry->d_name, &stillThere, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (stillThere, named)
            && ::unlinkat (folderDescriptor, entry->d_name, 0) == 0)
        {
            ++removed;
        }
        else
        {
            keptAny = true;
        }

        ::close (descriptor);
    }

    ::closedir (listing);

    if (! keptAny)
    {
        const std::scoped_lock scope (clean.lock);

        if (clean.cleanUntil.size() >= CleanFolders::maximumFolders)
            clean.cleanUntil.clear();

        clean.cleanUntil[folderId] = listAgainAt;
    }

    return removed;
}
} // namespace kestra::WriterTemporaries
