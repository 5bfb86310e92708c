#include "library/MountTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vesk::library
{
namespace
{
    /** A path of the mount table, whose spaces, tabs, line feeds and backslashes come as octal
        escapes ("\040"); other bytes as they are. */
    std::string unescapeMountPath (std::string_view field)
    {
        const auto isOctal = [] (char c) { return c >= '0' && c <= '7'; };
        std::string bytes;
        bytes.reserve (field.size());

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

        return bytes;
    }

    juce::String fromBytes (const std::string& bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    /** The next field of the line, up to a blank; the line then starts after it. */
    std::string_view nextField (std::string_view& line)
    {
        const auto end = std::min (line.find (' '), line.size());
        const auto field = line.substr (0, end);
        line.remove_prefix (std::min (end + 1, line.size()));
        return field;
    }

    template <typename Number>
    bool parse (std::string_view text, Number& number)
    {
        const auto* end = text.data() + text.size();
        const auto result = std::from_chars (text.data(), end, number);
        return result.ec == std::errc() && result.ptr == end;
    }

    /** The calling thread's table, opened; -1 where the system has none. */
    int openTable()
    {
        const auto descriptor = ::open ("/proc/thread-self/mountinfo", O_RDONLY | O_CLOEXEC);
        return descriptor >= 0 ? descriptor : ::open ("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    }

    /** The whole table of the descriptor, at most maxBytes of it. */
    std::string readTableText (int descriptor, size_t maxBytes)
    {
        std::string text;

        if (descriptor < 0)
            return text;

        constexpr size_t chunk = 1 << 16;

        while (text.size() < maxBytes)
        {
            const auto before = text.size();
            text.resize (before + std::min (chunk, maxBytes - before));
            const auto got = ::read (descriptor, text.data() + before, text.size() - before);
            text.resize (before + (size_t) std::max<ssize_t> (got, 0));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;
        }

        return text;
    }

    /** Which mounts the calling thread sees: its mount namespace. */
    ino_t mountNamespace()
    {
        struct stat info {};

        if (::stat ("/proc/thread-self/ns/mnt", &info) == 0 || ::stat ("/proc/self/ns/mnt", &info) == 0)
            return info.st_ino;

        return 0;
    }

    /** The table shared by the process's threads, with the open table file it was read from:
        poll() on that tells when a mount came or went since it was opened. */
    struct SharedTable
    {
        ~SharedTable()
        {
            if (watch >= 0)
                ::close (watch);
        }

        std::mutex lock;    // held for a look at the fields and a poll(), never for a reading
        std::shared_ptr<const MountTable> table;
        int watch = -1;
        ino_t namespaceSeen = 0;     // of the thread that read the table
        std::chrono::steady_clock::time_point readAt;
    };

    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
    }

    /** Where the mount point at mountPoint lies in the file system that a mount with that root,
        mounted at parentPoint, shows; empty when it lies outside that mount. */
    std::string locationBelow (const std::string& parentRoot, const std::string& parentPoint, const std::string& mountPoint)
    {
        std::string rest;

        if (mountPoint == parentPoint)
            rest = {};
        else if (parentPoint == "/")
            rest = mountPoint;
        else if (startsWith (mountPoint, parentPoint + "/"))
            rest = mountPoint.substr (parentPoint.size());
        else
            return {};

        auto location = (parentRoot == "/" ? std::string() : parentRoot) + rest;
        return location.empty() ? std::string ("/") : location;
    }
} // namespace

MountTable MountTable::read()
{
    const auto descriptor = openTable();
    auto table = readFrom (descriptor);

    if (descriptor >= 0)
        ::close (descriptor);

    return table;
}

std::shared_ptr<const MountTable> MountTable::shared()
{
    static SharedTable shared;
    const auto seen = mountNamespace();
    const auto now = std::chrono::steady_clock::now();
    std::shared_ptr<const MountTable> stale;

    {
        const std::lock_guard<std::mutex> scope (shared.lock);

        if (shared.table != nullptr && shared.namespaceSeen == seen && shared.watch >= 0
            && now - shared.readAt < std::chrono::duration<double, std::milli> (maxAgeMs))
        {
            pollfd changes { shared.watch, POLLPRI, 0 };

            if (::poll (&changes, 1, 0) == 0)
                return shared.table;
        }

        // The system tells a change once: whoever asks next must not take the old table either.
        stale = std::move (shared.table);
    }

    stale = nullptr;

    // Opened before it is read, so that poll() tells of any change the reading may have missed.
    const auto descriptor = openTable();
    auto table = std::make_shared<const MountTable> (readFrom (descriptor));

    {
        const std::lock_guard<std::mutex> scope (shared.lock);

        if (shared.watch >= 0)
            ::close (shared.watch);

        shared.watch = descriptor;
        // A table another thread stored meanwhile goes after the lock is let go: it may be large.
        stale = std::exchange (shared.table, table);
        shared.namespaceSeen = seen;
        shared.readAt = now;
    }

    return table;
}

MountTable MountTable::readFrom (int descriptor)
{
    const auto text = readTableText (descriptor, maxBytes);
    std::vector<MountEntry> mounts;
    std::string_view rest (text);

    // A line a mount: "id parent major:minor root mount-point ...".
    while (! rest.empty() && (int) mounts.size() < maxMounts)
    {
        const auto lineEnd = rest.find ('\n');

        // Every line of the table ends so: one that doesn't was cut off at maxBytes, and the
        // mount point it names may be cut too.
        if (lineEnd == std::string_view::npos)
            break;

        auto line = rest.substr (0, lineEnd);
        rest.remove_prefix (lineEnd + 1);

        MountEntry mount;
        const auto id = nextField (line);
        const auto parent = nextField (line);
        const auto device = nextField (line);
        const auto root = nextField (line);
        const auto mountPoint = nextField (line);
        const auto colon = device.find (':');
        unsigned major = 0, minor = 0;

        if (! parse (id, mount.id) || ! parse (parent, mount.parentId) || colon == std::string_view::npos
            || ! parse (device.substr (0, colon), major) || ! parse (device.substr (colon + 1), minor) || root.empty() || mountPoint.empty())
            continue;

        mount.device = makedev (major, minor);
        mount.root = fromBytes (unescapeMountPath (root));
        mount.mountPoint = fromBytes (unescapeMountPath (mountPoint));
        mounts.push_back (std::move (mount));
    }

    return MountTable (std::move (mounts));
}

MountTable::MountTable (std::vector<MountEntry> entries) : mounts (std::move (entries))
{
    std::vector<std::string> roots, points;
    roots.reserve (mounts.size());
    points.reserve (mounts.size());

    for (size_t i = 0; i < mounts.size(); ++i)
    {
        byId[mounts[i].id] = i;
        roots.push_back (mounts[i].root.toByteString());
        points.push_back (mounts[i].mountPoint.toByteString());
        byMountPoint[points.back()] = i;
        byRoot.push_back ({ roots.back(), i });
    }

    for (size_t i = 0; i < mounts.size(); ++i)
    {
        const auto parent = byId.find (mounts[i].parentId);

        if (parent == byId.end() || parent->second == i)
            continue;

        auto location = locationBelow (roots[parent->second], points[parent->second], points[i]);

        if (! location.empty())
            byLocation.push_back ({ { mounts[parent->second].device, std::move (location) }, i });
    }

    std::sort (byLocation.begin(), byLocation.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::sort (byRoot.begin(), byRoot.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
}

const MountEntry* MountTable::findById (std::uint64_t id) const
{
    const auto found = byId.find (id);
    return found != byId.end() ? &mounts[found->second] : nullptr;
}

const MountEntry* MountTable::findShowing (const juce::String& realPath, const std::uint64_t* mountId) const
{
    if (mountId != nullptr)
        if (const auto* mount = findById (*mountId))
            return mount;

    for (auto path = realPath.toByteString(); ! path.empty();)
    {
        if (const auto found = byMountPoint.find (path); found != byMountPoint.end())
            return &mounts[found->second];

        if (path == "/")
            break;

        const auto slash = path.rfind ('/');
        path.resize (slash == 0 || slash == std::string::npos ? 1 : slash);
    }

    return nullptr;
}

std::vector<const MountEntry*> MountTable::findRootsStartingWith (const juce::String& prefix) const
{
    const auto bytes = prefix.toByteString();
    const auto byKey = [] (const auto& entry, const std::string& key) { return entry.first < key; };
    std::vector<const MountEntry*> found;

    for (auto it = std::lower_bound (byRoot.begin(), byRoot.end(), bytes, byKey); it != byRoot.end() && startsWith (it->first, bytes); ++it)
        found.push_back (&mounts[it->second]);

    return found;
}

juce::String MountTable::locationInFileSystem (const MountEntry& mount, const juce::String& realPath)
{
    return fromBytes (locationBelow (mount.root.toByteString(), mount.mountPoint.toByteString(), realPath.toByteString()));
}

const MountEntry* MountTable::findMountBelow (dev_t device, const juce::String& location) const
{
    const auto folder = location.toByteString();
    const auto prefix = folder == "/" ? folder : folder + "/";
    const auto byKey = [] (const auto& entry, const std::pair<dev_t, std::string>& key) { return entry.first < key; };

    for (auto it = std::lower_bound (byLocation.begin(), byLocation.end(), std::make_pair (device, prefix), byKey);
         it != byLocation.end() && it->first.first == device && startsWith (it->first.second, prefix); ++it)
    {
        if (it->first.second != folder)
            return &mounts[it->second];
    }

    return nullptr;
}
} // namespace vesk::library
