/*
 * Builds the window's lower pages and their captions. initLfoPage, initEffectsPage and
 * initFiltersPage lay their panels out from the same four quarter positions and bind knobs,
 * switches and boxes to the processor's parameter tables, each control in its page's group.
 * initPlacedPages adds the browser and the generator, simulator, export and settings pages as
 * hidden children and listens to them. initCaptions reads the bounds those methods set, so it has
 * to run after them. applyDisplaySettings pushes processor-wide display choices into the waveform
 * views, the knobs and the browser.
 */
#include "editor/VeskConvolver2PluginWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
using Processor = VeskConvolver2AudioProcessor;

const juce::Colour pagePanelColour { 0xff202c39 };
const juce::Colour captionColour { 0xffb6babf };


/** Top left of the four panels of a page: IR 1 / IR 2 side by side, A above B. */
const juce::Point<int> quarterPanels[4] { { 10, 438 }, { 553, 438 }, { 10, 568 }, { 553, 568 } };
// Each quarter is 534 by 125. The columns at x 10 and 553 leave 9 pixels between them, and the
// rows at y 438 and 568 leave 5.
constexpr int quarterWidth = 534, quarterHeight = 125;

const char* const lfoSuffixes[VeskConvolver2PluginWindow::numLfos] { "IR1-A", "IR2-A", "IR1-B", "IR2-B" };

void addItems (kestra::KestraBox& box, std::initializer_list<const char*> texts)
{
    // Ids start at 1 and count only text entries. A null text adds a separator without taking an
    // id, so { "A", nullptr, "B" } gives ids 1 and 2.
    int id = 1;

    for (const auto* text : texts)
    {
        if (text == nullptr)
            box.addSeparator();
        else
            box.addItemWithImage (text, id++);
    }
}

void styleFront (kestra::RoundedBoxFront& front, juce::Rectangle<int> bounds)
{
    // The front takes the given bounds, which its callers copy from the back it covers, with a
    // black outline and 9-pixel corners.
    front.setBounds (bounds);
    front.outlineColour = juce::Colour (0xff000000);
    front.outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
    front.cornerSize = 9;
}

/** Caption bounds under a control: (x + 1, bottom + gap, width, 14). */
juce::Rectangle<int> under (const juce::Component& control, int gap)
{
    return { control.getX() + 1, control.getBottom() + gap, control.getWidth(), 14 };
}
} // namespace

