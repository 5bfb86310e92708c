/*
 * Drives the plug-in window's refresh timer by hand and checks that one tick carries what the
 * processor holds into the window's controls, displays and labels, and that a tick with nothing
 * new repaints nothing. Each test changes a parameter, flag or player on the processor, calls
 * tick() to run the window's refresh once, then reads the window's components. The WindowRefresh
 * fixture takes processor and window from OpenEditorTest and ticks once in SetUp, so every test
 * starts from a window that already matches the processor. IdleWindowRefresh adds a manual clock
 * for the controls' and pages' own timers. The filter-box tests also play tones through
 * processBlock and compare the measured levels with the curve the box draws.
 */
#include "OpenEditorTest.h"
#include "editor/VeskConvolver2ProcessorEditor.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/AudioFileBytes.h"
#include "support/RepaintCounter.h"
#include "support/TestHelpers.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The window's refresh timer: one tick brings what the processor holds (parameters, engines,
// players, fields) into the controls and displays, and a tick with nothing new repaints nothing.

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Window = VeskConvolver2PluginWindow;

// Wraps two channels of noise from makeNoise in a const shared buffer. The preview player's start
// takes the shared pointer and the thumbnail's setSource takes the buffer it points to, so one
// call can feed both.
std::shared_ptr<const juce::AudioBuffer<float>> refreshMaterial (int length)
{
    return std::make_shared<const juce::AudioBuffer<float>> (vesk::test::makeNoise (2, length, 7));
}

class WindowRefresh : public vesk::test::OpenEditorTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first because it is what provides processor and window.
        OpenEditorTest::SetUp();

        // window can be null after the base setup, so the first tick runs only when there is one.
        // That tick clears whatever the build left pending, so each test's own tick shows only the
        // test's own change.
        if (window != nullptr)
            tick();
    }

    // Calls the window's timer callback directly with the refresh timer's id. The test, not a
    // running timer, decides when a refresh happens, and each call is exactly one refresh.
    void tick() { window->timerCallback (Window::refreshTimerId); }

    // Rows are indexed by SlotRow and columns by slot, where slot 0 is IR 1 and slot 1 is IR 2 in
    // the cases below. Neither index is range-checked.
    kestra::KestraParameter& slotParameter (Processor::SlotRow row, int slot)
    {
        return *processor.slotParameters[(size_t) row][(size_t) slot];
    }

    // The same lookup for the filter rows: a FilterRow and a slot index, with no range check.
    kestra::KestraParameter& filterParameter (Processor::FilterRow row, int slot)
    {
        return *processor.filterParameters[(size_t) row][(size_t) slot];
    }

    /** "Automation": the value set from outside the window, as a host or the plug-in sets it. */
    static void automate (juce::AudioProcessorParameter& parameter, float value)
    {
        // Goes through setValueNotifyingHost, the host-facing path. The tests use
        // setParameterFromPlugin instead where they need the plug-in's own path.
        parameter.setValueNotifyingHost (value);
    }

};

/** The same with the controls' and pages' own timers on a clock of the test's: it exists
    before the editor is built, so every such timer the editor starts waits for the clock. */
class IdleWindowRefresh : public WindowRefresh
{
protected:
    /** What the open editor's timers run in time while nothing changes: the window's refresh,
        the spectroscopes' ticks and the timers of controls and pages. */
    void idleTicks (int count)
    {
        // Each round runs the window's refresh, then each EQ editor's spectroscope tick, then
        // moves the clock on by one refresh interval. Controls and pages waiting on the clock
        // therefore see the same time pass as the window's refresh.
        for (int i = 0; i < count; ++i)
        {
            tick();

            // The spectroscopes' timers are called by hand here because advancing the clock does
            // not reach them.
            for (auto& eq : processor.eqEditors)
                eq->spectroscope->timerCallback();

            clock.advance (processor.uiRefreshIntervalMs);
        }
    }

    // A fixture member, so it is constructed before SetUp runs. Only idleTicks advances it.
    kestra::ControlTimers::ManualClock clock;
};
} // namespace

//==============================================================================
TEST_F (WindowRefresh, automationReachesKnobButtonAndBoxAfterOneTick)
{
    auto& knob = window->gainKnobs[0];
    auto& button = window->chorusEnableButton;
    auto& box = window->convolutionModeBox;
    auto& gain = slotParameter (Processor::gainRow, 0);
    auto& chorus = *processor.chorusParameters[Processor::effectEnable];
    auto& mode = *processor.convolutionModeParameter;

    // Taken before any change, so the check below can show that automation alone leaves the knob
    // where it was.
    const auto knobBefore = knob.getValue();
    automate (gain, 0.8f);
    // Chorus is set to the opposite of what its button shows, so the tick has a real change to
    // apply whichever state the button started in.
    processor.setParameterFromPlugin (chorus, button.getToggleState() ? 0.0f : 1.0f);
    // Mode value 3 becomes normalised through the parameter's own range. The box's item ids run
    // one above the mode value, so the check after the tick expects id 4.
    automate (mode, mode.convertTo0to1 (3.0f));

    EXPECT_EQ (knob.getValue(), knobBefore) << "nothing moves between ticks";

    tick();

    // The knob snaps to its own interval. The tolerance is half an interval plus a little
    // rounding, so with an interval of 0.01 a gap of up to 0.005 passes.
    EXPECT_NEAR (knob.getValue(), gain.getValue(), knob.getInterval() / 2.0 + 1.0e-9) << "the knob's own steps";
    // The value label must read the text the knob itself makes from its shown value.
    EXPECT_EQ (knob.valueLabel.getText(), knob.getTextFromValue (knob.getValue()));
    // The button shows on for any chorus value of 0.5 or more.
    EXPECT_EQ (button.getToggleState(), chorus.getValue() >= 0.5f);
    EXPECT_EQ (box.getSelectedId(), 4);
}

