/*
 * Switches which parts of the plugin window are shown: the page in the processor's currentPage,
 * the IR slot in currentIrSlot, and the photo panel over the waveform views. Button clicks first
 * write the new choice into the processor and then call showPage or showIrSlot, which read it
 * back, so the processor holds the state and these methods only show it. showIrSlot must end with
 * applyPhotoVisibility, because making a slot's group visible also makes its waveform view
 * visible. The slot name and the status line shown for the current IR are built here too.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/TextLimits.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "toolkit/ShownText.h"

namespace
{
using Processor = VeskConvolver2AudioProcessor;

// Every component in the group gets the same visibility; an empty group changes nothing.
void setGroupVisible (const juce::Array<juce::Component*>& group, bool shouldBeVisible)
{
    for (auto* component : group)
        component->setVisible (shouldBeVisible);
}
} // namespace

void VeskConvolver2PluginWindow::showPage()
{
    const auto page = processor.currentPage;

    // Each shared control group shows only on its own page, so on any other page all three are
    // hidden.
    setGroupVisible (componentGroups[lfoGroup], page == lfoPageIndex);
    setGroupVisible (componentGroups[effectsGroup], page == effectsPageIndex);
    setGroupVisible (componentGroups[filtersGroup], page == filtersPageIndex);

    // Null entries in pages are skipped. Only the entry whose index equals the page is shown, so a
    // page number outside the range hides every page.
    for (int index = 0; index < numPageIndices; ++index)
        if (auto* component = pages[(size_t) index])
            component->setVisible (index == page);

    // A page shown again lays itself out from the current settings.
    if (page == settingsPageIndex)
        settingsPage.resized();

    // clampStartEnd runs each time the export page is opened, before it is seen.
    if (page == exportPageIndex)
        exportPage.clampStartEnd();

    // Tabs reach pages through pageForTab, so tab order need not match page order.
    // dontSendNotification keeps setToggleState from calling buttonClicked again.
    for (int t = 0; t < numPageTabs; ++t)
        pageTabs[(size_t) t].setToggleState (pageForTab (t) == page, juce::dontSendNotification);
}

void VeskConvolver2PluginWindow::showIrSlot()
{
    // The stored slot is clamped into 0..numSlots-1 before it is used as an index, so with two
    // slots a stored 5 gives 1. cachedIrSlot keeps the raw stored value.
    const auto current = juce::jlimit (0, numSlots - 1, processor.currentIrSlot);
    // The slot that is not shown: 1 when slot 0 is current, 0 when slot 1 is current.
    const auto other = 1 - current;
    cachedIrSlot = processor.currentIrSlot;

    setGroupVisible (componentGroups[(size_t) (slot1Group + current)], true);
    setGroupVisible (componentGroups[(size_t) (slot1Group + other)], false);

    const auto linked = isOn (processor.irLinkParameter);
    // With the link on, slot 1's knob group serves both slots and stays shown whichever slot is
    // current. Linked with slot 2 current, shownKnobs is still 0.
    const auto shownKnobs = linked ? 0 : current;
    setGroupVisible (componentGroups[(size_t) (slot1KnobGroup + shownKnobs)], true);
    setGroupVisible (componentGroups[(size_t) (slot1KnobGroup + 1 - shownKnobs)], false);

    // The balance, mix and output knobs, the IR tab and the EQ editor follow the current slot one
    // by one. An EQ editor that is null is skipped.
    for (int s = 0; s < numSlots; ++s)
    {
        balanceKnobs[(size_t) s].setVisible (s == current);
        mixKnobs[(size_t) s].setVisible (s == current);
        outputKnobs[(size_t) s].setVisible (s == current);
        irTabs[(size_t) s].setToggleState (s == current, juce::dontSendNotification);

        if (auto* eq = processor.eqEditors[(size_t) s].get())
            eq->setVisible (s == current);
    }

    // The link button re-reads the parameter, so a change from automation or a loaded preset shows
    // without a click.
    irLinkButton.setToggleState (linked, juce::dontSendNotification);
    // The mode graphic and the export title depend on the current slot, so they are refreshed here
    // as well.
    modeGraphic.showSlotStates (current);
    exportPage.updateTitle();

    // The slot's waveform view is one of its group's components: the photo covers it again.
    applyPhotoVisibility();
}

//==============================================================================
void VeskConvolver2PluginWindow::applyPhotoVisibility()
{
    const auto photoOn = processor.photoVisible;

    // A waveform view is shown only when the photo is off and the view belongs to the current
    // slot. This overrides the visibility that the group set.
    for (int s = 0; s < numSlots; ++s)
        waveformWindows[(size_t) s]->setVisible (! photoOn && processor.currentIrSlot == s);

    photoComponent.setVisible (photoOn);
    photoToggle.setToggleState (photoOn, juce::dontSendNotification);
}

void VeskConvolver2PluginWindow::setPhotoVisible (bool shouldBeVisible)
{
    // The choice is stored in the processor and saved globally before the view changes, so it
    // outlives this window.
    processor.photoVisible = shouldBeVisible;
    processor.saveGlobalSettings();
    applyPhotoVisibility();
}

void VeskConvolver2PluginWindow::reloadPhoto()
{
    // Nothing is reloaded while the path equals the one last loaded, so a repeated call costs only
    // a string compare.
    if (loadedPhotoPath == processor.photoFile)
        return;

    loadedPhotoPath = processor.photoFile;

    // No photo, or anything but a regular file that decodes, shows the default photo with its
    // proportions; the panel never opens anything else.
    photoComponent.showPhotoFile (loadedPhotoPath, defaultPhoto);
    // photoImage keeps the image the component ended up with, whether the default or a loaded one.
    photoImage = photoComponent.photo;
}

void VeskConvolver2PluginWindow::removePhoto()
{
    // The processor's path is cleared even when nothing was loaded. The default image is restored
    // only when a path had been loaded.
    processor.photoFile.clear();

    if (loadedPhotoPath.isEmpty())
        return;

    loadedPhotoPath.clear();
    photoComponent.setImage (defaultPhoto, false);
    photoImage = photoComponent.photo;
}

//==============================================================================
juce::String VeskConvolver2PluginWindow::getIrDisplayName (int slot) const
{
    const auto path = processor.getIrPath (slot);

    // This path, written with either slash, names a mode rather than a file and gets a fixed
    // display name.
    if (path == "./TrueStereoQuad" || path == ".\\TrueStereoQuad")
        return "True Stereo (Quad)";

    // A refused file says why, in place of the length of whatever the slot kept playing.
    if (processor.getIrLoadStatus (slot) == Processor::IrLoadStatus::failed)
        if (const auto message = processor.getIrLoadMessage (slot); message.isNotEmpty() && path.isNotEmpty())
            return kestra::ShownText::oneLine (juce::File (path).getFileName() + " not loaded: " + message);

    // A text longer than any path names no file: it is not looked up.
    if (TextLimits::isPath (path) && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        // The length comes from the slot's engine and is shown to two decimals, so 1.5 shows as
        // "1.50sec".
        auto seconds = processor.engines[(size_t) slot]->getProcessedLengthSeconds();

        // The engine's stand-in length before its first rebuild.
        if (seconds == 42.42)
            seconds = 0.0;

        return kestra::ShownText::oneLine (juce::File (path).getFileName() + " - " + juce::String (seconds, 2) + "sec");
    }

    // Anything else (no path, a relative path, or a file that does not exist) reads as empty.
    return "empty";
}

juce::String VeskConvolver2PluginWindow::getAdditionalInfoText() const
{
    // Clamped as in showIrSlot, so an out-of-range slot cannot index past engines.
    const auto slot = (size_t) juce::jlimit (0, numSlots - 1, processor.currentIrSlot);
    const auto& engine = *processor.engines[slot];
    // Averages the last swap durations of hand-over channels 0 and 1; 12 ms and 18 ms give 15 ms.
    const auto meanSwapMs = (processor.irHandOver.getLastSwapDurationMs (0) + processor.irHandOver.getLastSwapDurationMs (1)) / 2.0;
    const auto gainFactor = engine.getAppliedInputGain();

    // Times are rounded to whole milliseconds. A gain factor of zero or below shows as 1.00x.
    return "Update Time: " + juce::String ((double) juce::roundToInt (engine.getLastRebuildTimeMs())) + "ms / "
           + juce::String ((double) juce::roundToInt (meanSwapMs)) + " ms | "
           + "IR " + juce::String ((int) slot + 1) + " Samplerate: " + juce::String (processor.irFileSampleRate[slot].load()) + " | "
           + "DAW Samplerate: " + juce::String (processor.hostSampleRate.load()) + " | "
           + "Gain Factor: " + juce::String (gainFactor > 0.0 ? gainFactor : 1.0, 2) + "x";
}

//==============================================================================
void VeskConvolver2PluginWindow::buttonClicked (juce::Button* button)
{
    // Controls bound to parameters are tried first. A true return means the click was handled and
    // the search stops.
    if (writeBoundButton (button))
        return;

    if (button == &photoToggle)
    {
        setPhotoVisible (photoToggle.getToggleState());
        return;
    }

    // The slot toggles are tried next, with the same early return when the click is handled.
    if (writeSlotToggle (button))
        return;

    if (button == &irLinkButton)
    {
        // The link is written inside a gesture so the host records it as one change. showIrSlot
        // then swaps the knob groups to match the new link state.
        writeInGesture (processor.irLinkParameter, irLinkButton.getToggleState() ? 1.0f : 0.0f);
        showIrSlot();
        return;
    }

    if (button == &irLockButton)
    {
        // The lock setting is saved globally. The settings page lays itself out again only when it
        // is the page on screen.
        processor.loadIrOnly = irLockButton.getToggleState();
        processor.saveGlobalSettings();

        if (processor.currentPage == settingsPageIndex)
            settingsPage.resized();

        return;
    }

    // Tab clicks store the new slot or page in the processor and redraw from it. A button that
    // matches none of these branches is ignored.
    for (int s = 0; s < numSlots; ++s)
    {
        if (button == &irTabs[(size_t) s])
        {
            processor.currentIrSlot = s;
            showIrSlot();
            return;
        }
    }

    for (int t = 0; t < numPageTabs; ++t)
    {
        if (button == &pageTabs[(size_t) t])
        {
            processor.currentPage = pageForTab (t);
            showPage();
            return;
        }
    }
}