//==============================================================================
void VeskConvolver2PluginWindow::initLfoPage()
{
    for (int i = 0; i < numLfos; ++i)
    {
        const auto lfo = (size_t) i;
        // Even indices are IR 1's panels on the left and odd ones are IR 2's on the right; IR 2's
        // colour is a little brighter.
        const auto x = quarterPanels[i].x, y = quarterPanels[i].y;
        const auto parameter = [this, lfo] (Processor::LfoRow row) { return processor.lfoParameters[(size_t) row][lfo]; };

        addPanel (lfoPanels[lfo], { x, y, quarterWidth, quarterHeight },
                  i % 2 == 0 ? pagePanelColour : pagePanelColour.brighter (0.05f), lfoGroup);

        addSwitch (lfoEnableButtons[lfo], parameter (Processor::lfoEnableRow), bypassOffImage, bypassOnImage, x + 5, y + 4, lfoGroup);

        auto& back = lfoPreviewBacks[lfo];
        addBack (back, { x + 10, y + 40, 82, 54 }, juce::Colour (0xff18191a), lfoGroup);

        auto& box = lfoBoxes[lfo];
        addToGroup (box, lfoGroup);
        // The box overhangs its preview back by 6 pixels on each side, 3 above and 2 below.
        box.setBounds (x + 4, y + 37, 94, 59);
        box.setBoxColour (0, juce::Colour (0x00000000));
        box.setBoxColour (1, juce::Colour (0x00000000));
        box.setBoxColour (2, juce::Colour (0xff3d6a8e));
        box.setBoxColour (3, juce::Colour (0xff3d6a8e).withAlpha ((juce::uint8) 154));
        // The phase parameter is passed as a float parameter; the cast yields null if it is of
        // another type.
        box.setParameters (parameter (Processor::lfoWaveRow), dynamic_cast<kestra::KestraParameterFloat*> (parameter (Processor::lfoPhaseRow)));

        // Unless the box is holding off, it is seeded from the parameters. The shape is taken when
        // indexOf finds an index of 0 or more. The phase is the normalised value times 6.2831855,
        // the reverse of writeLfoBoxToParameters' division by two pi, so 0.25 becomes about 1.57.
        if (! box.isHoldingOff())
        {
            if (const auto shape = indexOf (parameter (Processor::lfoWaveRow)); shape >= 0)
                box.setShape (shape);

            if (auto* phase = parameter (Processor::lfoPhaseRow))
                box.setValue (6.2831855f * phase->getValue());

            box.renderPreview();
            box.repaint();
        }

        box.shapeMenu.setLookAndFeel (processor.editorLookAndFeel.get());
        box.contextMenu.setLookAndFeel (processor.editorLookAndFeel.get());
        // Its changes reach changeListenerCallback, which writes them into the wave and phase
        // parameters.
        box.addChangeListener (this);

        // The front copies the preview back's bounds.
        styleFront (lfoPreviewFronts[lfo], back.getBounds());
        addToGroup (lfoPreviewFronts[lfo], lfoGroup);

        addKnob (lfoRateKnobs[lfo], parameter (Processor::lfoRateRow), bigDarkKnob, x + 116, y + 20, lfoGroup);
        addSwitch (lfoSyncButtons[lfo], parameter (Processor::lfoSyncRow), switchOffImage, switchOnImage, x + 220, y + 51, lfoGroup);

        auto& destinationBack = lfoDestinationBacks[lfo];
        addPanel (destinationBack, { x + 280, y + 51, 120, 22 }, juce::Colour (0xff18191a), lfoGroup);
        destinationBack.outerOutlineColour = juce::Colours::black.withAlpha (0.01f);
        destinationBack.cornerSize = 2;

        auto& destination = lfoDestinationBoxes[lfo];
        // Separators split the entries into EQ, filter and output groups. With addItems'
        // numbering, the EQ entries take ids 1 to 13, the filter entries 14 and 15, and Balance,
        // Mix and Output 16 to 18.
        addItems (destination, { "EQ HighPass Freq", "EQ HighPass Q", "EQ Band1 Freq", "EQ Band1 Q", "EQ Band1 Gain",
                                 "EQ Band2 Freq", "EQ Band2 Q", "EQ Band2 Gain", "EQ Band3 Freq", "EQ Band3 Q", "EQ Band3 Gain",
                                 "EQ LowPass Freq", "EQ LowPass Q", nullptr, "Filter Cutoff", "Filter Resonance", nullptr,
                                 "Balance", "Mix", "Output" });
        addBox (destination, parameter (Processor::lfoDestinationRow), { x + 280, y + 50, 120, 22 }, lfoGroup);

        addKnob (lfoAmountKnobs[lfo], parameter (Processor::lfoAmountRow), bigDarkKnob, x + 425, y + 20, lfoGroup);
    }
}

