#pragma once

#include <juce_core/juce_core.h>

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

/** Folders deeper than this below a root are not listed. */
constexpr int maxPresetFolderDepth = 32;

/** Scans each root in order into a folder of its own: its sub-folders (hidden ones included,
    symbolic links followed and shown under their target's name) and its "*.mvp" files, down to
    maxPresetFolderDepth. Each real folder is entered once per scan, by its canonical path, so a
    link back up the tree, or two links to one folder, neither repeat nor loop. A root that is
    no folder gives an empty one. [any thread] */
std::vector<PresetFolder> scanPresetFolders (const juce::StringArray& roots, const PresetScanRules& rules);
} // namespace kestra