TEST_F (WindowRefresh, aKnobHeldByTheMouseMovesOnlyAtTheTickAfterItsRelease)
{
    auto& knob = window->mixKnobs[0];
    auto& mix = slotParameter (Processor::mixRow, 0);
    const auto held = knob.getValue();

    // Setting mouseHeld directly stands in for a drag in progress.
    knob.mouseHeld = true;
    automate (mix, 0.25f);
    // Two ticks show that the held knob ignores every refresh, not only the first after the
    // change.
    tick();
    tick();
    EXPECT_EQ (knob.getValue(), held);

    knob.mouseHeld = false;
    EXPECT_EQ (knob.getValue(), held) << "the release alone moves nothing";

    // The first tick after the release is the one that takes the automated value.
    tick();
    EXPECT_NEAR (knob.getValue(), mix.getValue(), knob.getInterval() / 2.0 + 1.0e-9);
}

//==============================================================================
TEST_F (WindowRefresh, eachStepShowsItsChangeAfterOneTick)
{
    auto& player = processor.previewPlayers[0];
    auto& thumbnail = *window->waveformWindows[0]->thumbnail;
    const auto material = refreshMaterial (4000);

    // Plays the given number of frames between two beginBlock calls. The cases below expect the
    // playhead read at the next tick to equal the frames played, for example 256 after playBlock
    // (256).
    const auto playBlock = [&player] (int frames)
    {
        player.beginBlock();

        for (int i = 0; i < frames; ++i)
        {
            float left = 0.0f, right = 0.0f;
            player.getNextSample (left, right);
        }

        player.beginBlock();
    };

    // A case holds a change, and a check that must fail before the tick and hold after it. The
    // cases run in order and rely on each other's state: the bypass goes off before it comes back
    // on, and the preview starts before it stops and is played to its end.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    };

    const Case cases[] {
        { "IR Bypass 1 off: toggle off, overlay over the view",
          [&] { automate (slotParameter (Processor::irBypassRow, 0), 0.0f); },
          [&] { return ! window->irBypassButtons[0].getToggleState() && window->waveformWindows[0]->overlayShown
                       && window->waveformWindows[0]->disabledOverlay.isVisible(); } },
        { "IR Bypass 1 on again: the overlay goes",
          [&] { automate (slotParameter (Processor::irBypassRow, 0), 1.0f); },
          [&] { return window->irBypassButtons[0].getToggleState() && ! window->waveformWindows[0]->disabledOverlay.isVisible(); } },
        { "Reverse 2 and Phase Invert 1 light their toggles",
          [&] { automate (slotParameter (Processor::reverseRow, 1), 1.0f); automate (slotParameter (Processor::phaseInvertRow, 0), 1.0f); },
          [&] { return window->reverseButtons[1].getToggleState() && window->phaseButtons[0].getToggleState()
                       && ! window->reverseButtons[0].getToggleState(); } },
        { "a preview that plays lights the play toggle and starts the playhead",
          [&] {
              // The thumbnail gets the same material the player will play, so it has something to
              // place the playhead over.
              thumbnail.setSource (*material, false, 44100.0, 1.0f);
              // The window's play toggle follows previewActive, not the player itself.
              processor.previewActive[0].store (true);
              // The player is started at the same 44.1 kHz the thumbnail was given.
              player.start (material, 44100.0);
              playBlock (256);
          },
          [&] { return window->playButtons[0].getToggleState() && thumbnail.playPosition == 256.0
                       && thumbnail.playheadMarker.isVisible() && thumbnail.isTimerRunning(); } },
        { "a stopped preview takes the playhead away",
          [&] { processor.previewActive[0].store (false); player.stop(); },
          [&] { return ! window->playButtons[0].getToggleState() && thumbnail.playPosition == 0.0
                       && ! thumbnail.playheadMarker.isVisible() && ! thumbnail.isTimerRunning(); } },
        { "the next play starts the playhead again",
          [&] { player.start (material, 44100.0); playBlock (512); },
          [&] { return thumbnail.playPosition == 512.0 && thumbnail.isTimerRunning(); } },
        { "a preview at its end resets the playhead",
          [&] { playBlock (4000); },
          [&] { return player.hasReachedEnd() && thumbnail.playPosition == 0.0 && ! thumbnail.playheadMarker.isVisible()
                       && ! thumbnail.isTimerRunning(); } },
        { "a swap on its way lights the processing indicator",
          [&] { processor.irHandOver.request (1); },
          [&] { return window->processingIndicator.getToggleState(); } },
        { "the swap done puts it out",
          [&] { processor.irHandOver.forgetRequest (1); },
          [&] { return ! window->processingIndicator.getToggleState(); } },
        { "the mode diagram takes the convolution mode",
          [&] { automate (*processor.convolutionModeParameter, processor.convolutionModeParameter->convertTo0to1 (5.0f)); },
          [&] { return window->modeGraphic.mode == 5 && window->modeGraphic.boxes[ConvolutionModeGrahpic::input1].text == "M"; } },
        { "currentIrSlot 1: the IR 2 tab and the IR 2 view",
          [&] { processor.currentIrSlot = 1; },
          [&] { return window->irTabs[1].getToggleState() && ! window->irTabs[0].getToggleState()
                       && window->waveformWindows[1]->isVisible() && ! window->waveformWindows[0]->isVisible(); } },
        { "IR Bypass 2 off dims its diagram box; IR 2 current highlights it",
          [&] { automate (slotParameter (Processor::irBypassRow, 1), 0.0f); },
          [&] {
              // IR 2's box is dimmed because its bypass was just set to 0. It is highlighted only
              // because the previous case made slot 1 current. IR 1's box must stay enabled and
              // unhighlighted.
              const auto& boxes = window->modeGraphic.boxes;
              return ! boxes[ConvolutionModeGrahpic::ir2].enabled && boxes[ConvolutionModeGrahpic::ir2].highlighted
                     && boxes[ConvolutionModeGrahpic::ir1].enabled && ! boxes[ConvolutionModeGrahpic::ir1].highlighted;
          } },
        { "IR Link from the host: IR 2 shows the linked knobs",
          [&] { processor.setParameterFromPlugin (*processor.irLinkParameter, 1.0f); },
          [&] { return window->irLinkButton.getToggleState() && window->gainKnobs[0].isVisible() && ! window->gainKnobs[1].isVisible(); } },
        { "IR Link off again: IR 2's own knobs",
          [&] { processor.setParameterFromPlugin (*processor.irLinkParameter, 0.0f); },
          [&] { return ! window->irLinkButton.getToggleState() && window->gainKnobs[1].isVisible() && ! window->gainKnobs[0].isVisible(); } },
        { "currentPage 8 lights the EXPORT tab alone",
          [&] { processor.currentPage = Window::exportPageIndex; },
          [&] {
              // Every page tab is checked, not only EXPORT: a tab is on exactly when pageForTab
              // maps it to the export page. The first mismatch ends the check with false.
              for (int t = 0; t < Window::numPageTabs; ++t)
                  if (window->pageTabs[(size_t) t].getToggleState() != (Window::pageForTab (t) == Window::exportPageIndex))
                      return false;
              return true;
          } },
        { "Chorus and Waveshaper Enable light the EFFECTS tab's corners",
          [&] { automate (*processor.chorusParameters[Processor::effectEnable], 1.0f);
                // Both enables are set before a single tick. The EFFECTS light then shows them at
                // two corners, top left and bottom right.
                automate (*processor.waveshaperParameters[Processor::waveshaperEnable], 1.0f); },
          [&] { return window->tabLights[0].topLeft && window->tabLights[0].bottomRight; } },
        { "Filter Enable IR2 lights the FILTERS tab's top right",
          [&] { automate (filterParameter (Processor::filterEnableRow, 1), 1.0f); },
          [&] { return window->tabLights[2].topRight && ! window->tabLights[2].bottomLeft; } },
        { "an idle engine (progress 10) fills its bar, which hides it",
          [&] { window->loadingBars[0].progress = 0.3; },
          [&] { return window->loadingBars[0].progress == 1.0; } },
        { "Filter Mode IR1 at PRE IR colours that caption alone",
          [&] { automate (filterParameter (Processor::filterModeRow, 0), 0.0f); },
          [&] {
              // A normalised value of 0 is the PRE IR position. Only the first of the three
              // captions takes the first colour, and the other two keep the second.
              const auto& labels = window->filterModeLabels[0];
              return labels[0]->findColour (juce::Label::textColourId) == juce::Colour (0xff598aad)
                     && labels[1]->findColour (juce::Label::textColourId) == juce::Colour (0xffb6babf)
                     && labels[2]->findColour (juce::Label::textColourId) == juce::Colour (0xffb6babf);
          } },
        { "Filter Enable IR1 on (the plug-in on): the curve's own colour",
          [&] { automate (filterParameter (Processor::filterEnableRow, 0), 1.0f); },
          [&] { const auto& box = window->filterBoxes[0]; return box.fillIsCurveColour && box.fillColour == box.curveColour; } },
        { "the plug-in's bypass dims it",
          [&] { automate (*processor.bypassParameter, 0.0f); },
          [&] { const auto& box = window->filterBoxes[0]; return ! box.fillIsCurveColour && box.fillColour == box.curveColourAlt
                                                                 && ! window->bypassButton.getToggleState(); } },
        { "the plug-in on again: its own colour again",
          [&] { automate (*processor.bypassParameter, 1.0f); },
          [&] { const auto& box = window->filterBoxes[0]; return box.fillIsCurveColour && box.fillColour == box.curveColour; } },
        { "Filter Enable IR1 off dims it",
          [&] { automate (filterParameter (Processor::filterEnableRow, 0), 0.0f); },
          [&] { const auto& box = window->filterBoxes[0]; return ! box.fillIsCurveColour && box.fillColour == box.curveColourAlt; } },
        { "Filter Type IR2 selects the box's item and its 4-pole scale",
          [&] { auto& type = filterParameter (Processor::filterTypeRow, 1); automate (type, type.convertTo0to1 (3.0f)); },
          [&] { const auto& box = window->filterBoxes[1]; return box.shownType == 3 && box.getSelectedItemIndex() == 3 && box.magnified
                                                                 && box.dbRange == 40.0f; } },
        { "the photo toggle follows photoVisible",
          [&] { processor.photoVisible = true; },
          [&] { return window->photoToggle.getToggleState(); } },
        { "the waveshaper curve follows Shape",
          [&] { automate (*processor.waveshaperParameters[Processor::waveshaperShape], 0.9f); },
          [&] { return window->waveshaperMonitor.shape == processor.waveshaperParameters[Processor::waveshaperShape]->getValue(); } },
        { "the LFO box takes its wave and phase",
          [&] { auto& wave = *processor.lfoParameters[Processor::lfoWaveRow][2]; automate (wave, wave.convertTo0to1 (4.0f));
                // The phase is read back in radians: the normalised value times 2π as a float, so
                // 0.5 gives about 3.1416.
                automate (*processor.lfoParameters[Processor::lfoPhaseRow][2], 0.5f); },
          [&] { return window->lfoBoxes[2].shape.load() == 4
                       && window->lfoBoxes[2].phase.load() == processor.lfoParameters[Processor::lfoPhaseRow][2]->getValue() * 6.2831855f; } },
        { "the notifications button follows the notification window",
          [&] { window->notificationWindow.setVisible (true); },
          [&] { return window->notificationsButton.getToggleState(); } },
    };

    // The before-tick check makes a case fail if its state already held, rather than pass without
    // the tick doing anything.
    for (const auto& c : cases)
    {
        // Names the case in any failure message.
        SCOPED_TRACE (c.what);
        c.change();
        EXPECT_FALSE (c.shown()) << "before the tick";
        tick();
        EXPECT_TRUE (c.shown());
    }
}

