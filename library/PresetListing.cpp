/*
 * Lists the preset files of a bank for the table. A FolderWalker first collects the paths, which
 * are sorted by file name. Each file's stat stamp is then compared with the record of an earlier
 * listing: an unchanged file reuses that record, and any other is read again through
 * readPresetInfo. The IR paths are resolved afresh for every file, and the records go to onBatch
 * in batches. SharedTexts lives for one listing and makes equal texts share storage.
 */
#include "library/PresetListing.h"

#include "library/LibraryFiles.h"

#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace vesk::library
{
namespace
{
    struct StringHash
    {
        // Equal strings give equal 64-bit hashes; the cast to size_t keeps that.
        size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
    };

    /** Keeps one copy of each text: thousands of presets share a handful of categories,
        authors and ratings, and every copy of a juce::String shares its characters. */
    class SharedTexts
    {
    public:
        void share (juce::String& text)
        {
            // insert returns the element already present when an equal text is there, and
            // assigning it makes this string share that copy's characters. Empty texts are left as
            // they are.
            if (text.isNotEmpty())
                text = *texts.insert (text).first;
        }

    private:
        std::unordered_set<juce::String, StringHash> texts;
    };

    PresetRecord readRecord (const juce::File& file, const juce::String& path, const FileStamp& stamp, SharedTexts& shared)
    {
        // The two resolved IR paths start empty; findIrFiles fills them after every read or reuse.
        PresetRecord record { path, file.getFileNameWithoutExtension(), readPresetInfo (file), {}, {}, stamp };

        for (auto* text : { &record.info.category, &record.info.tags, &record.info.rating, &record.info.author, &record.info.mode })
            shared.share (*text);

        return record;
    }

    /** IR files come and go without the preset changing: looked for at every listing. */
    void findIrFiles (PresetRecord& record, const juce::File& file)
    {
        record.waveFile = existingIrPath (file, record.info.waveFile);
        record.waveFile2 = existingIrPath (file, record.info.waveFile2);
    }
} // namespace

FileStamp FileStamp::of (const juce::String& path)
{
    struct stat info {};

    // When stat fails, the stamp is a default one with inode 0, so isKnown() is false and the
    // record is never reused.
    if (::stat (path.toByteString().c_str(), &info) != 0)
        return {};

    return { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    // The change time is compared too, so a rewrite that restores the old modification time still
    // counts as a change.
    return device == other.device && inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec
           && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
           && changed.tv_nsec == other.changed.tv_nsec;
}

WalkReport listBank (const BankListingRequest& request, const std::function<bool()>& shouldStop,
                     const std::function<void (PresetRecords&&)>& onBatch)
{
    juce::Array<juce::File> files;
    FolderWalker walker;
    walker.limits = request.limits;
    walker.recursive = request.recursive;
    walker.shouldStop = shouldStop;
    walker.onFile = [&files] (const FolderWalker::Entry& entry)
    {
        if (entry.name.endsWith (".mvp") && ! entry.name.startsWithChar ('.'))
            files.add (juce::File (entry.path));
    };

    auto report = walker.walk (request.folder);

    // Only a stopped walk returns here. A walk that reached a limit still lists the files it
    // found.
    if (report.stopped)
        return report;

    sortByFileName (files);

    // These pointers point into *request.known, which the request's shared_ptr keeps alive for the
    // whole call.
    std::unordered_map<juce::String, const PresetRecord*, StringHash> known;

    if (request.known != nullptr)
        for (const auto& record : *request.known)
            known.emplace (record.path, &record);

    SharedTexts shared;
    PresetRecords batch;
    auto handedOn = 0;
    auto lastHandOverMs = juce::Time::getMillisecondCounterHiRes();

    // After the move, batch is reset to a known empty vector before it is filled again.
    auto handOn = [&]
    {
        handedOn += (int) batch.size();
        onBatch (std::move (batch));
        batch = {};
        lastHandOverMs = juce::Time::getMillisecondCounterHiRes();
    };

    for (const auto& file : files)
    {
        if (shouldStop != nullptr && shouldStop())
        {
            report.stopped = true;
            return report;
        }

        const auto path = file.getFullPathName();
        const auto stamp = FileStamp::of (path);
        const auto previous = known.find (path);

        // A reused record keeps its old info, but its IR files are still looked up again just
        // below.
        if (previous != known.end() && stamp.isKnown() && previous->second->stamp == stamp)
            batch.push_back (*previous->second);
        else
            batch.push_back (readRecord (file, path, stamp, shared));

        findIrFiles (batch.back(), file);

        // The first hand-on is by count, after 64 records; later ones go by time. For example, the
        // first record finished 100 ms or more after the last hand-on triggers the next one.
        const auto due = handedOn == 0 ? (int) batch.size() >= firstBatchRecords
                                       : juce::Time::getMillisecondCounterHiRes() - lastHandOverMs >= batchIntervalMs;

        if (due)
            handOn();
    }

    // Records read since the last hand-on still go out when the loop ends.
    if (! batch.empty())
        handOn();

    return report;
}
} // namespace vesk::library
