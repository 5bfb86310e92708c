#include "library/LibraryFiles.h"

#include "engine/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vesk::library
{
namespace
{
    using FolderIdentity = std::pair<dev_t, ino_t>;

    enum class EntryKind { other, regularFile, folder };

    /** The kind of what a directory entry names, links followed; the folder's identity too. */
    EntryKind kindOf (const juce::String& path, FolderIdentity& identity)
    {
        struct stat info {};

        if (::stat (path.toRawUTF8(), &info) != 0)
            return EntryKind::other;

        if (S_ISDIR (info.st_mode))
        {
            identity = { info.st_dev, info.st_ino };
            return EntryKind::folder;
        }

        return S_ISREG (info.st_mode) ? EntryKind::regularFile : EntryKind::other;
    }

    /** Calls visit (name, path, kind, identity) for every entry of the folder but "." and "..";
        fails with the reason when the folder can't be listed. */
    template <typename Visitor>
    juce::Result forEachEntry (const juce::String& folderPath, Visitor&& visit)
    {
        auto* folder = ::opendir (folderPath.toRawUTF8());

        if (folder == nullptr)
            return juce::Result::fail ("The folder can't be searched: " + juce::String::fromUTF8 (std::strerror (errno)) + ".");

        while (auto* entry = ::readdir (folder))
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;

            const auto name = juce::String::fromUTF8 (entry->d_name);
            const auto path = folderPath + "/" + name;
            FolderIdentity identity {};

            // The entry's own type spares a look-up for plain files; links, folders (whose
            // identity is needed) and file systems that do not tell are looked up. A folder
            // whose path is too long to look up stays a folder, so that a walk says it can't
            // list it.
            auto kind = entry->d_type == DT_REG ? EntryKind::regularFile : kindOf (path, identity);

            if (kind == EntryKind::other && entry->d_type == DT_DIR && errno == ENAMETOOLONG)
            {
                kind = EntryKind::folder;
                identity = { (dev_t) 0, entry->d_ino };
            }

            visit (name, path, kind, identity);
        }

        ::closedir (folder);
        return juce::Result::ok();
    }

    /** What a walk takes: files whose names pass acceptFile, and sub-folders when recursive
        (hidden ones only with enterHiddenFolders). */
    struct Walk
    {
        bool recursive = false, enterHiddenFolders = true;
        std::function<bool (const juce::String& name)> acceptFile;
        std::function<bool()> shouldStop;
        /** Hears of what the walk passes over: an entry whose name passes acceptFile but that is
            no regular file, and a folder that can't be listed; with the reason. */
        std::function<void (const juce::File&, const juce::String& reason)> passedOver;
        std::set<FolderIdentity> visited;
        juce::Array<juce::File> found;
    };

    void collectFiles (const juce::String& folderPath, Walk& walk)
    {
        if (walk.shouldStop && walk.shouldStop())
            return;

        juce::StringArray subFolders;

        const auto listed = forEachEntry (folderPath, [&] (const juce::String& name, const juce::String& path, EntryKind kind, FolderIdentity identity)
        {
            if (kind == EntryKind::folder)
            {
                if (walk.recursive && (walk.enterHiddenFolders || ! name.startsWithChar ('.')) && walk.visited.insert (identity).second)
                    subFolders.add (path);
            }
            else if (kind == EntryKind::regularFile && walk.acceptFile (name))
            {
                walk.found.add (juce::File (path));
            }

            if (kind != EntryKind::regularFile && walk.passedOver && walk.acceptFile (name))
                walk.passedOver (juce::File (path), kestra::whyNotARegularFile (juce::File (path)));
        });

        if (listed.failed() && walk.passedOver)
            walk.passedOver (juce::File (folderPath), listed.getErrorMessage());

        // Sub-folders are entered after the folder is closed, so a deep tree holds one open
        // folder at a time.
        for (const auto& subFolder : subFolders)
            collectFiles (subFolder, walk);
    }

    /** Walks the folder when it is one; the walk's visited set starts with it. */
    void walkFolder (const juce::File& folder, Walk& walk)
    {
        FolderIdentity identity {};

        if (folder == juce::File() || kindOf (folder.getFullPathName(), identity) != EntryKind::folder)
            return;

        walk.visited.insert (identity);
        collectFiles (folder.getFullPathName(), walk);
    }

    juce::String resolvedPath (const juce::String& path)
    {
        char resolved[PATH_MAX];

        if (::realpath (path.toRawUTF8(), resolved) == nullptr)
            return {};

        return juce::String::fromUTF8 (resolved);
    }
} // namespace

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    const auto path = folder.getFullPathName();
    return juce::File ((path == "/" ? juce::String() : path) + "/" + name);
}

