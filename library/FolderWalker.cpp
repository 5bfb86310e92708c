#include "library/FolderWalker.h"

#include "library/MountTable.h"
#include "library/Trash.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <utility>
#include <vector>

namespace vesk::library
{
namespace
{
    using FolderIdentity = std::pair<dev_t, ino_t>;

    /** File systems that hold no files of the person's: the kernel's views of itself and of its
        devices. Some are endless (/proc/self/root leads back to "/", /sys links across itself)
        and some act when merely listed (autofs mounts what is looked at). */
    constexpr std::array<unsigned long, 21> pseudoFileSystemTypes {
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,      DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,    TRACEFS_MAGIC,
        SECURITYFS_MAGIC,   CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, PSTOREFS_MAGIC, BPF_FS_MAGIC,
        0x62656570UL /* configfs */, 0x65735543UL /* fusectl */, 0x19800202UL /* mqueue */,
        BINFMTFS_MAGIC,     EFIVARFS_MAGIC,   SELINUX_MAGIC,      SMACK_MAGIC,      NSFS_MAGIC,
        AUTOFS_SUPER_MAGIC, 0x67596969UL /* rpc_pipefs */, 0x6e736670UL /* nfsd */
    };

    bool liesInSystemFolder (const juce::String& mountPoint)
    {
        for (const juce::String system : { "/proc", "/sys", "/dev" })
            if (mountPoint == system || mountPoint.startsWith (system + "/"))
                return true;

        return false;
    }

    /** The devices of the file systems mounted at or below /proc, /sys and /dev (devtmpfs
        reports the type of an ordinary tmpfs, as does /dev/shm, and a container's /dev may be
        one), unless one of those is a plain folder of the root's file system or the device is
        mounted anywhere else too (a disk of the person's bound into /dev stays theirs). */
    const std::vector<dev_t>& systemFolderDevices()
    {
        static const std::vector<dev_t> devices = []
        {
            std::vector<dev_t> found;
            struct stat root {};

            if (::stat ("/", &root) != 0)
                return found;

            for (const auto* path : { "/proc", "/sys", "/dev" })
            {
                struct stat info {};

                if (::stat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_dev != root.st_dev)
                    found.push_back (info.st_dev);
            }

            std::map<dev_t, bool> onlyInSystemFolders;
            const auto table = MountTable::read();

            for (const auto& mount : table.getMounts())
            {
                const auto inside = liesInSystemFolder (mount.mountPoint);
                const auto known = onlyInSystemFolders.find (mount.device);

                if (known == onlyInSystemFolders.end())
                    onlyInSystemFolders.emplace (mount.device, inside);
                else
                    known->second = known->second && inside;
            }

            for (const auto& [number, inside] : onlyInSystemFolders)
                if (inside && number != root.st_dev && std::find (found.begin(), found.end(), number) == found.end())
                    found.push_back (number);

            return found;
        }();

        return devices;
    }

    bool isPseudoFolder (const char* path, dev_t device)
    {
        for (const auto systemDevice : systemFolderDevices())
            if (device == systemDevice)
                return true;

        struct statfs fileSystem {};

        if (::statfs (path, &fileSystem) != 0)
            return false;

        for (const auto type : pseudoFileSystemTypes)
            if ((unsigned long) fileSystem.f_type == type)
                return true;

        return false;
    }

    juce::String joined (const juce::String& folderPath, const char* name)
    {
        return (folderPath == "/" ? juce::String() : folderPath) + "/" + juce::String::fromUTF8 (name);
    }

    juce::String formatted (int number)
    {
        juce::String text (number);

        for (auto position = text.length() - 3; position > 0; position -= 3)
            text = text.substring (0, position) + "," + text.substring (position);

        return text;
    }

    /** What the system tells of an entry (links followed): its type, its identity, and the
        mount it lies on where the system tells that. */
    struct Looked
    {
        mode_t mode = 0;
        FolderIdentity identity {};
        std::optional<std::uint64_t> mountId;