TEST_F (WindowRefresh, aModeThatArrivesWhileTheDiagramLaysOutIsAppliedByItsRetry)
{
    auto& diagram = window->modeGraphic;
    auto& mode = *processor.convolutionModeParameter;
    // The diagram must not already be in mode 5, or the test below would pass without any change
    // being applied.
    ASSERT_NE (diagram.mode, 5);

    // Marks the diagram as busy laying out, as it is while a layout runs.
    diagram.updating = true;
    automate (mode, mode.convertTo0to1 (5.0f));
    tick();

    // The mode is stored at once, but the boxes keep mode-0 text. Timer 0 runs so that the layout
    // is tried again later.
    EXPECT_EQ (diagram.mode, 5);
    EXPECT_EQ (diagram.boxes[ConvolutionModeGrahpic::input1].text, "L") << "not laid out while busy";
    EXPECT_TRUE (diagram.isTimerRunning (0));

    diagram.updating = false;
    // Fires that retry by hand after the busy flag clears. Only now do the boxes take mode 5's
    // text.
    diagram.timerCallback (0);
    EXPECT_EQ (diagram.boxes[ConvolutionModeGrahpic::input1].text, "M");
}

TEST_F (WindowRefresh, theExportTitleFollowsTheSlotOnlyWhileTheExportPageShows)
{
    auto& page = window->exportPage;
    ASSERT_NE (page.titleLabel, nullptr);

    // The page believes it shows IR 2 while IR 1 is current.
    page.shownSlot = 1;
    // Gives the page a stale title for IR 2 while IR 1 is current, so the tick has something to
    // correct.
    page.titleLabel->setText ("IMPULSE RESPONSE EXPORT - IR 2", juce::dontSendNotification);

    // On any other page the tick leaves the export title as it was.
    processor.currentPage = Window::browserPageIndex;
    tick();
    EXPECT_EQ (page.titleLabel->getText(), "IMPULSE RESPONSE EXPORT - IR 2");

    // Once the export page shows, one tick rewrites the title for the current slot, and the export
    // button keeps its text.
    processor.currentPage = Window::exportPageIndex;
    tick();
    EXPECT_EQ (page.titleLabel->getText(), "IMPULSE RESPONSE EXPORT - IR 1");
    EXPECT_EQ (page.exportButton.getButtonText(), "EXPORT");
}

