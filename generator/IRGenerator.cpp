/*
 * Builds the GENERATOR page's controls and turns their edits into renders. Knob, switch and box
 * edits reach GeneratorParameters, whose callback (onParameterChanged) stops any render, asks the
 * window to save and, with AUTO GENERATE on, arms a delayed request; seed edits and STEREO clicks
 * arm requests too. One timer id refreshes the controls from the parameters every 66 ms while the
 * page shows, and two one-shot ids turn a request into startRender once the job is idle.
 * startRender picks the target file, may ask before replacing one, and hands a snapshot of
 * getSettings to the job, whose result lands in renderFinished, which tracks the files it may
 * replace or delete and notifies the window.
 */
#include "generator/IRGenerator.h"

#include "generator/IrGeneration.h"
#include "generator/PageVisibility.h"

#include "toolkit/EmbeddedFonts.h"
#include "toolkit/EmbeddedImages.h"
#include "toolkit/KestraBubbleKnob.h"

#include "BinaryData.h"

namespace
{
using Settings = GeneratorSettings;

const juce::Colour textColour { 0xffd0d5d8 };

constexpr int knobFrames = 129;
constexpr const char* generateText = "GENERATE";
constexpr const char* stopText = "STOP";
constexpr const char* problemTitle = "Problem generating IR";

// The three fade curve knobs get the small knob image; every other knob gets the medium one.
bool isCurveKnob (Settings::Parameter p)
{
    return p == Settings::erFadeOutCurve || p == Settings::tailFadeInCurve || p == Settings::tailFadeOutCurve;
}

// Item ids start at 1 because a ComboBox reserves id 0 for no selection; choice i becomes id i +
// 1, which refreshFilterBox relies on when it selects a type.
void addChoices (kestra::KestraBox& box, const juce::StringArray& choices)
{
    for (int i = 0; i < choices.size(); ++i)
        box.addItemWithImage (choices[i], i + 1);
}
} // namespace

// The parameter callback stays silent until listening turns true at the end of this constructor,
// so values set while the parameters and controls are made neither stop a render nor send a save
// message.
IRGenerator::IRGenerator (std::unique_ptr<GeneratorInteraction> interactionToUse)
    : parameters ([this] (const juce::String& name, float)
                  {
                      if (listening)
                          onParameterChanged (name);
                  }),
      interaction (interactionToUse != nullptr ? std::move (interactionToUse) : std::make_unique<SystemGeneratorInteraction> (this))
{
    addAndMakeVisible (background);

    for (auto& separator : separators)
        addAndMakeVisible (separator);

    for (auto& link : fadeLinks)
        addAndMakeVisible (link);

    for (auto& bracket : brackets)
        addAndMakeVisible (bracket);

    setUpKnobs();
    setUpBoxesAndSwitch();
    setUpTextAndToggles();

    // The bar starts empty at stage 10; the first refresh replaces both from the job's stage.
    progressBar.progress = 0.0;
    progressBar.markerPosition = 0.01;
    progressBar.markerStep = 0.01;
    progressBar.stage = 10.0;
    addAndMakeVisible (progressBar);

    // Finished renders come back through renderFinished; the destructor clears this callback
    // before the members go.
    job.onFinished = [this] (const GeneratorRenderJob::Result& result) { renderFinished (result); };
    startTimer (refreshTimer, refreshIntervalMs);
    listening = true;
    // Setting the size lays out the controls and labels through resized.
    setSize (designWidth, designHeight);
}

IRGenerator::~IRGenerator()
{
    // Both callbacks are turned off first, so nothing reaches onParameterChanged or renderFinished
    // while the members are destroyed.
    listening = false;
    job.onFinished = nullptr;

    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->removeListener (this);

    roomBox.removeListener (this);
    filterTypeBox.removeListener (this);
    filterSweepButton.removeListener (this);

    // The toggles get the default look back before toggleStyle goes away.
    for (auto* toggle : { &stereoToggle, &loadIr1Toggle, &loadIr2Toggle, &autoGenerateToggle })
        toggle->setLookAndFeel (nullptr);
}

