/*
 * Opens a path once without blocking and uses fstat on that same descriptor to confirm it names a
 * regular file. Only then does it switch the descriptor to blocking reads. Reads go through pread
 * at the stream's own position and stop at the size recorded when the file was opened. An early
 * end of file or a system error becomes a failed status, which ends the stream.
 */
#include "engine/RegularFileInputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra
{
std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const juce::File& file, juce::String* whyNot)
{
    // Every refusal returns null and writes the reason only when the caller gave somewhere to put
    // it.
    const auto refuse = [whyNot] (const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;

        return std::unique_ptr<RegularFileInputStream>();
    };

    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return refuse ("No file was named.");

    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer, a device for
    // whatever the device waits for.
    const auto descriptor = ::open (path.toByteString().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
        return refuse (errno == ENOENT || errno == ENOTDIR ? juce::String ("The file does not exist.")
                                                            : "The file can't be opened: " + juce::String (std::strerror (errno)) + ".");

    struct stat info {};

    if (fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return refuse (whyNotRegular (S_ISDIR (info.st_mode)));
    }

    // A regular file never blocks; cleared so that reads behave as plain blocking reads.
    if (const auto flags = fcntl (descriptor, F_GETFL); flags == -1 || fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1)
    {
        ::close (descriptor);
        return refuse ("The file can't be opened: " + juce::String (std::strerror (errno)) + ".");
    }

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (file, descriptor, (juce::int64) info.st_size));
}

juce::String RegularFileInputStream::whyNotRegular (bool isFolder)
{
    return isFolder ? "It is a folder, no regular file." : "It is no regular file (a pipe, a device or a socket).";
}

RegularFileInputStream::RegularFileInputStream (const juce::File& f, int d, juce::int64 l) noexcept
    : file (f), descriptor (d), length (l)
{
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close (descriptor);
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || position >= length || status.failed())
        return 0;

    // Clamped to what is left before length: with length 100, position 90 and 64 asked, 10 bytes
    // are wanted.
    const auto wanted = (size_t) std::min ((juce::int64) maxBytesToRead, length - position);
    auto* dest = static_cast<char*> (destBuffer);
    size_t got = 0;

    while (got < wanted)
    {
        // pread takes the offset explicitly, so the descriptor's own file offset never moves and
        // setPosition only has to change position.
        const auto n = ::pread (descriptor, dest + got, wanted - got, (off_t) (position + (juce::int64) got));

        // A signal interrupted the call: the same range is asked for again.
        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
        {
            status = juce::Result::fail ("The file could not be read: " + juce::String (std::strerror (errno)) + ".");
            break;
        }

        // A zero return before all wanted bytes arrived means the file now ends before the size it
        // had at open.
        if (n == 0)
        {
            status = juce::Result::fail ("The file became shorter while it was read (it was changed or cut short meanwhile).");
            break;
        }

        got += (size_t) n;
    }

    // Bytes that arrived before a failure still count and are returned; later calls return 0
    // because status has failed.
    position += (juce::int64) got;
    return (int) got;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    // Negative positions become 0; positions beyond length are kept, and read() returns 0 there.
    position = std::max ((juce::int64) 0, newPosition);
    return true;
}
} // namespace kestra