TEST_F (WindowRefresh, theInformationLineShowsUnderTheTableOnlyOnTheBrowserPage)
{
    auto& label = window->additionalInfoLabel;

    struct Case
    {
        bool settingOn;
        int page;
        bool visible;
    };

    // The label shows only when the setting is on and the browser page shows. Setting off or
    // another page each hide it.
    const Case cases[] {
        { true, Window::browserPageIndex, true },
        { true, Window::generatorPageIndex, false },
        { false, Window::browserPageIndex, false },
    };

    for (const auto& c : cases)
    {
        // Names the setting and page number in any failure message.
        SCOPED_TRACE (juce::String (c.settingOn ? "on" : "off") + " page " + juce::String (c.page));
        processor.showAdditionalInfo = c.settingOn;
        processor.currentPage = c.page;
        tick();

        EXPECT_EQ (label.isVisible(), c.visible);

        if (c.visible)
        {
            // The exact layout under the table is pinned, measured from the browser's x position,
            // together with the label's two fixed text parts.
            EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (window->browserWrapper.browser.getX() + 9, 672, 570, 25));
            EXPECT_TRUE (label.getText().startsWith ("Update Time: "));
            EXPECT_TRUE (label.getText().contains ("IR 1 Samplerate: "));
        }
    }
}

TEST_F (WindowRefresh, aRecalledSnapshotShowsInThePresetBoxOnce)
{
    // Snapshot index 2 is stored and then recalled, which leaves currentSnapshot at 2 until the
    // window takes it.
    processor.storeSnapshot (2);
    processor.recallSnapshot (2);
    ASSERT_EQ (processor.currentSnapshot, 2);

    tick();
    // Index 2 shows one-based as "Snapshot 3". The tick then resets currentSnapshot to -1, so the
    // name is applied only once.
    EXPECT_EQ (window->presetBox.getLabelText(), "Snapshot 3");
    EXPECT_EQ (processor.currentSnapshot, -1);

    // Chooses another preset in the box to check that later ticks do not write the snapshot name
    // back over it.
    window->presetBox.setCurrentPreset ("Init", false, false);
    tick();
    EXPECT_EQ (window->presetBox.getLabelText(), "Init") << "a later tick leaves the box alone";
}