void IRGenerator::setUpKnobs()
{
    const auto medium = kestra::EmbeddedImages::get (BinaryData::medium_knob_dark_png, BinaryData::medium_knob_dark_pngSize);
    const auto small = kestra::EmbeddedImages::get (BinaryData::small_knob_dark_png, BinaryData::small_knob_dark_pngSize);

    // Only float parameters get a knob; getFloat returns null for the others, so their slots in
    // knobs stay null and every loop over knobs checks for that.
    for (int i = 0; i < Settings::numParameters; ++i)
    {
        const auto p = (Settings::Parameter) i;
        auto* parameter = parameters.getFloat (p);

        if (parameter == nullptr)
            continue;

        auto knob = std::make_unique<kestra::KestraKnob>();
        knob->useFadingBubbleIn (*this);
        knob->setupForParameter (parameter, isCurveKnob (p) ? small : medium, knobFrames, 0, 0);
        knob->addListener (this);
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
}

void IRGenerator::setUpBoxesAndSwitch()
{
    filterSweepButton.imageScale = 2;
    filterSweepButton.setupForBoolParameter (parameters.getBool (Settings::tailFilterSweep),
                                             kestra::EmbeddedImages::get (BinaryData::bypass_off_png, BinaryData::bypass_off_pngSize),
                                             kestra::EmbeddedImages::get (BinaryData::bypass_on_png, BinaryData::bypass_on_pngSize), 0, 0);
    filterSweepButton.addListeners (this, nullptr);
    addAndMakeVisible (filterSweepButton);

    addAndMakeVisible (filterTypeBack);
    addChoices (filterTypeBox, Settings::getFilterTypeChoices());
    filterTypeBox.setupForParameter (parameters.getChoice (Settings::tailFilterType), 0, 0, 80, 44);
    filterTypeBox.addListeners (this, nullptr);
    // The sweep's shape, drawn at 1 kHz as the generator renders it.
    filterTypeBox.filter.cutoffHz = 1000.0f;
    filterTypeBox.filter.sampleRate = IrGeneration::sampleRate;
    addAndMakeVisible (filterTypeBox);
    addAndMakeVisible (filterTypeFront);
    // Draws the box from the current resonance and type; shownFilterType starts at -1, so this
    // first call always sets the type.
    refreshFilterBox();

    addAndMakeVisible (roomBoxBackground);
    addChoices (roomBox, Settings::getRoomEqChoices());
    roomBox.setupForParameter (parameters.getChoice (Settings::roomEq), 0, 0, 99, 22);
    roomBox.setArrowVisible (true, -1);
    roomBox.addListeners (this, nullptr);
    addAndMakeVisible (roomBox);
}

void IRGenerator::setUpTextAndToggles()
{
    const auto font = kestra::EmbeddedFonts::regular (15.0f);

    addAndMakeVisible (seedBackground);
    seedEditor.setFont (font);
    seedEditor.setColour (juce::TextEditor::textColourId, textColour);
    seedEditor.setJustification (juce::Justification::centred);
    // At most 8 digits, so the largest seed is 99999999, well inside the 64-bit value getSettings
    // reads.
    seedEditor.setInputRestrictions (8, "1234567890");
    seedEditor.setText (juce::String (Settings::defaultSeed), false);
    // A seed edit may start a render; setText with false elsewhere skips this callback.
    seedEditor.onTextChange = [this] { requestAutomaticRender(); };
    addAndMakeVisible (seedEditor);

    addAndMakeVisible (outputPathBackground);
    outputPathEditor.setFont (font);
    outputPathEditor.setColour (juce::TextEditor::textColourId, textColour);
    outputPathEditor.setTextToShowWhenEmpty (RenderedIrFile::newFilePerRenderText, textColour.withAlpha (0.45f));
    // Only typed text becomes chosenPath; text set with false, such as the shown render path,
    // leaves it as it was, so an empty chosenPath keeps the page writing a new file each render.
    outputPathEditor.onTextChange = [this] { chosenPath = outputPathEditor.getText().trim(); };
    addAndMakeVisible (outputPathEditor);

    browseButton.onClick = [this] { browseClicked(); };
    addAndMakeVisible (browseButton);

    generateButton.onClick = [this] { generateClicked(); };
    addAndMakeVisible (generateButton);

    // STEREO starts on; set without notification, so setup requests no render.
    stereoToggle.setToggleState (true, juce::dontSendNotification);
    stereoToggle.onClick = [this] { requestAutomaticRender(); };

    // The two LOAD IN IR toggles share radio group 1, so turning one on turns the other off.
    loadIr1Toggle.setRadioGroupId (1);
    loadIr2Toggle.setRadioGroupId (1);
    loadIr1Toggle.setToggleState (true, juce::dontSendNotification);

    // These toggles change what is stored but not what is rendered, so they only ask the window to
    // save.
    for (auto* toggle : { &loadIr1Toggle, &loadIr2Toggle, &autoGenerateToggle })
        toggle->onClick = [this] { sendActionMessage (saveParametersMessage); };

    // The tick box takes its colours from the style, not from the button.
    toggleStyle.setColour (juce::ToggleButton::textColourId, textColour);
    toggleStyle.setColour (juce::ToggleButton::tickColourId, textColour);

    for (auto* toggle : { &stereoToggle, &loadIr1Toggle, &loadIr2Toggle, &autoGenerateToggle })
    {
        toggle->setLookAndFeel (&toggleStyle);
        addAndMakeVisible (toggle);
    }
}

//==============================================================================
GeneratorSettings IRGenerator::getSettings() const
{
    // Parameters are copied first, then the state that lives only in the controls; an empty seed
    // field reads as 0.
    Settings settings;
    parameters.copyTo (settings);
    settings.stereo = stereoToggle.getToggleState();
    settings.seed = seedEditor.getText().getLargeIntValue();
    settings.loadIr1 = loadIr1Toggle.getToggleState();
    settings.loadIr2 = loadIr2Toggle.getToggleState();
    settings.autoGenerate = autoGenerateToggle.getToggleState();
    return settings;
}

juce::Array<float> IRGenerator::getParameterValues() const
{
    return getSettings().toValueArray();
}

// Starts from the current controls so applyValueArray only overwrites; if it rejects the array,
// nothing on the page changes.
void IRGenerator::setParameterValues (const juce::Array<float>& values)
{
    auto settings = getSettings();

    if (! settings.applyValueArray (values))
        return;

    // If the parameters report during setFrom, onParameterChanged still sees the old AUTO GENERATE
    // state, which is set only below; the toggles and seed are set without notification, so they
    // add no requests of their own.
    parameters.setFrom (settings);
    stereoToggle.setToggleState (settings.stereo, juce::dontSendNotification);
    loadIr1Toggle.setToggleState (settings.loadIr1, juce::dontSendNotification);
    loadIr2Toggle.setToggleState (settings.loadIr2, juce::dontSendNotification);
    autoGenerateToggle.setToggleState (settings.autoGenerate, juce::dontSendNotification);
    seedEditor.setText (juce::String (settings.seed), false);
    // Brings the knobs and boxes to the new values at once rather than on the next tick.
    refreshControls();
}

//==============================================================================
void IRGenerator::onParameterChanged (const juce::String&)
{
    // Every parameter change stops the running render; only with AUTO GENERATE on does a new one
    // follow, 500 ms later through autoGenerateTimer.
    const auto automatic = autoGenerateToggle.getToggleState();

    // STOP shows at once instead of waiting for the next refresh.
    if (automatic)
        generateButton.setButtonText (stopText);

    // The render in progress is of settings that are no longer shown.
    job.stop();

    if (automatic)
    {
        generateRequested = true;
        startTimer (autoGenerateTimer, requestDelayMs);
    }

    sendActionMessage (saveParametersMessage);
}

void IRGenerator::requestAutomaticRender()
{
    // Only a request that can start anything: a pending one turns the button into STOP.
    if (autoGenerateToggle.getToggleState())
    {
        generateRequested = true;
        startTimer (autoGenerateTimer, requestDelayMs);
    }

    // The seed and STEREO are part of the stored values too.
    sendActionMessage (saveParametersMessage);
}

void IRGenerator::generateClicked()
{
    // The button's text is the state: STOP means a render is running or pending, and a click on it
    // stops the job.
    if (generateButton.getButtonText() == stopText)
    {
        job.stop();
        return;
    }

    // Otherwise the render starts 500 ms later through generateTimer, whatever AUTO GENERATE says.
    generateButton.setButtonText (stopText);
    generateRequested = true;
    startTimer (generateTimer, requestDelayMs);
}

void IRGenerator::browseClicked()
{
    // The chooser opens in the presets folder; its answer arrives later, so the page is reached
    // through a SafePointer that is null once the page is deleted.
    interaction->chooseOutputFile (kestra::getPresetsFolder (folders),
                                   [safeThis = juce::Component::SafePointer<IRGenerator> (this)] (const juce::File& file)
                                   {
                                       // A default File means nothing was chosen.
                                       if (safeThis == nullptr || file == juce::File())
                                           return;

                                       // The chooser asked before an existing file was chosen.
                                       safeThis->replaceableFiles.addIfNotAlreadyThere (file);
                                       safeThis->chosenPath = file.getFullPathName();
                                       // Set without notification, so chosenPath is assigned
                                       // directly above rather than through onTextChange.
                                       safeThis->outputPathEditor.setText (safeThis->chosenPath, false);
                                   });
}

void IRGenerator::followVisibility()
{
    // Hidden, the page stops its 66 ms refresh; shown again, it refreshes at once and restarts it,
    // and the running-timer check keeps repeated calls from restarting the cycle.
    if (isHiddenInParent (*this))
    {
        stopTimer (refreshTimer);
    }
    else if (! isTimerRunning (refreshTimer))
    {
        refreshControls();
        startTimer (refreshTimer, refreshIntervalMs);
    }
}

void IRGenerator::timerCallback (int timerId)
{
    // The refresh timer repeats; the two request timers are one-shot and are stopped at the end,
    // except on ticks where the job is still busy.
    if (timerId == refreshTimer)
    {
        refreshControls();
        return;
    }

    // A render that is still ending comes first; the request waits for the next tick.
    if (job.isBusy())
        return;

    if (timerId == autoGenerateTimer)
    {
        // Renders only if AUTO GENERATE is still on and a request is pending; std::exchange clears
        // the request as it is taken. With the toggle turned off, the timer just stops.
        if (autoGenerateToggle.getToggleState() && std::exchange (generateRequested, false))
            startRender();
    }
    else if (timerId == generateTimer)
    {
        // An explicit GENERATE always renders.
        generateRequested = false;
        startRender();
    }

    stopTimer (timerId);
}

//==============================================================================
void IRGenerator::startRender()
{
    // While an overwrite question is open no other render starts; a yes calls this again.
    if (askingToReplace)
        return;

    juce::File target;

    // An empty chosenPath leaves target as a default File, which the job takes as a new file of
    // its own.
    if (chosenPath.isNotEmpty())
    {
        // A relative path would land wherever the host happens to run.
        if (! juce::File::isAbsolutePath (chosenPath))
        {
            interaction->showProblem (problemTitle, "The output file needs a full path:\n" + chosenPath);
            return;
        }

        target = juce::File (chosenPath);

        // An existing file is written without asking only if the page wrote it before or the
        // person agreed, for example a file picked with the chooser or one confirmed in
        // askToReplace.
        if (target.existsAsFile() && ! replaceableFiles.contains (target))
        {
            askToReplace (target);
            return;
        }
    }

    // The job gets a snapshot of the controls, so later edits do not alter this render.
    job.start (getSettings(), target);
}

void IRGenerator::askToReplace (const juce::File& target)
{
    // Blocks further starts until the answer; the lambda keeps its own copy of target.
    askingToReplace = true;
    interaction->askOkCancel ("Overwrite",
                              "The file\n" + target.getFullPathName() + "\nexists already. Replace it with the generated IR?",
                              [safeThis = juce::Component::SafePointer<IRGenerator> (this), target] (bool ok)
                              {
                                  if (safeThis == nullptr)
                                      return;

                                  // Cleared on either answer, so later requests can start again.
                                  safeThis->askingToReplace = false;

                                  if (! ok)
                                      return;

                                  // Agreeing makes the file replaceable, so the repeated
                                  // startRender passes the existing-file check and starts the job.
                                  safeThis->replaceableFiles.addIfNotAlreadyThere (target);
                                  safeThis->startRender();
                              });
}

void IRGenerator::renderFinished (const GeneratorRenderJob::Result& result)
{
    // On failure, outputFile and unannouncedRender stay as they were.
    if (! result.succeeded())
    {
        interaction->showProblem (problemTitle, RenderedIrFile::describeFailure (result));
        return;
    }

    // A file of the page's own that no slot was given is nobody's: the next render replaces it.
    if (const auto unannounced = std::exchange (unannouncedRender, {}); unannounced != juce::File() && unannounced != result.file)
    {
        unannounced.deleteFile();
        replaceableFiles.removeFirstMatchingValue (unannounced);
    }

    // Each successful file joins replaceableFiles, so rendering again into the same path does not
    // ask.
    outputFile = result.file;
    outputDestination = result.destination;
    replaceableFiles.addIfNotAlreadyThere (outputFile);

    // Shows where the new file went; set without notification, so chosenPath stays empty and the
    // next render again writes a new file.
    if (chosenPath.isEmpty())
        outputPathEditor.setText (outputFile.getFullPathName(), false);

    // With a LOAD IN IR toggle on, the window loads outputFile; otherwise a new file of the page's
    // own is remembered and deleted by the next successful render unless that render wrote the
    // same file. A chosen file is kept.
    if (loadIr1Toggle.getToggleState() || loadIr2Toggle.getToggleState())
        sendChangeMessage();
    else if (result.destination == RenderedIrFile::Destination::newFile)
        unannouncedRender = outputFile;
}

//==============================================================================
void IRGenerator::sliderValueChanged (juce::Slider* slider)
{
    // Knob moves reach the parameter here; the parameter's callback then runs onParameterChanged.
    if (auto* knob = dynamic_cast<kestra::KestraKnob*> (slider); knob != nullptr && knob->parameter != nullptr)
        knob->parameter->setValue ((float) knob->getValue());
}

void IRGenerator::buttonClicked (juce::Button* button)
{
    // The switch's state goes into its bool parameter as 1 or 0.
    if (button == &filterSweepButton && filterSweepButton.parameter != nullptr)
        filterSweepButton.parameter->setValue (filterSweepButton.getToggleState() ? 1.0f : 0.0f);
}

void IRGenerator::comboBoxChanged (juce::ComboBox* box)
{
    // A box selection goes into its choice parameter as a normalised value.
    if (box == &filterTypeBox)
        parameters[Settings::tailFilterType].setValue (filterTypeBox.getSelectedNormalisedValue());
    else if (box == &roomBox)
        parameters[Settings::roomEq].setValue (roomBox.getSelectedNormalisedValue());
}

void IRGenerator::mouseDown (const juce::MouseEvent&)
{
    // A click on the page itself hides any shown value bubble after 100 ms.
    for (auto& knob : knobs)
        if (knob != nullptr && knob->valueBubble != nullptr && knob->valueBubble->isVisible())
            knob->hideValueBubbleAfter (100);
}

//==============================================================================
void IRGenerator::refreshControls()
{
    for (auto& knob : knobs)
    {
        // A knob under the mouse is skipped so a drag is not overwritten; others are set only when
        // the value differs and without notification, so nothing comes back through
        // sliderValueChanged.
        if (knob == nullptr || knob->parameter == nullptr || knob->mouseHeld)
            continue;

        if (const auto value = (double) knob->parameter->getValue(); value != knob->getValue())
            knob->setValue (value, juce::dontSendNotification);
    }

    filterSweepButton.syncFromParameter();
    roomBox.syncFromParameter();
    filterTypeBox.syncFromParameter();
    refreshFilterBox();

    // STOP while a render runs or either request timer waits, since a busy job keeps the request
    // timers running.
    const auto pending = job.isBusy() || isTimerRunning (autoGenerateTimer) || isTimerRunning (generateTimer);
    generateButton.setButtonText (pending ? stopText : generateText);
    refreshProgress();
}

void IRGenerator::refreshFilterBox()
{
    // Runs on every refresh tick, so each part of the drawing changes only when its value differs
    // from the one last shown, and the box repaints only then.
    auto& box = filterTypeBox;
    const auto resonance = parameters[Settings::tailResonance].getValue();
    const auto type = parameters.getChoice (Settings::tailFilterType)->getIndex();
    auto changed = false;

    if (resonance != shownResonance)
    {
        shownResonance = resonance;
        box.filter.resonance = resonance * IrGeneration::sweepResonanceScale;
        changed = true;
    }

    if (type != shownFilterType)
    {
        shownFilterType = type;
        // Low-pass, high-pass, band-pass and notch, each as 2 and as 4 poles.
        box.filter.output = StateVariableFilter::outputForFilterType (type);
        // Type index i selects item i + 1, matching the ids from addChoices.
        box.setSelectedId (type + 1, juce::dontSendNotification);
        // Odd type indices are drawn magnified with a 40 dB range, even ones with 20 dB; type 3
        // gives 3 % 2 == 1, so it is magnified.
        box.magnified = type % 2 == 1;
        box.dbRange = box.magnified ? 40.0f : 20.0f;
        changed = true;
    }

    if (changed)
        box.repaint();
}

void IRGenerator::refreshProgress()
{
    progressBar.stage = job.getStage();
    // The job's stage counts up to 10; stage 4, for example, fills the bar to 0.4.
    progressBar.setProgress (progressBar.stage / 10.0);
}