void VeskConvolver2PluginWindow::initEffectsPage()
{
    // One panel's enable switch and its parameter, its knob array, the parameters bound to its
    // first knobs in order, and the x offset of its first knob.
    struct EffectRow
    {
        kestra::KestraButton& enable;
        kestra::KestraParameter* enableParameter;
        kestra::KestraKnob* knobs;
        std::vector<kestra::KestraParameter*> parameters;
        int firstKnobOffset;
    };

    const auto& chorus = processor.chorusParameters;
    const auto& phaser = processor.phaserParameters;
    const auto& compressor = processor.compressorParameters;
    const auto& shaper = processor.waveshaperParameters;

    // Rows follow the panel order: chorus and phaser on top, compressor and waveshaper below, the
    // odd indices on the right.
    const EffectRow rows[] {
        { chorusEnableButton, chorus[Processor::effectEnable], chorusKnobs.data(),
          { chorus[Processor::effectRate], chorus[Processor::effectDepth], chorus[Processor::effectFeedback], chorus[Processor::effectMix] }, 45 },
        { phaserEnableButton, phaser[Processor::effectEnable], phaserKnobs.data(),
          { phaser[Processor::effectRate], phaser[Processor::effectDepth], phaser[Processor::effectFeedback], phaser[Processor::effectMix] }, 45 },
        { compressorEnableButton, compressor[Processor::compressorEnable], compressorKnobs.data(),
          { compressor[Processor::compressorThreshold], compressor[Processor::compressorRatio],
            compressor[Processor::compressorAttack], compressor[Processor::compressorRelease] }, 45 },
        { waveshaperEnableButton, shaper[Processor::waveshaperEnable], waveshaperKnobs.data(),
          { shaper[Processor::waveshaperShape], shaper[Processor::waveshaperCeiling], shaper[Processor::waveshaperMix] }, 164 },
    };

    for (size_t p = 0; p < std::size (rows); ++p)
    {
        const auto& row = rows[p];
        const auto x = quarterPanels[p].x, y = quarterPanels[p].y;

        addPanel (effectPanels[p], { x, y, quarterWidth, quarterHeight }, pagePanelColour, effectsGroup);
        addSwitch (row.enable, row.enableParameter, bypassOffImage, bypassOnImage, x + 5, y + 4, effectsGroup);

        // Knobs step 120 pixels from the row's offset. In the chorus panel they sit at x 55, 175,
        // 295 and 415; the waveshaper's three start further in, at 717, 837 and 957.
        for (size_t k = 0; k < row.parameters.size(); ++k)
            addKnob (row.knobs[k], row.parameters[k], bigDarkKnob, x + row.firstKnobOffset + 120 * (int) k, y + 21, effectsGroup);
    }

    // The waveshaper's monitor sits inside the fourth panel, left of its knobs: a transparent
    // back, a grid one pixel inside it, and the monitor over the grid's bounds at 0.75 alpha.
    addToGroup (waveshaperMonitorBack, effectsGroup);
    waveshaperMonitorBack.setBounds (596, 594, 86, 87);
    waveshaperMonitorBack.fillColour = juce::Colours::transparentBlack;

    addToGroup (monitorGrid, effectsGroup);
    monitorGrid.setBounds (597, 595, 83, 83);

    addToGroup (waveshaperMonitor, effectsGroup);
    waveshaperMonitor.setBounds (monitorGrid.getBounds());
    waveshaperMonitor.setAlpha (0.75f);

    // Seeded with the shape and ceiling values the parameters hold now.
    waveshaperMonitor.setCurve (valueOf (shaper[Processor::waveshaperShape]), valueOf (shaper[Processor::waveshaperCeiling]));
    // The veil shows while the shaper is switched off.
    waveshaperMonitor.setActive (isOn (shaper[Processor::waveshaperEnable]));
}

