#include "library/Trash.h"

#include "library/LibraryFiles.h"
#include "library/MountTable.h"
#include "processor/FolderMaking.h"
#include "processor/GlobalSettings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

    /** Which mounted file system a path lies on (links followed): the device, and the mount
        itself where the system tells it. Both count, as they do for a move: two mounts of one
        file system (a bind mount) are two, and so are two volumes of a file system that keeps
        several under one mount, each with a device number of its own. */
    struct Mount
    {
        std::uint64_t id = 0;
        dev_t device = 0;
        bool hasId = false;
        std::uint64_t inode = 0;    // of the path looked at

        bool isSameAs (const Mount& other) const noexcept
        {
            return device == other.device && (! hasId || ! other.hasId || id == other.id);
        }

        /** The mount alone, as a move sees it: a move within one mount works across the
            volumes of a file system that keeps several under it. */
        bool isSameMountAs (const Mount& other) const noexcept
        {
            return hasId && other.hasId ? id == other.id : device == other.device;
        }
    };

    std::optional<Mount> mountOf (const juce::String& path, int flags = 0)
    {
        struct statx info {};

        if (::statx (AT_FDCWD, path.toByteString().c_str(), flags, STATX_MNT_ID | STATX_INO, &info) != 0)
            return std::nullopt;

        return Mount { info.stx_mnt_id, makedev (info.stx_dev_major, info.stx_dev_minor), (info.stx_mask & STATX_MNT_ID) != 0,
                       info.stx_ino };
    }

    /** The folder above the one at the path, as the system finds it: through the real folder,
        whatever links the path runs through. */
    juce::String folderAbove (const juce::String& folderPath)
    {
        return (folderPath == "/" ? juce::String() : folderPath) + "/..";
    }

    /** Whether a drive is mounted on the folder at the real path itself, which the system never
        moves (a rename of it fails with EBUSY). */
    bool isMountPoint (const juce::String& realPath)
    {
        const auto own = mountOf (realPath, AT_SYMLINK_NOFOLLOW);
        const auto above = mountOf (folderAbove (realPath));
        return own.has_value() && above.has_value() && ! own->isSameMountAs (*above);
    }

    /** The mount of the folder at the path (which may run through links) when the folder is
        the top folder of that mount, as topFolderOf finds it: the folder above it lies on another
        mount, or there is none above it. */
    std::optional<Mount> mountWhoseTopIs (const juce::String& folderPath)
    {
        const auto folder = mountOf (folderPath);
        const auto above = mountOf (folderAbove (folderPath));

        if (! folder.has_value() || ! above.has_value())
            return std::nullopt;

        if ((above->device == folder->device && above->inode == folder->inode) || ! above->isSameAs (*folder))
            return folder;

        return std::nullopt;
    }

    /** A mount point inside the folder at the real path, whatever mount it is reached by, as
        the mount table has it now; empty when there is none, or no table to tell. */
    juce::String findMountPointInside (const juce::String& realPath, const MountTable& table)
    {
        const auto folder = mountOf (realPath, AT_SYMLINK_NOFOLLOW);
        const auto* shown = table.findShowing (realPath, folder.has_value() && folder->hasId ? &folder->id : nullptr);

        if (shown == nullptr)
            return {};

        const auto location = MountTable::locationInFileSystem (*shown, realPath);

        if (location.isEmpty())
            return {};

        const auto* below = table.findMountBelow (shown->device, location);
        return below != nullptr ? below->mountPoint : juce::String();
    }

    /** ".Trash", or ".Trash-" and a user's number as the system writes it. */
    bool isDriveTrashName (const juce::String& name)
    {
        if (name == ".Trash")
            return true;

        if (! name.startsWith (".Trash-"))
            return false;

        const auto uid = name.substring (7);

        return uid.isNotEmpty() && uid.length() <= 10 && uid.containsOnly ("0123456789") && (uid == "0" || ! uid.startsWithChar ('0'))
               && uid.getLargeIntValue() < (juce::int64) std::numeric_limits<uid_t>::max();
    }

    /** The mount of the folder, or of the nearest folder above it that exists. */
    std::optional<Mount> mountOfNearest (juce::File folder)
    {
        for (;; folder = folder.getParentDirectory())
        {
            if (const auto mount = mountOf (folder.getFullPathName()))
                return mount;

            if (folder == folder.getParentDirectory())
                return std::nullopt;
        }
    }

    /** The top folder of the mount that holds the real folder path: the highest folder above it
        (or the folder itself) on the same mount. */
    juce::String topFolderOf (const juce::String& realFolder, const Mount& mount)
    {
        auto top = juce::File (realFolder);

        while (top != top.getParentDirectory())
        {
            const auto above = mountOf (top.getParentDirectory().getFullPathName());

            if (! above.has_value() || ! above->isSameAs (mount))
                break;

            top = top.getParentDirectory();
        }

        return top.getFullPathName();
    }

    /** A trash: its folder, and the top folder of its drive that the entries' paths are
        relative to (empty for the home trash, whose entries hold full paths). */
    struct TrashPlace
    {
        juce::File folder;
        juce::String topFolder;
    };

    /** Who may own a trash folder: on the user's own drive, whatever folder is there serves (a
        link to one too); on a drive that others may use, only a folder of the user's own that is
        no link, so that no one else can give the user a trash they can read. */
    enum class Check { folderOnly, ownFolderOnly };

    /** Makes the trash folder private to the user (mode 0700) when missing and checks it can
        serve; why not when it can't. */
    juce::String makeTrashFolder (const juce::File& folder, Check check)
    {
        const auto path = folder.getFullPathName().toByteString();

        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return "The trash folder \"" + folder.getFullPathName() + "\" can't be made: " + kestra::describeFolderProblem (errno) + ".";

        struct stat info {};
        const auto looked = check == Check::folderOnly ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info);

        if (looked != 0)
            return "The trash folder \"" + folder.getFullPathName() + "\" can't be made: " + describeError (errno) + ".";

        if (S_ISLNK (info.st_mode))
            return "The trash folder \"" + folder.getFullPathName() + "\" is a symbolic link, so nothing is moved into it.";

        if (! S_ISDIR (info.st_mode))
            return "The trash folder \"" + folder.getFullPathName() + "\" can't be made: " + kestra::describeFolderProblem (ENOTDIR) + ".";

        if (check == Check::ownFolderOnly && info.st_uid != ::getuid())
            return "The trash folder \"" + folder.getFullPathName() + "\" belongs to another user, so nothing is moved into it.";

        return {};
    }

    /** Makes the trash folder, then its files/ and info/. */
    juce::String makeTrash (const juce::File& trash, Check check)
    {
        for (const auto& folder : { trash, trash.getChildFile ("files"), trash.getChildFile ("info") })
            if (const auto problem = makeTrashFolder (folder, check); problem.isNotEmpty())
                return problem;

        return {};
    }

    /** The trash of the drive whose top folder is topFolder, as the desktop's trash layout has
        it: "$top/.Trash/$uid" when an administrator made "$top/.Trash" for everyone (a folder,
        no link, with the sticky bit, so that no user can take another's), else the user's own
        "$top/.Trash-$uid". Problem: why neither can serve. */
    std::optional<TrashPlace> findDriveTrash (const juce::String& topFolder, juce::String& problem)
    {
        const juce::File top (topFolder);
        const auto uid = juce::String ((juce::int64) ::getuid());
        const auto shared = childOf (top, ".Trash");
        struct stat info {};

        if (::lstat (shared.getFullPathName().toByteString().c_str(), &info) == 0 && S_ISDIR (info.st_mode)
            && (info.st_mode & S_ISVTX) != 0)
        {
            if (const auto own = childOf (shared, uid); makeTrash (own, Check::ownFolderOnly).isEmpty())
                return TrashPlace { own, topFolder };
        }

        const auto own = childOf (top, ".Trash-" + uid);

        if (problem = makeTrash (own, Check::ownFolderOnly); problem.isNotEmpty())
            return std::nullopt;

        return TrashPlace { own, topFolder };
    }

    /** The trash for an item whose directory entry lies in the real folder: the home trash when
        the item is on the home trash's drive (a move between drives can't be made in one step),
        else the trash of the item's own drive. */
    std::optional<TrashPlace> findTrashFor (const juce::String& realFolder, juce::String& problem)
    {
        const auto home = getHomeTrashFolder();
        const auto itemMount = mountOf (realFolder);
        const auto homeMount = mountOfNearest (home);

        if (! itemMount.has_value() || ! homeMount.has_value() || itemMount->isSameAs (*homeMount))
        {
            if (const auto made = kestra::makeFolders (home.getParentDirectory()); ! made.succeeded())
            {
                problem = "The trash folder \"" + home.getFullPathName() + "\" can't be made. " + made.describeFailure();
                return std::nullopt;
            }

            if (problem = makeTrash (home, Check::folderOnly); problem.isNotEmpty())
                return std::nullopt;

            return TrashPlace { home, {} };
        }

        return findDriveTrash (topFolderOf (realFolder, *itemMount), problem);
    }

    juce::String candidateName (const juce::File& item, bool isFolder, int attempt)
    {
        if (attempt == 1)
            return item.getFileName();

        if (isFolder || item.getFileExtension().isEmpty())
            return item.getFileName() + "." + juce::String (attempt);

        return item.getFileNameWithoutExtension() + "." + juce::String (attempt) + item.getFileExtension();
    }

    juce::String describeEntryProblem (const juce::File& entry, int error)
    {
        return "The trash entry \"" + entry.getFullPathName() + "\" can't be written: " + describeError (error) + ".";
    }

    /** Writes the whole text; 0, or the system's error number. */
    int writeEntry (int descriptor, const juce::String& text)
    {
        const auto size = text.getNumBytesAsUTF8();
        const auto written = ::write (descriptor, text.toRawUTF8(), size);

        if (written == (ssize_t) size)
            return 0;

        // Part of it went: the disk took no more.
        return written < 0 ? errno : ENOSPC;
    }
} // namespace

