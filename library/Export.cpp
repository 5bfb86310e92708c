/*
 * Builds the impulse response export page. Its boxes, toggles and entries mirror the processor's
 * export fields and save them through saver when changed. The current slot's processed IR is
 * written by IrExport::run on the page's own thread. exportClicked checks the typed path and the
 * options, then picks the target (next free name, overwrite question). startExport copies the
 * options into job before starting the thread. ThreadMonitor writes each stage into stage, and the
 * Result is posted to the message thread, where exportEnded shows it. refreshShownState brings the
 * title, button, progress bar and start/end entries up to date.
 */
#include "library/Export.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/EmbeddedFonts.h"
#include "toolkit/ShownText.h"

namespace Parts = vesk::library::OptionsPageParts;
namespace IrExport = vesk::library::IrExport;

namespace
{
// A section's heading text and the bounds handed to addSection in resized().
struct Section
{
    const char* text;
    juce::Rectangle<int> bounds;
};

// resized() indexes this array by the position in brackets, so it needs at least as many entries
// as brackets.
const Section sections[] {
    { "FORMAT", { 23, 65, 180, 14 } },
    { "OPTIONS", { 224, 65, 180, 14 } },
    { "LENGTH", { 422, 65, 197, 14 } },
    { "EXPORT", { 665, 65, 394, 14 } },
};

constexpr int sectionGap = 58;

// The result label's colour for a plain result and for a problem.
const juce::Colour resultText { 0xffd0d5d8 }, problemText { 0xffe8a0a0 };

// Item ids are the values themselves: picking 48000 gives id 48000, which is stored as it is.
constexpr int sampleRates[] { 44100, 48000, 88200, 96000, 192000 };
constexpr int bitDepths[] { 16, 24, 32 };
} // namespace

/** Tells the page's stage and pauses on it so it can be seen; stops when the thread is asked to. */
class Export::ThreadMonitor : public IrExport::Monitor
{
public:
    explicit ThreadMonitor (Export& exportPage) : page (exportPage) {}

    // Becomes true after stopExport's signalThreadShouldExit, and the export checks it to end
    // early.
    bool shouldStop() override { return page.threadShouldExit(); }

    void reachedStage (int newStage) override
    {
        // Written on the export thread and read by refreshShownState through getStage.
        page.stage = newStage;

        // The pause waits on the thread's event, so stopExport's notify() ends it at once; zero or
        // less means no pause.
        if (const auto pauseMs = page.stagePauseMs.load(); pauseMs > 0)
            page.wait (pauseMs);
    }

private:
    Export& page;
};

