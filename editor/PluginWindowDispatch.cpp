/*
 * Routes the window's change and action broadcasts to what they should do: loading the preset the
 * box picked, opening and closing the routing window, shrinking the enlarged photo, loading
 * dropped or rendered IRs, and answering the pages. After most broadcasts, changeListenerCallback
 * rewrites the IR name labels and copies an LFO box's wave and phase into its parameters. An empty
 * or failed preset pick, or a drop of several files, returns before that. Waveform displays are
 * refreshed later through per-slot timers, whose delay grows while the processor is buffering a
 * preset load. The settings page is answered last, after the label refresh.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/PresetDocument.h"
#include "processor/VeskConvolver2AudioProcessor.h"

void VeskConvolver2PluginWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &presetBox)
    {
        if (! loadChosenPreset())
            return;
    }
    else if (source == &modeGraphic)
    {
        toggleRoutingWindow();
    }
    else if (source == &routingWindow)
    {
        if (routingBackdrop.getAlpha() > 0.0f)
            routingBackdrop.animator.fadeOut (&routingBackdrop, RoutingWindow::fadeMs);
    }
    else if (source == &enlargeOverlay)
    {
        photoComponent.setBounds (photoComponent.compactBounds);
        enlargeOverlay.setVisible (false);
    }
    else if (source != &settingsPage)
    {
        // Each other source, the LFO boxes included, passes through here. The settings page is
        // left to the end of the method, after the label refresh.
        for (int s = 0; s < numSlots; ++s)
        {
            // A waveform view's broadcast reports dropped files. A drop of several files returns
            // here, which skips the page check and the label refresh.
            if (source == waveformWindows[(size_t) s].get() && ! loadDroppedFiles (*waveformWindows[(size_t) s]))
                return;

            // The engine finished a load or a rebuild: its new IR shows shortly after.
            if (source == processor.engines[(size_t) s].get())
                startWaveformRefresh (s, 5, 25);
        }

        // Answers the browser and the generator, simulator and export pages. For any other source
        // it returns false and changes nothing, and that result is ignored here.
        handlePageChange (source);
    }

    // Runs for every source that got this far, whatever branch it took above.
    refreshIrNameLabels();

    for (int i = 0; i < numLfos; ++i)
        if (source == &lfoBoxes[(size_t) i])
            writeLfoBoxToParameters (i);

    if (source == &settingsPage)
        handlePageChange (source);
}

void VeskConvolver2PluginWindow::actionListenerCallback (const juce::String& message)
{
    // Only the generator's save-parameters message is consumed here; every other text goes on to
    // the bound controls.
    if (handlePageAction (message))
        return;

    // The MIDI-learn and random-lock messages, and any other text, change nothing.
    getBoundControls().handleLockMessage (message, processor);
}

//==============================================================================
bool VeskConvolver2PluginWindow::loadChosenPreset()
{
    const auto path = presetBox.getCurrentPresetName();

    // With no pick there is nothing to load, and returning false keeps changeListenerCallback from
    // refreshing the labels.
    if (path.isEmpty())
        return false;

    if (const auto loaded = processor.loadPresetFile (path); loaded.failed())
    {
        // The box showed the pick at once; it shows the preset that is loaded again, keeping the
        // pick as its selection, so that the arrows move on past a file that can't be loaded.
        presetBox.showPresetName (processor.currentPresetPath);
        // The processor's error text is shown to the person through the browser's interaction, as
        // a problem titled "Problem loading Preset".
        browserWrapper.browser.interaction->report (vesk::library::Outcome::problem ("Problem loading Preset", loaded.getErrorMessage()));
        return false;
    }

    // On success, every view that depends on the preset is brought up to date in turn: the
    // controls from the parameters, the IR names, the photo, the IR slot, the page and the
    // browser's selection.
    syncControlsFromParameters();
    refreshIrNameLabels();
    reloadPhoto();
    showIrSlot();
    showPage();
    showCurrentPresetInBrowser();
    return true;
}

void VeskConvolver2PluginWindow::showCurrentPresetInBrowser()
{
    browserWrapper.syncWithProcessor();

    // The initial sound has no file of its own: the table's first row stands for it.
    if (processor.currentPresetPath == "Init")
        browserWrapper.browser.selectFirstRowQuietly();
}

bool VeskConvolver2PluginWindow::loadDroppedFiles (WaveformWindow& view)
{
    // Taken before requestDroppedLoads is called, so the value used below is the one the view had
    // when its broadcast came.
    const auto singleDrop = ! view.multipleFilesDropped;

    // Each slot that takes a load gets its display refreshed 150 ms later, or 250 ms while preset
    // loads are buffered.
    for (auto slot : view.requestDroppedLoads())
        startWaveformRefresh (slot, 150, 100);

    if (! singleDrop)
        return false;

    // Only slot 0's IR file can provide the photo, and only while searchForPhotos is on; the
    // picture embedded in that file becomes photoFile.
    if (view.slot == 0 && processor.searchForPhotos)
        processor.photoFile = processor.extractEmbeddedPicture (PresetDocument::fileAt (processor.getIrPath (0)), true);

    reloadPhoto();
    return true;
}

void VeskConvolver2PluginWindow::startWaveformRefresh (int slot, int baseMs, int perBufferMs)
{
    // The delay is baseMs, plus perBufferMs while presetLoadBuffering is set. An engine's
    // broadcast (5, 25) therefore waits 5 ms, or 30 ms with buffering.
    startTimer (waveformTimerIds[slot], baseMs + (processor.presetLoadBuffering.load() ? perBufferMs : 0));
}

void VeskConvolver2PluginWindow::refreshIrNameLabels (bool onlyRefusedLoads)
{
    for (int s = 0; s < numSlots; ++s)
    {
        // A refused load's text needs no look at the disk; the others' does (the file's length).
        if (onlyRefusedLoads && processor.getIrLoadStatus (s) != VeskConvolver2AudioProcessor::IrLoadStatus::failed)
            continue;

        const auto name = getIrDisplayName (s);
        irNameLabels[(size_t) s].setText (name, juce::dontSendNotification);
        irNameLabels[(size_t) s].setTooltip (name);
    }
}

void VeskConvolver2PluginWindow::writeLfoBoxToParameters (int lfo)
{
    const auto& box = lfoBoxes[(size_t) lfo];

    // The box holds its phase in radians, and dividing by two pi gives the normalised value, so a
    // phase of pi is written as 0.5.
    if (auto* phase = box.phaseParameter)
        writeInGesture (phase, box.phase.load() / juce::MathConstants<float>::twoPi);

    // The shape index goes through the parameter's own range into 0..1 and is clamped there before
    // it is written.
    if (auto* wave = box.waveParameter)
        writeInGesture (wave, juce::jlimit (0.0f, 1.0f, wave->convertTo0to1 ((float) box.shape.load())));
}

void VeskConvolver2PluginWindow::toggleRoutingWindow()
{
    // Works as a toggle: a visible routing window is hidden, and its backdrop is faded out only if
    // it is not already transparent.
    if (routingWindow.isVisible())
    {
        routingWindow.hide();

        if (routingBackdrop.getAlpha() > 0.0f)
            routingBackdrop.animator.fadeOut (&routingBackdrop, RoutingWindow::fadeMs);

        return;
    }

    // Opening fades the backdrop in, shows the window and, when the convolution mode parameter
    // exists, sets the window to that mode's index.
    routingBackdrop.animator.fadeIn (&routingBackdrop, RoutingWindow::fadeMs);
    routingWindow.show();

    if (auto* mode = processor.convolutionModeParameter)
        routingWindow.updateFromProcessor (mode->getIndex(), true);
}

//==============================================================================
bool VeskConvolver2PluginWindow::handlePageChange (juce::ChangeBroadcaster* source)
{
    if (source == &browserWrapper)
    {
        // The browser loaded a preset, so the preset box takes the path the processor now holds as
        // current.
        presetBox.setCurrentPreset (processor.currentPresetPath, false, false);
        return true;
    }

    if (source == &settingsPage)
    {
        // Applies the display settings to the waveform views, the knobs and the browser's
        // debounce, then initialises the browser again.
        applyDisplaySettings();
        browserWrapper.init();
        return true;
    }

    // The export page's broadcast is consumed, with nothing to do.
    if (source == &exportPage)
        return true;

    if (source == &generatorPage)
    {
        // IR 1's toggle wins when both toggles are on; with neither on, slot is -1.
        const auto slot = generatorPage.loadIr1Toggle.getToggleState() ? 0 : generatorPage.loadIr2Toggle.getToggleState() ? 1 : -1;

        // With neither "LOAD IN IR" toggle on, the render is left alone, and so are the values.
        if (slot >= 0 && generatorPage.outputFile.existsAsFile())
        {
            loadRenderedIr (slot, generatorPage.outputFile, generatorPage.outputDestination);
            // The generator's values are stored in the processor only when its render was actually
            // loaded.
            processor.generatorValues = generatorPage.getParameterValues();
        }

        return true;
    }

    if (source == &simulatorPage)
    {
        // Same as the generator: a negative chosen slot, or a missing output file, leaves
        // everything as it is.
        if (const auto slot = simulatorPage.getChosenSlot(); slot >= 0 && simulatorPage.getOutputFile().existsAsFile())
            loadRenderedIr (slot, simulatorPage.getOutputFile(), simulatorPage.getOutputDestination());

        return true;
    }

    return false;
}

bool VeskConvolver2PluginWindow::handlePageAction (const juce::String& message)
{
    if (message != IRGenerator::saveParametersMessage)
        return false;

    // Stores the generator's values in the processor without loading anything.
    processor.generatorValues = generatorPage.getParameterValues();
    return true;
}

void VeskConvolver2PluginWindow::loadRenderedIr (int slot, const juce::File& file, RenderedIrFile::Destination destination)
{
    processor.loadRenderedIr (slot, file, destination);
    // The slot's display is refreshed 15 ms later, with no extra wait for buffering.
    startTimer (waveformTimerIds[slot], 15);
}
