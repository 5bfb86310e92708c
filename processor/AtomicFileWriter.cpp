#include "processor/AtomicFileWriter.h"

#include "processor/WriterTemporaries.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra
{
namespace
{
    juce::String describeWriteError (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    /** A mode change that failed because the file system keeps no modes (some shares refuse
        every one): the file is written all the same, with whatever mode that file system gives. */
    bool changedModeOrKeepsNone (int result)
    {
        return result == 0 || errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
    }

    /** What the thing of that mode is, for a message. */
    juce::String describeKind (mode_t mode)
    {
        if (S_ISDIR (mode))  return "a folder";
        if (S_ISFIFO (mode)) return "a FIFO (a named pipe)";
        if (S_ISCHR (mode))  return "a character device";
        if (S_ISBLK (mode))  return "a block device";
        if (S_ISSOCK (mode)) return "a socket";
        if (S_ISLNK (mode))  return "a symbolic link that leads nowhere (to nothing, or round in a loop)";
        return "something of an unknown kind";
    }

    /** Why what is at the path (not followed) may not be replaced, with its system error number
        in error; empty when it may: a regular file, or nothing yet. A write replaces only
        regular files: a rename onto a FIFO or a device would put a file in its place, one onto a
        link would cut the link from what the user linked. */
    juce::String whyNotReplaceable (const juce::File& target, int& error)
    {
        struct stat info {};

        if (::lstat (target.getFullPathName().toByteString().c_str(), &info) != 0 || S_ISREG (info.st_mode))
            return {};

        error = S_ISDIR (info.st_mode) ? EISDIR : S_ISLNK (info.st_mode) ? ELOOP : EINVAL;
        return "\"" + target.getFullPathName() + "\" is " + describeKind (info.st_mode)
               + ", not a regular file: only a regular file is replaced, so it was left as it is.";
    }
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& folder)
{
    const auto folderPath = folder.getFullPathName();

    // Held for the sync that makes the rename last, and for the look at what earlier writes
    // left. A folder that can't be read (write and search rights only) is still written to: it
    // can't be synced from here, nor its leftovers seen.
    folderDescriptor = ::open (folderPath.toByteString().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderDescriptor >= 0)
        WriterTemporaries::removeStale (folderDescriptor);

    // The name is hidden, so that a listing made meanwhile (or after a crash) never shows it.
    descriptor = WriterTemporaries::createHeld (folderPath == "/" ? juce::String() : folderPath, temporaryPath);

    if (descriptor < 0)
    {
        const auto error = errno;
        fail (error, "No file can be made in \"" + folderPath + "\"");
        return;
    }

    // Created as any new file is (the umask applies), which is the mode a new target gets; private
    // until committed, before any content is in it.
    if (struct stat info {}; ::fstat (descriptor, &info) == 0)
        newFileMode = (int) (info.st_mode & 07777);

    if (! changedModeOrKeepsNone (::fchmod (descriptor, 0600)))
    {
        const auto error = errno;
        fail (error, "The new file's permissions could not be set");
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    // Removed before it is closed, which lets go of its lock: no remover ever sees it unheld.
    if (! committed && temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toByteString().c_str());

    if (descriptor >= 0)
        ::close (descriptor);

    if (folderDescriptor >= 0)
        ::close (folderDescriptor);
}

void AtomicFileWriter::fail (int error, const juce::String& what)
{
    if (contentOk)
    {
        errorNumber = error;
        whyFailed = what + ": " + describeWriteError (error) + ".";
    }

    contentOk = false;
}

bool AtomicFileWriter::write (const void* data, size_t numBytes)
{
    if (descriptor < 0 || finished)
        return contentOk = false;

    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0 && contentOk)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            const auto error = written < 0 ? errno : ENOSPC;
            fail (error, "The disk refused the content");
            break;
        }

        bytes += written;
        numBytes -= (size_t) written;
        bytesWritten += written;

        if (bytesWritten - windowStart >= writebackWindowBytes)
            handOverWindow();
    }

    return contentOk;
}

