/*
 * Keeps the plugin window in step with the audio processor by polling on timers rather than
 * waiting for change messages. The single refresh timer first pulls every bound knob, button and
 * box from its parameter. It then walks the per-slot views and the window-wide widgets, copying
 * processor state into each one. Most refresh steps compare against a cached or shown value and
 * only repaint or re-layout when it differs. Each slot also has its own waveform timer, which
 * redraws that slot's IR view once and then stops itself.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
using Processor = VeskConvolver2AudioProcessor;

// Colour for the selected filter-mode label; `modeColour` is used for the labels that are not
// selected.
const juce::Colour highlightColour = juce::Colour (0xff4179a1).brighter (0.15f);
const juce::Colour modeColour { 0xffb6babf };

/** The EQ section's value behind each of the EQ editor's parameters. */
constexpr EqSection::Parameter liveEqSource[EQWrapperEditor::numParameters] {
    EqSection::highPassQ,   EqSection::highPassFrequency, EqSection::band1Gain, EqSection::band1Frequency, EqSection::band1Q,
    EqSection::band2Gain,   EqSection::band2Frequency,    EqSection::band2Q,    EqSection::band3Gain,      EqSection::band3Frequency,
    EqSection::band3Q,      EqSection::lowPassQ,          EqSection::lowPassFrequency,
};

// Sets the button's state without notifying listeners, so a refresh never looks like a user click
// and never writes back to a parameter.
void refreshToggle (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::dontSendNotification);
}
} // namespace

// Treats a normalised value of 0.5 or more as on. A null parameter counts as off.
bool VeskConvolver2PluginWindow::isOn (const juce::AudioProcessorParameter* parameter)
{
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

// Returns the normalised 0..1 value, or 0 when the parameter is null.
float VeskConvolver2PluginWindow::valueOf (const juce::AudioProcessorParameter* parameter)
{
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Converts the normalised value back to its plain value and rounds it to a choice index; a plain
// 2.0 gives 2. A null parameter gives -1, which callers treat as "don't touch the widget".
int VeskConvolver2PluginWindow::indexOf (const kestra::KestraParameter* parameter)
{
    return parameter != nullptr ? juce::roundToInt (parameter->plainValueFor (parameter->getValue())) : -1;
}

//==============================================================================
void VeskConvolver2PluginWindow::timerCallback (int timerId)
{
    // Waveform timers are checked first. Each one only redraws its own slot and returns, so the
    // full refresh runs only for `refreshTimerId`.
    for (int s = 0; s < numSlots; ++s)
    {
        if (timerId == waveformTimerIds[s])
        {
            refreshWaveform (s);
            return;
        }
    }

    // Any other timer id is ignored.
    if (timerId != refreshTimerId)
        return;

    // Controls are synced from their parameters before the views, so the views below read values
    // that were just pulled in.
    syncControlsFromParameters();

    for (int s = 0; s < numSlots; ++s)
    {
        refreshSlotToggles (s);
        refreshPlayhead (s);
        refreshDisabledOverlay (s);
        refreshEqEditor (s);
        refreshFilterBox (s, true, true);
    }

    refreshLfoBoxes();
    refreshPhotoToggle();
    refreshProcessingIndicator();
    refreshModeDiagram();
    refreshModeDiagramBoxes();
    refreshRoutingWindow();
    refreshTabsAndSwitches();
    refreshShownSlot();
    refreshPageTabs();
    refreshTabLights();
    refreshPhoto();
    refreshWaveshaperMonitor();
    refreshExportPage();
    refreshLoadingBars();
    refreshModeLabelsAndInfo (false);
    // Passes true so the IR names are refreshed on every tick, not only when a change message
    // arrives.
    refreshIrNameLabels (true); // a load that was refused sends no change message
    refreshRecalledSnapshot();
    refreshNotificationsButton();
}

void VeskConvolver2PluginWindow::refreshWaveform (int slot)
{
    // Stopping the timer first makes each waveform timer fire only once per start.
    stopTimer (waveformTimerIds[slot]);
    updateFadeDisplay (slot);
    waveformWindows[(size_t) slot]->showProcessedIr();
    irNameLabels[(size_t) slot].setText (getIrDisplayName (slot), juce::dontSendNotification);
}

void VeskConvolver2PluginWindow::initProcessingIndicator()
{
    // A small light left of the two loading bars; it reports, it takes no clicks.
    addAndMakeVisible (processingIndicator);
    // Sits 14 px left of the first loading bar and 2 px below its top, as an 8 × 8 square.
    processingIndicator.setBounds (loadingBars[0].getX() - 14, loadingBars[0].getY() + 2, 8, 8);
    processingIndicator.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff232323));
    processingIndicator.setColour (juce::TextButton::buttonOnColourId, highlightColour);
    processingIndicator.setInterceptsMouseClicks (false, false);
    processingIndicator.setWantsKeyboardFocus (false);
    processingIndicator.setTitle ("Processing");
    // Shows the current busy state straight away instead of waiting for the first timer tick.
    refreshProcessingIndicator();
}

