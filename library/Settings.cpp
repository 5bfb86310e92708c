/*
 * Runs the global settings page, keeping its controls and the processor in step. In the
 * constructor each toggle is paired by index with a read/write function over one processor field.
 * refreshControls copies processor values into the toggles, boxes and path rows; applySettings
 * copies them all back, saves them and asks every slot to reload its IR. Each path row keeps the
 * path in effect apart from the text being typed, and takes a new one only through commitPath,
 * which accepts an empty text or an existing absolute folder. Questions, warnings and folder
 * choices go through interaction.
 */
#include "library/Settings.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedFonts.h"

namespace Parts = vesk::library::OptionsPageParts;

namespace
{
// The block size used when the tail block size box is on "Auto".
constexpr int defaultTailBlockSize = 8192;

// A toggle's text and its place on the page; it is 22 pixels high.
struct OptionPlace
{
    const char* text;
    int x, y, width;
};

// In the order of Settings::Option.
constexpr OptionPlace optionPlaces[] {
    { "Load IRs in Audio Thread", 55, 43, 245 },
    { "Preset Load Buffering", 55, 64, 245 },
    { "Update Parameters on Mouse Release", 55, 85, 245 },
    { "Search for Photos", 55, 106, 245 },
    { "Auto Gain (recommended)", 55, 159, 245 },
    { "Soft Clip on Wet Signal", 55, 180, 245 },
    { "Mute IR when Bypassed", 55, 201, 245 },
    { "Show Fade Curves", 319, 43, 200 },
    { "Show Additional Info", 319, 64, 200 },
    { "Search Subfolders for Presets", 319, 193, 200 },
    { "Load only IR into Selected Slot", 319, 214, 200 },
};

// A section heading's text and bounds, handed to addSection together with its gap.
struct Section
{
    const char* text;
    juce::Rectangle<int> bounds;
    int gap;
};

const Section sections[] {
    { "LOADING", { 50, 25, 245, 14 }, 75 },
    { "IMPULSE RESPONSE", { 50, 141, 245, 14 }, 130 },
    { "GUI", { 314, 25, 200, 14 }, 45 },
    { "CONTROL UNITS", { 314, 96, 200, 14 }, 108 },
    { "BROWSER", { 314, 175, 200, 14 }, 80 },
    { "BANKS PATH", { 529, 25, 374, 14 }, 110 },
    { "CUSTOM IR SEARCH PATHS", { 529, 84, 374, 14 }, 165 },
};

// The item ids are the sizes themselves, except "Auto", which gets id 1. tailBlockSizeFor maps ids
// back to sizes.
const juce::StringArray tailBlockSizeItems { "Auto", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192" };

/** Row 0 (the banks path) at y 43, the custom rows from y 102 every 30 pixels. */
int pathRowY (int row)
{
    // Row 0 lies at y 43; row 2, for example, lies at 102 + 30 = 132.
    return row == 0 ? 43 : 102 + 30 * (row - 1);
}

template <typename Field>
std::function<bool()> reader (Field& field)
{
    // The function keeps a reference to the processor field, so it must not be called after the
    // processor is gone.
    return [&field] { return (bool) field; };
}

template <typename Field>
std::function<void (bool)> writer (Field& field)
{
    return [&field] (bool on) { field = on; };
}
} // namespace

Settings::Settings (VeskConvolver2AudioProcessor& p)
    : processor (p), saver (p)
{
    // Entries follow the same order as optionPlaces and toggles: fields[i] reads and writes the
    // setting that toggle i shows.
    fields = { {
        { reader (p.loadIrInAudioThread), writer (p.loadIrInAudioThread) },
        { reader (p.presetLoadBuffering), writer (p.presetLoadBuffering) },
        { reader (p.updateParametersOnMouseRelease), writer (p.updateParametersOnMouseRelease) },
        { reader (p.searchForPhotos), writer (p.searchForPhotos) },
        { reader (p.autoGain), writer (p.autoGain) },
        { reader (p.softClip), writer (p.softClip) },
        { reader (p.muteIrWhenBypassed), writer (p.muteIrWhenBypassed) },
        { reader (p.showFadeCurves), writer (p.showFadeCurves) },
        { reader (p.showAdditionalInfo), writer (p.showAdditionalInfo) },
        { reader (p.searchSubfolders), writer (p.searchSubfolders) },
        { reader (p.loadIrOnlyIntoSlot), writer (p.loadIrOnlyIntoSlot) },
    } };

    // setLookAndFeel(nullptr) is called in the destructor before lookAndFeel, a member, is
    // destroyed.
    setLookAndFeel (&lookAndFeel);
    Parts::stylePanel (background);
    addAndMakeVisible (background);

    for (int option = 0; option < numOptions; ++option)
    {
        auto& toggle = toggles[(size_t) option];
        toggle.setButtonText (optionPlaces[option].text);
        // Each toggle passes its index, which optionClicked compares with autoGainOption and
        // loadOnlyIrIntoSlotOption.
        toggle.onClick = [this, option] { optionClicked (option); };
        addAndMakeVisible (toggle);
    }

    defaultButton.onClick = [this] { restoreDefaults(); };
    addAndMakeVisible (defaultButton);

    for (int row = 0; row < numPathRows; ++row)
    {
        auto& pathRow = pathRows[(size_t) row];
        Parts::styleFieldBackground (pathRow.background, 3);
        Parts::styleEntry (pathRow.entry);
        // Both Return and focus loss commit the text. A second commit of the same text stops at
        // commitPath's unchanged check.
        pathRow.entry.onReturnKey = [this, row] { commitPath (row); };
        pathRow.entry.onFocusLost = [this, row] { commitPath (row); };
        pathRow.entry.onEscapeKey = [this, row]
        {
            auto& escaped = pathRows[(size_t) row];
            // Escape only restores the path in effect, without committing or applying anything.
            escaped.entry.setText (escaped.pathInEffect, juce::dontSendNotification);
        };
        pathRow.browseButton.onClick = [this, row] { browseForFolder (row); };
        addAndMakeVisible (pathRow.background);
        addAndMakeVisible (pathRow.entry);
        addAndMakeVisible (pathRow.browseButton);
    }

    for (auto* boxBackground : { &tailBlockSizeBackground, &pitchUnitBackground, &startEndUnitBackground })
        addAndMakeVisible (*boxBackground);

    for (auto* box : { &tailBlockSizeBox, &pitchUnitBox, &startEndUnitBox })
        addAndMakeVisible (*box);
}

Settings::~Settings()
{
    // A page being torn down commits nothing, whichever way the focus moves meanwhile.
    for (auto& pathRow : pathRows)
        pathRow.entry.onFocusLost = nullptr;

    // Undoes any listener registration made on these boxes.
    for (auto* box : { &tailBlockSizeBox, &pitchUnitBox, &startEndUnitBox })
        box->removeListener (this);

    setLookAndFeel (nullptr);
}

int Settings::tailBlockSizeFor (int itemId) noexcept
{
    // Ids 1 and below (the "Auto" item) give 8192; any other id is the size itself, so id 512
    // gives 512.
    return itemId <= 1 ? defaultTailBlockSize : itemId;
}

//==============================================================================
void Settings::resized()
{
    const auto width = getWidth();
    background.setBounds (getLocalBounds());

    for (int option = 0; option < numOptions; ++option)
    {
        const auto& place = optionPlaces[option];
        toggles[(size_t) option].setBounds (place.x, place.y, place.width, 22);
    }

    Parts::placeBox (tailBlockSizeBox, tailBlockSizeBackground, { 149, 227, 80, 21 }, *this);
    Parts::placeBox (pitchUnitBox, pitchUnitBackground, { 389, 118, 90, 21 }, *this);
    Parts::placeBox (startEndUnitBox, startEndUnitBackground, { 389, 144, 90, 21 }, *this);

    for (int row = 0; row < numPathRows; ++row)
    {
        auto& pathRow = pathRows[(size_t) row];
        const auto y = pathRowY (row);
        pathRow.entry.setBounds (536, y, 330, 24);
        pathRow.background.setBounds (535, y + 1, 330, 24);
        pathRow.browseButton.setBounds (872, y + 2, 26, 21);
    }

    defaultButton.setBounds (width - 125, 48, 90, 30);

    // The labels are rebuilt on every layout; clearing first keeps them from piling up.
    fieldLabels.clear();
    titleLabels.clear();
    sectionLabels.clear();

    Parts::addLabel (*this, titleLabels, "GLOBAL SETTINGS", { 0, 8, width, 14 }, kestra::EmbeddedFonts::bold (16.0f),
                     juce::Justification::centred);

    for (size_t i = 0; i < brackets.size(); ++i)
        Parts::addSection (*this, sectionLabels, brackets[i], sections[i].text, sections[i].bounds, sections[i].gap);

    Parts::addFieldLabel (*this, fieldLabels, "Tail Block Size:", { 54, 228, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "Pitch:", { 319, 120, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "Start/End:", { 319, 146, 90, 14 });

    // Every layout also reloads the controls from the processor, which is how restoreDefaults
    // shows its new values.
    refreshControls();
}

void Settings::refreshControls()
{
    // Set without a notification, so showing the values does not trigger optionClicked.
    for (int option = 0; option < numOptions; ++option)
        toggles[(size_t) option].setToggleState (fields[(size_t) option].read(), juce::dontSendNotification);

    tailBlockSizeBox.clearItems (juce::dontSendNotification);

    // For example, "Auto" gets id 1 and "256" gets id 256.
    for (const auto& item : tailBlockSizeItems)
        tailBlockSizeBox.addItemWithImage (item, item == "Auto" ? 1 : item.getIntValue());

    pitchUnitBox.clearItems (juce::dontSendNotification);
    pitchUnitBox.addItemWithImage ("Speed", 1);
    pitchUnitBox.addItemWithImage ("Semitones", 2);

    startEndUnitBox.clearItems (juce::dontSendNotification);
    startEndUnitBox.addItemWithImage ("Percentage", 1);
    startEndUnitBox.addItemWithImage ("Milliseconds", 2);
    startEndUnitBox.addItemWithImage ("Samples", 3);

    tailBlockSizeBox.setSelectedId (processor.tailSizeSelection, juce::dontSendNotification);
    // The processor stores units counting from 0, while box ids start at 1, so 1 is added here and
    // subtracted again when the value is written back.
    pitchUnitBox.setSelectedId (processor.pitchUnit.load() + 1, juce::dontSendNotification);
    startEndUnitBox.setSelectedId (processor.startEndUnit.load() + 1, juce::dontSendNotification);

    // Row 0 shows the banks folder actually found through folders. The remaining rows show the
    // processor's custom search paths, row r showing customSearchPaths[r - 1].
    pathRows[0].pathInEffect = kestra::getSamplesFolder (folders).getFullPathName();

    for (int row = 1; row < numPathRows; ++row)
        pathRows[(size_t) row].pathInEffect = processor.customSearchPaths[(size_t) row - 1];

    for (auto& pathRow : pathRows)
        pathRow.entry.setText (pathRow.pathInEffect, juce::dontSendNotification);
}

//==============================================================================
void Settings::optionClicked (int option)
{
    // Switching Auto Gain off needs confirmation. The toggle already shows off while the question
    // is open, and nothing is applied until the answer.
    if (option == autoGainOption && ! toggles[(size_t) option].getToggleState())
    {
        interaction->askOkCancel (juce::MessageBoxIconType::QuestionIcon, "Vesk Concolver - Settings",
                                  "Are you sure you want to disable Autogain?\n\n"
                                  "The output without autogain might get REALLY loud.\n\n"
                                  "Please, make sure you have enabled the Soft Clip or have a limiter on the track!",
                                  [page = juce::Component::SafePointer<Settings> (this)] (bool ok)
                                  {
                                      // The page may have been deleted while the question was
                                      // open; its answer is then dropped.
                                      if (page == nullptr)
                                          return;

                                      // On OK every setting is applied. Otherwise only the toggle
                                      // is set back on without a notification, and nothing else
                                      // changes.
                                      if (ok)
                                          page->applySettings();
                                      else
                                          page->toggles[autoGainOption].setToggleState (true, juce::dontSendNotification);
                                  });
        return;
    }

    // Set on every click of this toggle, whether it turns the option on or off.
    if (option == loadOnlyIrIntoSlotOption)
        processor.askForIr2 = true;

    applySettings();
}

void Settings::applySettings()
{
    // The swap fades follow "Preset Load Buffering" when the reloads below start.
    for (int option = 0; option < numOptions; ++option)
        fields[(size_t) option].write (toggles[(size_t) option].getToggleState());

    // Id 0 means nothing is selected, in which case the processor's unit is left as it is.
    if (pitchUnitBox.getSelectedId() > 0)
        processor.pitchUnit = pitchUnitBox.getSelectedId() - 1;

    if (startEndUnitBox.getSelectedId() > 0)
        processor.startEndUnit = startEndUnitBox.getSelectedId() - 1;

    // Only the paths in effect are written, never texts still being typed that have not been
    // committed.
    processor.customSamplesPath = pathRows[0].pathInEffect;

    for (int row = 1; row < numPathRows; ++row)
        processor.customSearchPaths[(size_t) row - 1] = pathRows[(size_t) row].pathInEffect;

    saveSettings();

    // Each slot is asked to swap to its current IR path again, so the new settings take effect on
    // the loaded IRs.
    for (int slot = 0; slot < VeskConvolver2AudioProcessor::numSlots; ++slot)
        processor.requestIRSwap (slot, processor.getIrPath (slot), true);

    // Sent last, after the settings are saved and the reloads requested.
    sendChangeMessage();
}

void Settings::restoreDefaults()
{
    processor.loadIrInAudioThread = false;
    processor.updateParametersOnMouseRelease = false;
    processor.loadIrOnly = false;
    processor.loadIrOnlyIntoSlot = false;
    processor.softClip = false;
    processor.showAdditionalInfo = false;
    processor.autoGain = true;
    processor.showFadeCurves = true;
    processor.startEndUnit = 0;
    processor.pitchUnit = 0;
    // The banks path goes back to the default samples folder, and every custom search path is
    // cleared.
    processor.customSamplesPath = kestra::getDefaultSamplesFolder (folders);

    for (auto& path : processor.customSearchPaths)
        path.clear();

    saveSettings();
    // resized() ends in refreshControls, which shows the restored values in every control.
    resized();
    sendChangeMessage();
}

void Settings::comboBoxChanged (juce::ComboBox* box)
{
    // A null box, or one with nothing selected, gives id 0 and changes nothing.
    const auto id = box != nullptr ? box->getSelectedId() : 0;

    if (id <= 0)
        return;

    if (box == &tailBlockSizeBox)
    {
        // The raw id is stored, so "Auto" stays 1, and refreshControls selects it again by this
        // id.
        processor.tailSizeSelection = id;

        // The engines take the size when they next build their convolvers; the audio thread,
        // which alone runs them, clears their history at its next block.
        for (auto& engine : processor.engines)
        {
            // For example, "Auto" (id 1) sets 8192, while "1024" sets 1024.
            engine->minimumTailBlockSize = tailBlockSizeFor (id);

            if (engine->isReady())
                engine->requestConvolverReset();
        }
    }
    else if (box == &startEndUnitBox)
    {
        // The unit boxes' ids minus one give the stored unit index, counting from 0.
        processor.startEndUnit = id - 1;
    }
    else if (box == &pitchUnitBox)
    {
        processor.pitchUnit = id - 1;
    }

    saveSettings();
}

//==============================================================================
void Settings::commitPath (int row)
{
    auto& pathRow = pathRows[(size_t) row];
    const auto text = pathRow.entry.getText();

    // An unchanged text does nothing. This makes the focus loss that follows Return a no-op.
    if (text == pathRow.pathInEffect)
        return;

    // An empty text is accepted and clears the path. Anything else must be an absolute path to an
    // existing folder.
    if (text.isNotEmpty() && ! (juce::File::isAbsolutePath (text) && juce::File (text).isDirectory()))
    {
        // A rejected text is replaced with the path still in effect before the warning is shown.
        pathRow.entry.setText (pathRow.pathInEffect, juce::dontSendNotification);
        interaction->showMessage (juce::MessageBoxIconType::WarningIcon,
                                  row == 0 ? "Problem setting Banks Path" : "Problem setting Custom IR Search Path",
                                  "There is no folder \"" + text + "\". The path stays as it was.");
        return;
    }

    // The path is stored in its full form, and the entry shows that same form.
    pathRow.pathInEffect = text.isEmpty() ? text : juce::File (text).getFullPathName();
    pathRow.entry.setText (pathRow.pathInEffect, juce::dontSendNotification);
    applySettings();
}

void Settings::browseForFolder (int row)
{
    // Applies the current settings before the chooser opens.
    applySettings();

    interaction->chooseFolder ("Custom IR Search Path", kestra::getSamplesFolder (folders),
                               [page = juce::Component::SafePointer<Settings> (this), row] (const juce::File& folder)
                               {
                                   // An empty File means no folder was chosen, so the row keeps
                                   // its path.
                                   if (page == nullptr || folder == juce::File())
                                       return;

                                   page->pathRows[(size_t) row].entry.setText (folder.getFullPathName(), juce::dontSendNotification);
                                   // The chosen folder goes through commitPath, so it is checked
                                   // and applied like a typed path.
                                   page->commitPath (row);
                               });
}

bool Settings::saveSettings()
{
    // Returns the saver's result; any problem it reports goes through interaction.
    return saver.save (*interaction);
}
