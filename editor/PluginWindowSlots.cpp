/*
 * Builds the plugin window's controls and binds them to the processor's parameters. `initUI` runs
 * the setup steps in a fixed order: tab row, slot panels, each slot, decorations, views, pages,
 * and then the dry and wet knobs. After that it binds all controls, fixes the z-order and applies
 * the slot and page views. The `add*` helpers add a child, optionally enter it in a numbered
 * component group, and record knobs, switches and boxes in lists. `bindControls`,
 * `getBoundControls` and the refresh timer later walk those lists. Slot-specific widgets for both
 * slots share the same bounds, and group membership decides which slot's widgets belong together.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
using Processor = VeskConvolver2AudioProcessor;

const juce::Colour slotPanelColour { 0xff1e2020 };

// Frame count passed to every knob except the three-way knob, which gets 3.
constexpr int filmStripFrames = 129;

/** Page tabs in the order they stand, with the page each shows. */
struct PageTab
{
    const char* text;
    int page;
};

// Indexed by tab position, left to right; `initTabRow` and `pageForTab` both read from it.
const PageTab pageTabTable[VeskConvolver2PluginWindow::numPageTabs] {
    { "BROWSER", VeskConvolver2PluginWindow::browserPageIndex },   { "GENERATOR", VeskConvolver2PluginWindow::generatorPageIndex },
    { "SPACE SIM", VeskConvolver2PluginWindow::spaceSimPageIndex }, { "LFOs", VeskConvolver2PluginWindow::lfoPageIndex },
    { "FILTERS", VeskConvolver2PluginWindow::filtersPageIndex },   { "EFFECTS", VeskConvolver2PluginWindow::effectsPageIndex },
    { "EXPORT", VeskConvolver2PluginWindow::exportPageIndex },     { "SETTINGS", VeskConvolver2PluginWindow::settingsPageIndex },
};

// Shared setup for the icon toggles: the icon name goes in as the button text, the title doubles
// as the tooltip, and the initial state is set without notification.
void styleIconButton (juce::TextButton& button, const char* icon, juce::LookAndFeel& style, juce::Rectangle<int> bounds,
                      const char* title, bool isOn, juce::Button::Listener* listener)
{
    button.setButtonText (icon);
    button.setLookAndFeel (&style);
    button.setBounds (bounds);
    button.setTooltip (title);
    button.setTitle (title);
    button.setClickingTogglesState (true);
    button.setToggleState (isOn, juce::dontSendNotification);
    button.addListener (listener);
}

/** The window's panel style: black outline, a faint line under the bottom edge, corner 9. */
template <typename Panel>
void stylePanel (Panel& panel, juce::Rectangle<int> bounds, juce::Colour fill)
{
    panel.setBounds (bounds);
    panel.fillColour = fill;
    panel.outlineColour = juce::Colour (0xff000000);
    panel.outerOutlineColour = juce::Colour (0xff373938).withAlpha (0.5f);
    panel.cornerSize = 9;
}
} // namespace

int VeskConvolver2PluginWindow::pageForTab (int tab) noexcept
{
    return juce::isPositiveAndBelow (tab, numPageTabs) ? pageTabTable[tab].page : -1;
}

//==============================================================================
void VeskConvolver2PluginWindow::addToGroup (juce::Component& component, int group)
{
    // A negative group adds the component to the window without entering it in any group.
    addAndMakeVisible (component);

    if (group >= 0)
        componentGroups[(size_t) group].add (&component);
}

void VeskConvolver2PluginWindow::addPanel (kestra::RoundedBox& panel, juce::Rectangle<int> bounds, juce::Colour fill, int group)
{
    addToGroup (panel, group);
    stylePanel (panel, bounds, fill);
}

void VeskConvolver2PluginWindow::addBack (kestra::RoundedBoxBack& back, juce::Rectangle<int> bounds, juce::Colour fill, int group)
{
    addToGroup (back, group);
    back.setBounds (bounds);
    back.fillColour = fill;
    back.cornerSize = 9;
}

