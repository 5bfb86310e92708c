#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
    a drive is mounted on (a stick mounted where a bank lives) can't leave its place at all: it
    is refused before anything is touched, with a result that says so in plain words.
    [any thread] */
juce::Result moveToTrash (const juce::File& item);

/** Whether the item can go into the trash at all, for a caller to tell before it asks the
    person: fails, with moveToTrash's words, for an item that is not there and for a folder a
    drive is mounted on. A move may still fail for what only the move meets (no trash can be
    made, no permission, ...). [any thread] */
juce::Result checkCanGoToTrash (const juce::File& item);

/** Tells the trash folders apart from the person's content, so that no walk of the library
    lists, imports, searches or counts what was thrown away: the home trash, and a drive's own
    trashes in its top folder, ".Trash" and ".Trash-<uid>" of any user, with everything in them,
    whatever path, link, chain of links or mount of a folder leads there. A drive's trash lands
    inside a bank whose folder is the top of its drive. Anything else is content, a folder of a
    similar name ("Trash" elsewhere, ".Trash-1000" below a drive's top, ".Trash-old") included.
    One serves one walk on one thread: it looks the home trash up once, when first asked, and
    the real folders it looks at to tell where a link or a mount leads once each. */
class TrashFolders
{
public:
    TrashFolders();
    ~TrashFolders();

    /** Whether the folder named name inside containingFolder (a path that may run through
        links), whose identity (links followed) is device and inode, is a trash folder or lies in
        one. leadsElsewhere: the entry is a symbolic link to the folder, or a mount (a drive, or
        a folder mounted again) starts there, so that the folder may lie anywhere: its real
        location decides, which takes a look at the folders above it that were not looked at
        before. Otherwise the folder lies in containingFolder, taken to be no trash: only the
        folder itself is looked at, on the disk only for the home trash's identity and for a
        folder named as a drive's trash. */
    bool isTrash (const juce::String& containingFolder, const juce::String& name, dev_t device, ino_t inode, bool leadsElsewhere);

    /** Folders looked at on the disk so far to tell where links and mounts lead. */
    int getFoldersLookedUp() const noexcept { return foldersLookedUp; }

private:
    struct MountTable;

    bool isHomeTrash (dev_t device, ino_t inode);
    bool liesInTrash (const juce::String& folderPath);
    bool isMountOfTrashFolder (std::uint64_t mountId);
    const MountTable& getMountTable();

    bool homeTrashLookedUp = false;
    std::optional<std::pair<dev_t, ino_t>> homeTrash;
    std::map<std::pair<dev_t, ino_t>, bool> liesInTrashByFolder;   // the verdicts of the real folders looked at
    int foldersLookedUp = 0;
    std::unique_ptr<MountTable> mountTable;                        // read when first needed
};
} // namespace vesk::library