void VeskConvolver2PluginWindow::initFiltersPage()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto s = (size_t) slot;
        const auto x = quarterPanels[slot].x, y = quarterPanels[slot].y;
        const auto parameter = [this, s] (Processor::FilterRow row) { return processor.filterParameters[(size_t) row][s]; };

        // Each filter panel is 250 high and spans both rows of its column, from y 438 to 688.
        addPanel (filterPanels[s], { x, y, quarterWidth, 250 }, slot == 0 ? pagePanelColour : pagePanelColour.brighter (0.05f),
                  filtersGroup);

        addSwitch (filterEnableButtons[s], parameter (Processor::filterEnableRow), bypassOffImage, bypassOnImage, x + 5, y + 4, filtersGroup);
        addKnob (filterKnobs[s][0], parameter (Processor::filterCutoffRow), bigDarkKnob, x + 285, y + 50, filtersGroup);
        addKnob (filterKnobs[s][1], parameter (Processor::filterResonanceRow), bigDarkKnob, x + 405, y + 50, filtersGroup);

        auto& modeSwitch = filterModeKnobs[s];
        addKnob (modeSwitch, parameter (Processor::filterModeRow), threeWayKnob, x + 355, y + 184, filtersGroup);
        // An interval of 0.501 on 0..1 leaves only 0, 0.501 and 1, since the next step would pass
        // the top. These are the same three positions that selectFilterMode writes.
        modeSwitch.setRangeAndInterval (0.0, 1.0, 0.501);
        // Dragging 80 pixels covers the whole range.
        modeSwitch.setMouseDragSensitivity (80);

        // Set without notification, so sliderValueChanged doesn't write the value straight back
        // into the parameter.
        if (auto* mode = parameter (Processor::filterModeRow))
            modeSwitch.setValue (mode->getValue(), juce::dontSendNotification);

        auto& back = filterBoxBacks[s];
        addBack (back, { x + 30, y + 60, 220, 130 }, juce::Colour (0xff1e2020), filtersGroup);

        auto& box = filterBoxes[s];
        // Each family has a 2-pole and a 4-pole entry, with families split by separators, so the
        // entries take ids 1 to 8.
        addItems (box, { "LowPass 2-pole", "LowPass 4-pole", nullptr, "HighPass 2-pole", "HighPass 4-pole", nullptr,
                         "BandPass 2-pole", "BandPass 4-pole", nullptr, "Notch 2-pole", "Notch 4-pole" });
        // The box lies one pixel inside its back.
        addBox (box, parameter (Processor::filterTypeRow), { x + 31, y + 61, 218, 127 }, filtersGroup);
        box.cornerSize = 9.0f;
        box.drawGrid = true;
        refreshFilterBox (slot, true, true);

        styleFront (filterBoxFronts[s], back.getBounds());
        addToGroup (filterBoxFronts[s], filtersGroup);
    }
}

void VeskConvolver2PluginWindow::initPlacedPages()
{
    // The generator, simulator, export and settings pages share these bounds, 254 high; the
    // browser gets its own.
    const juce::Rectangle<int> pageBounds { 10, 438, designWidth - 21, 254 };

    placePage (browserPageIndex, browserWrapper, { 10, 438, designWidth - 20, 262 });
    browserWrapper.layOutAtDefaultWidths();
    browserWrapper.setListWidths (processor.browserBankSize, processor.browserCategorySize);
    // Both browser rectangles end at y 700 (438 + 262 and 316 + 384); the second reaches higher up
    // the window.
    browserWrapper.setBrowserBounds ({ 10, 438, designWidth - 20, 262 }, { 10, 316, designWidth - 20, 384 });
    browserWrapper.addChangeListener (this);

    placePage (generatorPageIndex, generatorPage, pageBounds);
    generatorPage.addChangeListener (this);
    generatorPage.addActionListener (this);
    // The generator starts from the values the processor stored.
    generatorPage.setParameterValues (processor.generatorValues);

    placePage (spaceSimPageIndex, simulatorPage, pageBounds);
    simulatorPage.addChangeListener (this);
    simulatorPage.addActionListener (this);

    placePage (exportPageIndex, exportPage, pageBounds);
    exportPage.addChangeListener (this);

    placePage (settingsPageIndex, settingsPage, pageBounds);
    settingsPage.addChangeListener (this);
}

void VeskConvolver2PluginWindow::applyDisplaySettings()
{
    for (auto& view : waveformWindows)
    {
        auto& waveform = view->thumbnail->getInner();

        // A view repaints only when its fade-curve setting actually changes.
        if (waveform.showFades != processor.showFadeCurves)
        {
            waveform.showFades = processor.showFadeCurves;
            waveform.repaint();
        }
    }

    for (auto* knob : boundKnobs)
        knob->setChangeNotificationOnlyOnRelease (processor.updateParametersOnMouseRelease);

    // 700 ms, or 1050 ms while preset loads are buffered.
    browserWrapper.browser.selectionDebounceMs = 700 + (processor.presetLoadBuffering.load() ? 350 : 0);
}

