/*
 * Classifies paths with POSIX stat on the path's byte string, following links. It words reasons
 * for the user from errno. readRegularFile opens through RegularFileInputStream and caps how much
 * it reads.
 */
#include "engine/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestra
{
bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info {};
    return stat (path.toByteString().c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::String whyNotARegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return "No file was named.";

    struct stat info {};

    // ENOENT and ENOTDIR mean nothing is there, and any other errno is reported with the system's
    // message.
    if (stat (path.toByteString().c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? juce::String ("The file does not exist.")
                                                   : "The file can't be looked at: " + juce::String (std::strerror (errno)) + ".";

    return S_ISREG (info.st_mode) ? juce::String() : RegularFileInputStream::whyNotRegular (S_ISDIR (info.st_mode));
}

juce::String whyOutOfReach (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // Success, an empty path or a missing entry all give an empty string, so only a failure to
    // look at the path yields text.
    if (path.isEmpty() || stat (path.toByteString().c_str(), &info) == 0 || errno == ENOENT || errno == ENOTDIR)
        return {};

    return juce::String::fromUTF8 (std::strerror (errno));
}

std::unique_ptr<RegularFileInputStream> openRegularFile (const juce::File& file, juce::String* whyNot)
{
    return RegularFileInputStream::open (file, whyNot);
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    // Emptying data first makes every false return below leave it empty.
    data.reset();

    if (maxBytes < 0)
        return false;

    const auto stream = openRegularFile (file);

    if (stream == nullptr || stream->getTotalLength() > maxBytes)
        return false;

    // The stream reads no more than the file held when it was opened, within the cap.
    if ((juce::int64) stream->readIntoMemoryBlock (data, (ssize_t) maxBytes + 1) > maxBytes || stream->getStatus().failed())
    {
        // Example: with a limit of 1000, a file that read 1001 bytes is refused and its partial
        // data dropped.
        data.reset();
        return false;
    }

    return true;
}
} // namespace kestra