//==============================================================================
void VeskConvolver2PluginWindow::syncControlsFromParameters()
{
    // Pulls each bound control's position from its parameter; the boxes are passed false.
    for (auto* knob : boundKnobs)
        knob->syncFromParameter();

    for (auto* button : boundButtons)
        button->syncFromParameter();

    for (auto* box : boundBoxes)
        box->syncFromParameter (false);
}

void VeskConvolver2PluginWindow::refreshSlotToggles (int slot)
{
    const auto s = (size_t) slot;
    // Looks up this slot's parameter in the given processor row.
    const auto row = [this, s] (Processor::SlotRow r) { return processor.slotParameters[(size_t) r][s]; };

    refreshToggle (reverseButtons[s], isOn (row (Processor::reverseRow)));
    refreshToggle (phaseButtons[s], isOn (row (Processor::phaseInvertRow)));
    // The play toggle follows the processor's atomic preview flag, not a parameter.
    refreshToggle (playButtons[s], processor.previewActive[s].load());
    refreshToggle (irBypassButtons[s], isOn (row (Processor::irBypassRow)));
}

void VeskConvolver2PluginWindow::refreshPlayhead (int slot)
{
    const auto& player = processor.previewPlayers[(size_t) slot];
    // Moves the thumbnail's playhead to the preview player's read position and tells it whether
    // playback has reached the end.
    waveformWindows[(size_t) slot]->thumbnail->followPreview (player.getReadPosition(), player.hasReachedEnd());
}

void VeskConvolver2PluginWindow::refreshDisabledOverlay (int slot)
{
    const auto* bypass = processor.slotParameters[Processor::irBypassRow][(size_t) slot];
    // A bypass value below 0.5 is passed as true to `showSlotOff`; a null parameter reads as 0, so
    // it also takes that branch.
    waveformWindows[(size_t) slot]->showSlotOff (valueOf (bypass) < 0.5f);
}

void VeskConvolver2PluginWindow::refreshEqEditor (int slot)
{
    const auto s = (size_t) slot;
    auto* eq = processor.eqEditors[s].get();

    // Slots without an EQ editor or without a window attachment are skipped.
    if (eq == nullptr || eqAttachments[s] == nullptr)
        return;

    // When no LFO modulates this slot's EQ, the editor just redraws its curves from its own
    // parameters.
    if (! processor.eqModulated[s].load())
    {
        eq->updateCurves();
        return;
    }

    // An LFO moves the EQ: the bands show where the LFOs have taken the audio path, drawn by
    // the values asked for, which decide whether a corner band is in the path at all.
    EQWrapperEditor::LiveValues values;
    const auto& section = processor.eqSections[s];

    // Fills each editor position from the EQ section's requested value, using the `liveEqSource`
    // mapping.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = section.getRequestedValue (liveEqSource[i]);

    eq->showLiveValues (values);
}

