#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk::library
{
/** A mount as the system's mount table lists it. */
struct MountEntry
{
    std::uint64_t id = 0;       // as the system tells a file's mount (statx's mount id)
    std::uint64_t parentId = 0; // the mount it is mounted on
    dev_t device = 0;           // of its file system, as the table has it (stat may tell another for a volume inside)
    juce::String root;          // the folder of that file system it shows: "/" for the whole
    juce::String mountPoint;    // where it shows it

    /** Whether it shows its file system from the file system's own top (a drive mounted, or such
        a mount of it mounted again), not a folder inside it (a bind mount of a sub-folder). */
    bool showsWholeFileSystem() const { return root == "/"; }
};

/** The mounts the calling thread sees (a thread may have mounts of its own), read once and
    looked up by mount, by mount point, and by where in its file system a mount point lies, so
    that each question costs the same however many mounts there are. The table comes from
    outside: at most maxMounts lines and maxBytes bytes of it are read. [any thread] A table
    does not change once read: any number of threads may ask it at once. */
class MountTable
{
public:
    static constexpr int maxMounts = 100000;
    static constexpr size_t maxBytes = 64u << 20;

    /** The table as the calling thread sees it now; empty where the system has none. Reading
        it costs the system a few microseconds a mount (tens of milliseconds for thousands). */
    static MountTable read();

    /** The table as the calling thread sees it, read at most maxAgeMs ago and shared by every
        thread of the process: read again only when a mount came or went since (the system
        tells that), the thread sees other mounts (a namespace of its own), or it grew older.
        What the table says about the folders mounted (their paths in their file systems)
        follows a move of those folders only when it is read again: what must hold at once
        (the check before a deletion) reads its own. [any thread] Never waits for a reading. */
    static std::shared_ptr<const MountTable> shared();
    static constexpr double maxAgeMs = 2000.0;

    MountTable (MountTable&&) noexcept = default;
    MountTable& operator= (MountTable&&) noexcept = default;

    const std::vector<MountEntry>& getMounts() const noexcept { return mounts; }

    /** The mount of that id; nullptr when the table has none. */
    const MountEntry* findById (std::uint64_t id) const;

    /** The mount that shows the folder at the path (links resolved): the one of the given id
        when the system told it (statx), else the last one mounted at the longest mount point
        that holds the path. nullptr when none does. */
    const MountEntry* findShowing (const juce::String& realPath, const std::uint64_t* mountId) const;

    /** Where the folder at realPath, shown by the mount, lies in the mount's file system: the
        mount's root joined with the rest of the path below the mount point. Empty when the path
        does not lie below the mount point. */
    static juce::String locationInFileSystem (const MountEntry& mount, const juce::String& realPath);

    /** The mounts whose root (MountEntry::root) begins with the prefix, byte for byte: those
        that show a folder at or inside a given folder of some file system, with others whose
        root merely begins alike. */
    std::vector<const MountEntry*> findRootsStartingWith (const juce::String& prefix) const;

    /** A mount whose mount point lies inside the folder at that location of the file system
        of that device (MountEntry::device), the folder itself not counted, however the folder
        is reached: a mount of a folder shows none of the mounts below that folder, yet they
        are there. nullptr when there is none. */
    const MountEntry* findMountBelow (dev_t device, const juce::String& location) const;

private:
    /** A table of the given mounts, in the order the system lists them. */
    explicit MountTable (std::vector<MountEntry> mounts);

    /** The table from the open table file. */
    static MountTable readFrom (int descriptor);

    std::vector<MountEntry> mounts;
    std::unordered_map<std::uint64_t, size_t> byId;
    std::unordered_map<std::string, size_t> byMountPoint;                          // the last one mounted at each
    std::vector<std::pair<std::pair<dev_t, std::string>, size_t>> byLocation;     // of the mount points, sorted
    std::vector<std::pair<std::string, size_t>> byRoot;                             // sorted
};
} // namespace vesk::library
