/*
 * Lists preset files, visible files and sub-folders with a FolderWalker, and compares locations
 * after resolving symbolic links with realpath. Each finder sets the walker's callbacks, walks
 * once, sorts what the callbacks collected and copies the walk's outcome into the report when one
 * is given. The location helpers resolve only the folder part of a path, so an item that is itself
 * a link is placed where its entry sits, not where it points.
 */
#include "library/LibraryFiles.h"

#include "engine/RegularFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace vesk::library
{
namespace
{
    juce::String resolvedPath (const juce::String& path)
    {
        // realpath fills this buffer and returns null when any part of the path is missing or
        // cannot be resolved; the caller then gets an empty string.
        char resolved[PATH_MAX];

        if (::realpath (path.toByteString().c_str(), resolved) == nullptr)
            return {};

        return juce::String::fromUTF8 (resolved);
    }
} // namespace

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    const auto path = folder.getFullPathName();
    // The root's path already ends in "/", so it is dropped to avoid "//name". The name is
    // appended untouched, so "~" or ".." stay literal.
    return juce::File ((path == "/" ? juce::String() : path) + "/" + name);
}

int compareNamesNaturally (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false);
}

void sortByFileName (juce::Array<juce::File>& files)
{
    // Each file name is taken once here, not in every comparison. stable_sort keeps files with
    // equal names from different folders in the order they were found.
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

juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive, HiddenFiles hidden, WalkReport* report,
                                         const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> found;
    FolderWalker walker;
    walker.recursive = recursive;
    walker.shouldStop = shouldStop;
    walker.onFile = [&] (const FolderWalker::Entry& entry)
    {
        // The extension test is case-sensitive, so "x.MVP" is not found.
        if (entry.name.endsWith (".mvp") && (hidden == HiddenFiles::include || ! entry.name.startsWithChar ('.')))
            found.add (juce::File (entry.path));
    };

    const auto outcome = walker.walk (folder);
    sortByFileName (found);

    if (report != nullptr)
        *report = outcome;

    return found;
}

juce::Array<juce::File> findVisibleFilesBelow (const juce::File& folder, const std::function<bool (const juce::String& name)>& accept,
                                               const std::function<bool()>& shouldStop,
                                               const std::function<void (const juce::File&, const juce::String&)>& passedOver,
                                               WalkReport* report)
{
    juce::Array<juce::File> found;
    FolderWalker walker;
    walker.shouldStop = shouldStop;

    // Hidden names are refused before accept is asked, so accept never sees them.
    const auto accepted = [&accept] (const juce::String& name) { return ! name.startsWithChar ('.') && accept (name); };
    const auto tellPassedOver = [&] (const FolderWalker::Entry& entry)
    {
        if (passedOver != nullptr && accepted (entry.name))
            passedOver (juce::File (entry.path), kestra::whyNotARegularFile (juce::File (entry.path)));
    };

    // A folder whose name passes accept is reported as passed over (it is no regular file). A
    // hidden folder is neither reported nor entered.
    walker.enterFolder = [&] (const FolderWalker::Entry& entry)
    {
        tellPassedOver (entry);
        return ! entry.name.startsWithChar ('.');
    };
    walker.onFile = [&] (const FolderWalker::Entry& entry)
    {
        if (accepted (entry.name))
            found.add (juce::File (entry.path));
    };
    walker.onOther = tellPassedOver;
    walker.onUnreadableFolder = [&] (const FolderWalker::Entry& entry, const juce::String& reason)
    {
        if (passedOver != nullptr)
            passedOver (juce::File (entry.path), reason);
    };

    const auto outcome = walker.walk (folder);

    // Sorting by the whole path keeps each folder's files together: "/a/b/z" comes before
    // "/a/c/a".
    std::stable_sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        return compareNamesNaturally (a.getFullPathName(), b.getFullPathName()) < 0;
    });

    if (report != nullptr)
        *report = outcome;

    return found;
}

juce::Array<juce::File> findVisibleSubFolders (const juce::File& folder, WalkReport* report, const WalkLimits& limits)
{
    juce::Array<juce::File> found;
    FolderWalker walker;
    walker.limits = limits;
    walker.recursive = false;
    walker.enterFolder = [&] (const FolderWalker::Entry& entry)
    {
        if (! entry.name.startsWithChar ('.'))
            found.add (juce::File (entry.path));

        // Returning false keeps the walker out of each sub-folder, so only the first level is
        // listed.
        return false;
    };

    const auto outcome = walker.walk (folder);
    sortByFileName (found);

    if (report != nullptr)
        *report = outcome;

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

    // If the parent resolves to "/real/dir", the item "/x/file" gives "/real/dir/file". Under the
    // root the slash is not doubled.
    return (parent == "/" ? juce::String() : parent) + "/" + item.getFileName();
}

bool isInsideFolder (const juce::File& item, const juce::File& folder)
{
    const auto folderPath = realPathOf (folder);
    const auto itemPath = realLocationOf (item);

    if (folderPath.isEmpty() || itemPath.isEmpty())
        return false;

    // The trailing slash stops "/music2/x" counting as inside "/music". The length test leaves out
    // the folder itself, whose path equals the prefix minus nothing below it.
    const auto prefix = folderPath == "/" ? folderPath : folderPath + "/";
    return itemPath.startsWith (prefix) && itemPath.length() > prefix.length();
}

} // namespace vesk::library
