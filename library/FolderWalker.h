#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::library
{
/** How far one walk may go. */
struct WalkLimits
{
    /** Levels of sub-folders below the walked folder that are entered (1: its own sub-folders). */
    int maxDepth = 32;
    /** Directory entries read by the whole walk, every folder's together. */
    int maxEntries = 500000;
    /** Bytes of the paths the walk hands on or keeps to visit: a tree of long names ends before
        its paths fill the memory. Ordinary trees reach maxEntries long before this. */
    juce::int64 maxPathBytes = 64 << 20;
};

/** How a walk ended. */
struct WalkReport
{
    bool folderMissing = false;         // the walked folder is no folder (or one of a pseudo file system)
    bool depthLimitReached = false;     // a sub-folder below maxDepth was left out
    bool entryLimitReached = false;     // the walk stopped after maxEntries entries
    bool pathLimitReached = false;      // the walk stopped after paths of maxPathBytes
    bool stopped = false;               // its caller asked it to stop
    int entriesRead = 0;
    int pseudoFoldersSkipped = 0;       // folders of /proc, /sys, /dev and the like, not entered

    bool reachedLimit() const noexcept { return depthLimitReached || entryLimitReached || pathLimitReached; }

    /** What the person is told when a limit was reached ("Only the first 500,000 entries ..."),
        the walk's things named by what (such as "presets"); empty when none was. */
    juce::String describeLimits (const WalkLimits&, const juce::String& what) const;
};

/** The one walker of the folders the person names: banks and the banks root, the samples
    folder, the folder an import reads, the folder that holds an IR. Such a folder may be "/",
    a network mount or a tree of millions of entries, so every walk of one goes through here:

    - it never enters a pseudo file system (proc, sysfs, devtmpfs, devpts, cgroup, debugfs and
      their kin, told by the file system's type, and anything on the file systems of /proc,
      /sys and /dev, told by device), whatever path or link leads there;
    - it is bounded: sub-folders deeper than limits.maxDepth are left out and it stops after
      limits.maxEntries entries or paths of limits.maxPathBytes, and the report says which
      happened, for the person to be told;
    - it never enters a trash folder below the walked folder, nor any folder in one, whatever
      link, chain of links or mount leads there (TrashFolders: the home trash, a drive's
      ".Trash" and ".Trash-<uid>" in the top of its file system), so nothing thrown away is
      listed, imported, searched or counted again; the walked folder itself is the caller's
      choice, and walked. It takes the system's mount table at most once, read anew only when
      the mounts changed (MountTable::shared), so a walk costs what it walks however many
      mounts the machine has;
    - it follows symbolic links, but enters each real folder once, so link loops end;
    - it asks shouldStop every few hundred entries and before every folder, so a walk on a
      worker ends soon after its owner asks.

    Folders are walked level by level: everything one level down is seen before anything two
    levels down, so a limit cuts the deepest parts first. Entries come in the order the file
    system gives them; callers sort what they keep. "." and ".." are never reported.
    [any thread] Each walk is independent; a walker object serves one thread at a time. */
class FolderWalker
{
public:
    struct Entry
    {
        juce::String path;      // the walked folder's path joined with the names leading here
        juce::String name;
        int depth = 0;          // 0 for what the walked folder holds directly
    };

    WalkLimits limits;
    /** Whether sub-folders are entered at all. */
    bool recursive = true;
    /** A sub-folder the walk may enter was found (links to folders included; never one of a
        pseudo file system, a trash folder, one beyond maxDepth, or, when recursive, one already
        walked): true walks it. When unset, every such sub-folder is walked. */
    std::function<bool (const Entry&)> enterFolder;
    /** A regular file was found (links to regular files included). */
    std::function<void (const Entry&)> onFile;
    /** An entry that is neither a regular file nor a folder was found: a device, a pipe, a
        socket, a link that leads nowhere, one that can't be looked at. */
    std::function<void (const Entry&)> onOther;
    /** A folder the walk went to read could not be listed; with the reason, for the person. */
    std::function<void (const Entry&, const juce::String& reason)> onUnreadableFolder;
    /** Asked now and then; true ends the walk. */
    std::function<bool()> shouldStop;

    WalkReport walk (const juce::File& folder) const;
};

/** A walk of many entries, with the reading of what it found, leaves its working memory (paths,
    the queue of folders, parsers' texts) free but held by the allocator: this gives it back to
    the system after a walk that read at least largeWalkEntries entries. Call it on the walk's
    thread once the walk is done: a trim of the whole process's heap can take tens of
    milliseconds. [not the message thread] */
void releaseWorkingMemory (const WalkReport&);
constexpr int largeWalkEntries = 20000;

/** Whether the folder at the path lies on a pseudo file system (see FolderWalker), which no
    walk enters. False for anything that is no folder. [any thread] */
bool isOnPseudoFileSystem (const juce::String& folderPath);
} // namespace vesk::library
