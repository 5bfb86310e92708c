#include "engine/RegularFile.h"

#include <sys/stat.h>

namespace kestra
{
bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info {};
    return stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();

    if (maxBytes < 0 || ! isRegularFile (file) || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk() || (juce::int64) stream.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1) > maxBytes
        || stream.getStatus().failed())
    {
        data.reset();
        return false;
    }

    return true;
}
} // namespace kestra
