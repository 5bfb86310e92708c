#pragma once

#include <limits>

#include "library/WalkThread.h"
#include "processor/GlobalSettings.h"
#include "toolkit/PresetFolderScan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestra
{
/** The preset selector of the top bar: a flat box that shows the current preset's name and, on
    a click, a pop-up menu of every preset file under the presets root, one sub-menu a folder
    (sub-folders first, then the folder's presets, each in natural order). It also steps to the
    next or previous preset for the arrow buttons.

    It never loads a preset: a pick or a step updates its own text and selection and sends a
    change message; the listener asks getCurrentPresetName() for the file. Entries are numbered
    1, 2, ... depth-first in menu order; that order is also the stepping order.

    The folder tree is scanned when the owner changes the root, the skip list or the search
    folders, when it asks for a rescan, when the menu opens and before a step, never while a
    pick is handled. Scans run on a thread of their own (the root may be any folder, "/"
    included): a click opens the menu, and an arrow takes its step, once the scan it started
    has arrived; a pick acts on the menu as it was shown. A scan that stopped at a limit of its
    walk says so at the end of the menu. The selection follows the selected file through every
    rescan; a preset that is not listed ("Init", a missing or an unlisted file) selects nothing.
    [message thread] */
class ComboboxSubmenu : public juce::Component,
                        public juce::ChangeBroadcaster,
                        private juce::Timer
{
public:
    ComboboxSubmenu();
    ~ComboboxSubmenu() override;

    /** Stores the presets root (empty: the product's presets folder) and rescans. */
    void setPresetsFolderPath (const juce::String& path);
    /** Replaces the list of folder names left out at every depth, and rescans. */
    void addFolderToSkip (const juce::StringArray& folderNames);
    /** Whether folders without a direct preset are left out; takes effect at the next rescan. */
    void setHideFoldersWithoutPresets (bool shouldHide);
    /** Folders scanned instead of the root (empty: the root), in this order; rescans. */
    void setSearchFolders (const juce::StringArray& folderPaths);

    /** Gives the label and the menu the look-and-feel (null: none of their own). */
    void setChildLookAndFeel (juce::LookAndFeel* newLookAndFeel);
    void setLabelFont (const juce::Font& font);

    /** Rescans now, or (deferred) clears the selection now and rescans in 1000 ms, as after the
        selected preset was deleted. */
    void refreshPresetList (bool deferred);

    /** Shows a preset: with showAsText the value is only shown. Otherwise "Init" is shown and
        selects nothing; a text too long to be a path (TextLimits::isPath) is only shown and
        selects nothing; any other value is a preset path (backslashes and a leading drive, as
        another system stores them, are taken off): its name is shown, and the selection is its
        entry, or nothing when it is not listed. Whatever shows, shows as one line
        (ShownText::oneLine). rescanFirst rescans before. */
    void setCurrentPreset (const juce::String& value, bool showAsText, bool rescanFirst);

    /** The full path of the selected preset, or the empty text when nothing is selected. */
    juce::String getCurrentPresetName() const;

    /** Step to the following or preceding entry, wrapping around, and send a change message,
        once the scan these start has arrived (steps asked for meanwhile are taken together,
        with one message). From no selection, next goes to the first entry and previous to the
        last. With no entries nothing changes and no message is sent. */
    void nextPreset();
    void previousPreset();

    /** Acts on a menu id: 0 nothing, openFolderId reveals the presets root in the file manager,
        an entry's id selects it, shows it and sends a change message; other ids do nothing. */
    void handleMenuResult (int id);

    /** Marks the shown name as modified (" *", once) when the flag changes to true; the next
        preset shown replaces the text. */
    void setModified (bool isModified);

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;

    int getSelectedId() const noexcept { return selectedId; }
    int getNumPresets() const noexcept { return presetFiles.size(); }
    const juce::StringArray& getPresetFiles() const noexcept { return presetFiles; }
    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    juce::String getLabelText() const { return label.getText(); }
    bool isMenuBuilt() const noexcept { return menuBuilt; }
    /** Whether a scan is on its way. */
    bool isScanning() const noexcept { return scanning; }

    /** The presets root that is scanned and revealed. */
    juce::File getPresetsRoot();

    // Above any entry's id (1 to the number of presets listed, which a walk bounds far lower).
    static constexpr int openFolderId = std::numeric_limits<int>::max();
    static constexpr int scanLimitId = openFolderId - 1;  // the notice that the scan stopped at a limit (disabled)
    static constexpr int deferredRescanMs = 1000;

    /** When set, a click calls it instead of opening the menu. */
    std::function<void()> onClick;

    /** Shows the name of the preset at the path (its file name without the extension), leaving
        the selection as it is; the path need not exist. */
    void showPresetName (const juce::String& path);

private:
    void timerCallback() override;
    void rescan();

    /** What a click or an arrow asks for waits for the scan under way, if there is one, rather
        than starting it again: on a large tree, quick clicks would otherwise keep any scan from
        arriving. */
    void scanUnlessScanning();
    void scanArrived (PresetScan&&);
    void showMenu();
    void menuChosen (int id, const juce::StringArray& shownFiles);
    void buildMenu();
    void addFolderItems (juce::PopupMenu& target, const PresetFolder& folder, int& id) const;
    void select (int id);
    void step (int steps);

    bool menuBuilt = false;
    bool modified = false;
    juce::Label label;
    juce::PopupMenu menu;
    juce::StringArray presetFiles;      // full paths; the entry with id n is element n - 1
    juce::String presetsFolderPath;
    PresetScanRules scanRules;
    juce::StringArray searchFolders;
    std::vector<PresetFolder> scannedRoots;
    int selectedId = -1;                // -1 none (also during a deferred rescan), 0 not listed
    juce::String selectedFile;          // the selected preset's path, kept across rescans
    GlobalSettings settings;            // only its product name is used
    vesk::library::WalkReport scanReport;   // how the last scan's walks ended
    bool scanning = false;
    bool menuWanted = false;            // a click waits for its scan
    int pendingSteps = 0;               // arrow steps waiting for their scan
    vesk::library::WalkThread scanThread { "VeskPresetMenuScan" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboboxSubmenu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboboxSubmenu)
};
} // namespace kestra