void VeskConvolver2PluginWindow::placePage (int pageIndex, juce::Component& page, juce::Rectangle<int> bounds)
{
    // The page is added hidden and recorded in pages, where clearLookAndFeels finds it again.
    addChildComponent (page);
    page.setBounds (bounds);
    page.setLookAndFeel (processor.listLookAndFeel.get());
    pages[(size_t) pageIndex] = &page;
}

//==============================================================================
KestraLabel& VeskConvolver2PluginWindow::addCaption (juce::OwnedArray<KestraLabel>& list, const juce::String& text,
                                                     juce::Rectangle<int> bounds, int group)
{
    // The list owns the label; the caller gets a reference to it.
    auto* label = list.add (new KestraLabel ({}, text));
    addToGroup (*label, group);
    label->setBounds (bounds);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, captionColour);

    // The font follows the list: 16 bold for section titles, 12 for small captions, 10 for
    // clickable ones and 14 for the rest.
    if (&list == &sectionTitleLabels)
        label->setFont (juce::Font (16.0f, juce::Font::bold));
    else if (&list == &smallCaptionLabels)
        label->setFont (juce::Font (12.0f));
    else if (&list == &clickableCaptionLabels)
        label->setFont (juce::Font (10.0f));
    else
        label->setFont (juce::Font (14.0f));

    // Only clickable captions take clicks; the others let them pass through to what lies beneath.
    label->setInterceptsMouseClicks (&list == &clickableCaptionLabels, false);
    return *label;
}