void VeskConvolver2PluginWindow::addKnob (kestra::KestraKnob& knob, kestra::KestraParameter* parameter, int knobImage,
                                         int x, int y, int group)
{
    // Every bound knob gets the same value bubble, placed 5 px above it.
    knob.useFadingBubbleIn (*this);
    knob.bubblePlacement = 2;
    knob.bubbleOffsetX = 0.0f;
    knob.bubbleOffsetY = -5.0f;

    addToGroup (knob, group);
    // The threeWayKnob image gets 3 frames and every other image gets 129.
    knob.setupForParameter (parameter, knobImages[(size_t) knobImage], knobImage == threeWayKnob ? 3 : filmStripFrames, x, y);
    // Recording the knob here is what makes `syncControlsFromParameters`, `bindControls` and
    // `getBoundControls` reach it.
    boundKnobs.add (&knob);
}

void VeskConvolver2PluginWindow::addSwitch (kestra::KestraButton& button, kestra::KestraParameter* parameter, int offImage,
                                           int onImage, int x, int y, int group)
{
    addToGroup (button, group);
    // A parameter that isn't a bool parameter is passed on as null by the `dynamic_cast`.
    button.setupForBoolParameter (dynamic_cast<kestra::KestraParameterBool*> (parameter), buttonImages[(size_t) offImage],
                                  buttonImages[(size_t) onImage], x, y);
    boundButtons.add (&button);
}

void VeskConvolver2PluginWindow::addBox (kestra::KestraBox& box, kestra::KestraParameter* parameter, juce::Rectangle<int> bounds, int group)
{
    addToGroup (box, group);
    // Only choice parameters survive the cast; any other kind reaches `setupForParameter` as null.
    box.setupForParameter (dynamic_cast<kestra::KestraParameterChoice*> (parameter), bounds.getX(), bounds.getY(),
                           bounds.getWidth(), bounds.getHeight());
    box.addListeners (this, this);
    boundBoxes.add (&box);
}

//==============================================================================
void VeskConvolver2PluginWindow::initUI()
{
    // Cleared so that `reloadPhoto` in `initPhoto` treats the photo as not yet loaded.
    loadedPhotoPath.clear();

    initTabRow();
    initProcessingIndicator();
    initSlotPanels();

    for (int s = 0; s < numSlots; ++s)
        initSlot (s);

    initSlotDecorations();
    initWaveformViews();
    initEqEditors();
    initPhoto();
    initRoutingArea();
    initOverlays();

    initLfoPage();
    initEffectsPage();
    initFiltersPage();
    initPlacedPages();

    // Group -1 for dry and wet: they stay outside the slot groups.
    addKnob (dryKnob, processor.dryParameter, bigBlueKnob, 890, 198, -1);
    addKnob (wetKnob, processor.wetParameter, bigBlueKnob, 990, 198, -1);

    // Binding comes after every page has added its controls, because `bindControls` walks the
    // lists that the `add*` helpers filled.
    bindControls();
    applyDisplaySettings();
    initCaptions();
    refreshModeLabelsAndInfo (true);

    // The enlarged browser covers the IR slots' knobs and captions; the photo's cover covers all.
    for (auto* page : pages)
        if (page != nullptr)
            page->toFront (false);

    // Raised after the pages so the photo's overlay sits above them.
    enlargeOverlay.toFront (false);

    // The captions joined the groups too, so the views are applied once everything exists.
    showIrSlot();
    showPage();
    applyPhotoVisibility();

    // Draws each slot's fade curves once at start.
    for (int s = 0; s < numSlots; ++s)
        updateFadeDisplay (s);
}

