#pragma once

#include <juce_core/juce_core.h>

/** The atomic writer's temporary files: hidden files named ".write-<hex digits>.tmp" in the
    target's folder. Each is locked (an open file description lock, which holds against other
    threads of this process as much as against other processes) from the moment it is made
    until its writer has moved it onto its target or removed it, so that a temporary whose lock
    can be taken belongs to no writer: one left by a write that was killed. Such a temporary is
    removed by the next writer in that folder.
*/
namespace kestra::WriterTemporaries
{
/** Whether the name is one a writer gives its temporary file. */
bool isTemporaryName (const char* name) noexcept;

/** Makes a new temporary file in the folder (path: the folder's path, "" for the root), open
    for writing, locked when the file system keeps locks, with the mode any new file gets
    (the umask applies). Returns its descriptor and sets path, or -1 with errno set. */
int createHeld (const juce::String& folderPath, juce::String& path);

/** A temporary no writer holds is stale only once it has not changed for this long: a writer
    that takes no lock (an older build of this system, a share whose locks other machines do not
    see) is still writing to one it changed a moment ago. */
constexpr int staleAfterSeconds = 10 * 60;

/** Removes the temporaries in the folder (given by an open descriptor) that no writer holds and
    that have not changed for staleAfterSeconds. One whose lock can't be tried (a file system
    without locks, another user's file) is left alone. Returns how many were removed.

    The folder is listed again only when a temporary may have gone stale there since: after
    staleAfterSeconds, or once the youngest one it kept for its age may be stale; one it kept for
    another reason (a writer holds it, it can't be opened) has the next write look again. */
int removeStale (int folderDescriptor);

/** Builds what removeStale keeps for the whole process now. An object of static duration that
    still writes as it is destroyed (the settings worker's last write) calls it from its
    constructor: built first, that keeping is destroyed after it. */
void prepare();
} // namespace kestra::WriterTemporaries
