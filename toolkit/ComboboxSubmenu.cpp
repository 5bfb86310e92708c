#include "toolkit/ComboboxSubmenu.h"

#include "processor/PresetDocument.h"
#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/GroupedMenu.h"
#include "toolkit/SafeOpener.h"
#include "toolkit/ShownText.h"

namespace kestra
{
namespace
{
    /** The file name of a path without its extension; the path need not exist. */
    juce::String presetNameOf (const juce::String& path)
    {
        const auto fileName = PresetDocument::fileNameOf (path);
        const auto lastDot = fileName.lastIndexOfChar ('.');
        return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
    }

    bool isExistingFile (const juce::String& path)
    {
        // A text longer than any path is not looked up: it names nothing.
        return TextLimits::isPath (path) && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
    }

    void collectPresetFiles (const PresetFolder& folder, juce::StringArray& files)
    {
        for (const auto& subFolder : folder.subFolders)
            collectPresetFiles (subFolder, files);

        for (const auto& preset : folder.presets)
            files.add (preset.getFullPathName());
    }
} // namespace

ComboboxSubmenu::ComboboxSubmenu()
{
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setFont (juce::Font (14.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    menu.setLookAndFeel (&getLookAndFeel());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ComboboxSubmenu::~ComboboxSubmenu()
{
    stopTimer();
    label.setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);
}

void ComboboxSubmenu::setPresetsFolderPath (const juce::String& path)
{
    presetsFolderPath = path;
    rescan();
}

void ComboboxSubmenu::addFolderToSkip (const juce::StringArray& folderNames)
{
    scanRules.foldersToSkip = folderNames;
    rescan();
}

void ComboboxSubmenu::setHideFoldersWithoutPresets (bool shouldHide)
{
    scanRules.hideFoldersWithoutPresets = shouldHide;
}

void ComboboxSubmenu::setSearchFolders (const juce::StringArray& folderPaths)
{
    searchFolders = folderPaths;
    rescan();
}

void ComboboxSubmenu::setChildLookAndFeel (juce::LookAndFeel* newLookAndFeel)
{
    label.setLookAndFeel (newLookAndFeel);
    menu.setLookAndFeel (newLookAndFeel);
}

void ComboboxSubmenu::setLabelFont (const juce::Font& font)
{
    label.setFont (font);
    label.repaint();
}

juce::File ComboboxSubmenu::getPresetsRoot()
{
    if (presetsFolderPath.isEmpty())
        return getPresetsFolder (settings);

    return juce::File::isAbsolutePath (presetsFolderPath) ? juce::File (presetsFolderPath) : juce::File();
}

void ComboboxSubmenu::refreshPresetList (bool deferred)
{
    if (! deferred)
    {
        rescan();
        return;
    }

    selectedId = -1;
    selectedFile.clear();
    buildMenu();
    startTimer (deferredRescanMs);
}

void ComboboxSubmenu::timerCallback()
{
    stopTimer();
    rescan();
}

void ComboboxSubmenu::rescan()
{
    const auto roots = searchFolders.isEmpty() ? juce::StringArray (getPresetsRoot().getFullPathName()) : searchFolders;
    scanning = true;

    scanThread.start ([this, roots, rules = scanRules] (const vesk::library::WalkThread::Job& job)
    {
        auto scan = std::make_shared<PresetScan> (scanPresetFolders (roots, rules, [&job] { return job.shouldStop(); }));
        vesk::library::releaseWorkingMemory (scan->report); // off the message thread: it can take a while
        job.deliver ([this, scan] { scanArrived (std::move (*scan)); });
    });
}

void ComboboxSubmenu::scanUnlessScanning()
{
    if (! scanning)
        rescan();
}

void ComboboxSubmenu::scanArrived (PresetScan&& scan)
{
    scanning = false;
    scannedRoots = std::move (scan.roots);
    scanReport = scan.report;
    presetFiles.clearQuick();

    for (const auto& root : scannedRoots)
        collectPresetFiles (root, presetFiles);

    // The selection belongs to a file, not to a position: files added or removed elsewhere in
    // the tree move it, and a file that is gone leaves nothing selected.
    if (selectedFile.isNotEmpty())
        selectedId = presetFiles.indexOf (selectedFile) + 1;

    buildMenu();
    menuBuilt = true;

    if (const auto steps = std::exchange (pendingSteps, 0); steps != 0)
        step (steps);

    if (std::exchange (menuWanted, false))
        showMenu();
}

void ComboboxSubmenu::buildMenu()
{
    menu.clear();
    auto id = 1;

    for (const auto& root : scannedRoots)
        addFolderItems (menu, root, id);

    if (const auto notice = scanReport.describeLimits ({}, "presets"); notice.isNotEmpty())
    {
        menu.addSeparator();
        menu.addItem (scanLimitId, notice, false, false);
    }

    menu.addSeparator();
    menu.addItem (openFolderId, "Open presets folder", true, false);
}

void ComboboxSubmenu::addFolderItems (juce::PopupMenu& target, const PresetFolder& folder, int& id) const
{
    for (const auto& subFolder : folder.subFolders)
    {
        juce::PopupMenu subMenu;
        addFolderItems (subMenu, subFolder, id);
        target.addSubMenu (ShownText::oneLine (subFolder.name), subMenu, true);
    }

    // A folder may hold tens of thousands of presets: they come in groups, so that the menu
    // opens as quickly as a short one.
    juce::StringArray names;
    juce::String ticked;

    for (const auto& preset : folder.presets)
    {
        if (id + names.size() == selectedId)
            ticked = preset.getFileNameWithoutExtension();

        names.add (preset.getFileNameWithoutExtension());
    }

    kestra::addItemsInGroups (target, names, id, ticked);
    id += names.size();
}

void ComboboxSubmenu::setCurrentPreset (const juce::String& value, bool showAsText, bool rescanFirst)
{
    if (rescanFirst)
        rescan();

    if (showAsText)
    {
        label.setText (ShownText::oneLine (value), juce::dontSendNotification);
        return;
    }

    if (value == "Init")
    {
        label.setText (value, juce::dontSendNotification);
        selectedId = 0;
        selectedFile.clear();
    }
    else if (! TextLimits::isPath (value))
    {
        // A text longer than any path names no preset: it shows as a text, and selects nothing.
        label.setText (ShownText::oneLine (value), juce::dontSendNotification);
        selectedId = 0;
        selectedFile.clear();
    }
    else
    {
        // A path that names a file as written is taken as it is; otherwise it may have been
        // stored by another system.
        auto path = value;

        if (! isExistingFile (path))
            VeskConvolver2AudioProcessor::normaliseIrPath (path);

        showPresetName (path);
        selectedFile = isExistingFile (path) ? path : juce::String();
        selectedId = selectedFile.isEmpty() ? 0 : presetFiles.indexOf (selectedFile) + 1;
    }

    if (menuBuilt)
        buildMenu();
    else
        rescan();
}

juce::String ComboboxSubmenu::getCurrentPresetName() const
{
    return selectedId >= 1 && selectedId <= presetFiles.size() ? presetFiles[selectedId - 1] : juce::String();
}

void ComboboxSubmenu::nextPreset()
{
    // The arrows act without a shown menu, so they act on the tree as it is now.
    ++pendingSteps;
    scanUnlessScanning();
}

void ComboboxSubmenu::previousPreset()
{
    --pendingSteps;
    scanUnlessScanning();
}

void ComboboxSubmenu::step (int steps)
{
    const auto count = presetFiles.size();

    if (count == 0)
        return;

    // From no selection, the first step forwards lands on the first entry, backwards on the last.
    auto id = selectedId;

    if (id <= 0)
    {
        id = steps > 0 ? 1 : count;
        steps -= steps > 0 ? 1 : -1;
    }

    id = ((id - 1 + steps) % count + count) % count + 1;
    select (id);
    sendChangeMessage();
}

void ComboboxSubmenu::handleMenuResult (int id)
{
    if (id == openFolderId)
    {
        SafeOpener::showInFolder (getPresetsRoot());
        return;
    }

    if (id < 1 || id > presetFiles.size())
        return;

    select (id);
    sendChangeMessage();
}

void ComboboxSubmenu::select (int id)
{
    selectedId = id;
    selectedFile = presetFiles[id - 1];
    showPresetName (selectedFile);
    buildMenu();
}

void ComboboxSubmenu::showPresetName (const juce::String& path)
{
    label.setText (ShownText::oneLine (presetNameOf (path)), juce::dontSendNotification);
}

void ComboboxSubmenu::setModified (bool isModified)
{
    if (isModified == modified)
        return;

    modified = isModified;

    // Only a change to modified marks the name; clearing the flag leaves the text to the next
    // preset shown.
    if (isModified && ! label.getText().containsChar ('*'))
        label.setText (label.getText() + " *", juce::dontSendNotification);
}

void ComboboxSubmenu::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
    {
        onClick();
        return;
    }

    // The menu shows the tree as it is when it opens: it opens once that scan arrives.
    menuWanted = true;
    scanUnlessScanning();
}

void ComboboxSubmenu::showMenu()
{
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (getWidth())
                            .withMaximumNumColumns (2)
                            .withStandardItemHeight (24),
                        [weak = juce::WeakReference<ComboboxSubmenu> (this), shown = presetFiles] (int result)
                        {
                            if (auto* self = weak.get())
                                self->menuChosen (result, shown);
                        });
}

void ComboboxSubmenu::menuChosen (int id, const juce::StringArray& shownFiles)
{
    // A scan that arrived while the menu was open may have renumbered the entries: the pick is
    // the file that was shown.
    if (id >= 1 && id <= shownFiles.size())
    {
        if (const auto current = presetFiles.indexOf (shownFiles[id - 1]) + 1; current > 0)
        {
            select (current);
            sendChangeMessage();
        }

        return;
    }

    handleMenuResult (id);
}

void ComboboxSubmenu::lookAndFeelChanged()
{
    menu.setLookAndFeel (&getLookAndFeel());
}

void ComboboxSubmenu::resized()
{
    label.setBounds (getLocalBounds());
}
} // namespace kestra