TEST_F (WindowRefresh, theEqDrawsTheValuesTheAudioUsedWhileAnLfoMovesIt)
{
    auto* eq = processor.eqEditors[0].get();
    ASSERT_NE (eq, nullptr);

    auto& section = processor.eqSections[0];
    // The third frequency, 1000 Hz, and the first gain, 6 dB, are the two values checked below.
    EqSection::Settings values { 40.0, 250.0, 1000.0, 5000.0, 15000.0, 6.0, -3.0, 2.0, 0.7, 1.0, 2.0, 3.0, 0.7 };
    section.setParameters (true, true, values);
    // Called straight after setting, so the tick reads the values just given to the section.
    section.snapToTargets();

    // With eqModulated on, the editor draws the section's values, the ones the audio used, instead
    // of the parameters.
    processor.eqModulated[0].store (true);
    tick();

    // The bands' values in Hz, dB and Q: band 2's frequency, band 1's gain.
    EXPECT_EQ (eq->lastValues[5], 1000.0f);
    EXPECT_EQ (eq->lastValues[3], 6.0f);
    // A 30 Hz tolerance around 1000 Hz allows for the band dot being placed on whole pixels.
    EXPECT_NEAR (eq->graph.getBandFrequency (2), 1000.0f, 30.0f) << "its dot, within a pixel";

    // Without modulation the parameters are drawn again.
    processor.eqModulated[0].store (false);
    tick();
    // Once modulation ends, the drawn value is the parameter's own value again.
    EXPECT_EQ (eq->lastValues[5], processor.slotParameters[Processor::eqBand2FreqRow][0]->getValue());
}

// The FILTERS page's box draws what the slot's filter plays, measured: tones through the slot's
// filter in the audio path against the box's curve at the same frequencies, for every type, as
// 2 and 4 poles, at no, half and full resonance, at host rates from 22.05 kHz up. At the top of
// the range a low rate plays a lower cutoff than the one asked for, where the tones then lie.
TEST_F (WindowRefresh, theFilterBoxDrawsTheLevelsTheSlotFilterPlays)
{
    const char* const types[] { "LowPass 2-pole", "LowPass 4-pole", "HighPass 2-pole", "HighPass 4-pole",
                                "BandPass 2-pole", "BandPass 4-pole", "Notch 2-pole", "Notch 4-pole" };
    constexpr int block = 512;
    // Five tones of 0.01 each sum to at most 0.05, well below full scale.
    constexpr float amplitude = 0.01f; // each tone; the sum stays far from every limit

    // set writes a normalised value straight to the parameter, and choose maps a choice's text to
    // its normalised value.
    const auto set = [this] (const char* name, float normalised) { vesk::test::parameterNamed (processor, name)->setValue (normalised); };
    const auto choose = [this] (const char* name, const char* text)
    {
        auto* parameter = vesk::test::parameterNamed (processor, name);
        parameter->setValue (parameter->getValueForText (text));
    };

    // One convolution path, no dry signal, EQ off and the IR 1 filter on before the IR. The tones
    // then reach the output through that filter.
    choose ("Convolution Mode", "SINGLE");
    set ("Dry", 0.0f);
    set ("EQ Enable 1", 0.0f);
    set ("Filter Enable IR1", 1.0f);
    choose ("Filter Mode IR1", "Pre IR");

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 96000.0, 192000.0 })
    {
        // Each rate gets its own prepareToPlay before any audio runs at it.
        processor.prepareToPlay (rate, block);

        for (const auto cutoff : { 1000.0f, 6000.0f, 20000.0f })
        {
            // Around the cutoff and well away from it, where the curve is drawn and the audio runs.
            const auto highest = juce::jmin (20000.0, 0.45 * rate);
            // A cutoff above that range is measured around the highest tone instead: a 20 kHz
            // cutoff at 22.05 kHz gives 9922.5 Hz.
            const auto around = juce::jmin ((double) cutoff, highest);
            std::vector<double> frequencies;

            // Around 1000 Hz this gives 250, 800, 970, 1250 and 4000 Hz. Factors that land above
            // the highest tone are dropped, so around 9922.5 Hz only the first three remain.
            for (const auto factor : { 0.25, 0.8, 0.97, 1.25, 4.0 })
                if (factor * around <= highest)
                    frequencies.push_back (factor * around);

            // Half a second of audio at each rate.
            const auto length = (int) (0.5 * rate);
            juce::AudioBuffer<float> input (2, length);
            input.clear();

            // Every tone is added to both channels.
            for (const auto f : frequencies)
                for (int c = 0; c < 2; ++c)
                    input.addFrom (c, 0, vesk::test::makeTone (f, rate, length, 1, amplitude), 0, 0, length);

            for (const auto* type : types)
                for (const auto resonance : { 0.0f, 0.5f, 1.0f })
                {
                    choose ("Filter Type IR1", type);
                    set ("Filter Resonance IR1", resonance);
                    auto& cutoffParameter = *processor.filterParameters[Processor::filterCutoffRow][0];
                    cutoffParameter.setValue (cutoffParameter.convertTo0to1 (cutoff));

                    // Each filter setting gets a fresh copy of the same input.
                    auto output = input;
                    juce::MidiBuffer midi;

                    // The audio goes through in blocks of 512 samples. Each view points into the
                    // output at its start, and the last block is shorter when the length is not a
                    // multiple of 512.
                    for (int start = 0; start < length; start += block)
                    {
                        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, juce::jmin (block, length - start));
                        processor.processBlock (view, midi);
                    }

                    // Ticked after the audio, so the box draws the settings that were just played.
                    tick();

                    for (const auto f : frequencies)
                    {
                        // Each tone's measured amplitude relative to what went in, in dB.
                        const auto heard = vesk::test::decibels (vesk::test::toneAmplitude (output, 0, f, rate) / amplitude);
                        const auto drawn = window->filterBoxes[0].levelAt (f, true);

                        // Only levels above -100 dB are compared with the curve.
                        if (heard > -100.0)
                        {
                            EXPECT_NEAR (drawn, heard, 0.5) << type << ", resonance " << resonance << ", cutoff " << cutoff
                                                           << " Hz, at " << f << " Hz, " << rate << " Hz";
                        }
                    }
                }
        }
    }
}