juce::File getHomeTrashFolder()
{
    return juce::File (kestra::getDataHomePath() + "/Trash");
}

namespace
{
    /** Whether the real folder lies on a mount that shows a folder inside a file system (a bind
        mount of a sub-folder) and not on the home trash's mount. A drive's trash lies at the top
        of its file system, which a move can't reach from such a mount, and a trash at the top of
        the mount itself would be an ordinary folder to every walk of the library (and to the
        desktop): what went there would come back into the lists. */
    template <typename TableNow>
    bool liesOnMountOfInnerFolder (const juce::String& realFolder, TableNow&& tableNow)
    {
        const auto itemMount = mountOf (realFolder);
        const auto homeMount = mountOfNearest (getHomeTrashFolder());

        if (! itemMount.has_value() || ! itemMount->hasId || (homeMount.has_value() && itemMount->isSameAs (*homeMount)))
            return false;

        const auto* entry = tableNow().findById (itemMount->id);
        return entry != nullptr && ! entry->showsWholeFileSystem();
    }

    /** Looks at the item a move into the trash is asked for: its own entry (info) and where that
        really is (originalPath). Fails for an item that is not there or can never go. */
    juce::Result lookAtItemToTrash (const juce::File& item, struct stat& info, juce::String& originalPath)
    {
        if (item == juce::File() || ::lstat (item.getFullPathName().toByteString().c_str(), &info) != 0)
            return juce::Result::fail ("\"" + item.getFullPathName() + "\" does not exist.");

        const auto location = realLocationOf (item);
        originalPath = location.isNotEmpty() ? location : item.getFullPathName();

        const auto refuse = [&item] (const juce::String& why)
        {
            return juce::Result::fail ("\"" + item.getFullPathName() + "\" " + why + ", so it can't be moved into the trash. Nothing was deleted.");
        };

        const auto isFolder = S_ISDIR (info.st_mode);

        // The mount table as it is now, read at most once for the look (a few milliseconds with
        // thousands of mounts).
        std::optional<MountTable> table;
        const auto tableNow = [&table]() -> const MountTable&
        {
            if (! table.has_value())
                table.emplace (MountTable::read());

            return *table;
        };

        if (isFolder && isMountPoint (originalPath))
            return refuse ("is the top folder of a drive (a drive is mounted there)");

        // A drive mounted inside would go with the folder, and emptying the trash would erase it.
        if (isFolder)
            if (const auto inside = findMountPointInside (originalPath, tableNow()); inside.isNotEmpty())
                return refuse ("holds a drive mounted inside it, at \"" + inside + "\"");

        if (liesOnMountOfInnerFolder (juce::File (originalPath).getParentDirectory().getFullPathName(), tableNow))
            return refuse ("lies in a folder mounted from inside a drive, not from the drive's top, where the drive's trash would be");

        return juce::Result::ok();
    }
} // namespace