void VeskConvolver2PluginWindow::initCaptions()
{
    // Captions for slot 0's knobs and the dry and wet knobs, each placed 6 pixels under its
    // control.
    const std::pair<kestra::KestraKnob*, const char*> slotCaptions[] {
        { &preDelayKnobs[0], "PRE DELAY" }, { &gainKnobs[0], "GAIN" },      { &pitchKnobs[0], "PITCH" },
        { &startKnobs[0], "START" },        { &endKnobs[0], "END" },        { &fadeKnobs[0][0], "FADE IN" },
        { &fadeKnobs[0][1], "CURVE" },      { &fadeKnobs[0][2], "FADE OUT" }, { &fadeKnobs[0][3], "CURVE" },
        { &balanceKnobs[0], "BALANCE" },    { &mixKnobs[0], "MIX" },        { &outputKnobs[0], "OUTPUT" },
        { &dryKnob, "DRY" },                { &wetKnob, "WET" },
    };

    for (const auto& [knob, text] : slotCaptions)
        addCaption (captionLabels, text, under (*knob, 6), -1);

    for (int i = 0; i < numLfos; ++i)
    {
        const auto lfo = (size_t) i;
        const auto& panel = lfoPanels[lfo];
        // Titles follow the panel order: index 1 gives "IR 2 - LFO A" and index 2 gives "IR 1 -
        // LFO B".
        addCaption (sectionTitleLabels, "IR " + juce::String (i % 2 + 1) + " - LFO " + (i < 2 ? "A" : "B"),
                    { panel.getX(), panel.getY() + 8, panel.getWidth(), 14 }, lfoGroup);
        addCaption (captionLabels, "RATE", under (lfoRateKnobs[lfo], 1), lfoGroup);
        addCaption (captionLabels, "AMOUNT", under (lfoAmountKnobs[lfo], 1), lfoGroup);

        // The wave is drawn 8 pixels in from either side of its box.
        const auto& box = lfoBoxes[lfo];
        // One pixel under the rate knob, so on the same row as its caption, and as wide as the box
        // minus 8 pixels on each side.
        addCaption (captionLabels, "WAVE", { box.getX() + 8, lfoRateKnobs[lfo].getBottom() + 1, box.getWidth() - 16, 12 }, lfoGroup);

        const auto& sync = lfoSyncButtons[lfo];
        // Wider than the switch by 25 pixels on each side, starting a pixel above its bottom.
        addCaption (captionLabels, "SYNC", { sync.getX() - 25, sync.getBottom() - 1, sync.getWidth() + 50, 24 }, lfoGroup);

        const auto& destination = lfoDestinationBoxes[lfo];
        addCaption (captionLabels, "DESTINATION", { destination.getX(), destination.getBottom() + 5, destination.getWidth(), 12 }, lfoGroup);
    }

    const char* const effectTitles[] { "CHORUS", "PHASER", "COMPRESSOR", "WAVESHAPER" };

    // Titles go in panel order, the same order the rows were built in initEffectsPage.
    for (size_t p = 0; p < effectPanels.size(); ++p)
    {
        const auto& panel = effectPanels[p];
        addCaption (sectionTitleLabels, effectTitles[p], { panel.getX(), panel.getY() + 7, panel.getWidth(), 14 }, effectsGroup);
    }

    const std::pair<kestra::KestraKnob*, const char*> effectCaptions[] {
        { &chorusKnobs[0], "RATE" },           { &chorusKnobs[1], "DEPTH" },       { &chorusKnobs[2], "FEEDBACK" },
        { &chorusKnobs[3], "MIX" },            { &phaserKnobs[0], "RATE" },        { &phaserKnobs[1], "DEPTH" },
        { &phaserKnobs[2], "FEEDBACK" },       { &phaserKnobs[3], "MIX" },         { &compressorKnobs[0], "THRESHOLD" },
        { &compressorKnobs[1], "RATIO" },      { &compressorKnobs[2], "ATTACK" },  { &compressorKnobs[3], "RELEASE" },
        { &waveshaperKnobs[0], "SHAPE" },      { &waveshaperKnobs[1], "CEILING" }, { &waveshaperKnobs[2], "MIX" },
    };

    for (const auto& [knob, text] : effectCaptions)
        addCaption (captionLabels, text, under (*knob, 1), effectsGroup);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto s = (size_t) slot;
        const auto& panel = filterPanels[s];
        addCaption (sectionTitleLabels, "IR " + juce::String (slot + 1) + " - FILTER",
                    { panel.getX(), panel.getY() + 8, panel.getWidth(), 14 }, filtersGroup);
        addCaption (captionLabels, "CUTOFF", under (filterKnobs[s][0], 1), filtersGroup);
        addCaption (captionLabels, "RESONANCE", under (filterKnobs[s][1], 1), filtersGroup);

        const auto& box = filterBoxes[s];
        // Placed 12 pixels under the filter box.
        addCaption (captionLabels, "TYPE", { box.getX() + 1, box.getBottom() + 12, box.getWidth(), 14 }, filtersGroup);

        const auto& modeSwitch = filterModeKnobs[s];
        const auto mx = modeSwitch.getX(), my = modeSwitch.getY();
        addCaption (smallCaptionLabels, "MODE", { mx - 25, modeSwitch.getBottom(), modeSwitch.getWidth() + 50, 24 }, filtersGroup);

        // The three position labels sit 13 pixels above the switch, from left to right.
        const std::pair<const char*, juce::Rectangle<int>> positions[] {
            { "PRE IR", { mx - 24, my - 13, 45, 12 } }, { "IR", { mx + 15, my - 13, 21, 12 } }, { "POST IR", { mx + 32, my - 13, 45, 12 } }
        };

        for (size_t m = 0; m < 3; ++m)
        {
            auto& label = addCaption (clickableCaptionLabels, positions[m].first, positions[m].second, filtersGroup);
            // Pointers are kept per slot and position; the labels themselves stay owned by
            // clickableCaptionLabels.
            filterModeLabels[s][m] = &label;
            // A click writes its position through selectFilterMode: PRE IR as 0, IR as 0.501, POST
            // IR as 1.
            label.onClick = [this, slot, m] (const juce::MouseEvent&) { selectFilterMode (slot, (int) m); };
        }
    }
}
