#include "library/MountTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sysmacros.h>

namespace vesk::library
{
namespace
{
    /** A path of the mount table, whose spaces, tabs, line feeds and backslashes come as octal
        escapes ("\040"); other bytes as they are. */
    juce::String unescapeMountPath (const std::string& field)
    {
        const auto isOctal = [] (char c) { return c >= '0' && c <= '7'; };
        std::string bytes;

        for (size_t i = 0; i < field.size(); ++i)
        {
            if (field[i] == '\\' && field.size() - i >= 4 && isOctal (field[i + 1]) && isOctal (field[i + 2]) && isOctal (field[i + 3]))
            {
                bytes += (char) (((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
                i += 3;
            }
            else
            {
                bytes += field[i];
            }
        }

        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }
} // namespace

std::vector<MountEntry> readMountTable()
{
    std::vector<MountEntry> mounts;
    std::ifstream table ("/proc/thread-self/mountinfo");

    if (! table.is_open())
        table.open ("/proc/self/mountinfo");

    // A line a mount: "id parent major:minor root mount-point ...".
    std::string line;

    for (int lines = 0; lines < 100000 && std::getline (table, line); ++lines)
    {
        std::istringstream fields (line);
        std::string id, parent, device, root, mountPoint;
        unsigned major = 0, minor = 0;

        if ((fields >> id >> parent >> device >> root >> mountPoint) && std::sscanf (device.c_str(), "%u:%u", &major, &minor) == 2)
            mounts.push_back ({ std::strtoull (id.c_str(), nullptr, 10), makedev (major, minor), unescapeMountPath (root),
                                unescapeMountPath (mountPoint) });
    }

    return mounts;
}
} // namespace vesk::library
