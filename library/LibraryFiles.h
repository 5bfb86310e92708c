#pragma once

#include "library/FolderWalker.h"
#include "processor/AtomicFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::library
{
/** The entry of that name in the folder, the name taken literally (juce::File::getChildFile
    would take a leading "~" or "/" for another place, and follow ".."). Meant for names that
    passed checkNameForPath, or were read from the folder itself. */
juce::File childOf (const juce::File& folder, const juce::String& name);

/** Natural order of names, case ignored: runs of digits compare by value (a, a2, a10, B). */
int compareNamesNaturally (const juce::String& a, const juce::String& b);

/** Sorts files by their file names (the path ignored) in natural order, case ignored. */
void sortByFileName (juce::Array<juce::File>& files);

enum class HiddenFiles { leaveOut, include };

/** The regular files below folder whose names end in ".mvp" (symbolic links followed), in
    natural order of their file names. recursive also searches every sub-folder, hidden ones
    included (never a trash folder, see FolderWalker). Names beginning with "." are left out
    unless asked for. The walk is a FolderWalker's with its default limits; report, when given,
    receives how it ended, and shouldStop, when given, ends it early. [any thread] */
juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive, HiddenFiles = HiddenFiles::leaveOut,
                                         WalkReport* report = nullptr, const std::function<bool()>& shouldStop = {});

/** The regular files in folder and every sub-folder below it (a FolderWalker's walk with its
    default limits) whose names pass accept; files and folders whose names begin with "." are
    left out. In natural order of their paths, case ignored, so the files of one folder stay
    together. shouldStop, when given, ends the walk early with what was found so far.
    passedOver, when given, hears of every entry whose name passes accept but that is no
    regular file (a folder, a link to a device or a pipe, a path too long to look at) and of
    every folder that can't be listed, with the reason. report, when given, receives how the
    walk ended. [any thread] */
juce::Array<juce::File> findVisibleFilesBelow (const juce::File& folder, const std::function<bool (const juce::String& name)>& accept,
                                               const std::function<bool()>& shouldStop = {},
                                               const std::function<void (const juce::File&, const juce::String& reason)>& passedOver = {},
                                               WalkReport* report = nullptr);

/** The immediate sub-folders of folder (links to folders count) whose names do not begin with
    ".", in natural order of their names; plain files are ignored. Read by a FolderWalker within
    limits; report, when given, receives how that ended. [any thread] */
juce::Array<juce::File> findVisibleSubFolders (const juce::File& folder, WalkReport* report = nullptr, const WalkLimits& limits = {});

/** Where the item's directory entry really is: its folder with every symbolic link resolved,
    followed by its own name (a link itself is not followed). An empty text when its folder
    does not exist. */
juce::String realLocationOf (const juce::File& item);

/** The folder's path with every symbolic link resolved; empty when it does not exist. */
juce::String realPathOf (const juce::File& folder);

/** Whether the item's real location lies below the folder's real path (the folder itself
    does not count). */
bool isInsideFolder (const juce::File& item, const juce::File& folder);

/** The system's file moves and existence checks (processor/AtomicFileWriter.h), under the
    library's names. */
using kestra::moveWithoutReplacing;
using kestra::somethingExistsAt;
} // namespace vesk::library