juce::Result checkCanGoToTrash (const juce::File& item)
{
    struct stat info {};
    juce::String originalPath;
    return lookAtItemToTrash (item, info, originalPath);
}

juce::Result moveToTrash (const juce::File& item)
{
    struct stat itemInfo {};
    juce::String originalPath;

    if (const auto looked = lookAtItemToTrash (item, itemInfo, originalPath); looked.failed())
        return looked;

    juce::String problem;
    const auto trash = findTrashFor (juce::File (originalPath).getParentDirectory().getFullPathName(), problem);

    const auto refuse = [&item] (const juce::String& why)
    {
        return juce::Result::fail ("\"" + item.getFullPathName() + "\" can't be moved into the trash" + why);
    };

    if (! trash.has_value())
        return refuse (". " + problem);

    const auto filesFolder = trash->folder.getChildFile ("files");
    const auto infoFolder = trash->folder.getChildFile ("info");

    // A drive's own trash records where the item was relative to the drive's top folder, so
    // that the desktop puts it back wherever the drive is mounted next.
    const auto& top = trash->topFolder;
    const auto recordedPath = top.isEmpty() ? originalPath : originalPath.substring (top == "/" ? 1 : top.length() + 1);
    const auto entryText = "[Trash Info]\nPath=" + escapePath (recordedPath) + "\nDeletionDate="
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

            return refuse (". " + describeEntryProblem (entry, errno));
        }

        auto error = writeEntry (descriptor, entryText);

        if (::close (descriptor) != 0 && error == 0)
            error = errno;

        if (error != 0)
        {
            entry.deleteFile();
            return refuse (". " + describeEntryProblem (entry, error));
        }

        const auto moved = moveWithoutReplacing (item, childOf (filesFolder, name), &error);

        if (moved.wasOk())
            return moved;

        entry.deleteFile();

        if (error == EEXIST)
            continue;

        if (error == EXDEV)
            return juce::Result::fail ("\"" + item.getFullPathName() + "\" is on another drive than the trash folder, so it can't be moved into the trash.");

        return refuse (": " + moved.getErrorMessage() + ".");
    }

    return juce::Result::fail ("The trash holds too many items named \"" + item.getFileName() + "\".");
}