void VeskConvolver2PluginWindow::refreshFilterBox (int slot, bool withType, bool withActiveState)
{
    const auto s = (size_t) slot;
    auto& box = filterBoxes[s];
    // Only the slot's first filter instance is read for the display.
    const auto& filter = processor.irFilters[s][0];

    // What the audio path last applied, at the rate it runs: the box computes the curve from
    // the filter's own coefficients.
    if (const auto cutoff = filter.getCutoff(); cutoff != box.shownCutoff)
    {
        box.filter.cutoffHz = cutoff;
        box.shownCutoff = cutoff;
        box.responseChanged = true;
    }

    if (const auto resonance = filter.getResonance(); resonance != box.shownResonance)
    {
        box.filter.resonance = resonance;
        box.shownResonance = resonance;
        box.responseChanged = true;
    }

    // A change of host sample rate alters the drawn response even when cutoff and resonance stay
    // the same.
    if (const auto rate = processor.hostSampleRate.load(); rate != box.filter.sampleRate)
    {
        box.filter.sampleRate = rate;
        box.responseChanged = true;
    }

    // The type is read on every call but only applied when `withType` is true and the index is
    // valid and new.
    if (const auto type = indexOf (processor.filterParameters[Processor::filterTypeRow][s]);
        withType && type >= 0 && type != box.shownType)
    {
        box.filter.output = StateVariableFilter::outputForFilterType (type);
        box.shownType = type;
        box.setSelectedItemIndex (type, juce::dontSendNotification);
        // Odd type indices switch the box to the magnified 40 dB range, and even ones to 20 dB.
        // For example, type 3 gives 40 and type 2 gives 20.
        box.magnified = type % 2 == 1;
        box.dbRange = box.magnified ? 40.0f : 20.0f;
        box.responseChanged = true;
    }

    auto colourChanged = false;

    if (withActiveState)
    {
        // The fill uses the curve colour only while both the global `bypassButton` is toggled on
        // and this slot's filter-enable parameter is on. Otherwise it uses the alternate colour.
        const auto active = bypassButton.getToggleState() && isOn (processor.filterParameters[Processor::filterEnableRow][s]);

        if (active != box.fillIsCurveColour)
        {
            box.fillColour = active ? box.curveColour : box.curveColourAlt;
            box.fillIsCurveColour = active;
            colourChanged = true;
        }
    }

    // Nothing changed, so no repaint. `responseChanged` stays set until a repaint clears it, which
    // carries over a change that was flagged elsewhere.
    if (! box.responseChanged && ! colourChanged)
        return;

    box.responseChanged = false;
    box.repaint();
}

//==============================================================================
void VeskConvolver2PluginWindow::refreshLfoBoxes()
{
    for (int i = 0; i < numLfos; ++i)
    {
        auto& box = lfoBoxes[(size_t) i];

        // The box holds the refresh off for a moment after each of its own edits.
        if (box.isHoldingOff())
            continue;

        // Phase is stored normalised, and multiplying by 2π gives radians: 0.25 becomes π/2.
        if (const auto shape = indexOf (processor.lfoParameters[Processor::lfoWaveRow][(size_t) i]); shape >= 0)
            box.setShape (shape);

        if (const auto* phase = processor.lfoParameters[Processor::lfoPhaseRow][(size_t) i])
            box.setValue (phase->getValue() * 6.2831855f);
    }
}

void VeskConvolver2PluginWindow::refreshPhotoToggle()
{
    refreshToggle (photoToggle, processor.photoVisible);
}

void VeskConvolver2PluginWindow::refreshProcessingIndicator()
{
    // The light is on while any slot is still rebuilding. That means a positive rebuild countdown,
    // an edit state other than -1, or an IR hand-over that isn't idle. `||` stops checking once
    // one slot is busy.
    auto busy = false;

    for (int s = 0; s < numSlots; ++s)
    {
        const auto& engine = *processor.engines[(size_t) s];
        busy = busy || engine.getRebuildCountdown() > 0 || engine.getEditState() != -1 || ! processor.irHandOver.isIdle (s);
    }

    refreshToggle (processingIndicator, busy);
}

void VeskConvolver2PluginWindow::refreshModeDiagram()
{
    // The diagram compares with the mode it shows and defers while it lays its boxes out.
    if (const auto mode = indexOf (processor.convolutionModeParameter); mode >= 0)
        modeGraphic.showMode (mode);
}

void VeskConvolver2PluginWindow::refreshModeDiagramBoxes()
{
    modeGraphic.showSlotStates (processor.currentIrSlot);
}

void VeskConvolver2PluginWindow::refreshRoutingWindow()
{
    // The routing window gets the mode only when the mode parameter exists; its parameter refresh
    // runs either way.
    if (const auto mode = indexOf (processor.convolutionModeParameter); mode >= 0)
        routingWindow.updateFromProcessor (mode, false);

    routingWindow.refreshFromParameters();
}

void VeskConvolver2PluginWindow::refreshTabsAndSwitches()
{
    for (int s = 0; s < numSlots; ++s)
        refreshToggle (irTabs[(size_t) s], processor.currentIrSlot == s);

    refreshToggle (irLockButton, processor.loadIrOnly);
    refreshToggle (irLinkButton, isOn (processor.irLinkParameter));
}