void VeskConvolver2PluginWindow::initTabRow()
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto& tab = irTabs[(size_t) s];
        const auto text = "IR " + juce::String (s + 1);
        addAndMakeVisible (tab);
        tab.setButtonText (text);
        tab.setTitle (text);
        tab.setLookAndFeel (processor.navigationLookAndFeel.get());
        // The tabs are spaced 99 px apart but are 100 px wide, so neighbours overlap by one pixel;
        // slot 1's tab starts at x 109.
        tab.setBounds (10 + 99 * s, 54, 100, 30);
        tab.setClickingTogglesState (true);
        tab.setToggleState (processor.currentIrSlot == s, juce::dontSendNotification);
        tab.addListener (this);
    }

    addAndMakeVisible (irLinkButton);
    styleIconButton (irLinkButton, "irLink_icon", *processor.navigationLookAndFeel, { 214, 54, 30, 30 },
                     "Link IR1 & IR2 parameters", isOn (processor.irLinkParameter), this);
    // Clears the title that `styleIconButton` set; the tooltip keeps the text.
    irLinkButton.setTitle ({});

    addAndMakeVisible (irLockButton);
    styleIconButton (irLockButton, "irLock_icon", *processor.navigationLookAndFeel, { 248, 54, 30, 30 },
                     "Lock all parameters and load IR only", processor.loadIrOnly, this);
    irLockButton.setTitle ({});

    for (int t = 0; t < numPageTabs; ++t)
    {
        auto& tab = pageTabs[(size_t) t];
        addAndMakeVisible (tab);
        tab.setButtonText (pageTabTable[t].text);
        tab.setLookAndFeel (processor.navigationLookAndFeel.get());
        // Same 99 px step as the IR tabs, starting at x 293, so the eighth tab starts at 986.
        tab.setBounds (293 + 99 * t, 54, 100, 30);
        tab.setClickingTogglesState (true);
        tab.setToggleState (processor.currentPage == pageTabTable[t].page, juce::dontSendNotification);
        tab.addListener (this);
    }

    for (int s = 0; s < numSlots; ++s)
    {
        auto& button = irBypassButtons[(size_t) s];
        const auto& tab = irTabs[(size_t) s];
        // Each bypass switch sits on its own IR tab, 6 px in and 4 px down, and joins no group.
        addSwitch (button, processor.slotParameters[Processor::irBypassRow][(size_t) s], bypassOffImage, bypassOnImage,
                   tab.getX() + 6, tab.getY() + 4, -1);
        button.setTitle ("IR " + juce::String (s + 1) + " Bypass");
    }

    // EFFECTS, LFOs and FILTERS.
    const juce::Point<int> lightPositions[] { { 872, 55 }, { 674, 55 }, { 773, 55 } };

    for (size_t i = 0; i < tabLights.size(); ++i)
    {
        addAndMakeVisible (tabLights[i]);
        tabLights[i].setBounds (lightPositions[i].x, lightPositions[i].y, 15, 15);
    }

    refreshTabLights();

    for (int s = 0; s < numSlots; ++s)
    {
        addAndMakeVisible (loadingBars[(size_t) s]);
        // One bar per slot, stacked 12 px apart at y 12 and 24.
        loadingBars[(size_t) s].setBounds (780, 12 + 12 * s, 200, 8);
        loadingBars[(size_t) s].setProgress (processor.engines[(size_t) s]->getProgress() / 10.0);
    }
}

void VeskConvolver2PluginWindow::refreshTabLights()
{
    // One light per tab, with each corner showing one enable flag. The effects light shows chorus,
    // phaser, compressor and waveshaper; the LFO light shows the first four LFOs.
    tabLights[0].setCorners (isOn (processor.chorusParameters[Processor::effectEnable]),
                             isOn (processor.phaserParameters[Processor::effectEnable]),
                             isOn (processor.compressorParameters[Processor::compressorEnable]),
                             isOn (processor.waveshaperParameters[Processor::waveshaperEnable]));

    const auto& lfoEnable = processor.lfoParameters[Processor::lfoEnableRow];
    tabLights[1].setCorners (isOn (lfoEnable[0]), isOn (lfoEnable[1]), isOn (lfoEnable[2]), isOn (lfoEnable[3]));

    const auto& filterEnable = processor.filterParameters[Processor::filterEnableRow];
    // Only two filters exist, so the last two corners stay off.
    tabLights[2].setCorners (isOn (filterEnable[0]), isOn (filterEnable[1]), false, false);
}

void VeskConvolver2PluginWindow::initSlotPanels()
{
    addAndMakeVisible (waveformPanel);
    // The waveform panel is added directly and joins no group.
    stylePanel (waveformPanel, { 10, 90, 415, 220 }, slotPanelColour);
    waveformPanel.footerHeight = 30;

    addPanel (eqPanel, { 445, 90, 412, 220 }, slotPanelColour, -1);

    for (int s = 0; s < numSlots; ++s)
    {
        // Both slots' panels share one rectangle. Slot 2's fill is brightened slightly so the two
        // differ, and each panel joins group `s`.
        const auto fill = s == 0 ? slotPanelColour : slotPanelColour.brighter (0.029f);
        addPanel (slotKnobPanels[(size_t) s], { 10, 316, 791, 118 }, fill, s);
        addPanel (slotOutputPanels[(size_t) s], { 809, 316, 280, 118 }, fill, s);
    }
}