//==============================================================================
namespace
{
    juce::String parentPathOf (const juce::String& path)
    {
        const auto parent = path.upToLastOccurrenceOf ("/", false, false);
        return parent.isEmpty() ? juce::String ("/") : parent;
    }

    /** Whether the path of a file system's folder lies in a drive's trash below the top: the
        first folder below the top is named as one. */
    bool liesInDriveTrashBelow (const juce::String& path, const juce::String& top)
    {
        const auto prefix = top == "/" ? top : top + "/";

        return path.startsWith (prefix) && isDriveTrashName (path.substring (prefix.length()).upToFirstOccurrenceOf ("/", false, false));
    }
} // namespace

TrashFolders::TrashFolders() = default;
TrashFolders::~TrashFolders() = default;

const MountTable& TrashFolders::getMountTable()
{
    if (mountTable != nullptr)
        return *mountTable;

    mountTable = MountTable::shared();

    // The mounts that show a folder in a trash, found once for the walk, so that each mount it
    // meets is told by a look in a set that is nearly always empty: a drive's trash lies right
    // below the top of its file system, the home trash wherever it is.
    for (const auto* mount : mountTable->findRootsStartingWith ("/.Trash"))
        if (liesInDriveTrashBelow (mount->root, "/"))
            mountsOfTrashFolders.insert (mount->id);

    const auto home = realPathOf (getHomeTrashFolder());
    const auto homeMount = home.isEmpty() ? std::nullopt : mountOf (home);
    const auto* homeEntry = homeMount.has_value() && homeMount->hasId ? mountTable->findById (homeMount->id) : nullptr;
    const auto location = homeEntry != nullptr ? MountTable::locationInFileSystem (*homeEntry, home) : juce::String();

    if (location.isNotEmpty())
    {
        const auto inside = location == "/" ? location : location + "/";

        for (const auto* mount : mountTable->findRootsStartingWith (location))
            if (mount->device == homeEntry->device && ! mount->showsWholeFileSystem()
                && (mount->root == location || mount->root.startsWith (inside)))
                mountsOfTrashFolders.insert (mount->id);
    }

    return *mountTable;
}