void VeskConvolver2PluginWindow::refreshShownSlot()
{
    // A link switched by the host changes which knobs the slot shows, as a switch of slot does.
    const auto linked = isOn (processor.irLinkParameter);

    // Returns early unless the shown slot or the link state differs from the cached values, so
    // `showIrSlot` does not re-lay out the knobs on every tick.
    if (processor.currentIrSlot == cachedIrSlot && linked == cachedIrLink)
        return;

    cachedIrLink = linked;
    showIrSlot();
}

void VeskConvolver2PluginWindow::refreshPageTabs()
{
    // A page tab is lit when the page it maps to is the processor's current page.
    for (int t = 0; t < numPageTabs; ++t)
        refreshToggle (pageTabs[(size_t) t], pageForTab (t) == processor.currentPage);
}

void VeskConvolver2PluginWindow::refreshPhoto()
{
    reloadPhoto();
    // The enlarge overlay is shown only while the photo is wider than its compact bounds, which is
    // when it is enlarged.
    enlargeOverlay.setVisible (photoComponent.getWidth() > photoComponent.compactBounds.getWidth());
}

void VeskConvolver2PluginWindow::refreshWaveshaperMonitor()
{
    const auto shape = valueOf (processor.waveshaperParameters[Processor::waveshaperShape]);
    const auto ceiling = valueOf (processor.waveshaperParameters[Processor::waveshaperCeiling]);

    // The monitor's curve is rebuilt only when shape or ceiling changed. A null parameter reads as
    // 0.
    if (shape != waveshaperMonitor.shape || ceiling != waveshaperMonitor.ceiling)
        waveshaperMonitor.setCurve (shape, ceiling);
}

void VeskConvolver2PluginWindow::refreshExportPage()
{
    // Slot switches on other pages reach the title through showIrSlot.
    if (processor.currentPage == exportPageIndex)
        exportPage.refreshShownState();
}

void VeskConvolver2PluginWindow::refreshLoadingBars()
{
    for (int s = 0; s < numSlots; ++s)
        loadingBars[(size_t) s].setProgress (processor.engines[(size_t) s]->getProgress() / 10.0);
}

void VeskConvolver2PluginWindow::refreshModeLabelsAndInfo (bool force)
{
    refreshFilterModeLabels (force);
    refreshAdditionalInfo();
}

void VeskConvolver2PluginWindow::refreshFilterModeLabels (bool force)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto s = (size_t) slot;
        const auto mode = indexOf (processor.filterParameters[Processor::filterModeRow][s]);

        // Skips a slot whose mode matches the cache unless `force` is set; `initUI` forces it so
        // the first colours are always applied.
        if (mode == cachedFilterMode[s] && ! force)
            continue;

        cachedFilterMode[s] = mode;

        // Highlights the label whose index equals the mode and gives all others the mode colour. A
        // mode of -1 from a null parameter highlights none, and null labels are skipped.
        for (size_t m = 0; m < filterModeLabels[s].size(); ++m)
            if (auto* label = filterModeLabels[s][m])
                label->setColour (juce::Label::textColourId, (int) m == mode ? highlightColour : modeColour);
    }
}

void VeskConvolver2PluginWindow::refreshAdditionalInfo()
{
    const auto settingOn = processor.showAdditionalInfo;

    // The strip is the table's while it tells of its listing.
    additionalInfoLabel.setVisible (settingOn && processor.currentPage == browserPageIndex
                                    && ! browserWrapper.browser.statusLabel.isVisible());

    // When the setting is off the label is only hidden, and its text and bounds are left as they
    // were.
    if (! settingOn)
        return;

    // Placed 9 px right of the browser's left edge on each tick, so it follows the browser if it
    // moves.
    additionalInfoLabel.setBounds (browserWrapper.browser.getX() + 9, 672, 570, 25);
    additionalInfoLabel.setText (getAdditionalInfoText(), juce::dontSendNotification);
}

void VeskConvolver2PluginWindow::refreshRecalledSnapshot()
{
    // -1 means no snapshot recall is waiting.
    if (processor.currentSnapshot == -1)
        return;

    // The shown name is 1-based, so snapshot 0 appears as the label followed by "1". Resetting to
    // -1 afterwards applies each recall only once.
    presetBox.setCurrentPreset (snapshotLabel + juce::String (processor.currentSnapshot + 1), true, false);
    processor.currentSnapshot = -1;
}

void VeskConvolver2PluginWindow::refreshNotificationsButton()
{
    refreshToggle (notificationsButton, notificationWindow.isVisible());
}
