/*
 * Drives the impulse-response generator page: the room editor, export path field, slot toggles and
 * a Generate button that starts a render on the background engine and then writes the result to a
 * file. A click runs through a state machine: idle, then asking when an existing file would be
 * replaced, then rendering on the engine's thread, then writing through the writer, then idle
 * again. Every callback from the engine, the writer or a dialog first checks that the state is
 * still the one it expects. Stale or repeated completions are therefore dropped. Edits in the room
 * editor stop a running render and, with auto-generate on, start a delayed click.
 */
#include "generator/IRSpaceSimulator.h"

#include "generator/BackgroundProcess.h"
#include "generator/PageVisibility.h"
#include "generator/RenderThreads.h"

namespace
{
const juce::Colour labelText { 0xffd0d5d8 };
const juce::String saveParametersMessage ("SaveGeneratorParameters");
const juce::String problemGeneratingTitle ("Problem generating IR");
} // namespace

IRSpaceSimulator::IRSpaceSimulator (BackgroundProcess& engineToUse, vesk::library::BrowserInteraction* interactionToUse)
    : engine (engineToUse),
      ownInteraction (interactionToUse == nullptr ? std::make_unique<vesk::library::SystemBrowserInteraction> (this) : nullptr),
      interaction (interactionToUse != nullptr ? *interactionToUse : *ownInteraction)
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (background);
    addAndMakeVisible (exportBracket);

    roomEditor = std::make_unique<SpaceSimulatorMainComponent> (engine);
    roomEditor->addChangeListener (this);
    addAndMakeVisible (*roomEditor);

    addAndMakeVisible (outputPathBackground);
    outputPathEditor.setFont (juce::Font (14.0f));
    outputPathEditor.setColour (juce::TextEditor::textColourId, labelText);
    outputPathEditor.setTextToShowWhenEmpty (RenderedIrFile::newFilePerRenderText, labelText.withAlpha (0.5f));
    // Trimmed, so a field holding only spaces counts as empty and every render writes a new file.
    outputPathEditor.onTextChange = [this] { chosenPath = outputPathEditor.getText().trim(); };
    addAndMakeVisible (outputPathEditor);

    browseButton.onClick = [this] { chooseOutputFile(); };
    addAndMakeVisible (browseButton);

    generateButton.onClick = [this] { generateClicked(); };
    addAndMakeVisible (generateButton);

    for (auto* toggle : { &loadIr1Toggle, &loadIr2Toggle })
    {
        toggle->setRadioGroupId (1, juce::dontSendNotification);
        toggle->setClickingTogglesState (true);
    }

    loadIr1Toggle.setToggleState (true, juce::dontSendNotification);

    // A click on one of the radio pair also reports the other one turning off: only the click
    // that leaves a toggle on counts.
    for (auto* toggle : { &loadIr1Toggle, &loadIr2Toggle, &autoGenerateToggle })
    {
        // The auto-generate toggle saves on every click, since turning it off is a change too.
        toggle->onClick = [this, toggle]
        {
            if (toggle == &autoGenerateToggle || toggle->getToggleState())
                sendActionMessage (saveParametersMessage);
        };

        addAndMakeVisible (*toggle);
    }

    progressBar.markerPosition = 0.01;
    progressBar.markerStep = 0.01;
    progressBar.stage = stageIdle;
    progressBar.setProgress (stageIdle / 10.0);
    addAndMakeVisible (progressBar);

    writer.onFinished = [this] (const RenderedIrWriter::Result& result) { fileWritten (result); };

    // The progress timer runs from construction; followVisibility pauses it while the page is
    // hidden.
    startTimer (progressTimerId, progressIntervalMs);
}

IRSpaceSimulator::~IRSpaceSimulator()
{
    // Timers stop first so that an auto-generate click cannot fire during teardown; stopRender
    // then clears the engine callbacks before the component goes away.
    stopTimer (progressTimerId);
    stopTimer (autoGenerateTimerId);
    stopRender();
    roomEditor->removeChangeListener (this);
    // Cleared before the lookAndFeel member is destroyed, so no child keeps pointing at it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void IRSpaceSimulator::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    background.setBounds (0, 0, w, h);
    background.cornerSize = 9;
    background.fillColour = juce::Colour (0xff202c39);
    background.outlineColour = juce::Colour (0xff000000);
    background.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);

    roomEditor->setBounds (6, 23, w - 296, h - 31);

    outputPathEditor.setBounds (822, 57, 200, 24);
    outputPathEditor.applyFontToAllText (juce::Font (14.0f));
    outputPathBackground.setBounds (821, 58, 200, 24);
    outputPathBackground.cornerSize = 3;
    outputPathBackground.fillColour = juce::Colour (0xff18191a);
    outputPathBackground.outlineColour = juce::Colour (0xff000000);
    outputPathBackground.outerOutlineColour = juce::Colours::black.withAlpha (0.01f);

    browseButton.setBounds (1028, 59, 26, 21);

    // The button keeps telling a running render apart from an idle page, whatever the layout.
    generateButton.setBounds (w - 115, 100, 90, 30);
    generateButton.setButtonText (state == State::idle || state == State::asking ? "GENERATE" : "STOP");

    loadIr1Toggle.setBounds (824, 90, 110, 22);
    loadIr2Toggle.setBounds (824, 120, 110, 22);
    autoGenerateToggle.setBounds (824, 150, 120, 22);
    progressBar.setBounds (822, 185, 236, 8);

    layOutLabels();
}

