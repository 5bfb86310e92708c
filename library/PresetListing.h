#pragma once

#include "library/FolderWalker.h"
#include "library/PresetInfo.h"

#include <ctime>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace vesk::library
{
/** What tells one content of a file from another: its identity, size and times. */
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {}, changed {};

    /** The file's stamp now; an unknown one (inode 0) when it can't be looked at. */
    static FileStamp of (const juce::String& path);

    bool isKnown() const noexcept { return inode != 0; }
    bool operator== (const FileStamp& other) const noexcept;
};

/** One preset file as the preset table keeps it: what the table shows, searches and filters. */
struct PresetRecord
{
    juce::String path;                  // full path of the preset file
    juce::String name;                  // its file name without extension
    PresetInfo info;                    // what the file stores (see readPresetInfo)
    juce::String waveFile, waveFile2;   // info's IR paths resolved, when they name an existing file; else empty
    FileStamp stamp;                    // of the file when it was read
};

using PresetRecords = std::vector<PresetRecord>;

/** What a listing lists. */
struct BankListingRequest
{
    juce::File folder;
    bool recursive = false;             // the presets of every sub-folder too
    WalkLimits limits;
    /** Records of an earlier listing: a file whose stamp is unchanged is taken from here
        instead of being read again. */
    std::shared_ptr<const PresetRecords> known;
};

/** Lists a bank folder on the calling thread: walks it (a FolderWalker within request.limits;
    preset files are regular files ending in ".mvp" whose names do not begin with "."), puts
    the files in natural order of their file names (case ignored; sub-folders interleave), then
    reads them in that order and hands the records to onBatch as they are read: a first batch
    of a few, so that a table shows rows at once, then about every batchIntervalMs. Values
    that many presets share are kept once. shouldStop ends it early (what was handed on
    stays handed on). [any thread] */
WalkReport listBank (const BankListingRequest& request, const std::function<bool()>& shouldStop,
                     const std::function<void (PresetRecords&& batch)>& onBatch);

constexpr int firstBatchRecords = 64;
constexpr int batchIntervalMs = 100;
} // namespace vesk::library
