/*
 * Walks each root with a FolderWalker whose callbacks fill a RootScan, then nests what was found
 * into sorted PresetFolder trees. Before each folder the walker asks takeFolder, and for each file
 * it calls onFile. Both find the parent in walkedPaths, which maps the walker's path of every
 * taken folder to its index in folders. A folder reached by a symbolic link is stored under its
 * target's path, and its presets and sub-folders are built from that path.
 */
#include "toolkit/PresetFolderScan.h"

#include "library/LibraryFiles.h"

#include <set>
#include <unordered_map>

namespace kestra
{
namespace
{
    struct PathHash
    {
        size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
    };

    /** A folder as the walk meets it: where the walk reads it, and where the menu says it is. */
    struct FoundFolder
    {
        juce::String shownPath, name;
        juce::Array<juce::File> presets;
        std::vector<int> subFolders;
    };

    class RootScan
    {
    public:
        RootScan (const PresetScanRules& r, std::set<juce::String>& v) : rules (r), visited (v) {}

        PresetFolder scan (const juce::File& root, const std::function<bool()>& shouldStop, vesk::library::WalkReport& report)
        {
            // A relative root arrives as the empty File; it, a non-folder or a folder already
            // taken gives an empty PresetFolder.
            if (root == juce::File() || ! root.isDirectory() || ! enter (root))
                return {};

            folders.push_back ({ root.getFullPathName(), root.getFileName(), {}, {} });
            walkedPaths.emplace (root.getFullPathName(), 0);

            vesk::library::FolderWalker walker;
            walker.shouldStop = shouldStop;
            walker.enterFolder = [this] (const vesk::library::FolderWalker::Entry& entry) { return takeFolder (entry); };
            walker.onFile = [this] (const vesk::library::FolderWalker::Entry& entry)
            {
                // The extension match is case-sensitive, so "a.MVP" is left out.
                if (entry.name.endsWith (".mvp"))
                    if (const auto parent = parentOf (entry); parent >= 0)
                        folders[(size_t) parent].presets.add (juce::File (joined (folders[(size_t) parent].shownPath, entry.name)));
            };

            const auto outcome = walker.walk (root);
            // ORed and summed, so the report covers every root, not just the last.
            report.depthLimitReached = report.depthLimitReached || outcome.depthLimitReached;
            report.entryLimitReached = report.entryLimitReached || outcome.entryLimitReached;
            report.pathLimitReached = report.pathLimitReached || outcome.pathLimitReached;
            report.stopped = report.stopped || outcome.stopped;
            report.entriesRead += outcome.entriesRead;
            report.pseudoFoldersSkipped += outcome.pseudoFoldersSkipped;

            return build (0);
        }

    private:
        static juce::String joined (const juce::String& folder, const juce::String& name)
        {
            // "/" and "x" give "/x" rather than "//x".
            return (folder == "/" ? juce::String() : folder) + "/" + name;
        }

        /** Takes the folder in, unless it was entered before in this scan. */
        bool enter (const juce::File& folder)
        {
            // A link and its target share one real path, so either route counts as the same
            // folder.
            const auto canonical = vesk::library::realPathOf (folder);
            return canonical.isNotEmpty() && visited.insert (canonical).second;
        }

        int parentOf (const vesk::library::FolderWalker::Entry& entry) const
        {
            // "/a/b" with name "b" gives "/a"; a child of "/" leaves an empty string, which is
            // looked up as "/".
            auto parent = entry.path.dropLastCharacters (entry.name.length() + 1);
            const auto found = walkedPaths.find (parent.isEmpty() ? juce::String ("/") : parent);
            return found != walkedPaths.end() ? found->second : -1;
        }

        bool takeFolder (const vesk::library::FolderWalker::Entry& entry)
        {
            const auto parent = parentOf (entry);

            if (parent < 0)
                return false;

            juce::File folder (joined (folders[(size_t) parent].shownPath, entry.name));

            if (folder.isSymbolicLink())
                if (const auto target = folder.getLinkedTarget(); target.isDirectory())
                    folder = target;

            // For a link, the skip list is matched against its target's name.
            if (rules.foldersToSkip.contains (folder.getFileName()) || ! enter (folder))
                return false;

            const auto index = (int) folders.size();
            folders.push_back ({ folder.getFullPathName(), folder.getFileName(), {}, {} });
            folders[(size_t) parent].subFolders.push_back (index);
            // Keyed by the walker's path, not the shown one, since parentOf looks up paths as the
            // walker reports them.
            walkedPaths.emplace (entry.path, index);
            return true;
        }

        PresetFolder build (int index) const
        {
            const auto& found = folders[(size_t) index];
            PresetFolder folder { found.name, {}, found.presets };
            vesk::library::sortByFileName (folder.presets);

            for (const auto sub : found.subFolders)
                if (! rules.hideFoldersWithoutPresets || ! folders[(size_t) sub].presets.isEmpty())
                    folder.subFolders.push_back (build (sub));

            std::stable_sort (folder.subFolders.begin(), folder.subFolders.end(), [] (const PresetFolder& a, const PresetFolder& b)
            {
                return vesk::library::compareNamesNaturally (a.name, b.name) < 0;
            });

            return folder;
        }

        const PresetScanRules& rules;
        std::set<juce::String>& visited;
        std::vector<FoundFolder> folders;
        std::unordered_map<juce::String, int, PathHash> walkedPaths;
    };
} // namespace

PresetScan scanPresetFolders (const juce::StringArray& roots, const PresetScanRules& rules, const std::function<bool()>& shouldStop)
{
    PresetScan scan;
    // Shared by all roots: a folder reachable from two roots is taken in by the first root's walk
    // only.
    std::set<juce::String> visited;

    for (const auto& root : roots)
    {
        // Every root still yields an entry, so scan.roots matches roots index for index.
        const juce::File folder (juce::File::isAbsolutePath (root) ? root : juce::String());
        scan.roots.push_back (RootScan (rules, visited).scan (folder, shouldStop, scan.report));
    }

    return scan;
}
} // namespace kestra