// The box's curve read as a user reads it, on its grid: the peak of a resonant filter is drawn
// at the frequency where the slot's filter peaks, as high as the filter plays it there, at every
// rate. Near the top of the range at low rates the peak is about as narrow as the curve's
// sampling (some 240 Hz at 10 kHz at 22.05 kHz, where the samples lie 200 Hz apart); nothing
// above half the rate is heard, and nothing is drawn there.
TEST_F (WindowRefresh, theFilterBoxDrawsItsPeakWhereAndAsHighAsTheSlotFilterPlaysIt)
{
    struct Case
    {
        const char* type;
        float cutoffHz;
        double peakDb;
    };

    // "Resonance" at 90 % is a stage's resonance 0.98 x 0.9: Q = 1 / (2 (1 - resonance)), about
    // 4.2, and a stage peaks at Q / sqrt (1 - 1 / (4 Q^2)).
    const auto q = 1.0 / (2.0 * (1.0 - 0.98 * 0.9));
    // With resonance 0.98 × 0.9 = 0.882, q = 1 / 0.236 ≈ 4.24 and the peak is q / sqrt (1 - 1 /
    // (4q²)) ≈ 4.27, about 12.6 dB. The 4-pole case expects twice that, about 25.2 dB.
    const auto stagePeakDb = 20.0 * std::log10 (q / std::sqrt (1.0 - 1.0 / (4.0 * q * q)));
    const Case cases[] { { "LowPass 2-pole", 20000.0f, stagePeakDb }, { "LowPass 4-pole", 20000.0f, 2.0 * stagePeakDb },
                         { "HighPass 2-pole", 20000.0f, stagePeakDb }, { "LowPass 2-pole", 1000.0f, stagePeakDb } };
    constexpr int block = 512;
    constexpr float amplitude = 0.01f;

    const auto set = [this] (const char* name, float normalised) { vesk::test::parameterNamed (processor, name)->setValue (normalised); };
    const auto choose = [this] (const char* name, const char* text)
    {
        auto* parameter = vesk::test::parameterNamed (processor, name);
        parameter->setValue (parameter->getValueForText (text));
    };
    // Plays a buffer through processBlock in place, in 512-sample blocks, and leaves the processed
    // audio in the buffer.
    const auto play = [this] (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (block, buffer.getNumSamples() - start));
            processor.processBlock (view, midi);
        }
    };

    choose ("Convolution Mode", "SINGLE");
    set ("Dry", 0.0f);
    set ("EQ Enable 1", 0.0f);
    set ("Filter Enable IR1", 1.0f);
    choose ("Filter Mode IR1", "Pre IR");
    set ("Filter Resonance IR1", 0.9f);

    auto& box = window->filterBoxes[0];
    // The box's size, used to map curve points back to frequency and dB.
    const auto w = (float) box.getWidth(), h = (float) box.getHeight();

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        processor.prepareToPlay (rate, block);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.type << " at " << c.cutoffHz << " Hz, " << rate << " Hz");
            choose ("Filter Type IR1", c.type);
            auto& cutoff = *processor.filterParameters[Processor::filterCutoffRow][0];
            cutoff.setValue (cutoff.convertTo0to1 (c.cutoffHz));

            // A tenth of a second of silence is played after each settings change, before the tick
            // and the measurement.
            juce::AudioBuffer<float> settle (2, (int) (0.1 * rate));
            settle.clear();
            play (settle);
            tick();

            // Paints the box once into an offscreen image before its response path is read.
            juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
            juce::Graphics g (image);
            box.paint (g);

            // The curve between the two corners that close it along the bottom.
            std::vector<juce::Point<float>> curve;

            // Keeps the position of every path element except the one that closes the shape.
            for (juce::Path::Iterator it (box.responsePath); it.next();)
                if (it.elementType != juce::Path::Iterator::closePath)
                    curve.push_back ({ it.x1, it.y1 });

            // There must be more points than the two bottom corners and a few others, or no peak
            // could be found between them.
            ASSERT_GT (curve.size(), 4u);
            // The grid's axis: a line at f stands at 2.5 + (w - 7) x its proportion of the decades.
            const auto decades = std::log ((double) box.gridMaxFrequency / box.gridMinFrequency);
            const auto nyquistX = 2.5f + (w - 7.0f) * (float) (std::log (rate / 2.0 / box.gridMinFrequency) / decades);

            // Past its right edge the box shows nothing; past half the rate, nothing either.
            const auto rightEnd = rate / 2.0 < box.gridMaxFrequency ? nyquistX : w + box.curveThickness / 2.0f;

            for (const auto& point : curve)
                EXPECT_LE (point.x, rightEnd + 1.0e-3f);

            // The highest point on screen has the smallest y. The first and last points, the
            // bottom corners, are left out.
            const auto peak = *std::min_element (curve.begin() + 1, curve.end() - 1,
                                                 [] (auto a, auto b) { return a.y < b.y; });
            // Past the axis' ends the curve goes on at their level, to the box's edges.
            const auto proportion = juce::jlimit (0.0, 1.0, (peak.x - 2.5) / (w - 7.0));
            const auto drawnHz = box.gridMinFrequency * std::exp (decades * proportion);
            // The box's middle is 0 dB, and half the height spans dbRange. With dbRange 40, a
            // point at the top reads +40 dB and one at the bottom -40 dB.
            const auto drawnDb = (double) ((h / 2.0f - peak.y) * 2.0f * box.dbRange / h);

            // A peak drawn at or above half the rate fails on its own. No tone can be played
            // there, so the measurement is skipped.
            if (drawnHz >= 0.5 * rate)
            {
                ADD_FAILURE() << "drawn at " << drawnHz << " Hz, " << drawnDb << " dB: above half the rate";
                continue;
            }

            const auto length = (int) (0.5 * rate);
            // A fresh two-channel tone at exactly the drawn peak frequency, through the same
            // filter settings.
            auto tone = vesk::test::makeTone (drawnHz, rate, length, 2, amplitude);
            play (tone);
            const auto heard = vesk::test::decibels (vesk::test::toneAmplitude (tone, 0, drawnHz, rate) / amplitude);

            // The drawn height must match what the filter plays at that frequency, and that must
            // be the expected peak level.
            EXPECT_NEAR (drawnDb, heard, 0.5) << "drawn at " << drawnHz << " Hz";
            EXPECT_NEAR (heard, c.peakDb, 0.3) << "drawn at " << drawnHz << " Hz: " << drawnDb << " dB";
        }
    }
}

