#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace vesk::library
{
/** A mount as the system's mount table lists it. */
struct MountEntry
{
    std::uint64_t id = 0;       // as the system tells a file's mount (statx's mount id)
    dev_t device = 0;           // of its file system
    juce::String root;          // the folder of that file system it shows: "/" for the whole
    juce::String mountPoint;    // where it shows it
};

/** The mounts the calling thread sees (a thread may have mounts of its own), in the table's
    order, at most 100,000 of them; none where the system has no table. [any thread] */
std::vector<MountEntry> readMountTable();
} // namespace vesk::library