//==============================================================================
Export::Export (VeskConvolver2AudioProcessor& p)
    : juce::Thread ("VeskExportThread"), processor (p), saver (p)
{
    // Made here, so that the thread only ever copies the shared reference.
    juce::Component::SafePointer<Export> { this };

    // Cleared in the destructor, so the page no longer refers to lookAndFeel.
    setLookAndFeel (&lookAndFeel);
    Parts::stylePanel (background);
    addAndMakeVisible (background);

    for (auto* field : { &sampleRateBackground, &bitDepthBackground, &formatBackground, &clipBackground })
        addAndMakeVisible (*field);

    // Only the entry backgrounds get this styling; the box backgrounds are placed by placeBox.
    for (auto* field : { &pathBackground, &startBackground, &endBackground })
    {
        Parts::styleFieldBackground (*field, 3);
        addAndMakeVisible (*field);
    }

    for (auto* box : { &sampleRateBox, &bitDepthBox, &formatBox, &clipBox })
        addAndMakeVisible (*box);

    // Pairs each toggle with the processor field it mirrors, as a pointer to member; every click
    // writes the field and saves.
    const std::pair<juce::ToggleButton*, bool VeskConvolver2AudioProcessor::*> toggleFields[] {
        { &autoIncrementToggle, &VeskConvolver2AudioProcessor::exportAutoIncrement },
        { &dontAskToggle, &VeskConvolver2AudioProcessor::exportOverwrite },
        { &autoGainToggle, &VeskConvolver2AudioProcessor::exportAutoGain },
        { &normalizeToggle, &VeskConvolver2AudioProcessor::exportNormalize },
        { &overrideToggle, &VeskConvolver2AudioProcessor::exportOverrideStartEnd },
        { &trimSilenceToggle, &VeskConvolver2AudioProcessor::exportTrimSilence },
    };

    for (const auto& [toggle, field] : toggleFields)
    {
        // The pair is copied into the lambda by name, since the table is local and goes once the
        // constructor returns.
        toggle->onClick = [this, toggle = toggle, field = field]
        {
            processor.*field = toggle->getToggleState();
            saveSettings();
        };
        addAndMakeVisible (*toggle);
    }

    Parts::styleEntry (pathEditor);
    pathEditor.onTextChange = [this]
    {
        // A partial path that is not yet absolute names nothing: the last whole one stays.
        if (const auto text = pathEditor.getText(); juce::File::isAbsolutePath (text))
        {
            processor.exportFile = juce::File (text);
            saveSettings();
        }
    };
    addAndMakeVisible (pathEditor);

    for (auto* entry : { &startEditor, &endEditor })
    {
        Parts::styleEntry (*entry);
        entry->setJustification (juce::Justification::centredRight);
        // The typed text is replaced by its parsed number when they differ: "007" becomes "7", and
        // text that doesn't parse becomes "0".
        entry->onTextChange = [this, entry] { setEntry (*entry, entry->getText().getLargeIntValue()); };
        addAndMakeVisible (*entry);
    }

    for (auto* reset : { &startResetButton, &endResetButton })
    {
        reset->setButtonText (juce::String::charToString (0x00d7));
        addAndMakeVisible (*reset);
    }

    // Start resets to 0; end resets to the position the end trim parameter gives.
    startResetButton.onClick = [this] { setEntry (startEditor, 0); };
    endResetButton.onClick = [this] { setEntry (endEditor, trimPosition (VeskConvolver2AudioProcessor::endRow)); };

    browseButton.onClick = [this] { browseForFile(); };
    openFolderButton.onClick = [this] { openFolder(); };
    exportButton.onClick = [this] { exportClicked(); };

    for (auto* button : { &browseButton, &openFolderButton, &exportButton })
        addAndMakeVisible (*button);

    // The bar starts at the finished stage, with nothing running.
    progressBar.progress = 0.0;
    progressBar.markerPosition = 0.01;
    progressBar.markerStep = 0.01;
    progressBar.stage = IrExport::finished;
    addAndMakeVisible (progressBar);

    resultLabel.setFont (kestra::EmbeddedFonts::regular (14.0f));
    resultLabel.setJustificationType (juce::Justification::centredLeft);
    resultLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (resultLabel);

    showInFolderButton.setFont (kestra::EmbeddedFonts::regular (14.0f), true, juce::Justification::centredRight);
    showInFolderButton.setColour (juce::HyperlinkButton::textColourId, resultText);
    // The file is shown only when the last result says it was written.
    showInFolderButton.onClick = [this]
    {
        if (lastResult.has_value() && lastResult->wasWritten())
            interaction->showInFolder (lastResult->file);
    };
    // Added hidden; showResult shows it only when the file can be shown.
    addChildComponent (showInFolderButton);
}

Export::~Export()
{
    // This asks the thread to exit and wakes it from any stage pause before the unbounded wait
    // below.
    stopExport();

    // The export stops within a block; a sync of the file, or a machine too loaded to give the
    // thread time, can take longer, and is waited for: a thread killed by force ends the host's
    // process.
    stopThread (-1);

    for (auto* box : { &sampleRateBox, &bitDepthBox, &formatBox, &clipBox })
        box->removeListener (this);

    setLookAndFeel (nullptr);
}