bool TrashFolders::isMountOfTrashFolder (std::uint64_t mountId)
{
    getMountTable();
    return mountsOfTrashFolders.count (mountId) > 0;
}

bool TrashFolders::isTopFolderOfDrive (const juce::String& folderPath)
{
    const auto mount = mountWhoseTopIs (folderPath);

    if (! mount.has_value())
        return false;

    if (! mount->hasId)
        return true;

    // Only a file system's own top holds its trashes: a mount of a folder inside it shows none.
    const auto* entry = getMountTable().findById (mount->id);
    return entry == nullptr || entry->showsWholeFileSystem();
}

bool TrashFolders::isHomeTrash (dev_t device, ino_t inode)
{
    if (! homeTrashLookedUp)
    {
        homeTrashLookedUp = true;
        struct stat info {};

        if (::stat (getHomeTrashFolder().getFullPathName().toByteString().c_str(), &info) == 0 && S_ISDIR (info.st_mode))
            homeTrash = std::make_pair (info.st_dev, info.st_ino);
    }

    return homeTrash.has_value() && homeTrash->first == device && homeTrash->second == inode;
}

bool TrashFolders::liesInTrash (const juce::String& folderPath)
{
    const auto real = realPathOf (juce::File (folderPath));

    if (real.isEmpty())
        return false;

    // The real folder and those above it, up to the first one judged before (or the top): each
    // is a trash itself, or lies in one when one above it does.
    struct Step
    {
        juce::String path;
        Mount mount;
    };

    std::vector<Step> steps;
    std::optional<Mount> judgedMount;
    auto inTrash = false;

    for (auto path = real;; path = parentPathOf (path))
    {
        const auto mount = mountOf (path);
        ++foldersLookedUp;

        if (! mount.has_value())
            break;

        if (const auto judged = liesInTrashByFolder.find ({ mount->device, (ino_t) mount->inode }); judged != liesInTrashByFolder.end())
        {
            inTrash = judged->second;
            judgedMount = mount;
            break;
        }

        steps.push_back ({ path, *mount });

        if (path == "/")
            break;
    }

    for (auto i = steps.size(); i-- > 0;)
    {
        const auto& step = steps[i];
        const auto* above = i + 1 < steps.size() ? &steps[i + 1].mount : (judgedMount.has_value() ? &*judgedMount : nullptr);

        // A mount of a folder that lies in a trash (a folder mounted again elsewhere) shows the
        // trash's content wherever it is mounted.
        inTrash = inTrash || isHomeTrash (step.mount.device, (ino_t) step.mount.inode)
                  || (isDriveTrashName (step.path.fromLastOccurrenceOf ("/", false, false)) && isTopFolderOfDrive (parentPathOf (step.path)))
                  || (above != nullptr && step.mount.hasId && ! step.mount.isSameMountAs (*above) && isMountOfTrashFolder (step.mount.id));

        liesInTrashByFolder[{ step.mount.device, (ino_t) step.mount.inode }] = inTrash;
    }

    return inTrash;
}

bool TrashFolders::isTrash (const juce::String& containingFolder, const juce::String& name, dev_t device, ino_t inode, Reached reached,
                            std::optional<std::uint64_t> mountId)
{
    if (reached == Reached::throughLink)
        return liesInTrash ((containingFolder == "/" ? juce::String() : containingFolder) + "/" + name);

    // The folder lies in containingFolder, which is no trash: it is one itself only as the home
    // trash, a drive's trash in the drive's top, or a mount of a folder in a trash.
    return isHomeTrash (device, inode) || (isDriveTrashName (name) && isTopFolderOfDrive (containingFolder))
           || (reached == Reached::throughMount && mountId.has_value() && isMountOfTrashFolder (*mountId));
}
} // namespace vesk::library