void AtomicFileWriter::handOverWindow()
{
    // The window just filled starts on its way to the disk; the one before it must have arrived.
    // So no more than two windows ever wait for the disk, and a stop between blocks never waits
    // for more than that either. The kernel tells a failed write-back once per open file: to
    // whichever of these calls or the flush at the end asks first, so each answer counts.
    const auto handOver = [this] (juce::int64 start, juce::int64 length, unsigned int flags)
    {
        if (! handsOverWindows || ! contentOk || ::sync_file_range (descriptor, start, length, flags) == 0)
            return;

        // A file system without the call (or a system that forbids it): the flush at the end
        // does all of it, and it is the first to hear of a failure.
        const auto error = errno;

        if (error == ENOSYS || error == EINVAL || error == ESPIPE || error == EOPNOTSUPP)
            handsOverWindows = false;
        else
            fail (error, "The disk could not take the content");
    };

    handOver (windowStart, bytesWritten - windowStart, SYNC_FILE_RANGE_WRITE);

    if (windowStart > previousWindowStart)
        handOver (previousWindowStart, windowStart - previousWindowStart,
                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);

    previousWindowStart = windowStart;
    windowStart = bytesWritten;
}

bool AtomicFileWriter::writeFrom (juce::InputStream& source, juce::int64 numBytes, const std::function<bool()>& shouldStop)
{
    juce::HeapBlock<char> block ((size_t) blockBytes);

    for (auto left = numBytes; left > 0;)
    {
        if (shouldStop && shouldStop())
            return contentOk = false;

        const auto read = source.read (block.get(), (int) juce::jmin (left, (juce::int64) blockBytes));

        if (read <= 0)
            return contentOk = false;

        if (! write (block.get(), (size_t) read))
            return false;

        left -= read;
    }

    return contentOk;
}

bool AtomicFileWriter::syncContent()
{
    if (descriptor < 0)
        return contentOk = false;

    // Also after a mode change: the moved file must come back after a power cut with the mode
    // it was given.
    if (contentOk && ::fsync (descriptor) != 0)
    {
        const auto error = errno;
        fail (error, "The disk could not confirm it holds the content");
    }

    return contentOk;
}

juce::String AtomicFileWriter::failureReason() const
{
    return whyFailed;
}

juce::Result AtomicFileWriter::commit (const juce::File& target, ExistingFile existing, int* errorCode,
                                       const std::function<bool()>& stillCurrent)
{
    auto error = 0;
    auto result = juce::Result::ok();
    auto moved = false;
    finished = true;

    if (committed || ! contentOk || descriptor < 0)
    {
        error = errorNumber != 0 ? errorNumber : EIO;
        result = juce::Result::fail (whyFailed.isNotEmpty() ? whyFailed : juce::String ("The file's content could not be written."));
    }
    else if (const auto why = existing == ExistingFile::replace ? whyNotReplaceable (target, error) : juce::String(); why.isNotEmpty())
    {
        result = juce::Result::fail (why);
    }
    else
    {
        struct stat info {};
        const auto replaces = existing == ExistingFile::replace && ::lstat (target.getFullPathName().toByteString().c_str(), &info) == 0;

        if (! changedModeOrKeepsNone (::fchmod (descriptor, replaces ? (mode_t) (info.st_mode & 07777) : (mode_t) newFileMode)))
        {
            error = errno;
            result = juce::Result::fail ("The file's permissions could not be set: " + describeWriteError (error) + ".");
        }
        else if (! syncContent())
        {
            error = errorNumber;
            result = juce::Result::fail (whyFailed);
        }
        else if (stillCurrent != nullptr && ! stillCurrent())
        {
            error = EAGAIN;
            result = juce::Result::fail ("\"" + target.getFileName() + "\" was changed by another writer meanwhile.");
        }
        else if (existing == ExistingFile::keep)
        {
            result = moveWithoutReplacing (juce::File (temporaryPath), target, &error);
            moved = result.wasOk();
        }
        else if (std::rename (temporaryPath.toByteString().c_str(), target.getFullPathName().toByteString().c_str()) != 0)
        {
            error = errno;
            result = juce::Result::fail (describeWriteError (error));
        }
        else
        {
            moved = true;
        }
    }

    if (moved)
    {
        committed = true;

        // The rename lasts through a power cut only once the folder is on the disk too.
        if (const auto folderError = syncFolder(); folderError != 0)
        {
            error = folderError;

            if (existing == ExistingFile::keep && ::unlink (target.getFullPathName().toByteString().c_str()) == 0)
            {
                // Nothing was there before: taken back, the write failed as a whole.
                result = juce::Result::fail ("The disk could not confirm it keeps the new file: " + describeWriteError (error)
                                             + ". It was taken back.");
            }
            else
            {
                result = juce::Result::fail ("The new content is in place, but the disk could not confirm it keeps it: "
                                             + describeWriteError (error) + ". A power cut may still undo the change.");
            }
        }

        // Closed only now: until the move its lock showed every remover that it was being
        // written. Its content is on the disk, so the close has nothing left to report.
        ::close (descriptor);
        descriptor = -1;
    }

    if (errorCode != nullptr)
        *errorCode = error;

    return result;
}