//==============================================================================
void Export::resized()
{
    // Controls sit at fixed positions except those on the right, which follow the width.
    const auto width = getWidth();
    background.setBounds (getLocalBounds());

    Parts::placeBox (sampleRateBox, sampleRateBackground, { 107, 90, 90, 21 }, *this);
    Parts::placeBox (bitDepthBox, bitDepthBackground, { 107, 120, 90, 21 }, *this);
    Parts::placeBox (formatBox, formatBackground, { 107, 150, 90, 21 }, *this);
    Parts::placeBox (clipBox, clipBackground, { 261, 150, 90, 21 }, *this);

    autoGainToggle.setBounds (227, 90, 199, 22);
    normalizeToggle.setBounds (227, 120, 199, 22);

    startEditor.setBounds (507, 89, 80, 24);
    startBackground.setBounds (506, 91, 80, 24);
    startResetButton.setBounds (593, 91, 21, 21);
    endEditor.setBounds (507, 119, 80, 24);
    endBackground.setBounds (506, 121, 80, 24);
    endResetButton.setBounds (593, 121, 21, 21);
    overrideToggle.setBounds (426, 149, 199, 22);
    trimSilenceToggle.setBounds (426, 179, 199, 22);

    pathEditor.setBounds (672, 90, 350, 24);
    pathBackground.setBounds (671, 91, 350, 24);
    browseButton.setBounds (1028, 92, 26, 21);
    autoIncrementToggle.setBounds (672, 131, 199, 22);
    dontAskToggle.setBounds (672, 161, 199, 22);
    openFolderButton.setBounds (width - 115, 130, 90, 30);
    exportButton.setBounds (width - 115, 169, 90, 30);
    progressBar.setBounds (672, 204, 386, 8);
    // The label takes what is left before the link: a width of 1080 gives 1080 − 125 − 668 = 287
    // pixels.
    resultLabel.setBounds (668, 220, width - 125 - 668, 20);
    showInFolderButton.setBounds (width - 125, 220, 100, 20);

    // Labels are made anew on every resize, and the old ones go with these lists.
    fieldLabels.clear();
    titleLabels.clear();
    sectionLabels.clear();

    // titleLabel points into titleLabels, so it is renewed here each time; updateTitle only
    // changes its text.
    titleLabel = &Parts::addLabel<KestraLabel> (*this, titleLabels, "IMPULSE RESPONSE EXPORT", { 0, 14, width, 14 },
                                                kestra::EmbeddedFonts::bold (16.0f), juce::Justification::centred);
    // shownSlot counts from 0, and the title counts from 1: slot 0 shows "IR 1".
    titleLabel->setText ("IMPULSE RESPONSE EXPORT - IR " + juce::String (shownSlot + 1), juce::dontSendNotification);

    for (size_t i = 0; i < brackets.size(); ++i)
        Parts::addSection (*this, sectionLabels, brackets[i], sections[i].text, sections[i].bounds, sectionGap);

    Parts::addFieldLabel (*this, fieldLabels, "Sample Rate:", { 23, 92, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "Bit Rate:", { 23, 122, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "File Format:", { 23, 152, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "Clip:", { 223, 152, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "Sample Start:", { 422, 93, 90, 14 });
    Parts::addFieldLabel (*this, fieldLabels, "Sample End:", { 422, 123, 90, 14 });

    // Each resize also refills the boxes and reselects them from the processor's fields.
    fillControls();
}

void Export::fillControls()
{
    // Cleared without notification, so refilling doesn't send the boxes' empty selection to the
    // processor.
    sampleRateBox.clearItems (juce::dontSendNotification);
    for (const auto rate : sampleRates)
        sampleRateBox.addItemWithImage (juce::String (rate), rate);

    bitDepthBox.clearItems (juce::dontSendNotification);
    for (const auto bits : bitDepths)
        bitDepthBox.addItemWithImage (juce::String (bits), bits);

    formatBox.clearItems (juce::dontSendNotification);
    formatBox.addItemWithImage ("WAV", IrExport::wav);
    formatBox.addItemWithImage ("AIFF", IrExport::aiff);
    formatBox.addItemWithImage ("FLAC", IrExport::flac);

    clipBox.clearItems (juce::dontSendNotification);
    clipBox.addItemWithImage ("Off", IrExport::clipOff);
    clipBox.addSeparator();
    clipBox.addItemWithImage ("Hard", IrExport::hardClip);
    clipBox.addItemWithImage ("Soft", IrExport::softClip);

    // A stored value that is no item leaves its box without a selection.
    const auto storedRate = juce::roundToInt (processor.exportSampleRate);
    // The rate is a double: 48000.0 selects id 48000, while 44100.5 rounds to 44101, differs, and
    // selects nothing.
    sampleRateBox.setSelectedId ((double) storedRate == processor.exportSampleRate ? storedRate : 0, juce::dontSendNotification);
    bitDepthBox.setSelectedId (processor.exportBitRate, juce::dontSendNotification);
    formatBox.setSelectedId (processor.exportFormat, juce::dontSendNotification);
    clipBox.setSelectedId (processor.exportClip, juce::dontSendNotification);

    autoIncrementToggle.setToggleState (processor.exportAutoIncrement, juce::dontSendNotification);
    dontAskToggle.setToggleState (processor.exportOverwrite, juce::dontSendNotification);
    autoGainToggle.setToggleState (processor.exportAutoGain, juce::dontSendNotification);
    normalizeToggle.setToggleState (processor.exportNormalize, juce::dontSendNotification);
    overrideToggle.setToggleState (processor.exportOverrideStartEnd, juce::dontSendNotification);
    trimSilenceToggle.setToggleState (processor.exportTrimSilence, juce::dontSendNotification);

    pathEditor.setText (processor.exportFile.getFullPathName(), juce::dontSendNotification);
    // Each refill resets the entries to 0 and 48000; clampStartEnd on the next refresh brings them
    // into range.
    startEditor.setText ("0", juce::dontSendNotification);
    endEditor.setText ("48000", juce::dontSendNotification);
}

//==============================================================================
void Export::comboBoxChanged (juce::ComboBox*)
{
    // All four fields are read whichever box changed; a box without a selection gives 0.
    processor.exportSampleRate = sampleRateBox.getSelectedId();
    processor.exportBitRate = bitDepthBox.getSelectedId();
    processor.exportFormat = formatBox.getSelectedId();
    processor.exportClip = clipBox.getSelectedId();

    // A path that names a folder keeps its name: with an extension it would name a file beside it.
    if (const auto renamed = processor.exportFile.withFileExtension (formatExtension());
        renamed != processor.exportFile && IrExport::checkTargetPath (pathEditor.getText()).wasDone())
    {
        processor.exportFile = renamed;
        pathEditor.setText (renamed.getFullPathName(), juce::dontSendNotification);
    }

    saveSettings();
}

juce::String Export::formatExtension() const
{
    return IrExport::extensionFor (formatBox.getSelectedId());
}

juce::int64 Export::processedLength() const
{
    // The slot is clamped to a valid engine index.
    const auto slot = juce::jlimit (0, VeskConvolver2AudioProcessor::numSlots - 1, processor.currentIrSlot);
    return processor.engines[(size_t) slot]->getProcessedLength();
}

// The parameter's normalised value times the processed length: 0.5 of 96000 samples gives 48000. A
// missing parameter gives 0, and this reads shownSlot rather than the current slot.
juce::int64 Export::trimPosition (int row) const
{
    const auto slot = juce::jlimit (0, VeskConvolver2AudioProcessor::numSlots - 1, shownSlot);
    // The table is indexed by row first, then by slot.
    const auto* parameter = processor.slotParameters[(size_t) row][(size_t) slot];
    const auto value = parameter != nullptr ? parameter->getValue() : 0.0f;
    return (juce::int64) (value * (float) processedLength());
}

void Export::setEntry (juce::TextEditor& entry, juce::int64 value)
{
    // Written only when it differs, so that typing keeps its place.
    if (const auto text = juce::String (value); entry.getText() != text)
        entry.setText (text, juce::dontSendNotification);
}

void Export::clampStartEnd()
{
    // With the override on, typed values stay but are capped at the processed length (60000 with a
    // length of 48000 becomes 48000). With it off, the entries show the trim parameters.
    if (overrideToggle.getToggleState())
    {
        const auto length = processedLength();

        for (auto* entry : { &startEditor, &endEditor })
            setEntry (*entry, std::min (entry->getText().getLargeIntValue(), length));
    }
    else
    {
        setEntry (startEditor, trimPosition (VeskConvolver2AudioProcessor::startRow));
        setEntry (endEditor, trimPosition (VeskConvolver2AudioProcessor::endRow));
    }
}

void Export::updateTitle()
{
    shownSlot = processor.currentIrSlot;

    if (titleLabel != nullptr)
        titleLabel->setText ("IMPULSE RESPONSE EXPORT - IR " + juce::String (shownSlot + 1), juce::dontSendNotification);
}

void Export::refreshShownState()
{
    // The title exists only once resized() has built it.
    if (processor.currentIrSlot != shownSlot && titleLabel != nullptr)
        updateTitle();

    exportButton.setButtonText (isThreadRunning() ? "STOP" : "EXPORT");

    const auto currentStage = getStage();
    progressBar.stage = currentStage;
    // Progress is stage over finished, so the finished stage fills the bar.
    progressBar.setProgress ((double) currentStage / (double) IrExport::finished);

    clampStartEnd();
}

//==============================================================================
IrExport::Options Export::takeOptions (const juce::File& target) const
{
    // Options come from the current slot, even while the title still shows an older shownSlot.
    const auto slot = juce::jlimit (0, VeskConvolver2AudioProcessor::numSlots - 1, processor.currentIrSlot);
    const auto& engine = *processor.engines[(size_t) slot];

    IrExport::Options options;

    // The engine's snapshot never changes once handed out; an engine without an IR has none.
    if (engine.getProcessedLength() > 0)
        options.source = engine.getProcessedIr();

    options.sourceSampleRate = engine.getHostSampleRate();
    options.loadGain = engine.getAppliedInputGain();
    options.sampleRate = sampleRateBox.getSelectedId();
    options.bitDepth = bitDepthBox.getSelectedId();
    options.format = formatBox.getSelectedId();
    options.clip = clipBox.getSelectedId();
    options.compensateLoadGain = autoGainToggle.getToggleState();
    options.normalise = normalizeToggle.getToggleState();
    options.overrideRange = overrideToggle.getToggleState();
    // Typed values are parsed as they stand; text that doesn't parse gives 0.
    options.rangeStart = startEditor.getText().getLargeIntValue();
    options.rangeEnd = endEditor.getText().getLargeIntValue();
    options.trimSilence = trimSilenceToggle.getToggleState();
    options.target = target;
    return options;
}

void Export::exportClicked()
{
    // While an export runs, the button is STOP.
    if (isThreadRunning())
    {
        stopExport();
        return;
    }

    // What the entry shows is what the person means; the extension goes on only once it is
    // known to name a file.
    if (const auto refusal = IrExport::checkTargetPath (pathEditor.getText()); refusal.isProblem())
    {
        refuse (refusal);
        return;
    }

    // The extension of the chosen format replaces any other on the stored path.
    auto target = processor.exportFile.withFileExtension (formatExtension());

    if (const auto refusal = IrExport::check (takeOptions (target)); refusal.isProblem())
    {
        refuse (refusal);
        return;
    }

    // A free name is picked before the existence check, so a new name asks nothing.
    if (autoIncrementToggle.getToggleState())
        target = IrExport::nextFreeName (target);

    // The question is asked only for an existing file with "don't ask" off; the target is copied
    // into the callback.
    if (target.existsAsFile() && ! dontAskToggle.getToggleState())
        confirmOverwriteThen (target, [this, target] { startExport (target); });
    else
        startExport (target);
}

void Export::confirmOverwriteThen (const juce::File& file, std::function<void()> then)
{
    interaction->askOkCancel (juce::MessageBoxIconType::WarningIcon, "File already exists",
                              "The file \"" + file.getFileName() + "\" already exists. Do you want to overwrite it?",
                              [page = juce::Component::SafePointer<Export> (this), then = std::move (then)] (bool ok)
                              {
                                  // Nothing starts if the answer is no or the page is gone.
                                  if (ok && page != nullptr)
                                      then();
                              });
}

void Export::startExport (const juce::File& target)
{
    // This also covers a confirmation answered after another export began.
    if (isThreadRunning())
        return;

    processor.exportFile = target;
    pathEditor.setText (target.getFullPathName(), juce::dontSendNotification);
    exportButton.setButtonText ("STOP");
    // Clears the label and hides the link until this export ends.
    showResult ({}, false, false);

    // job is the snapshot the thread reads, written before the thread starts.
    job = takeOptions (target);
    stage = IrExport::started;
    startThread (juce::Thread::Priority::highest);
}

void Export::stopExport()
{
    signalThreadShouldExit();
    notify(); // ends a stage's pause at once
}

void Export::run()
{
    ThreadMonitor monitor (*this);
    const auto result = IrExport::run (job, monitor);
    // Releases the IR snapshot on the thread, once the export is done with it.
    job.source.reset();
    // Leaves the progress bar full, whatever the outcome.
    stage = IrExport::finished;

    // The result is copied into the call, and the page is checked on the message thread before
    // use.
    juce::MessageManager::callAsync ([page = juce::Component::SafePointer<Export> (this), result]
                                     {
                                         if (page != nullptr)
                                             page->exportEnded (result);
                                     });
}

void Export::exportEnded (const IrExport::Result& result)
{
    // Kept for the link and the tooltip.
    lastResult = result;

    switch (result.status)
    {
        case IrExport::Result::Status::written:
            // One clipped sample reads "1 sample"; three read "3 samples".
            if (result.clippedSamples > 0)
            {
                // Written as asked, but not as heard: said where it can't be missed.
                showResult ("Exported with " + juce::String (result.clippedSamples) + (result.clippedSamples == 1 ? " sample" : " samples")
                                + " clipped: " + result.file.getFileName(),
                            true, true);
                interaction->showMessage (juce::MessageBoxIconType::WarningIcon, "IR exported with clipping",
                                          "\"" + result.file.getFileName() + "\" was written. " + result.clippingNote());
            }
            else
            {
                showResult ("Exported " + result.file.getFileName(), false, true);
            }

            break;

        case IrExport::Result::Status::stopped:
            showResult ("Export stopped: nothing was written.", false, false);
            break;

        case IrExport::Result::Status::failed:
            refuse (result.problem);
            break;
    }
}

void Export::refuse (const vesk::library::Outcome& why)
{
    // Shown on the page and also reported through interaction.
    showResult (why.message, true, false);
    interaction->report (why);
}

void Export::showResult (const juce::String& text, bool isProblem, bool canShowFile)
{
    // The tooltip shows the file's path and clipping note only when the file can be shown and a
    // result exists.
    const auto written = canShowFile && lastResult.has_value();

    resultLabel.setText (kestra::ShownText::oneLine (text), juce::dontSendNotification);
    resultLabel.setColour (juce::Label::textColourId, isProblem ? problemText : resultText);
    resultLabel.setTooltip (kestra::ShownText::message (written ? (lastResult->file.getFullPathName() + "\n" + lastResult->clippingNote()).trim()
                                                                : text));
    showInFolderButton.setVisible (canShowFile);
}

//==============================================================================
void Export::openFolder()
{
    const auto& target = processor.exportFile;

    // The file itself, else its folder; if neither exists, nothing opens.
    if (target.existsAsFile())
        interaction->showInFolder (target);
    else if (target.getParentDirectory().isDirectory())
        interaction->showInFolder (target.getParentDirectory());
}

void Export::browseForFile()
{
    // The chooser opens where the path points: its folder, or the nearest one that exists.
    auto folder = processor.exportFile.isDirectory() ? processor.exportFile : processor.exportFile.getParentDirectory();

    // Walks up to the nearest existing folder: for /a/b/c.wav with only /a present, it opens at
    // /a. The loop stops at a root, whose parent is itself.
    while (! folder.isDirectory() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();

    interaction->chooseFileToSave ("Select the output IR file", folder, "*" + formatExtension(),
                                   [page = juce::Component::SafePointer<Export> (this)] (const juce::File& chosen)
                                   {
                                       // An empty File means nothing was chosen. Setting the text
                                       // with notification lets onTextChange store and save it.
                                       if (page != nullptr && chosen != juce::File())
                                           page->pathEditor.setText (chosen.getFullPathName(), juce::sendNotification);
                                   });
}

bool Export::saveSettings()
{
    // Returns whether the saver reports success.
    return saver.save (*interaction);
}
