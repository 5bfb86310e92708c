#pragma once

#include "library/MountTable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/types.h>
#include <utility>

namespace vesk::library
{
/** The user's home trash as the desktop's trash layout has it: "Trash" in the data home
    (kestra::getDataHomePath, the folder the user data folder lies in too). */
juce::File getHomeTrashFolder();

/** Moves a file, a folder (whole) or a symbolic link (the link, not what it names) into the
    trash, as the desktop's trash layout has it: "files/" receives the item, "info/" a
    ".trashinfo" entry with the original path and the deletion date, so the desktop can put it
    back. An item on the home trash's drive goes to the home trash (its entry holds the full
    path); an item on another drive (a second disk, a USB stick, a share) goes to that drive's
    own trash in its top folder, so that it is moved, never copied: "$top/.Trash/$uid" when an
    administrator made "$top/.Trash" for everyone (a folder, no link, with the sticky bit), else
    the user's own "$top/.Trash-$uid" (its entry holds the path relative to $top). The trash
    folders are made private (0700) when missing; a drive's trash folder that is a link or
    another user's is not used. A name already in the trash gets a number ("Hall.2.mvp").
    Nothing is ever erased: an item that can't be moved (no trash can be made on its drive, no
    permission, ...) stays where it is, and the result says why in the system's words. A folder
    a drive is mounted on (a stick mounted where a bank lives) can't leave its place at all, and
    one with a drive (or a folder mounted again) anywhere inside it would take that drive along,
    for emptying the trash to erase: both are refused before anything is touched, with a result
    that says so in plain words. So is an item on a mount that shows a folder inside a drive (a
    bind mount of a sub-folder), unless that is the home trash's mount: the drive's trash lies at
    the top of its file system, out of the move's reach. [any thread] */
juce::Result moveToTrash (const juce::File& item);

/** Whether the item can go into the trash at all, for a caller to tell before it asks the
    person: fails, with moveToTrash's words, for an item that is not there, for a folder a drive
    is mounted on, for one with a drive mounted inside it and for an item on a mount of a folder
    inside a drive (told by the mount table, read once: nothing below the folder is walked). A move may still fail for what only the move meets
    (no trash can be made, no permission, ...). [any thread] */
juce::Result checkCanGoToTrash (const juce::File& item);

/** Tells the trash folders apart from the person's content, so that no walk of the library
    lists, imports, searches or counts what was thrown away: the home trash, and a drive's own
    trashes in the top folder of its file system, ".Trash" and ".Trash-<uid>" of any user, with
    everything in them, whatever path, link, chain of links or mount of a folder leads there. A
    drive's trash lands inside a bank whose folder is the top of its drive. Anything else is
    content, a folder of a similar name ("Trash" elsewhere, ".Trash-1000" below a drive's top or
    at the top of a mount that shows a folder inside a file system, ".Trash-old") included.
    One serves one walk on one thread: it takes the mount table once, when first needed (the
    process's shared one, MountTable::shared), looks the home trash up once, and the real
    folders it looks at to tell where a link leads once each; every question about a mount then
    costs the same however many mounts there are. */
class TrashFolders
{
public:
    TrashFolders();
    ~TrashFolders();

    /** How a walk came to a folder from the folder that holds it. */
    enum class Reached
    {
        inside,         // an ordinary folder of the same mount
        throughMount,   // a mount starts there: a drive, or a folder mounted again
        throughLink     // a symbolic link to a folder, which may lie anywhere
    };

    /** Whether the folder named name inside containingFolder (a path that may run through
        links), whose identity (links followed) is device and inode, is a trash folder or lies in
        one. containingFolder is taken to be no trash. A folder reached through a link is judged
        by its real location, which takes a look at the folders above it that were not looked at
        before; one reached through a mount (mountId, where the system tells it) by the folder
        of its file system the mount shows. Otherwise only the folder itself is looked at, on
        the disk only for the home trash's identity and for a folder named as a drive's trash. */
    bool isTrash (const juce::String& containingFolder, const juce::String& name, dev_t device, ino_t inode, Reached reached,
                  std::optional<std::uint64_t> mountId = {});

    /** Folders looked at on the disk so far to tell where links lead. */
    int getFoldersLookedUp() const noexcept { return foldersLookedUp; }

private:
    bool isHomeTrash (dev_t device, ino_t inode);
    bool isTopFolderOfDrive (const juce::String& folderPath);
    bool liesInTrash (const juce::String& folderPath);
    bool isMountOfTrashFolder (std::uint64_t mountId);
    const MountTable& getMountTable();

    bool homeTrashLookedUp = false;
    std::optional<std::pair<dev_t, ino_t>> homeTrash;
    std::map<std::pair<dev_t, ino_t>, bool> liesInTrashByFolder;   // the verdicts of the real folders looked at
    int foldersLookedUp = 0;
    std::shared_ptr<const MountTable> mountTable;                   // taken when first needed
    std::set<std::uint64_t> mountsOfTrashFolders;                   // of mountTable: those that show a folder in a trash
};
} // namespace vesk::library