void VeskConvolver2PluginWindow::initSlot (int slot)
{
    const auto s = (size_t) slot;
    // The slot's view, name and play button go in the slot group, and its knobs and icon toggles
    // go in the knob group.
    const auto slotGroup = slot == 0 ? slot1Group : slot2Group;
    const auto knobGroup = slot == 0 ? slot1KnobGroup : slot2KnobGroup;
    const auto parameter = [this, s] (Processor::SlotRow row) { return processor.slotParameters[(size_t) row][s]; };

    addToGroup (*waveformWindows[s], slotGroup);
    // Both slots' waveform views occupy the same bounds.
    waveformWindows[s]->setBounds (12, 92, 411, 185);

    auto& nameLabel = irNameLabels[s];
    addToGroup (nameLabel, slotGroup);
    nameLabel.setBounds (77, 280, 281, 25);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    nameLabel.setFont (juce::Font (13.0f));
    nameLabel.setText (getIrDisplayName (slot), juce::dontSendNotification);
    // The tooltip holds the full name in case the label truncates it.
    nameLabel.setTooltip (nameLabel.getText());

    addKnob (preDelayKnobs[s], parameter (Processor::preDelayRow), bigLiteKnob, 20, 324, knobGroup);
    addKnob (gainKnobs[s], parameter (Processor::gainRow), bigLiteKnob, 117, 324, knobGroup);
    addKnob (pitchKnobs[s], parameter (Processor::pitchRow), bigLiteKnob, 207, 324, knobGroup);
    addKnob (startKnobs[s], parameter (Processor::startRow), bigLiteKnob, 304, 324, knobGroup);
    addKnob (endKnobs[s], parameter (Processor::endRow), bigLiteKnob, 394, 324, knobGroup);
    addKnob (fadeKnobs[s][0], parameter (Processor::fadeInRow), bigLiteKnob, 491, 324, knobGroup);
    addKnob (fadeKnobs[s][1], parameter (Processor::fadeInCurveRow), smallLiteKnob, 591, 340, knobGroup);
    addKnob (fadeKnobs[s][2], parameter (Processor::fadeOutRow), bigLiteKnob, 651, 324, knobGroup);
    addKnob (fadeKnobs[s][3], parameter (Processor::fadeOutCurveRow), smallLiteKnob, 751, 340, knobGroup);

    addToGroup (reverseButtons[s], knobGroup);
    styleIconButton (reverseButtons[s], "reverse_icon", *processor.listLookAndFeel, { 392, 277, 32, 31 }, "Reverse",
                     isOn (parameter (Processor::reverseRow)), this);

    addToGroup (phaseButtons[s], knobGroup);
    styleIconButton (phaseButtons[s], "phase_icon", *processor.listLookAndFeel, { 361, 277, 32, 31 }, "Phase Invert",
                     isOn (parameter (Processor::phaseInvertRow)), this);

    addToGroup (playButtons[s], slotGroup);
    styleIconButton (playButtons[s], "play_icon", *processor.listLookAndFeel, { 11, 277, 32, 31 }, "Impulse Preview",
                     processor.previewActive[s].load(), this);

    // Balance, mix and output join no group. Both slots' copies sit at the same positions.
    addKnob (balanceKnobs[s], parameter (Processor::balanceRow), bigLiteKnob, 819, 324, -1);
    addKnob (mixKnobs[s], parameter (Processor::mixRow), bigLiteKnob, 909, 324, -1);
    addKnob (outputKnobs[s], parameter (Processor::outputRow), bigLiteKnob, 999, 324, -1);
}

void VeskConvolver2PluginWindow::initSlotDecorations()
{
    // The number of rectangles must equal `knobSeparators.size()`, or the loop reads past this
    // array.
    const juce::Rectangle<int> separatorBounds[] { { 108, 323, 4, 102 }, { 295, 323, 3, 102 }, { 482, 323, 3, 102 } };

    for (size_t i = 0; i < knobSeparators.size(); ++i)
    {
        addAndMakeVisible (knobSeparators[i]);
        knobSeparators[i].separatorStyle = 0;
        knobSeparators[i].setBounds (separatorBounds[i]);
    }

    addAndMakeVisible (fadeLinks[0]);
    fadeLinks[0].setBounds (575, 403, 40, 18);
    addAndMakeVisible (fadeLinks[1]);
    fadeLinks[1].setBounds (735, 403, 40, 18);
}