int compareNamesNaturally (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false);
}

void sortByFileName (juce::Array<juce::File>& files)
{
    std::vector<std::pair<juce::String, juce::File>> named;
    named.reserve ((size_t) files.size());

    for (const auto& file : files)
        named.emplace_back (file.getFileName(), file);

    std::stable_sort (named.begin(), named.end(), [] (const auto& a, const auto& b)
    {
        return compareNamesNaturally (a.first, b.first) < 0;
    });

    files.clearQuick();

    for (const auto& entry : named)
        files.add (entry.second);
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive, HiddenFiles hidden)
{
    Walk walk;
    walk.recursive = recursive;
    walk.acceptFile = [hidden] (const juce::String& name)
    {
        return name.endsWith (".mvp") && (hidden == HiddenFiles::include || ! name.startsWithChar ('.'));
    };

    walkFolder (folder, walk);
    sortByFileName (walk.found);
    return walk.found;
}

juce::Array<juce::File> findVisibleFilesBelow (const juce::File& folder, const std::function<bool (const juce::String& name)>& accept,
                                               const std::function<bool()>& shouldStop,
                                               const std::function<void (const juce::File&, const juce::String&)>& passedOver)
{
    Walk walk;
    walk.recursive = true;
    walk.enterHiddenFolders = false;
    walk.acceptFile = [&accept] (const juce::String& name) { return ! name.startsWithChar ('.') && accept (name); };
    walk.shouldStop = shouldStop;
    walk.passedOver = passedOver;

    walkFolder (folder, walk);

    std::stable_sort (walk.found.begin(), walk.found.end(), [] (const juce::File& a, const juce::File& b)
    {
        return compareNamesNaturally (a.getFullPathName(), b.getFullPathName()) < 0;
    });

    return walk.found;
}

juce::Array<juce::File> findVisibleSubFolders (const juce::File& folder)
{
    juce::Array<juce::File> found;

    if (folder == juce::File())
        return found;

    forEachEntry (folder.getFullPathName(), [&] (const juce::String& name, const juce::String& path, EntryKind kind, FolderIdentity)
    {
        if (kind == EntryKind::folder && ! name.startsWithChar ('.'))
            found.add (juce::File (path));
    });

    sortByFileName (found);
    return found;
}

juce::String realPathOf (const juce::File& folder)
{
    if (folder == juce::File())
        return {};

    return resolvedPath (folder.getFullPathName());
}

juce::String realLocationOf (const juce::File& item)
{
    if (item == juce::File())
        return {};

    const auto parent = resolvedPath (item.getParentDirectory().getFullPathName());

    if (parent.isEmpty())
        return {};

    return (parent == "/" ? juce::String() : parent) + "/" + item.getFileName();
}

bool isInsideFolder (const juce::File& item, const juce::File& folder)
{
    const auto folderPath = realPathOf (folder);
    const auto itemPath = realLocationOf (item);

    if (folderPath.isEmpty() || itemPath.isEmpty())
        return false;

    const auto prefix = folderPath == "/" ? folderPath : folderPath + "/";
    return itemPath.startsWith (prefix) && itemPath.length() > prefix.length();
}

} // namespace vesk::library