void IRSpaceSimulator::layOutLabels()
{
    // Each resize rebuilds the labels; the owned arrays delete the old ones, so the title spans
    // the new width.
    titleLabels.clear();
    sectionLabels.clear();

    auto addLabel = [this] (juce::OwnedArray<juce::Label>& list, const juce::String& text, juce::Rectangle<int> bounds, float height)
    {
        auto* label = list.add (std::make_unique<juce::Label> (juce::String(), text));
        label->setFont (juce::Font (height, juce::Font::bold));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, labelText);
        label->setBounds (bounds);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    };

    addLabel (titleLabels, "IMPULSE RESPONSE SPACE SIMULATOR", { 0, 8, getWidth(), 14 }, 16.0f);

    const juce::Rectangle<int> exportTitle (815, 32, 244, 14);
    addLabel (sectionLabels, "EXPORT", exportTitle, 14.0f);
    exportBracket.setBounds (exportTitle);
    exportBracket.labelGap = 58;
}

//==============================================================================
juce::File IRSpaceSimulator::getTargetFile() const
{
    // An empty or relative path gives the default file, which the render code takes as a new file
    // per render.
    return chosenPath.isNotEmpty() && juce::File::isAbsolutePath (chosenPath) ? juce::File (chosenPath) : juce::File();
}

int IRSpaceSimulator::getChosenSlot() const
{
    if (loadIr1Toggle.getToggleState())
        return 0;

    // -1 when neither radio toggle is on; fileWritten then sends no change message.
    return loadIr2Toggle.getToggleState() ? 1 : -1;
}

void IRSpaceSimulator::chooseOutputFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select the output IR file", kestra::getPresetsFolder (settings), "*.wav", true);

    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    fileChooser->launchAsync (chooserFlags, [safeThis = juce::Component::SafePointer<IRSpaceSimulator> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->outputFileChosen (chooser.getResult());
                              });
}

void IRSpaceSimulator::outputFileChosen (const juce::File& file)
{
    // A cancelled chooser yields the default file and leaves the path unchanged.
    if (file == juce::File())
        return;

    chosenPath = file.getFullPathName();
    outputPathEditor.setText (chosenPath, false);
    // A file picked in the dialog has already passed its overwrite warning, so generateClicked
    // will not ask again for it.
    agreedTarget = file;
}

//==============================================================================
void IRSpaceSimulator::generateClicked()
{
    // Asking, rendering and writing all ignore the click, so one render runs at a time.
    if (state != State::idle)
        return;

    // A relative name would land wherever the host happens to run.
    if (chosenPath.isNotEmpty() && ! juce::File::isAbsolutePath (chosenPath))
    {
        interaction.showMessage (juce::MessageBoxIconType::WarningIcon, problemGeneratingTitle,
                                 "The output file \"" + chosenPath + "\" is not a full path. Type one that starts with \"/\", "
                                 "or leave the field empty for a new file per render.");
        return;
    }

    const auto target = getTargetFile();

    // No question is asked for a new file per render, a file that does not exist yet, or the file
    // the user already agreed to replace.
    if (target == juce::File() || ! target.exists() || target == agreedTarget)
    {
        beginRender (target);
        return;
    }

    state = State::asking;
    interaction.askOkCancel (juce::MessageBoxIconType::WarningIcon, "Overwrite",
                             "\"" + target.getFullPathName() + "\" already exists.\nReplace it with the rendered IR?",
                             [safeThis = juce::Component::SafePointer<IRSpaceSimulator> (this), target] (bool ok)
                             {
                                 // If anything moved the page out of asking while the dialog was
                                 // open, the answer is ignored.
                                 if (safeThis == nullptr || safeThis->state != State::asking)
                                     return;

                                 // Cancel leaves the page idle; OK goes on to render from the idle
                                 // state.
                                 safeThis->state = State::idle;

                                 if (ok)
                                 {
                                     safeThis->agreedTarget = target;
                                     safeThis->beginRender (target);
                                 }
                             });
}

void IRSpaceSimulator::beginRender (const juce::File& target)
{
    state = State::rendering;
    renderTarget = target;
    generateButton.setButtonText ("STOP");
    progressBar.stage = stageRendering;
    // Callbacks left by an earlier render are cut off before this one is launched.
    detachFromEngine();

    // The completion of a render stopped a moment ago may still be on its way here: the start
    // queues up behind it, so that completion finds no receiver.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<IRSpaceSimulator> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->launchRender();
                                     });
}