void VeskConvolver2PluginWindow::initWaveformViews()
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto& view = *waveformWindows[(size_t) s];
        // The window listens to both the view and the slot's engine for change messages.
        view.addChangeListener (this);
        processor.engines[(size_t) s]->addChangeListener (this);

        view.showProcessedIr();
    }
}

void VeskConvolver2PluginWindow::initEqEditors()
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto* eq = processor.eqEditors[(size_t) s].get();

        // A slot without an EQ editor gets no attachment. `refreshEqEditor` and `getBoundControls`
        // check for that null.
        if (eq == nullptr)
            continue;

        // The slot's rows hold the thirteen EQ parameters in the order the editor takes them.
        EQWrapperEditor::Parameters parameters {};

        // Thirteen consecutive rows, starting at `eqHighPassQRow`, are taken for this slot. Any
        // row that isn't a float parameter becomes null through the cast.
        for (int i = 0; i < EQWrapperEditor::numParameters; ++i)
            parameters[(size_t) i] = dynamic_cast<kestra::KestraParameterFloat*> (
                processor.slotParameters[(size_t) (Processor::eqHighPassQRow + i)][(size_t) s]);

        eqAttachments[(size_t) s] = std::make_unique<EQWrapperEditor::WindowAttachment> (
            *eq, *this, juce::Rectangle<int> { 445, 92, 412, 216 }, parameters,
            dynamic_cast<kestra::KestraParameterBool*> (processor.slotParameters[Processor::eqEnableRow][(size_t) s]), *this);
    }
}

void VeskConvolver2PluginWindow::updateFadeDisplay (int slot)
{
    // While the IRs are linked, both slots draw the first slot's fades.
    const auto source = (size_t) (isOn (processor.irLinkParameter) ? 0 : slot);
    const auto value = [this, source] (Processor::SlotRow row)
    {
        const auto* parameter = processor.slotParameters[(size_t) row][source];
        // A missing parameter reads as 0.
        return parameter != nullptr ? parameter->getValue() : 0.0f;
    };

    waveformWindows[(size_t) slot]->thumbnail->setFades (value (Processor::fadeInRow), value (Processor::fadeInCurveRow),
                                                         value (Processor::fadeOutRow), value (Processor::fadeOutCurveRow), 80.0f);
}

void VeskConvolver2PluginWindow::initPhoto()
{
    addAndMakeVisible (photoToggle);
    styleIconButton (photoToggle, "photo_icon", *processor.listLookAndFeel, { 42, 277, 32, 31 }, "Open Photo",
                     processor.photoVisible, this);

    addChildComponent (photoComponent);
    const auto viewBounds = waveformWindows[0]->getBounds();
    // The compact photo bounds are the waveform view's bounds made one pixel shorter, so a 185 px
    // view gives 184. `jmax` keeps the height from going negative.
    photoComponent.compactBounds = viewBounds.withHeight (juce::jmax (0, viewBounds.getHeight() - 1));
    photoComponent.setBounds (photoComponent.compactBounds);
    photoComponent.setImage (defaultPhoto, false);
    // Dragging an audio file onto the photo flips the photo's visibility.
    photoComponent.onAudioFileDragged = [this] { setPhotoVisible (! processor.photoVisible); };
    photoComponent.onUnload = [this] { removePhoto(); };

    reloadPhoto();
    applyPhotoVisibility();
}

