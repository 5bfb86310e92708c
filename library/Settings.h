#pragma once

#include "library/OptionsPageParts.h"
#include "library/BrowserInteraction.h"
#include "processor/GlobalSettings.h"
#include "toolkit/KestraBox.h"
#include "toolkit/LabelBracket.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/TextField.h"

#include <array>
#include <functional>
#include <memory>

class VeskConvolver2AudioProcessor;

/** The SETTINGS page: the plug-in's global options (loading, IR slots, waveform views, knob
    units, browser, the banks root and five folders searched for missing IRs). Every change is
    copied into the processor's settings fields at once and written to the settings file; a
    failed write is reported.

    The window shows the page while its page index is 6, calls resized() each time it shows it
    (which refreshes every control from the processor without notifications), and listens to
    its change messages: one after each applySettings() and after restoreDefaults().

    The path entries take effect on Return or when they lose the keyboard focus, and only for
    an existing folder (or an empty entry); Escape puts back what was in effect.

    Questions, messages and folder choosers go through `interaction`. [message thread] */
class Settings : public juce::Component,
                 public juce::ComboBox::Listener,
                 public juce::ChangeBroadcaster
{
public:
    explicit Settings (VeskConvolver2AudioProcessor&);
    ~Settings() override;

    /** Lays the page out and refreshes every control from the processor and the banks root
        from the settings file, without notifications. */
    void resized() override;

    /** The tail block size applies to both engines at once (their convolvers are reset by the
        audio thread); the unit boxes set their fields. Each saves; none sends a change message. */
    void comboBoxChanged (juce::ComboBox*) override;

    /** Copies every control into the processor, saves, reloads both IR slots and sends one
        change message. */
    void applySettings();

    /** "DEFAULT": most options back to their defaults (not "Preset Load Buffering", "Search for
        Photos", "Search Subfolders for Presets", "Mute IR when Bypassed" or the tail block
        size), the default banks root, no custom search paths; saves, refreshes the page and
        sends a change message. No IR is reloaded. */
    void restoreDefaults();

    /** Takes the path entry's text (row 0 the banks path, 1 to 5 the custom search paths) when
        it names an existing folder or is empty, and applies; otherwise puts back the path in
        effect and says why. An unchanged text does nothing. */
    void commitPath (int row);

    /** The size the engines get for a tail block size box id: 8192 for "Auto" (1 or less). */
    static int tailBlockSizeFor (int itemId) noexcept;

    //==============================================================================
    enum Option
    {
        loadInAudioThreadOption, presetLoadBufferingOption, mouseReleaseOption, searchForPhotosOption,
        autoGainOption, softClipOption, muteWhenBypassedOption,
        showFadeCurvesOption, showAdditionalInfoOption, searchSubfoldersOption, loadOnlyIrIntoSlotOption,
        numOptions
    };

    /** A folder entry with its background, its ". . ." button and the path in effect. */
    struct PathRow
    {
        kestra::TextField entry { kestra::TextField::Kind::path };
        kestra::RoundedBox background;
        juce::TextButton browseButton { ". . ." };
        juce::String pathInEffect;
    };

    static constexpr int numPathRows = 6; // the banks path, then the five custom search paths

    ListLookAndFeel lookAndFeel; // first in, last out: every widget below draws with it
    kestra::RoundedBox background;
    juce::OwnedArray<juce::Label> fieldLabels, titleLabels, sectionLabels;
    std::array<juce::ToggleButton, numOptions> toggles;
    juce::TextButton defaultButton { "DEFAULT" };
    std::array<LabelBracket, 7> brackets;
    std::array<PathRow, numPathRows> pathRows;
    kestra::KestraBox tailBlockSizeBox, pitchUnitBox, startEndUnitBox;
    kestra::RoundedBox tailBlockSizeBackground, pitchUnitBackground, startEndUnitBackground;

    std::shared_ptr<vesk::library::BrowserInteraction> interaction = std::make_shared<vesk::library::SystemBrowserInteraction> (this);

private:
    /** How a toggle reads and writes its processor field. */
    struct OptionField
    {
        std::function<bool()> read;
        std::function<void (bool)> write;
    };

    void refreshControls();
    void optionClicked (int option);
    void browseForFolder (int row);
    bool saveSettings();

    VeskConvolver2AudioProcessor& processor;
    std::array<OptionField, numOptions> fields;
    kestra::GlobalSettings folders; // only for the banks root and the default samples folder
    vesk::library::OptionsPageParts::SettingsSaver saver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