void IRSpaceSimulator::launchRender()
{
    // A stop between beginRender and this call leaves the state idle. For example, an editor
    // change calls stopRender, which sees rendering, goes idle, and this queued launch then does
    // nothing.
    if (state != State::rendering)
        return;

    // The thread of a render that has just completed may still be ending.
    engine.stopProcessing();

    const juce::Component::SafePointer<IRSpaceSimulator> safeThis (this);

    engine.onRenderComplete = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->renderCompleted();
    };

    engine.onRenderFailed = [safeThis] (const juce::String& reason)
    {
        if (safeThis != nullptr)
            safeThis->renderFailed (reason);
    };

    // A thread that cannot start is reported like a failed render; state is still rendering, so
    // renderFailed shows the message.
    if (! engine.startThread (juce::Thread::Priority::normal))
        renderFailed (RenderThreads::threadNotStarted());
}

void IRSpaceSimulator::renderCompleted()
{
    if (state != State::rendering)
        return;

    // Detaching here means a failure reported after completion no longer reaches the page.
    detachFromEngine();
    state = State::writing;
    progressBar.stage = stageWriting;

    const auto folder = kestra::getRendersFolder (settings);

    // The copy of a long render may find no memory; the page then says so and is ready again.
    juce::AudioBuffer<float> rendered;

    // whyWorkFailed returns a non-empty reason when copying the engine's buffer fails, for example
    // when memory runs out.
    if (const auto failure = CaughtFailures::whyWorkFailed ([this, &rendered] { rendered = engine.getOutputBuffer(); });
        failure.isNotEmpty())
    {
        fileWritten (RenderedIrFile::writeFailed (folder, renderTarget, failure));
        return;
    }

    // The writer reports back through onFinished, which calls fileWritten while the state is
    // writing.
    writer.start (std::move (rendered), engine.getOutputSampleRate(), folder, renderTarget);
}

void IRSpaceSimulator::renderFailed (const juce::String& reason)
{
    if (state != State::rendering)
        return;

    detachFromEngine();
    becomeIdle();
    interaction.showMessage (juce::MessageBoxIconType::WarningIcon, problemGeneratingTitle,
                             RenderedIrFile::describeFailure ({ {}, reason }));
}

void IRSpaceSimulator::fileWritten (const RenderedIrWriter::Result& result)
{
    // Results that arrive after the page left writing are dropped.
    if (state != State::writing)
        return;

    becomeIdle();

    if (! result.succeeded())
    {
        interaction.showMessage (juce::MessageBoxIconType::WarningIcon, "Problem writing IR file", RenderedIrFile::describeFailure (result));
        return;
    }

    outputFile = result.file;
    outputDestination = result.destination;

    // setText without notification leaves chosenPath empty, so the field shows the last file while
    // the next render still makes a new one.
    if (chosenPath.isEmpty())
        outputPathEditor.setText (outputFile.getFullPathName(), false);

    // A target written once counts as agreed: the next render into it replaces it without asking.
    if (renderTarget != juce::File())
        agreedTarget = renderTarget;

    // Listeners hear of the new file only when a slot toggle is on.
    if (getChosenSlot() >= 0)
        sendChangeMessage();
}

void IRSpaceSimulator::stopRender()
{
    // Only a render on the engine can be stopped; while asking or writing this does nothing.
    if (state != State::rendering)
        return;

    engine.stopProcessing();
    detachFromEngine();
    becomeIdle();
}

void IRSpaceSimulator::detachFromEngine()
{
    engine.onRenderComplete = nullptr;
    engine.onRenderFailed = nullptr;
}

void IRSpaceSimulator::becomeIdle()
{
    state = State::idle;
    generateButton.setButtonText ("GENERATE");
    progressBar.stage = stageIdle;
}

//==============================================================================
void IRSpaceSimulator::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Any room edit makes the running render out of date.
    stopRender();

    if (autoGenerateToggle.getToggleState() && ! isTimerRunning (autoGenerateTimerId))
        startTimer (autoGenerateTimerId, autoGenerateDelayMs);
}

void IRSpaceSimulator::followVisibility()
{
    // The progress bar does not update while hidden; on showing, it catches up at once before the
    // timer resumes.
    if (isHiddenInParent (*this))
    {
        stopTimer (progressTimerId);
    }
    else if (! isTimerRunning (progressTimerId))
    {
        progressBar.setProgress (progressBar.stage / 10.0);
        startTimer (progressTimerId, progressIntervalMs);
    }
}

void IRSpaceSimulator::timerCallback (int timerId)
{
    if (timerId == progressTimerId)
    {
        // The bar follows the stage in tenths, so stage 5 shows as 0.5.
        progressBar.setProgress (progressBar.stage / 10.0);
    }
    else if (timerId == autoGenerateTimerId)
    {
        // One-shot: the click goes through generateClicked, which ignores it unless the page is
        // idle.
        stopTimer (autoGenerateTimerId);
        generateButton.triggerClick();
    }
}