// A refused IR says why under the waveform at the next tick, though no change message comes:
// the slot keeps playing what it had, and the label does not show that IR's length for it.
TEST_F (WindowRefresh, aRefusedIrShowsWhyItWasRefused)
{
    const vesk::test::ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("Too long.wav");
    ASSERT_TRUE (vesk::test::AudioFileBytes::writeTo (file, vesk::test::AudioFileBytes::plainWave (8000, 120001)));

    processor.prepareToPlay (768000.0, 256);
    processor.setIrPath (0, file.getFullPathName());
    // loadIR reports the refusal in its result.
    const auto result = processor.loadIR (0, true);
    ASSERT_TRUE (result.failed());

    // One tick shows the refusal, though no change message came.
    tick();
    auto& label = window->irNameLabels[0];
    // The label joins the file name and the load's error message, and its tooltip carries the same
    // full text.
    EXPECT_EQ (label.getText(), "Too long.wav not loaded: " + result.getErrorMessage());
    EXPECT_TRUE (label.getText().contains ("too long: 15.0 seconds")) << label.getText();
    EXPECT_EQ (label.getTooltip(), label.getText());
}

//==============================================================================
TEST_F (WindowRefresh, aTickWithNothingNewRepaintsNoTabLightNorFilterBox)
{
    // Hidden components ask for no repaint at all: the filter box shows on its page.
    processor.currentPage = Window::filtersPageIndex;
    // showPage makes the filters page the one shown, so the filter box is visible and could ask
    // for repaints.
    window->showPage();

    using vesk::test::RepaintCounter;
    // One counter for each tab light: EFFECTS, LFOs and FILTERS, in that order.
    RepaintCounter lights[] { RepaintCounter (window->tabLights[0]), RepaintCounter (window->tabLights[1]),
                              RepaintCounter (window->tabLights[2]) };
    RepaintCounter box (window->filterBoxes[0]);

    // Two ticks after the settled start: neither may repaint a light or the box.
    tick();
    tick();

    for (const auto& light : lights)
        EXPECT_EQ (light.count(), 0);

    EXPECT_EQ (box.count(), 0);

    // Flips a parameter either way around 0.5, so the change is real whatever its starting value.
    const auto flip = [] (juce::AudioProcessorParameter& p) { automate (p, p.getValue() >= 0.5f ? 0.0f : 1.0f); };
    // Phaser enable changes the EFFECTS light and Filter Enable IR1 changes the FILTERS light and
    // the box's fill. Nothing touches the LFOs light.
    flip (*processor.phaserParameters[Processor::effectEnable]);
    flip (filterParameter (Processor::filterEnableRow, 0));
    // Two ticks after the change: the first repaints each changed display once, and the second
    // must add nothing.
    tick();
    tick();

    EXPECT_EQ (lights[0].count(), 1) << "EFFECTS";
    EXPECT_EQ (lights[1].count(), 0) << "LFOs";
    EXPECT_EQ (lights[2].count(), 1) << "FILTERS";
    EXPECT_EQ (box.count(), 1) << "the dimmed fill, once";
}

