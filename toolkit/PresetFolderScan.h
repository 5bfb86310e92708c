#pragma once

#include "library/FolderWalker.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kestra
{
/** One folder of the preset menu: the name it shows, its sub-folders and its own preset files,
    each in natural order of their names (case ignored). */
struct PresetFolder
{
    juce::String name;
    std::vector<PresetFolder> subFolders;
    juce::Array<juce::File> presets;
};

/** What the scan leaves out. */
struct PresetScanRules
{
    /** Folder names left out at every depth (exact, case-sensitive). */
    juce::StringArray foldersToSkip;
    /** Leaves out, with everything below it, a folder without a direct "*.mvp" child. */
    bool hideFoldersWithoutPresets = false;
};

/** Folders deeper than this below a root are not listed: the walk's own limit. */
constexpr int maxPresetFolderDepth = vesk::library::WalkLimits {}.maxDepth;

/** What a scan found: one folder per root, and whether a walk stopped at one of its limits. */
struct PresetScan
{
    std::vector<PresetFolder> roots;
    vesk::library::WalkReport report;   // limits reached by any root's walk
};

/** Scans each root in order into a folder of its own: its sub-folders (hidden ones included,
    symbolic links followed and shown under their target's name, preset files under their
    target's path) and its "*.mvp" files. Each root is walked by a vesk::library::FolderWalker
    with its default limits, so pseudo file systems are never entered and a root such as "/"
    costs a bounded walk; each real folder is entered once per scan, so a link back up the tree,
    or two links to one folder, neither repeat nor loop. A root that is no folder gives an empty
    one. shouldStop, when given, ends the scan early. [any thread] */
PresetScan scanPresetFolders (const juce::StringArray& roots, const PresetScanRules& rules,
                              const std::function<bool()>& shouldStop = {});
} // namespace kestra