void VeskConvolver2PluginWindow::initRoutingArea()
{
    addAndMakeVisible (routingPanel);
    stylePanel (routingPanel, { 878, 90, 200, 90 }, slotPanelColour);
    routingPanel.footerHeight = 20;

    addAndMakeVisible (modeGraphic);
    modeGraphic.setBounds (880, 90, 196, 69);

    for (int s = 0; s < numSlots; ++s)
    {
        // The IR boxes inside the mode graphic take no clicks themselves. A box with a bool bypass
        // parameter still shows a pointing cursor, and the graphic as a whole handles clicks.
        auto& box = modeGraphic.boxes[(size_t) (ConvolutionModeGrahpic::ir1 + s)];
        box.parameter = dynamic_cast<kestra::KestraParameterBool*> (processor.slotParameters[Processor::irBypassRow][(size_t) s]);

        if (box.parameter != nullptr)
            box.setMouseCursor (juce::MouseCursor::PointingHandCursor);

        box.clickable = false;
        box.setInterceptsMouseClicks (false, false);
    }

    modeGraphic.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    modeGraphic.clickable = true;
    modeGraphic.addChangeListener (this);

    auto* mode = processor.convolutionModeParameter;

    // ComboBox item ids must be non-zero, so item `i` gets id `i + 1`. Each label is the
    // parameter's text for that index, capped at 50 characters.
    for (int i = 0; mode != nullptr && i < processor.convolutionModeCount; ++i)
        convolutionModeBox.addItemWithImage (mode->getText (mode->convertTo0to1 ((float) i), 50), i + 1);

    // `addBox` runs after the items are added, so the box can select the current choice among
    // them.
    addBox (convolutionModeBox, mode, { 878, 157, 200, 21 }, -1);

    if (mode != nullptr)
        modeGraphic.showMode (mode->getIndex());

    modeGraphic.showSlotStates (processor.currentIrSlot);
}

void VeskConvolver2PluginWindow::initOverlays()
{
    addChildComponent (enlargeOverlay);
    // The overlay covers the whole window and starts hidden.
    enlargeOverlay.setBounds (getLocalBounds());
    enlargeOverlay.addChangeListener (this);

    addChildComponent (routingBackdrop);
    stylePanel (routingBackdrop, { 10, 90, 847, 221 }, slotPanelColour);

    addChildComponent (routingWindow);
    routingWindow.setBounds (12, 90, 843, 220);
    routingWindow.addChangeListener (this);
    // The routing window shares lock state with both slots' balance, mix and output knobs.
    routingWindow.shareLocksWith ({ &balanceKnobs[0], &balanceKnobs[1], &mixKnobs[0], &mixKnobs[1], &outputKnobs[0], &outputKnobs[1] });

    if (processor.convolutionModeParameter != nullptr)
        routingWindow.updateFromProcessor (processor.convolutionModeParameter->getIndex(), true);

    addAndMakeVisible (additionalInfoLabel);
    // Starting bounds only; `refreshAdditionalInfo` moves the label to follow the browser.
    additionalInfoLabel.setBounds (338, 672, 570, 25);
    additionalInfoLabel.setText ("additional info", juce::dontSendNotification);
    additionalInfoLabel.setJustificationType (juce::Justification::centredLeft);
    additionalInfoLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb6babf));
    additionalInfoLabel.setFont (juce::Font (13.0f));
}

//==============================================================================
void VeskConvolver2PluginWindow::bindControls()
{
    for (auto* knob : boundKnobs)
    {
        knob->addListener (this);
        knob->addActionListener (this);
        knob->placeLockOverlay();
        // Keeps each knob's lock overlay above its siblings.
        knob->lockOverlay.setAlwaysOnTop (true);
    }

    // The filter mode switches show their bubble in plain mode.
    for (auto& modeSwitch : filterModeKnobs)
        modeSwitch.bubbleMode = kestra::KestraKnob::plainMode;

    for (auto* button : boundButtons)
    {
        // `bypassButton` is left out of `addListeners` here, but it is still fitted to its image.
        if (button != &bypassButton)
            button->addListeners (this, this);

        fitButtonToImage (*button);
    }

    for (auto* knob : boundKnobs)
        knob->leftHandedMouse = processor.leftHandedMouse;

    for (auto* button : boundButtons)
        button->leftHandedMouse = processor.leftHandedMouse;

    // Locks are restored only after every control is bound, so all of them can be matched to the
    // saved parameter names.
    getBoundControls().restoreLocks (processor.lockedParameterNames);
}

BoundControls VeskConvolver2PluginWindow::getBoundControls()
{
    BoundControls controls;
    controls.knobs.assign (boundKnobs.begin(), boundKnobs.end());
    controls.buttons.assign (boundButtons.begin(), boundButtons.end());
    controls.boxes.assign (boundBoxes.begin(), boundBoxes.end());

    for (auto& box : lfoBoxes)
        controls.lfoBoxes.push_back (&box);

    // Slots without an attachment leave their EQ enable button entry at its default.
    for (int s = 0; s < numSlots; ++s)
        if (eqAttachments[(size_t) s] != nullptr)
            controls.eqEnableButtons[(size_t) s] = &processor.eqEditors[(size_t) s]->enableButton;

    return controls;
}