TEST_F (IdleWindowRefresh, ticksRepaintNothingOnAnyPage)
{
    // With effects, filters and EQs on and a waveform shown. Every repaint that could reach the
    // screen passes through the window.
    automate (*processor.chorusParameters[Processor::effectEnable], 1.0f);
    automate (filterParameter (Processor::filterEnableRow, 0), 1.0f);
    automate (slotParameter (Processor::eqEnableRow, 0), 1.0f);
    window->waveformWindows[0]->thumbnail->setSource (*refreshMaterial (4000), false, 44100.0, 1.0f);

    vesk::test::RepaintCounter screen (*window);

    // Visits every page index and skips those the window has no page for.
    for (int page = 0; page < Window::numPageIndices; ++page)
    {
        if (window->pages[(size_t) page] == nullptr)
            continue;

        SCOPED_TRACE (testing::Message() << "page " << page);
        processor.currentPage = page;
        window->showPage();
        // Two rounds let the page settle into what it shows before counting starts.
        idleTicks (2); // the page's first ticks show what it holds

        // Counting starts only after the page has settled, so only the twenty idle rounds after it
        // are measured.
        screen.reset();
        idleTicks (20);
        EXPECT_EQ (screen.count(), 0) << "repainted " << screen.getAreas().getBounds().toString();
    }

    // What floats over the pages: the photo, the routing pop-up and the notification list.
    SCOPED_TRACE ("photo and pop-ups open");
    // The photo is shown through the processor flag and then applied to the window.
    processor.photoVisible = true; // not saved: the setting outlives the test
    window->applyPhotoVisibility();
    // The routing window is shown at full alpha along with the notification list, so both are on
    // screen for the idle rounds.
    window->routingWindow.setAlpha (1.0f);
    window->routingWindow.setVisible (true);
    window->notificationWindow.setVisible (true);
    idleTicks (2);

    screen.reset();
    idleTicks (20);
    EXPECT_EQ (screen.count(), 0) << "repainted " << screen.getAreas().getBounds().toString();
}

TEST_F (WindowRefresh, aChangeRepaintsWhatShowsItWithinOneTick)
{
    struct Case
    {
        const char* what;
        int page;
        std::function<void()> change;
        std::function<juce::Component&()> display;
        // Set only for the spectrum case, whose display changes on the spectroscope's own tick.
        bool spectroscopeTick = false;
    };

    const Case cases[] {
        { "automation of IR 1's gain: its knob", Window::browserPageIndex,
          [&] { automate (slotParameter (Processor::gainRow, 0), 0.9f); }, [&]() -> juce::Component& { return window->gainKnobs[0]; } },
        { "automation of the waveshaper's shape: its curve", Window::effectsPageIndex,
          [&] { automate (*processor.waveshaperParameters[Processor::waveshaperShape], 0.8f); },
          [&]() -> juce::Component& { return window->waveshaperMonitor; } },
        { "automation of IR 2's filter type: its curve", Window::filtersPageIndex,
          [&] { auto& type = filterParameter (Processor::filterTypeRow, 1); automate (type, type.convertTo0to1 (2.0f)); },
          [&]() -> juce::Component& { return window->filterBoxes[1]; } },
        { "audio in slot 1: its spectrum", Window::browserPageIndex,
          [&] {
              // Exactly one frame of noise is pushed into slot 1's feed.
              auto noise = vesk::test::makeNoise (2, SpectroscopeFeed::frameSize, 3);
              processor.spectroscopeFeeds[0].pushSamples (noise, noise.getNumSamples());
          },
          [&]() -> juce::Component& { return *processor.eqEditors[0]->spectroscope; }, true },
    };

    vesk::test::RepaintCounter screen (*window);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.currentPage = c.page;
        window->showPage();
        auto& spectroscope = *processor.eqEditors[0]->spectroscope;

        // Two rounds of window and spectroscope ticks settle the newly shown page before the
        // change.
        for (int i = 0; i < 2; ++i)
        {
            tick();
            spectroscope.timerCallback();
        }

        c.change();
        // Reset after the change, so only repaints asked for by the tick are counted.
        screen.reset();
        tick();

        if (c.spectroscopeTick)
            spectroscope.timerCallback();

        auto& display = c.display();

        // Walks up from the display to the window, requiring each level to be visible. A repaint
        // of something hidden could not show.
        for (auto* shown = &display; shown != window; shown = shown->getParentComponent())
            ASSERT_TRUE (shown->isVisible()) << "shown on its page";

        // The display's bounds, converted to window coordinates, must overlap some repainted area.
        EXPECT_TRUE (screen.getAreas().intersects (window->getLocalArea (&display, display.getLocalBounds())));
    }
}

TEST (WindowRefreshFirstTick, movesNothingTheBuildPlaced)
{
    // Building the editor needs a display, so the test is skipped without one.
    if (! vesk::test::hasDisplay())
        GTEST_SKIP() << "no X display";

    Processor processor;
    std::unique_ptr<VeskConvolver2ProcessorEditor> editor (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& window = *editor->getWindow();
    // The real refresh timer is stopped, so the only refresh is the call made below.
    window.refreshTicks.stopTimer();

    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        bool visible;
    };

    std::vector<Placed> before;

    // Records each direct child's bounds and visibility as the build left them.
    for (auto* child : window.getChildren())
        before.push_back ({ child, child->getBounds(), child->isVisible() });

    // Records the build's fill state for both filter boxes, for comparison after the first tick.
    const bool fillsBefore[] { window.filterBoxes[0].fillIsCurveColour, window.filterBoxes[1].fillIsCurveColour };

    // The first refresh after the build.
    window.timerCallback (Window::refreshTimerId);

    for (size_t s = 0; s < 2; ++s)
        EXPECT_EQ (window.filterBoxes[s].fillIsCurveColour, fillsBefore[s]) << "filter box " << s + 1 << " opens in its colour";

    for (const auto& placed : before)
    {
        SCOPED_TRACE (placed.component->getTitle() + " " + placed.component->getName() + " " + typeid (*placed.component).name());
        EXPECT_EQ (placed.component->getBounds(), placed.bounds);

        // The information line gives way to the refresh's rule: its setting is off.
        if (placed.component != &window.additionalInfoLabel)
        {
            EXPECT_EQ (placed.component->isVisible(), placed.visible);
        }
    }

    // With its setting off, the first refresh hides the information line.
    EXPECT_FALSE (window.additionalInfoLabel.isVisible());
}
