#include "toolkit/PresetFolderScan.h"

#include "library/LibraryFiles.h"

#include <set>

namespace kestra
{
namespace
{
    using VisitedFolders = std::set<juce::String>;

    /** Takes the folder in, unless it was entered before in this scan. */
    bool enter (const juce::File& folder, VisitedFolders& visited)
    {
        const auto canonical = vesk::library::realPathOf (folder);
        return canonical.isNotEmpty() && visited.insert (canonical).second;
    }

    juce::Array<juce::File> presetFilesOf (const juce::File& folder)
    {
        return vesk::library::findPresetFiles (folder, false, vesk::library::HiddenFiles::include);
    }

    void scanSubFolders (PresetFolder& node, const juce::File& folder, const PresetScanRules& rules,
                         VisitedFolders& visited, int depth)
    {
        if (depth >= maxPresetFolderDepth)
            return;

        auto subFolders = folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
        vesk::library::sortByFileName (subFolders);

        for (auto subFolder : subFolders)
        {
            if (subFolder.isSymbolicLink())
                if (const auto target = subFolder.getLinkedTarget(); target.isDirectory())
                    subFolder = target;

            if (! subFolder.isDirectory() || rules.foldersToSkip.contains (subFolder.getFileName()))
                continue;

            if (rules.hideFoldersWithoutPresets
                && subFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.mvp") == 0)
                continue;

            if (! enter (subFolder, visited))
                continue;

            PresetFolder child;
            child.name = subFolder.getFileName();
            scanSubFolders (child, subFolder, rules, visited, depth + 1);
            child.presets = presetFilesOf (subFolder);
            node.subFolders.push_back (std::move (child));
        }
    }
} // namespace

std::vector<PresetFolder> scanPresetFolders (const juce::StringArray& roots, const PresetScanRules& rules)
{
    std::vector<PresetFolder> scanned;
    VisitedFolders visited;

    for (const auto& root : roots)
    {
        auto& node = scanned.emplace_back();
        const juce::File folder (juce::File::isAbsolutePath (root) ? root : juce::String());

        if (folder == juce::File() || ! folder.isDirectory())
            continue;

        node.name = folder.getFileName();
        enter (folder, visited);
        scanSubFolders (node, folder, rules, visited, 0);
        node.presets = presetFilesOf (folder);
    }

    return scanned;
}
} // namespace kestra