        /** Whether the other lies on another mount (a drive, or another mount of a folder of the
            same drive): told by the mounts where both are known, else by the devices. */
        bool isOnOtherMountThan (const Looked& other) const noexcept
        {
            if (mountId.has_value() && other.mountId.has_value())
                return *mountId != *other.mountId;

            return identity.first != other.identity.first;
        }
    };

    /** errno tells why not. */
    std::optional<Looked> lookAt (const char* path)
    {
        struct statx info {};

        if (::statx (AT_FDCWD, path, 0, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0)
            return std::nullopt;

        Looked looked;
        looked.mode = info.stx_mode;
        looked.identity = { makedev (info.stx_dev_major, info.stx_dev_minor), (ino_t) info.stx_ino };

        if ((info.stx_mask & STATX_MNT_ID) != 0)
            looked.mountId = info.stx_mnt_id;

        return looked;
    }

    bool isSymbolicLink (const char* path)
    {
        struct stat info {};
        return ::lstat (path, &info) == 0 && S_ISLNK (info.st_mode);
    }

    struct Folder
    {
        juce::String path;
        int depth;
        Looked looked;
    };

    /** One walk's state. */
    class Walk
    {
    public:
        Walk (const FolderWalker& w) : walker (w) {}

        WalkReport run (const juce::File& start)
        {
            const auto startPath = start.getFullPathName();
            const auto looked = start == juce::File() ? std::nullopt : lookAt (startPath.toByteString().c_str());

            if (! looked.has_value() || ! S_ISDIR (looked->mode))
            {
                report.folderMissing = true;
                return report;
            }

            if (isPseudoFolder (startPath.toByteString().c_str(), looked->identity.first))
            {
                ++report.pseudoFoldersSkipped;
                return report;
            }

            visited.insert (looked->identity);
            queue.push_back ({ startPath, 0, *looked });

            while (! queue.empty() && ! finished())
            {
                const auto folder = std::move (queue.front());
                queue.pop_front();
                readFolder (folder);
            }

            return report;
        }

    private:
        bool finished()
        {
            if (report.entryLimitReached || report.pathLimitReached || report.stopped)
                return true;

            if (walker.shouldStop != nullptr && walker.shouldStop())
                report.stopped = true;

            return report.stopped;
        }

        void readFolder (const Folder& folder)
        {
            auto* stream = ::opendir (folder.path.toByteString().c_str());

            if (stream == nullptr)
            {
                const auto reason = "The folder can't be searched: " + juce::String::fromUTF8 (std::strerror (errno)) + ".";

                if (walker.onUnreadableFolder != nullptr)
                    walker.onUnreadableFolder ({ folder.path, folder.path.fromLastOccurrenceOf ("/", false, false), folder.depth }, reason);

                return;
            }

            while (auto* entry = ::readdir (stream))
            {
                if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                    continue;

                if (report.entriesRead >= walker.limits.maxEntries)
                {
                    report.entryLimitReached = true;
                    break;
                }

                if ((++report.entriesRead & 255) == 0 && finished())
                    break;

                take (folder, *entry);

                if (report.pathLimitReached)
                    break;
            }

            ::closedir (stream);
        }

        void take (const Folder& folder, const dirent& entry)
        {
            FolderWalker::Entry found { joined (folder.path, entry.d_name), {}, folder.depth };
            pathBytes += (juce::int64) found.path.getNumBytesAsUTF8();

            if (pathBytes > walker.limits.maxPathBytes)
            {
                report.pathLimitReached = true;
                return;
            }

            // A plain file's own entry says what it is; anything else may be a link, or come
            // from a file system that does not tell.
            if (entry.d_type == DT_REG)
            {
                tell (walker.onFile, found, entry.d_name);
                return;
            }

            if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
            {
                tell (walker.onOther, found, entry.d_name);
                return;
            }

            const auto path = found.path.toByteString();

            if (const auto looked = lookAt (path.c_str()))
            {
                if (S_ISREG (looked->mode))
                    tell (walker.onFile, found, entry.d_name);
                else if (S_ISDIR (looked->mode))
                    takeFolder (folder, found, entry.d_name, *looked,
                                entry.d_type == DT_LNK || (entry.d_type == DT_UNKNOWN && isSymbolicLink (path.c_str())));
                else
                    tell (walker.onOther, found, entry.d_name);
            }
            else if (entry.d_type == DT_DIR && errno == ENAMETOOLONG)
            {
                // Too deep to look up by its path: still a folder, whose listing then says why
                // it can't be searched. Taken to lie on its folder's mount, as a plain entry does.
                auto tooDeep = folder.looked;
                tooDeep.identity.second = entry.d_ino;
                takeFolder (folder, found, entry.d_name, tooDeep, false);
            }
            else
            {
                tell (walker.onOther, found, entry.d_name);
            }
        }

        void tell (const std::function<void (const FolderWalker::Entry&)>& callback, FolderWalker::Entry& found, const char* name)
        {
            if (callback == nullptr)
                return;

            found.name = juce::String::fromUTF8 (name);
            callback (found);
        }

        /** isLink: the entry is a symbolic link to the folder. */
        void takeFolder (const Folder& folder, FolderWalker::Entry& found, const char* name, const Looked& looked, bool isLink)
        {
            if (walker.recursive && found.depth + 1 > walker.limits.maxDepth)
            {
                report.depthLimitReached = true;
                return;
            }

            if (isPseudoFolder (found.path.toByteString().c_str(), looked.identity.first))
            {
                ++report.pseudoFoldersSkipped;
                return;
            }

            if (walker.recursive && visited.count (looked.identity) > 0)
                return;

            found.name = juce::String::fromUTF8 (name);

            // What the person threw away is no content, wherever the walk meets it: a link may
            // lead into a trash anywhere, which its real location tells, and a mount may show a
            // folder in a trash, which the mount table tells; a folder entered otherwise lies
            // below its own folder, which is no trash.
            const auto reached = isLink                                     ? TrashFolders::Reached::throughLink
                                 : looked.isOnOtherMountThan (folder.looked) ? TrashFolders::Reached::throughMount
                                                                             : TrashFolders::Reached::inside;
            const auto lookedUpBefore = trashFolders.getFoldersLookedUp();
            const auto isTrash = trashFolders.isTrash (folder.path, found.name, looked.identity.first, looked.identity.second, reached,
                                                       looked.mountId);

            // Telling where a link leads looks at the folders above its target, each once: they
            // count as entries read, so that a walk of many links stays within its limits.
            report.entriesRead += trashFolders.getFoldersLookedUp() - lookedUpBefore;

            if (isTrash)
                return;

            if (walker.enterFolder != nullptr && ! walker.enterFolder (found))
                return;

            if (! walker.recursive)
                return;

            visited.insert (looked.identity);
            queue.push_back ({ found.path, found.depth + 1, looked });
        }

        const FolderWalker& walker;
        TrashFolders trashFolders;
        WalkReport report;
        std::set<FolderIdentity> visited;
        std::deque<Folder> queue;
        juce::int64 pathBytes = 0;
    };
} // namespace

juce::String WalkReport::describeLimits (const WalkLimits& limits, const juce::String& what) const
{
    if (entryLimitReached || pathLimitReached)
        return "Only the first " + formatted (entryLimitReached ? limits.maxEntries : entriesRead) + " folder entries were searched: some "
               + what + " may be missing.";

    if (depthLimitReached)
        return "Folders more than " + juce::String (limits.maxDepth) + " levels deep were not searched: some " + what
               + " may be missing.";

    return {};
}

WalkReport FolderWalker::walk (const juce::File& folder) const
{
    return Walk (*this).run (folder);
}

void releaseWorkingMemory (const WalkReport& report)
{
    if (report.entriesRead >= largeWalkEntries)
        ::malloc_trim (0);
}

bool isOnPseudoFileSystem (const juce::String& folderPath)
{
    const auto path = folderPath.toByteString();
    const auto looked = lookAt (path.c_str());
    return looked.has_value() && S_ISDIR (looked->mode) && isPseudoFolder (path.c_str(), looked->identity.first);
}
} // namespace vesk::library
