#pragma once

#include <juce_core/juce_core.h>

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

/** Tells the trash folders apart from the person's content, so that no walk of the library
    lists, imports, searches or counts what was thrown away: the home trash, by its real
    location (whatever path or link leads there), and a drive's own trashes in its top folder,
    ".Trash" and ".Trash-<uid>" of any user. A drive's trash lands inside a bank whose folder is
    the top of its drive. Anything else is content, a folder of a similar name ("Trash" elsewhere,
    ".Trash-1000" below a drive's top, ".Trash-old") included.
    One serves one walk on one thread: it looks the home trash up once, when first asked. */
class TrashFolders
{
public:
    /** Whether the folder named name inside containingFolder (a path that may run through
        links), whose identity (links followed) is device and inode, is a trash folder. Looks at
        the disk only for the home trash's identity and for a folder named as a drive's trash. */
    bool isTrash (const juce::String& containingFolder, const juce::String& name, dev_t device, ino_t inode);

private:
    bool homeTrashLookedUp = false;
    std::optional<std::pair<dev_t, ino_t>> homeTrash;
};
} // namespace vesk::library
