#pragma once

#include "library/BrowserInteraction.h"
#include "library/PanelOverlay.h"
#include "processor/GlobalSettings.h"
#include "toolkit/LoadingProgress.h"
#include "toolkit/TextField.h"

#include <array>
#include <functional>
#include <memory>

/** The import panel over the BROWSER page: the source folder (typed, or chosen with ". . ."),
    the new bank's name, "Import Samples" and "Check True Stereo", and a help text on the
    card's right half.

    Import (or Return) with both fields filled sends the change message; the owner then reads
    the fields and runs the import off the message thread, showing it here: setImporting(true)
    disables the fields and shows "Importing...", showProgress() fills the bar under the
    buttons, and Cancel then calls onCancelImport instead of closing. The owner closes the
    panel when the import has ended. The folder chooser of ". . ." goes through interaction.
    [message thread] */
class ImportWindow : public PanelOverlay,
                     public juce::Button::Listener
{
public:
    ImportWindow();
    ~ImportWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Builds and lays out the card at (panelX, panelY). */
    void initUI();

    /** While an import runs: fields disabled, "Importing...", the progress bar shown. */
    void setImporting (bool importing);
    bool isImporting() const noexcept { return importing; }
    void showProgress (double fraction);

    /** Asked by Cancel (and Escape) while an import runs. */
    std::function<void()> onCancelImport;

    juce::TextButton browseButton { ". . ." };
    juce::TextButton importButton { "Import" };
    juce::TextButton cancelButton { "Cancel" };
    juce::ToggleButton importSamplesToggle { "Import Samples" };
    juce::ToggleButton checkTrueStereoToggle { "Check True Stereo" };
    juce::Label titleLabel, sourceLabel, nameLabel;
    juce::AttributedString helpText;
    kestra::TextField sourceEditor { kestra::TextField::Kind::path }, nameEditor;
    kestra::RoundedBox sourceFrame, nameFrame;
    LoadingProgress progressBar;
    kestra::GlobalSettings settings;    // finds the banks root, where Browse starts
    std::shared_ptr<vesk::library::BrowserInteraction> interaction = std::make_shared<vesk::library::SystemBrowserInteraction> (this);

private:
    void prepareToOpen() override;
    bool mayCloseOnClick() const override { return ! importing; }
    void requestImport();
    void cancel();
    void browse();
    void updateImportButton();
    std::array<juce::Button*, 5> getButtons();

    bool importing = false;
};
