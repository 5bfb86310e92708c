#include "library/PresetDeletion.h"

#include "library/LibraryFiles.h"
#include "library/LibraryXml.h"
#include "library/PresetCatalogue.h"
#include "library/PresetEdits.h"
#include "library/PresetInfo.h"
#include "library/Trash.h"

#include <optional>
#include <set>

namespace vesk::library
{
namespace
{
    /** The real locations of every existing IR file that a preset of the bank (below it, at
        any depth, hidden ones too) names, leaving out the preset at excludedLocation; none
        when the walk stopped at a limit of its own, since then any IR may be in use. */
    std::optional<std::set<juce::String>> irLocationsUsedInBank (const juce::File& bankFolder, const juce::String& excludedLocation,
                                                                 const std::function<bool()>& shouldStop = {})
    {
        std::set<juce::String> used;
        WalkReport report;
        const auto presets = findPresetFiles (bankFolder, true, HiddenFiles::include, &report, shouldStop);

        if (report.reachedLimit() || report.stopped)
            return std::nullopt;

        for (const auto& preset : presets)
        {
            if (realLocationOf (preset) == excludedLocation)
                continue;

            if (const auto root = parseLibraryFile (preset))
            {
                const auto paths = readStoredIrPaths (*root);

                for (const auto* stored : { &paths.waveFile, &paths.waveFile2 })
                    if (const auto ir = irFileOf (preset, *stored); ir.existsAsFile())
                        used.insert (realLocationOf (ir));
            }
        }

        return used;
    }

    juce::String listOf (const juce::String& heading, const juce::Array<juce::File>& files)
    {
        if (files.isEmpty())
            return {};

        juce::String text ("\n\n" + heading);

        for (const auto& file : files)
            text << "\n" << file.getFullPathName();

        return text;
    }
} // namespace

PresetDeletion PresetDeletion::plan (const PresetCatalogue& catalogue, int row, bool withIrs)
{
    const auto path = catalogue.getPresetPath (row);

    if (path.isEmpty())
    {
        PresetDeletion deletion;
        deletion.withIrs = withIrs;
        deletion.bankFolder = catalogue.bankFolder;
        return deletion;
    }

    return plan (juce::File (path), catalogue.getRowAttribute (row, "name"), catalogue.bankFolder, withIrs);
}

PresetDeletion PresetDeletion::plan (const juce::File& presetFile, const juce::String& presetName, const juce::File& bankFolder,
                                     bool withIrs, const std::function<bool()>& shouldStop)
{
    PresetDeletion deletion;
    deletion.withIrs = withIrs;
    deletion.bankFolder = bankFolder;
    deletion.presetName = presetName;
    deletion.presetFile = presetFile;

    if (! withIrs)
        return deletion;

    const auto root = parseLibraryFile (deletion.presetFile);

    if (root == nullptr)
        return deletion;

    const auto paths = readStoredIrPaths (*root);
    const auto used = irLocationsUsedInBank (deletion.bankFolder, realLocationOf (deletion.presetFile), shouldStop);
    deletion.bankSearchedWhole = used.has_value();
    juce::StringArray seen;

    for (const auto* stored : { &paths.waveFile, &paths.waveFile2 })
    {
        const auto ir = irFileOf (deletion.presetFile, *stored);

        if (! ir.existsAsFile() || seen.contains (realLocationOf (ir)))
            continue;

        seen.add (realLocationOf (ir));

        if (! isInsideFolder (ir, deletion.bankFolder))
            deletion.irsOutside.add (ir);
        else if (! used.has_value() || used->count (realLocationOf (ir)) > 0)
            deletion.irsShared.add (ir);
        else
            deletion.irsToTrash.add (ir);
    }

    return deletion;
}

juce::String PresetDeletion::getQuestionText() const
{
    auto text = "Are you sure you want to delete \"" + presetName + "\"" + (withIrs ? " and its IRs" : "") + "?"
                + "\n\nPreset file:\n" + presetFile.getFullPathName();

    text << listOf ("IR files moved to the trash with it:", irsToTrash)
         << listOf ("IR files kept, outside the bank folder:", irsOutside)
         << listOf (bankSearchedWhole ? "IR files kept, other presets of the bank use them:"
                                      : "IR files kept, the bank is too large to tell whether other presets use them:",
                    irsShared);

    return text;
}

Outcome PresetDeletion::perform (const std::function<bool()>& shouldStop) const
{
    juce::StringArray problems;

    {
        const juce::ScopedLock scope (presetFileLock());

        if (presetFile == juce::File() || ! presetFile.existsAsFile())
            return Outcome::done();

        if (const auto trashed = moveToTrash (presetFile); trashed.failed())
            problems.add (trashed.getErrorMessage());
    }

    if (! irsToTrash.isEmpty())
    {
        // Looked at again now: a preset saved meanwhile may use an IR, and a preset that
        // could not be trashed still uses its own. The walk holds no lock: the person's edits
        // and saves of other presets go on meanwhile (one saved after the walk passed its
        // folder would be missed under the lock as well). A stopped walk keeps every IR.
        const auto used = irLocationsUsedInBank (bankFolder, {}, shouldStop);
        const juce::ScopedLock scope (presetFileLock());

        if (! used.has_value())
            problems.add ("Its IR files were kept: the bank could not be looked through whole to tell whether other presets use them.");

        for (const auto& ir : irsToTrash)
        {
            if (! somethingExistsAt (ir) || ! used.has_value() || used->count (realLocationOf (ir)) > 0)
                continue;

            if (const auto trashed = moveToTrash (ir); trashed.failed())
                problems.add (trashed.getErrorMessage());
        }
    }

    if (problems.isEmpty())
        return Outcome::done();

    return Outcome::problem ("Problem deleting Preset", problems.joinIntoString ("\n"));
}
} // namespace vesk::library
