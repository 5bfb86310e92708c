#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way this system writes a whole file: presets, bank settings, renders, exports,
    copies, pictures, news. Its readers see the old file or the complete new one, never a part,
    and a file it replaces keeps who may read it.

    It lives with the processor, the lowest layer that may hold files logic (the engine holds
    only the file readers), so that the processor, the toolkit, the library and the generator
    all write through it.
*/
namespace kestra
{
/** What a finished write does with something that is already at its target. */
enum class ExistingFile
{
    replace,    // the new content takes its place in one step
    keep        // the write fails and leaves it alone
};

/** Writes the content into a hidden temporary file in the target's folder (created private,
    0600, so that nothing reads it half-made), flushes it to the disk and only then moves it
    onto the target's name in one step. The moved file has the permission bits of the
    regular file it replaces, or those of any new file (0666 less the process's umask). It
    replaces nothing but a regular file: a folder, a FIFO, a device, a socket or a link at the
    target is refused. A writer that is not committed removes its temporary file.

    It is done only when every step succeeded: each hand-over to the disk, the flush of the
    content and, after the move, the flush of the folder (without which a power cut may undo
    the move). A failure before the move leaves the target as it was; the failure says why in
    the system's words (no space, over quota, an input/output error). A writer also removes the
    temporary files in its folder that writes killed midway left (see WriterTemporaries.h).

    Long content is handed to the disk in windows as it is written, so that the flush at the
    end, which nothing can interrupt, waits for a few megabytes at most, whatever the size.
    [any thread but audio; one thread per writer] */
class AtomicFileWriter
{
public:
    /** Opens a new temporary file in the folder; isOpen() tells whether that worked. */
    explicit AtomicFileWriter (const juce::File& folder);
    ~AtomicFileWriter();

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Appends the bytes; false (and the writer is spoilt) when the disk refused them. */
    bool write (const void* data, size_t numBytes);

    /** Appends exactly numBytes from the stream in blocks of 64 KiB, asking shouldStop (when
        given) before each block; false when fewer arrived, reading or writing failed or it was
        told to stop. Whatever more the stream holds is not read. */
    bool writeFrom (juce::InputStream& source, juce::int64 numBytes, const std::function<bool()>& shouldStop = {});

    /** Flushes the content to the disk and moves it onto target, which must lie in the
        writer's folder, then flushes the folder. With ExistingFile::replace an existing regular
        file keeps its permission bits, and anything else there is refused and left as it is.
        After a failure before the move the content is still there, so another target may be
        tried; errorCode receives the system's error number (EEXIST: something is there).

        When only the folder's flush fails, the move has happened: a new file (ExistingFile::keep)
        is taken back, so the write fails as a whole; a replaced file can't be brought back, so
        the failure says that the new content is in place but may not survive a power cut.

        stillCurrent, when given, is asked after the flush, just before the move: false fails
        the commit (errorCode EAGAIN) and leaves the target alone, for a writer that merged onto
        what the target held and must merge again when a writer that takes no lock replaced it
        meanwhile. Nothing but that look lies between the flush and the move, so such a writer
        can still slip in only between the look (one stat of the target) and the rename. */
    juce::Result commit (const juce::File& target, ExistingFile, int* errorCode = nullptr,
                         const std::function<bool()>& stillCurrent = {});

    /** Why the writer failed, in a sentence that ends with the system's reason; empty while it
        has not (or failed only because it was told to stop or its source ran dry). */
    juce::String failureReason() const;

    /** Bytes a copy or a write hands to the disk at a time. */
    static constexpr int blockBytes = 1 << 16;

    /** Bytes written between two hand-overs to the disk. */
    static constexpr juce::int64 writebackWindowBytes = (juce::int64) 4 << 20;

private:
    bool syncContent();
    int syncFolder();
    void handOverWindow();
    void fail (int error, const juce::String& what);

    juce::String temporaryPath, whyFailed;
    int descriptor = -1, folderDescriptor = -1;
    int newFileMode = 0644, errorNumber = 0;
    juce::int64 bytesWritten = 0, windowStart = 0, previousWindowStart = 0;
    bool contentOk = true, finished = false, committed = false, handsOverWindows = true;

    JUCE_DECLARE_NON_COPYABLE (AtomicFileWriter)
};

/** Where a replace of the path lands: the file a symbolic link there points to (writing through
    a link edits the linked file and keeps the link), else the path itself (a link that leads
    nowhere stays the link, which a replace refuses). */
juce::File replaceTargetOf (const juce::File& file);

/** Writes the bytes as the whole file at the path, through AtomicFileWriter. With
    ExistingFile::replace it replaces what is there (or creates the file) via replaceTargetOf:
    a link is written through and the replaced file keeps its permission bits, and a path that
    leads to anything but a regular file (a folder, a FIFO, a device, a link to nowhere) is
    refused before anything is written; with
    ExistingFile::keep it fails instead of replacing anything at the path (a link included).
    On failure everything stays as it was (but for a replaced file whose folder could not be
    flushed after the move: see AtomicFileWriter::commit), and the failure says why.
    stillCurrent and errorCode are those of AtomicFileWriter::commit.
    [any thread but audio] */
juce::Result writeWholeFile (const juce::File& file, const void* data, size_t numBytes, ExistingFile = ExistingFile::replace,
                             const std::function<bool()>& stillCurrent = {}, int* errorCode = nullptr);
juce::Result writeWholeFile (const juce::File& file, const juce::MemoryBlock& bytes, ExistingFile = ExistingFile::replace);

/** The same, the file's content being the bytes followed by the rest of a stream (from where it
    stands to its end), copied a block at a time: a file far larger than what changes in it is
    never held whole. A stream that gives less than its length (its file was cut short
    meanwhile) fails the write with errorCode EAGAIN, as a target changed meanwhile does.
    [any thread but audio] */
juce::Result writeWholeFile (const juce::File& file, const void* data, size_t numBytes, juce::InputStream& rest, ExistingFile,
                             const std::function<bool()>& stillCurrent = {}, int* errorCode = nullptr);

/** Renames or moves from to target (on the same file system), failing instead of replacing
    anything that exists at target or appears there meanwhile. The failure's message names
    the reason; errorCode, when given, receives the system's error number (0 on success).
    [any thread] */
juce::Result moveWithoutReplacing (const juce::File& from, const juce::File& target, int* errorCode = nullptr);

/** Whether anything, a dangling symbolic link included, exists at the path. */
bool somethingExistsAt (const juce::File& item);
} // namespace kestra
