#include "library/AtomicFile.h"

#include "engine/RegularFile.h"
#include "library/LibraryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::library
{
namespace
{
    constexpr int copyBlockBytes = 1 << 16;
    constexpr int highestNumber = 9999;

    /** Free space a copy leaves on its disk, for the files written after it (a preset). */
    constexpr juce::int64 spareBytes = 1 << 20;

    juce::String describeError (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& folder)
{
    const auto folderPath = folder.getFullPathName();

    // The name is hidden, so that a listing made meanwhile (or after a crash) never shows it.
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt)
    {
        temporaryPath = (folderPath == "/" ? juce::String() : folderPath) + "/.write-"
                        + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp";
        descriptor = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
        temporaryPath.clear();
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (descriptor >= 0)
        ::close (descriptor);

    if (! committed && temporaryPath.isNotEmpty())
        ::unlink (temporaryPath.toRawUTF8());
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
            contentOk = false;
            break;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    return contentOk;
}

bool AtomicFileWriter::writeFrom (juce::InputStream& source, juce::int64 numBytes, const std::function<bool()>& shouldStop)
{
    juce::HeapBlock<char> block ((size_t) copyBlockBytes);

    for (auto left = numBytes; left > 0;)
    {
        if (shouldStop && shouldStop())
            return contentOk = false;

        const auto read = source.read (block.get(), (int) juce::jmin (left, (juce::int64) copyBlockBytes));

        if (read <= 0)
            return contentOk = false;

        if (! write (block.get(), (size_t) read))
            return false;

        left -= read;
    }

    return contentOk;
}

bool AtomicFileWriter::finishContent()
{
    if (! finished)
    {
        finished = true;

        if (descriptor >= 0)
        {
            contentOk = (::fsync (descriptor) == 0) && contentOk;
            contentOk = (::close (descriptor) == 0) && contentOk;
            descriptor = -1;
        }
        else
        {
            contentOk = false;
        }
    }

    return contentOk;
}

juce::Result AtomicFileWriter::commit (const juce::File& target, ExistingFile existing, int* errorCode)
{
    auto error = 0;
    auto result = juce::Result::ok();

    if (committed || ! finishContent())
    {
        error = EIO;
        result = juce::Result::fail ("The file's content could not be written.");
    }
    else if (existing == ExistingFile::keep)
    {
        result = moveWithoutReplacing (juce::File (temporaryPath), target, &error);
    }
    else
    {
        struct stat info {};

        if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            ::chmod (temporaryPath.toRawUTF8(), info.st_mode & 07777);

        if (std::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            error = errno;
            result = juce::Result::fail (describeError (error));
        }
    }

    committed = result.wasOk();

    if (errorCode != nullptr)
        *errorCode = error;

    return result;
}

//==============================================================================
juce::File numberedFileIn (const juce::File& folder, const juce::String& stem, const juce::String& extension, int number)
{
    return childOf (folder, (number <= 1 ? stem : stem + " " + juce::String (number)) + extension);
}

bool haveSameContent (const juce::File& a, const juce::File& b)
{
    const auto streamA = kestra::openRegularFile (a);
    const auto streamB = streamA != nullptr ? kestra::openRegularFile (b) : nullptr;

    if (streamB == nullptr || streamA->getTotalLength() != streamB->getTotalLength())
        return false;

    auto& first = *streamA;
    auto& second = *streamB;

    juce::HeapBlock<char> blockA ((size_t) copyBlockBytes), blockB ((size_t) copyBlockBytes);

    for (;;)
    {
        const auto readA = first.read (blockA.get(), copyBlockBytes);
        const auto readB = second.read (blockB.get(), copyBlockBytes);

        if (readA != readB || readA < 0)
            return false;

        if (readA == 0)
            return true;

        if (std::memcmp (blockA.get(), blockB.get(), (size_t) readA) != 0)
            return false;
    }
}

namespace
{
    /** Commits the writer's content under the first free numbered name; a name that holds the
        same bytes as sameAs (when given) is taken as it is. */
    PlacedFile placeUnderFreeName (AtomicFileWriter& writer, const juce::File& folder, const juce::String& stem,
                                   const juce::String& extension, const juce::File& sameAs)
    {
        for (int number = 1; number <= highestNumber; ++number)
        {
            const auto candidate = numberedFileIn (folder, stem, extension, number);

            if (somethingExistsAt (candidate))
            {
                if (sameAs != juce::File() && haveSameContent (candidate, sameAs))
                    return { candidate, false, {} };

                continue;
            }

            auto error = 0;
            const auto committed = writer.commit (candidate, ExistingFile::keep, &error);

            if (committed.wasOk())
                return { candidate, true, {} };

            if (error != EEXIST)
                return { candidate, false, committed.getErrorMessage() };
        }

        return { numberedFileIn (folder, stem, extension, 1), false, "Every numbered name is taken." };
    }
} // namespace

PlacedFile copyWithoutReplacing (const juce::File& source, const juce::File& folder, const juce::String& stem,
                                 const juce::String& extension, const std::function<bool()>& shouldStop)
{
    const auto first = numberedFileIn (folder, stem, extension, 1);
    const auto quotedSource = "\"" + source.getFullPathName() + "\"";

    juce::String whyNot;
    const auto opened = kestra::openRegularFile (source, &whyNot);

    if (opened == nullptr)
        return { first, false, quotedSource + " can't be copied. " + whyNot };

    // What the file held when it was opened is what gets copied, should it grow meanwhile.
    auto& input = *opened;
    const auto size = input.getTotalLength();

    if (haveSameContent (first, source))
        return { first, false, {} };

    AtomicFileWriter writer (folder);

    if (! writer.isOpen())
        return { first, false, "No file can be made in \"" + folder.getFullPathName() + "\"." };

    if (size > folder.getBytesFreeOnVolume() - spareBytes)
        return { first, false, "A copy of " + quotedSource + " (" + juce::File::descriptionOfSizeInBytes (size)
                                   + ") would not fit into the free space left in \"" + folder.getFullPathName() + "\"." };

    if (! writer.writeFrom (input, size, shouldStop))
        return { first, false, shouldStop && shouldStop() ? juce::String ("Stopped.") : "The copy of " + quotedSource + " failed." };

    return placeUnderFreeName (writer, folder, stem, extension, source);
}

PlacedFile writeWithoutReplacing (const juce::MemoryBlock& bytes, const juce::File& folder, const juce::String& stem,
                                  const juce::String& extension)
{
    AtomicFileWriter writer (folder);

    if (! writer.isOpen() || ! writer.write (bytes.getData(), bytes.getSize()))
        return { numberedFileIn (folder, stem, extension, 1), false, "No file can be written in \"" + folder.getFullPathName() + "\"." };

    return placeUnderFreeName (writer, folder, stem, extension, {});
}
} // namespace vesk::library
