#pragma once

#include "library/IrExport.h"
#include "library/OptionsPageParts.h"
#include "library/BrowserInteraction.h"
#include "toolkit/KestraBox.h"
#include "toolkit/KestraLabel.h"
#include "toolkit/LabelBracket.h"
#include "toolkit/ListLookAndFeel.h"
#include "toolkit/LoadingProgress.h"
#include "toolkit/RoundedBox.h"
#include "toolkit/TextField.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class VeskConvolver2AudioProcessor;

/** The EXPORT page: writes the processed impulse response of the current IR slot, as its
    engine holds it after every edit, to a WAV, AIFF or FLAC file, on the page's own thread
    "VeskExportThread" (see vesk::library::IrExport for the steps).

    Every option is a processor field stored in the settings file; each handler saves it. An
    export works on a snapshot taken when it starts: the engine's immutable processed IR, every
    option and the target file, so nothing the person changes meanwhile reaches it. The target
    is replaced only by a complete file; a failure is reported and leaves it as it was.

    How the last export ended shows on the page under the progress bar: the file written, with
    a link that shows it in its folder, or why nothing was written (every failure says so, and
    the page is ready again). A file of integers that clips samples beyond full scale is written
    and reported with a warning that says how many and how to keep them. A path that names a
    folder is refused before anything starts.

    The window shows the page while its page index is 8, calls clampStartEnd() when it shows
    it and refreshShownState() on every tick of its refresh timer meanwhile. The page sends no
    change messages. Questions, messages, the file chooser, OPEN FOLDER and the result's link go
    through `interaction`. [message thread, but for run()] */
class Export : public juce::Component,
               public juce::ComboBox::Listener,
               public juce::ChangeBroadcaster,
               public juce::Thread
{
public:
    explicit Export (VeskConvolver2AudioProcessor&);

    /** Stops a running export (it ends within a step) and waits for it. */
    ~Export() override;

    /** Lays the page out and fills every control from the processor's fields without
        notifications; the start and end entries get "0" and "48000". */
    void resized() override;

    /** Any of the four boxes: the fields take their ids, the target's extension follows the
        format (a path naming a folder is left as it is), and the settings are saved. */
    void comboBoxChanged (juce::ComboBox*) override;

    /** With "Override Start and End" the entries are limited to the slot's processed length;
        without, they show the slot's "Start" and "End" positions in samples. */
    void clampStartEnd();

    /** The window's refresh tick: the title follows the processor's current slot, the button
        reads "STOP" while an export runs, the progress bar follows the stage, then
        clampStartEnd(). */
    void refreshShownState();

    /** Shows "IMPULSE RESPONSE EXPORT - IR " and the number of the processor's current slot. */
    void updateTitle();

    /** EXPORT: checks the path the entry shows and the options (a refusal is reported and
        nothing starts), picks the target (a free numbered name with "Auto Increment Filename"),
        asks before replacing an existing file unless "Don't ask before overwriting" is on, then
        starts. STOP: asks the running export to end, without waiting. */
    void exportClicked();

    /** Asks whether to replace the file; OK runs then. */
    void confirmOverwriteThen (const juce::File&, std::function<void()> then);

    /** What an export to the target would read now. */
    vesk::library::IrExport::Options takeOptions (const juce::File& target) const;

    /** The thread: runs the export of the snapshot taken at the start, then reports the result
        on the message thread. */
    void run() override;

    /** Shows how an export ended: the file written with its link (and, for clipped samples, a
        warning through `interaction`), or why nothing was, which is also reported through
        `interaction`. Called on the message thread once run() ends. */
    void exportEnded (const vesk::library::IrExport::Result&);

    /** The stage of the running or last export (vesk::library::IrExport::Stage). [any thread] */
    int getStage() const noexcept { return stage.load(); }

    //==============================================================================
    ListLookAndFeel lookAndFeel; // first in, last out: every widget below draws with it
    kestra::RoundedBox background;
    juce::OwnedArray<juce::Label> fieldLabels, titleLabels, sectionLabels;
    std::array<LabelBracket, 4> brackets;
    juce::TextButton openFolderButton { "OPEN FOLDER" };
    juce::TextButton exportButton { "EXPORT" };
    juce::ToggleButton autoIncrementToggle { "Auto Increment Filename" };
    juce::ToggleButton dontAskToggle { "Don't ask before overwriting" };
    juce::ToggleButton autoGainToggle { "Auto Gain (compensation)" };
    juce::ToggleButton normalizeToggle { "Normalize" };
    kestra::TextField pathEditor { kestra::TextField::Kind::path };
    kestra::RoundedBox pathBackground;
    juce::TextButton browseButton { ". . ." };
    kestra::KestraBox sampleRateBox, bitDepthBox, formatBox, clipBox;
    kestra::RoundedBox sampleRateBackground, bitDepthBackground, formatBackground, clipBackground;
    juce::TextEditor startEditor, endEditor;
    kestra::RoundedBox startBackground, endBackground;
    juce::TextButton startResetButton, endResetButton;
    juce::ToggleButton overrideToggle { "Override Start and End" };
    juce::ToggleButton trimSilenceToggle { "Trim Silence" };
    KestraLabel* titleLabel = nullptr; // owned by titleLabels
    int shownSlot = 0;                 // the slot whose number the title shows
    LoadingProgress progressBar;
    juce::Label resultLabel;                     // how the last export ended
    juce::HyperlinkButton showInFolderButton { "Show in Folder", {} }; // shown after a file was written

    std::shared_ptr<vesk::library::BrowserInteraction> interaction = std::make_shared<vesk::library::SystemBrowserInteraction> (this);

    /** How long the thread shows each stage; notify() ends a pause early. [any thread] */
    std::atomic<int> stagePauseMs { 50 };

    /** The result of the last export that ended, once reported on the message thread. */
    std::optional<vesk::library::IrExport::Result> lastResult;

private:
    class ThreadMonitor;

    void fillControls();
    void startExport (const juce::File& target);
    void showResult (const juce::String& text, bool isProblem, bool canShowFile);
    void refuse (const vesk::library::Outcome&);
    void openFolder();
    void browseForFile();
    void stopExport();
    bool saveSettings();
    juce::String formatExtension() const;
    juce::int64 processedLength() const;
    juce::int64 trimPosition (int row) const;
    void setEntry (juce::TextEditor&, juce::int64 value);

    VeskConvolver2AudioProcessor& processor;
    vesk::library::OptionsPageParts::SettingsSaver saver;

    std::atomic<int> stage { vesk::library::IrExport::finished };
    vesk::library::IrExport::Options job; // written before the thread starts, then the thread's own

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Export)
};