int AtomicFileWriter::syncFolder()
{
    if (folderDescriptor < 0 || ::fsync (folderDescriptor) == 0)
        return 0;

    // A file system that can't sync a folder on its own (some shares) keeps it with the file.
    const auto error = errno;
    return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS ? 0 : error;
}

//==============================================================================
juce::File replaceTargetOf (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toByteString().c_str(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));

    return file;
}

namespace
{
    /** A whole file written through AtomicFileWriter, its content put in by putContent. */
    juce::Result writeThroughWriter (const juce::File& file, ExistingFile existing, const std::function<bool()>& stillCurrent,
                                     int* errorCode, const std::function<juce::Result (AtomicFileWriter&)>& putContent)
    {
        const auto target = existing == ExistingFile::replace ? replaceTargetOf (file) : file;

        if (errorCode != nullptr)
            *errorCode = 0;

        // Before anything is written; the commit looks again just before the move.
        if (auto error = 0; existing == ExistingFile::replace)
            if (const auto why = whyNotReplaceable (target, error); why.isNotEmpty())
                return juce::Result::fail (why);

        AtomicFileWriter writer (target.getParentDirectory());

        if (! writer.isOpen())
            return juce::Result::fail (writer.failureReason());

        if (const auto written = putContent (writer); written.failed())
        {
            if (errorCode != nullptr && writer.failureReason().isEmpty())
                *errorCode = EAGAIN;

            return written;
        }

        return writer.commit (target, existing, errorCode, stillCurrent);
    }
} // namespace

juce::Result writeWholeFile (const juce::File& file, const void* data, size_t numBytes, ExistingFile existing,
                             const std::function<bool()>& stillCurrent, int* errorCode)
{
    return writeThroughWriter (file, existing, stillCurrent, errorCode, [&] (AtomicFileWriter& writer)
    {
        return writer.write (data, numBytes) ? juce::Result::ok() : juce::Result::fail (writer.failureReason());
    });
}

juce::Result writeWholeFile (const juce::File& file, const void* data, size_t numBytes, juce::InputStream& rest, ExistingFile existing,
                             const std::function<bool()>& stillCurrent, int* errorCode)
{
    return writeThroughWriter (file, existing, stillCurrent, errorCode, [&] (AtomicFileWriter& writer)
    {
        if (writer.write (data, numBytes) && writer.writeFrom (rest, rest.getTotalLength() - rest.getPosition()))
            return juce::Result::ok();

        // Only the disk's refusal is the writer's; a stream that ran dry was cut short meanwhile.
        return juce::Result::fail (writer.failureReason().isNotEmpty() ? writer.failureReason()
                                                                        : "\"" + file.getFileName() + "\" was cut short by another writer meanwhile.");
    });
}

juce::Result writeWholeFile (const juce::File& file, const juce::MemoryBlock& bytes, ExistingFile existing)
{
    return writeWholeFile (file, bytes.getData(), bytes.getSize(), existing);
}

bool somethingExistsAt (const juce::File& item)
{
    struct stat info {};
    return item != juce::File() && ::lstat (item.getFullPathName().toByteString().c_str(), &info) == 0;
}

juce::Result moveWithoutReplacing (const juce::File& from, const juce::File& target, int* errorCode)
{
    const auto fromPath = from.getFullPathName();
    const auto targetPath = target.getFullPathName();
    auto error = 0;

    if (::renameat2 (AT_FDCWD, fromPath.toByteString().c_str(), AT_FDCWD, targetPath.toByteString().c_str(), RENAME_NOREPLACE) != 0)
    {
        error = errno;

        // Some file systems can't rename without replacing in one step: look, then rename.
        if (error == EINVAL || error == ENOSYS)
        {
            if (somethingExistsAt (target))
                error = EEXIST;
            else
                error = std::rename (fromPath.toByteString().c_str(), targetPath.toByteString().c_str()) == 0 ? 0 : errno;
        }
    }

    if (errorCode != nullptr)
        *errorCode = error;

    if (error == 0)
        return juce::Result::ok();

    if (error == EEXIST)
        return juce::Result::fail ("Something named \"" + target.getFileName() + "\" already exists there.");

    return juce::Result::fail (describeWriteError (error));
}
} // namespace kestra
