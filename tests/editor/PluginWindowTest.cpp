/*
 * Opens the plug-in's editor from a processor and checks the window it holds: which parameter each
 * control is bound to, where parts sit, how page tabs, slot tabs, the IR link and the photo switch
 * what is visible, and how the editor turns sizes into a scale that it shows, saves and restores.
 * The EditorWindow fixture owns the editor in a unique_ptr: openEditor asks the processor for one
 * and closeEditor destroys it, so tests that close and reopen see only what the processor kept.
 * The expected name lists are built here and compared in order against the window's bound
 * controls. HostFrame stands in for a host's top-level around the editor, so the tests can check
 * how a resize waits for the host's answer.
 */
#include "editor/VeskConvolver2ProcessorEditor.h"

#include "MenuTestSupport.h"
#include "editor/OptionsMenu.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/FifoGuard.h"
#include "support/TestHelpers.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The editor's window: what it builds and binds, where it places it, how it switches pages,
// slots and the photo, and how the editor scales it and keeps its size.

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Window = VeskConvolver2PluginWindow;
using vesk::test::pumpUntil;

// LFO suffixes in binding order, shared by the knob and button lists so both walk the four LFOs
// alike: IR1-A, then IR2-A, then IR1-B, then IR2-B.
const char* const lfoSuffixes[] { "IR1-A", "IR2-A", "IR1-B", "IR2-B" };

/** The parameter names of the window's bound knobs, buttons and boxes in binding order, written
    out from the design's tables rather than from the processor's. */
juce::StringArray expectedKnobNames()
{
    // The order matters as much as the names: EXPECT_EQ on two StringArrays compares position by
    // position, so a right name in the wrong place fails.
    juce::StringArray names;

    // Slot-major, so all twelve slot-1 names come first ("Pre-Delay 1" through "Output 1"), then
    // the same twelve for slot 2. The trailing space sits in each base name, so only the digit is
    // appended.
    for (const auto* slot : { "1", "2" })
        for (const auto* base : { "Pre-Delay ", "Gain ", "Pitch ", "Start ", "End ", "Fade In ", "Fade In Curve ", "Fade Out ",
                                  "Fade Out Curve ", "Balance ", "Mix ", "Output " })
            names.add (juce::String (base) + slot);

    // Two names per LFO, rate before amount, eight in all, e.g. "LFO Rate IR1-A" then "LFO Amount
    // IR1-A".
    for (const auto* suffix : lfoSuffixes)
    {
        names.add (juce::String ("LFO Rate ") + suffix);
        names.add (juce::String ("LFO Amount ") + suffix);
    }

    // Effect-major: four Chorus names, then four Phaser names; here the space belongs to the
    // effect string, giving "Chorus Rate".
    for (const auto* effect : { "Chorus ", "Phaser " })
        for (const auto* knob : { "Rate", "Depth", "Feedback", "Mix" })
            names.add (juce::String (effect) + knob);

    names.addArray ({ "Compressor Threshold", "Compressor Ratio", "Compressor Attack", "Compressor Release",
                      "Waveshaper Shape", "Waveshaper Ceiling", "Waveshaper Mix" });

    // No space before the slot digit here, so the names read "Filter Cutoff IR1", and all three
    // slot-1 names come before slot 2's.
    for (const auto* slot : { "1", "2" })
        for (const auto* base : { "Filter Cutoff IR", "Filter Resonance IR", "Filter Mode IR" })
            names.add (juce::String (base) + slot);

    // In total 24 + 8 + 8 + 7 + 6 + 2 = 55 names, matched against the window's boundKnobs.
    names.addArray ({ "Dry", "Wet" });
    return names;
}

juce::StringArray expectedButtonNames()
{
    // Seventeen names in all: three bypasses, an Enable and a Sync per LFO (eight), then six
    // enables.
    juce::StringArray names { "Bypass", "IR Bypass 1", "IR Bypass 2" };

    for (const auto* suffix : lfoSuffixes)
    {
        names.add (juce::String ("LFO Enable ") + suffix);
        names.add (juce::String ("LFO Sync ") + suffix);
    }

    names.addArray ({ "Chorus Enable", "Phaser Enable", "Compressor Enable", "Waveshaper Enable", "Filter Enable IR1", "Filter Enable IR2" });
    return names;
}

juce::StringArray expectedBoxNames()
{
    // Seven names: the mode box, one destination box per LFO, and the two filter type boxes.
    juce::StringArray names { "Convolution Mode" };

    for (const auto* suffix : lfoSuffixes)
        names.add (juce::String ("LFO Destination ") + suffix);

    names.addArray ({ "Filter Type IR1", "Filter Type IR2" });
    return names;
}

// Works for any control type that has a parameter pointer. A control with no parameter becomes
// "(unbound)" in its own place, so it shows up as a mismatch in the comparison instead of being
// skipped.
template <typename Control>
juce::StringArray boundNames (const juce::Array<Control*>& controls)
{
    juce::StringArray names;

    // getName (50) asks for at most 50 characters, which is longer than every expected name.
    for (const auto* control : controls)
        names.add (control->parameter != nullptr ? control->parameter->getName (50) : juce::String ("(unbound)"));

    return names;
}

/** The plug-in's frame as a VST3 host sees it: a top-level that holds the editor at its size
    and that only the host resizes, handing the size down. */
struct HostFrame : public juce::Component
{
    // The editor is the frame's only child, so it is child 0, which resized depends on.
    explicit HostFrame (juce::Component& editor)
    {
        addAndMakeVisible (editor);
        // The frame starts at the editor's current size, as a host would when the editor first
        // opens.
        setSize (editor.getWidth(), editor.getHeight());
    }

    void resized() override
    {
        // While the frame is answering a request, its own new size is not pushed down. The editor
        // keeps the size it asked for and the frame keeps the answer, which is the gap the scaling
        // tests look at.
        if (auto* child = getChildComponent (0); child != nullptr && ! answering)
            child->setBounds (getLocalBounds());
    }

    /** A host that answers the editor's request inside it, with a size of its own: the frame
        hands no size down while the request lasts. */
    void childBoundsChanged (juce::Component*) override
    {
        // An answer left at the origin stands for a host that says nothing: the frame keeps its
        // size and the editor keeps its own.
        if (answer.isOrigin())
            return;

        // The ScopedValueSetter puts answering back to false when this block ends, so later sizes
        // the frame takes are handed down again.
        const juce::ScopedValueSetter<bool> inRequest (answering, true);
        setSize (answer.x, answer.y);
    }

    // The size the host answers every editor request with, or the origin for no answer.
    juce::Point<int> answer;
    bool answering = false;
};

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test here opens a real editor, which needs an X display.
        if (! vesk::test::hasDisplay())
            GTEST_SKIP() << "no X display";
    }

    void TearDown() override
    {
        closeEditor();
    }

    // Each call asks the processor for a new editor and the fixture takes ownership of it. The
    // returned window reference lasts only until closeEditor or the next openEditor.
    Window& openEditor()
    {
        editor.reset (dynamic_cast<VeskConvolver2ProcessorEditor*> (processor.createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor->getWindow();
    }

    // Destroying the editor leaves the processor's page, slot, scale and photo path in place,
    // which is what the reopen tests read back.
    void closeEditor() { editor.reset(); }

    /** A click as the button's own mouse handling makes it: toggles a toggling button, then
        tells the listeners. */
    static void click (juce::Button& button) { EXPECT_TRUE (vesk::test::clickAndWait (button)); }

    // The processor is declared before the editor, so even without TearDown the editor would be
    // destroyed before the processor it refers to.
    Processor processor;
    std::unique_ptr<VeskConvolver2ProcessorEditor> editor;
};

// On an empty group both allVisible and noneVisible return true, as std::all_of and std::none_of
// do on an empty range.
bool allVisible (const juce::Array<juce::Component*>& group)
{
    return std::all_of (group.begin(), group.end(), [] (auto* c) { return c->isVisible(); });
}

bool noneVisible (const juce::Array<juce::Component*>& group)
{
    return std::none_of (group.begin(), group.end(), [] (auto* c) { return c->isVisible(); });
}
} // namespace

//==============================================================================
TEST_F (EditorWindow, bindsEveryControlToTheParameterOfItsPlace)
{
    auto& window = openEditor();

    // Each of the three kinds is checked as a whole list, so one missing or extra binding shifts
    // and fails all later positions.
    EXPECT_EQ (boundNames (window.boundKnobs), expectedKnobNames());
    EXPECT_EQ (boundNames (window.boundButtons), expectedButtonNames());
    EXPECT_EQ (boundNames (window.boundBoxes), expectedBoxNames());

    // Each control shows its parameter's value from the start.
    for (auto* knob : window.boundKnobs)
    {
        // The tolerance is half the knob's interval plus a small margin, because the knob snaps to
        // its steps: with an interval of 0.01, any value within 0.005001 of the parameter passes.
        EXPECT_NEAR (knob->getValue(), knob->parameter->getValue(), knob->getInterval() / 2.0 + 1e-6) << knob->parameterName;
    }

    for (auto* button : window.boundButtons)
        EXPECT_EQ (button->getToggleState(), button->parameter->getValue() > 0.5f) << button->getTitle();

    // Combo box item IDs start at 1, so the selected ID minus one is the choice index. It is
    // compared with the parameter's plain value, rounded, which comes from its normalised value.
    for (auto* box : window.boundBoxes)
        EXPECT_EQ (box->getSelectedId() - 1, juce::roundToInt (box->parameter->plainValueFor (box->parameter->getValue())))
            << box->parameter->getName (50);
}

TEST_F (EditorWindow, placesControlsOnTheDesignGrid)
{
    auto& window = openEditor();

    // One case per part: a name for the failure message, the component itself, and its bounds in
    // design pixels at scale 1.
    struct Case
    {
        const char* what;
        juce::Component& control;
        juce::Rectangle<int> bounds;
    };

    // Bounds are relative to each part's parent. The IR 2 tab starts at x 109, one pixel inside
    // the IR 1 tab's right edge at 110.
    const Case cases[] {
        { "IR 1 tab", window.irTabs[0], { 10, 54, 100, 30 } },
        { "IR 2 tab", window.irTabs[1], { 109, 54, 100, 30 } },
        { "BROWSER tab", window.pageTabs[0], { 293, 54, 100, 30 } },
        { "SETTINGS tab", window.pageTabs[7], { 986, 54, 100, 30 } },
        { "IR link", window.irLinkButton, { 214, 54, 30, 30 } },
        { "IR 1 bypass", window.irBypassButtons[0], { 16, 58, 20, 20 } },
        { "IR 2 bypass", window.irBypassButtons[1], { 115, 58, 20, 20 } },
        { "Pre-Delay 1", window.preDelayKnobs[0], { 20, 324, 80, 80 } },
        { "Fade In Curve 2", window.fadeKnobs[1][1], { 591, 340, 43, 43 } },
        { "Output 1", window.outputKnobs[0], { 999, 324, 80, 80 } },
        { "Dry", window.dryKnob, { 890, 198, 80, 80 } },
        { "Wet", window.wetKnob, { 990, 198, 80, 80 } },
        { "mode box", window.convolutionModeBox, { 878, 157, 200, 21 } },
        { "LFO IR2-A rate", window.lfoRateKnobs[1], { 669, 458, 80, 80 } },
        { "LFO IR1-B sync", window.lfoSyncButtons[2], { 230, 619, 45, 23 } },
        { "LFO IR2-B destination", window.lfoDestinationBoxes[3], { 833, 618, 120, 22 } },
        { "Chorus Enable", window.chorusEnableButton, { 15, 442, 20, 20 } },
        { "Waveshaper Shape", window.waveshaperKnobs[0], { 717, 589, 80, 80 } },
        { "Filter Mode IR1", window.filterModeKnobs[0], { 365, 622, 50, 19 } },
        { "Filter Type IR2", window.filterBoxes[1], { 584, 499, 218, 127 } },
        { "previous preset", window.prevPresetButton, { 412, 11, 21, 12 } },
        { "next preset", window.nextPresetButton, { 412, 25, 21, 12 } },
        { "preset selector", window.presetBox, { 433, 11, 202, 25 } },
        { "save", window.savePresetButton, { 636, 11, 31, 25 } },
        { "delete", window.deletePresetButton, { 668, 11, 31, 25 } },
        { "randomizer", window.randomizerButton, { 700, 11, 31, 25 } },
        { "notifications", window.notificationsButton, { 987, 14, 20, 20 } },
        { "options", window.optionsButton, { 1017, 14, 20, 20 } },
        { "bypass", window.bypassButton, { 1047, 14, 20, 20 } },
        { "photo", window.photoComponent, { 12, 92, 411, 184 } },
        { "SPACE SIM page", window.simulatorPage, { 10, 438, 1079, 254 } },
        { "BROWSER page", window.browserWrapper, { 10, 438, 1080, 262 } },
        { "EXPORT page", window.exportPage, { 10, 438, 1079, 254 } },
        { "SETTINGS page", window.settingsPage, { 10, 438, 1079, 254 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control.getBounds(), c.bounds) << c.what;

    // Every bound knob's padlock sits 2 pixels inside its corner, in the knob's parent.
    for (auto* knob : window.boundKnobs)
    {
        // The padlock is the knob's sibling in the window, not its child, so its bounds are in
        // window coordinates: Pre-Delay 1 at (20, 324) puts its 13 x 13 padlock at (22, 326).
        EXPECT_EQ (knob->lockOverlay.getParentComponent(), &window);
        EXPECT_EQ (knob->lockOverlay.getBounds(), juce::Rectangle<int> (knob->getX() + 2, knob->getY() + 2, 13, 13));
    }

    // filterModeLabels is indexed by slot, then by caption position; in slot 1, the caption in
    // position 1 reads "IR".
    const auto& modeLabels = window.filterModeLabels[0];
    EXPECT_EQ (modeLabels[0]->getBounds(), juce::Rectangle<int> (341, 609, 45, 12));
    EXPECT_EQ (modeLabels[1]->getText(), "IR");
    // Section titles follow the order of lfoSuffixes, so index 1 is the IR2-A panel.
    EXPECT_EQ (window.sectionTitleLabels[1]->getText(), "IR 2 - LFO A");
}

TEST_F (EditorWindow, pageTabsShowTheirPageAndNoOther)
{
    auto& window = openEditor();

    for (int tab = 0; tab < Window::numPageTabs; ++tab)
    {
        // Tab positions and page indices can differ, so the expected page comes from pageForTab,
        // not from the tab's index.
        const auto page = Window::pageForTab (tab);
        SCOPED_TRACE (window.pageTabs[(size_t) tab].getButtonText().toStdString());

        // Clicking goes through the button's own handling, so the toggle and the window's listener
        // both run as they would for a user.
        click (window.pageTabs[(size_t) tab]);

        EXPECT_EQ (processor.currentPage, page);
        // Each of the three groups is visible exactly when its own page is the current one, and
        // hidden on every other tab.
        EXPECT_EQ (allVisible (window.componentGroups[Window::lfoGroup]), page == Window::lfoPageIndex);
        EXPECT_EQ (allVisible (window.componentGroups[Window::effectsGroup]), page == Window::effectsPageIndex);
        EXPECT_EQ (allVisible (window.componentGroups[Window::filtersGroup]), page == Window::filtersPageIndex);

        // The tabs act as a radio group: after each click, exactly one tab is toggled on.
        for (int other = 0; other < Window::numPageTabs; ++other)
            EXPECT_EQ (window.pageTabs[(size_t) other].getToggleState(), other == tab);

        for (int index = 0; index < Window::numPageIndices; ++index)
        {
            // Some page indices have no component placed in the window; those entries are null and
            // are skipped.
            if (auto* placed = window.pages[(size_t) index])
            {
                EXPECT_EQ (placed->isVisible(), index == page) << "page " << index;
            }
        }
    }

    // Clicking the current tab keeps its page.
    click (window.pageTabs[3]);
    // A second click on the already selected tab must not toggle it off and leave no page showing.
    click (window.pageTabs[3]);
    EXPECT_TRUE (window.pageTabs[3].getToggleState());
    EXPECT_TRUE (allVisible (window.componentGroups[Window::lfoGroup]));
}

TEST_F (EditorWindow, theBrowserOpensEnlargedWhenItWasLeftSo)
{
    // A stored browserSize of 1 opens the browser taller: it starts at y 316 instead of 438 and is
    // 384 high instead of 262, so its bottom edge stays at 700 either way.
    processor.browserSize = 1;
    auto& window = openEditor();
    EXPECT_EQ (window.browserWrapper.getBounds(), juce::Rectangle<int> (10, 316, 1080, 384));

    // Enlarged, it lies over the IR slots' knobs and their captions.
    const auto browserIndex = window.getIndexOfChildComponent (&window.browserWrapper);
    // A higher child index is painted later, so the enlarged browser covers the knobs and captions
    // behind it.
    EXPECT_GT (browserIndex, window.getIndexOfChildComponent (&window.preDelayKnobs[0]));
    EXPECT_GT (browserIndex, window.getIndexOfChildComponent (window.captionLabels[0]));
}

TEST_F (EditorWindow, theGeneratorPageTakesAndGivesBackTheStoredValues)
{
    auto& window = openEditor();
    EXPECT_EQ (window.generatorPage.getBounds(), juce::Rectangle<int> (10, 438, 1079, 254));
    EXPECT_EQ (window.generatorPage.getParameterValues(), processor.generatorValues);

    auto changed = processor.generatorValues;
    // The first value is moved to the other side of 0.5, so it differs from the stored value
    // whatever that value is.
    changed.set (0, changed[0] > 0.5f ? 0.25f : 0.75f);
    window.generatorPage.setParameterValues (changed);
    // The expected values are read back from the page rather than taken from the changed array,
    // because the page may keep them in its own form.
    const auto expected = window.generatorPage.getParameterValues();
    ASSERT_NE (expected, processor.generatorValues);

    // The save message is what copies the page's values into the processor; before it, the
    // processor still holds the old ones.
    window.actionListenerCallback (IRGenerator::saveParametersMessage);
    EXPECT_EQ (processor.generatorValues, expected);
}

TEST_F (EditorWindow, settingsReachTheViewsKnobsAndBrowser)
{
    auto& window = openEditor();
    // At default settings the browser waits 700 ms after a selection.
    EXPECT_EQ (window.browserWrapper.browser.selectionDebounceMs, 700);

    processor.showFadeCurves = ! processor.showFadeCurves;
    processor.updateParametersOnMouseRelease = true;
    processor.presetLoadBuffering = true;
    // A synchronous message, so the window has applied the settings before the next line and no
    // message pumping is needed.
    window.settingsPage.sendSynchronousChangeMessage();

    EXPECT_EQ (window.waveformWindows[1]->thumbnail->getInner().showFades, processor.showFadeCurves);
    // With both flags on, the debounce rises to 1050 ms, 350 more than the default.
    EXPECT_EQ (window.browserWrapper.browser.selectionDebounceMs, 1050);
}

TEST_F (EditorWindow, theExportPageNamesTheShownSlot)
{
    // The export page is already current when the editor opens, so switching slots is what has to
    // re-title it.
    processor.currentPage = Window::exportPageIndex;
    auto& window = openEditor();
    click (window.irTabs[1]);

    ASSERT_NE (window.exportPage.titleLabel, nullptr);
    EXPECT_EQ (window.exportPage.titleLabel->getText(), "IMPULSE RESPONSE EXPORT - IR 2");
}

TEST_F (EditorWindow, aRenderedRoomIsRequestedForItsSlot)
{
    const vesk::test::ScopedTempFolder folder;
    const auto rendered = folder.get().getChildFile ("room.wav");
    ASSERT_TRUE (rendered.replaceWithText ("stands for a render"));

    auto& window = openEditor();
    // Slot index 1 is IR 2; the file is named for that slot only.
    window.loadRenderedIr (1, rendered, RenderedIrFile::Destination::givenFile);

    EXPECT_EQ (processor.getIrPath (1), rendered.getFullPathName());
    EXPECT_EQ (processor.irHandOver.getState (1), IrHandOver::State::requested);
    // Each slot has its own waveform timer id; the one for slot 1 starts so its view can catch up
    // with the new file.
    EXPECT_TRUE (window.isTimerRunning (Window::waveformTimerIds[1]));
    EXPECT_EQ (processor.getIrPath (0), juce::String());

    // With no render to offer, the page's message asks for nothing.
    window.changeListenerCallback (&window.simulatorPage);
    EXPECT_EQ (processor.getIrPath (0), juce::String());
}

TEST_F (EditorWindow, aPressOnTheBackgroundClosesTheRoutingPopUp)
{
    auto& window = openEditor();
    // The editor is put on the desktop and shown so the mouse events below reach real components.
    editor->addToDesktop (0);
    editor->setVisible (true);

    window.routingBackdrop.setVisible (true);
    window.routingWindow.setVisible (true);

    // A press on a control is not a press on the background.
    window.mouseDown (vesk::test::pressAt (window.irTabs[0], { 5.0f, 5.0f }));
    EXPECT_TRUE (window.routingWindow.isVisible());

    // The point at x 5 lies left of every placed part, all of which start at x 10 or more, so it
    // is background.
    window.mouseDown (vesk::test::pressAt (window, { 5.0f, 680.0f }));
    // The pop-up and its backdrop close after the press, not during it, so the test pumps messages
    // until both are hidden.
    EXPECT_TRUE (pumpUntil ([&window] { return ! window.routingWindow.isVisible() && ! window.routingBackdrop.isVisible(); }));
}

TEST_F (EditorWindow, slotTabsAndIrLinkShowTheGroupsOfTheirSlot)
{
    struct Case
    {
        bool link;
        int slot;
        // Group order matches the window's componentGroups indices 0 to 3.
        std::array<bool, 4> groups; // IR 1, IR 2, IR 1 knobs, IR 2 knobs
    };

    // With link on, IR 2 shows its own panel but slot 1's knob group, because both slots then
    // share IR 1's knobs.
    const Case cases[] {
        { false, 0, { true, false, true, false } },
        { false, 1, { false, true, false, true } },
        { true, 0, { true, false, true, false } },
        { true, 1, { false, true, true, false } }, // IR 2 shows IR 1's linked knobs
    };

    auto& window = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("link ") + (c.link ? "on" : "off") + ", IR " + juce::String (c.slot + 1));

        // The link is clicked only when it differs from what the case needs, since each case
        // starts from the state the previous one left.
        if (window.irLinkButton.getToggleState() != c.link)
            click (window.irLinkButton);

        click (window.irTabs[(size_t) c.slot]);

        // The link parameter counts as on from 0.5 upward.
        EXPECT_EQ (processor.irLinkParameter->getValue() >= 0.5f, c.link);
        EXPECT_EQ (processor.currentIrSlot, c.slot);

        for (int g = 0; g < 4; ++g)
        {
            EXPECT_EQ (allVisible (window.componentGroups[(size_t) g]), c.groups[(size_t) g]) << "group " << g;
            // Checking both allVisible and noneVisible means a group that is only partly shown
            // fails either way.
            EXPECT_EQ (noneVisible (window.componentGroups[(size_t) g]), ! c.groups[(size_t) g]) << "group " << g;
        }

        for (int s = 0; s < 2; ++s)
        {
            // Output knobs follow the shown slot even with link on, unlike the linked knob groups.
            EXPECT_EQ (window.outputKnobs[(size_t) s].isVisible(), s == c.slot);
            EXPECT_EQ (window.irTabs[(size_t) s].getToggleState(), s == c.slot);
        }
    }
}

TEST_F (EditorWindow, photoCoversTheWaveformViewsOfEverySlot)
{
    auto& window = openEditor();
    // The toggle both sets the processor's photoVisible flag and shows the photo.
    click (window.photoToggle);
    ASSERT_TRUE (processor.photoVisible);

    // Switching to slot 1, then 0, then 1 checks both directions: no slot change brings a waveform
    // view back over the photo.
    for (auto slot : { 1, 0, 1 })
    {
        click (window.irTabs[(size_t) slot]);
        EXPECT_FALSE (window.waveformWindows[0]->isVisible());
        EXPECT_FALSE (window.waveformWindows[1]->isVisible());
        EXPECT_TRUE (window.photoComponent.isVisible());
    }

    click (window.photoToggle);
    EXPECT_FALSE (processor.photoVisible);
    EXPECT_FALSE (window.photoComponent.isVisible());
    EXPECT_FALSE (window.waveformWindows[0]->isVisible());
    // With the photo gone, only the shown slot's view appears, and the last tab clicked was IR 2.
    EXPECT_TRUE (window.waveformWindows[1]->isVisible());
}

TEST_F (EditorWindow, aPhotoThatDoesNotDecodeShowsTheDefaultPhoto)
{
    const vesk::test::ScopedTempFolder folder;
    const auto damaged = folder.get().getChildFile ("cover.jpg");
    // A .jpg name with text inside, so decoding the file fails.
    ASSERT_TRUE (damaged.replaceWithText ("not a picture"));

    auto& window = openEditor();
    // The default photo's width over height; the ASSERT makes sure a default picture was loaded
    // before it is compared.
    const auto defaultRatio = (double) window.defaultPhoto.getWidth() / (double) window.defaultPhoto.getHeight();
    ASSERT_GT (defaultRatio, 0.0);

    processor.photoFile = damaged.getFullPathName();
    // reloadPhoto reads the processor's photoFile again, and on a failed decode falls back to the
    // default photo and its ratio.
    window.reloadPhoto();

    EXPECT_DOUBLE_EQ (window.photoComponent.aspectRatio, defaultRatio);
    EXPECT_EQ (window.photoComponent.photo.getWidth(), window.defaultPhoto.getWidth());

    // "Unload Image" twice: the second time there is nothing left to do.
    window.photoComponent.handleMenuResult (PhotoComponent::unloadImageItem);
    // Unloading clears both the processor's stored path and the window's record of what it loaded.
    EXPECT_TRUE (processor.photoFile.isEmpty());
    EXPECT_TRUE (window.loadedPhotoPath.isEmpty());
    window.photoComponent.handleMenuResult (PhotoComponent::unloadImageItem);
    EXPECT_DOUBLE_EQ (window.photoComponent.aspectRatio, defaultRatio);
}

// The photo path comes from presets, host projects, snapshots and clipboard texts: when it names
// a FIFO or a device the editor still opens at once (nothing waits on the FIFO) and shows the
// default photo.
TEST_F (EditorWindow, opensAtOnceWhateverThePhotoPathNames)
{
    const vesk::test::ScopedTempFolder folder;
    const auto fifo = folder.get().getChildFile ("cover.jpg");
    // A named pipe: opening it for reading blocks until some writer opens it, so any read of the
    // photo path would hang the open.
    ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toStdString()));

    // A bank preset's relative photo path that climbs out of the bank to /dev.
    const auto preset = folder.get().getChildFile ("Bank/Climbing.mvp");
    {
        auto document = processor.getPresetXML (false);
        // One "../" per slash in the bank folder's absolute path is enough to climb to the root:
        // for /tmp/x/Bank that is "../../../", which with "dev/zero" resolves to /dev/zero.
        auto climb = juce::String::repeatedString ("../", preset.getParentDirectory().getFullPathName().retainCharacters ("/").length());
        document->getChildByName ("STATE")->setAttribute ("PhotoFile", climb + "dev/zero");
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        // A preset whose photo path is relative to its own folder, written through the processor's
        // own preset XML.
        ASSERT_TRUE (document->writeTo (preset));
    }

    struct Case { const char* name; std::function<void()> choosePhoto; juce::String photoPath; };
    const Case cases[] {
        { "a FIFO", [&] { processor.photoFile = fifo.getFullPathName(); }, fifo.getFullPathName() },
        { "a preset's path climbing to /dev/zero", [&] { processor.loadPresetFile (preset.getFullPathName()); }, "/dev/zero" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        closeEditor();
        c.choosePhoto();
        // In the preset case the processor holds the resolved "/dev/zero", not the relative text,
        // so the path is resolved against the bank folder at load.
        ASSERT_EQ (processor.photoFile, c.photoPath);

        Window* window = nullptr;
        // The editor is opened inside the helper, which is given the FIFO's path and reports
        // whether the open returned.
        EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(), [&] { window = &openEditor(); }));
        ASSERT_NE (window, nullptr);
        // loadedPhotoPath records the path that was asked for, even though what is shown is the
        // default photo.
        EXPECT_EQ (window->loadedPhotoPath, c.photoPath);
        EXPECT_EQ (window->photoComponent.photo.getWidth(), window->defaultPhoto.getWidth());
        EXPECT_DOUBLE_EQ (window->photoComponent.aspectRatio,
                          (double) window->defaultPhoto.getWidth() / (double) window->defaultPhoto.getHeight());
    }
}

TEST_F (EditorWindow, reopensOnThePageSlotAndSizeItWasClosedWith)
{
    // All three are set on the processor before opening, since the editor reads them when it
    // opens.
    processor.currentPage = Window::filtersPageIndex;
    processor.currentIrSlot = 1;
    processor.uiScale = 1.0;

    {
        auto& window = openEditor();
        EXPECT_TRUE (window.pageTabs[4].getToggleState());      // FILTERS
        EXPECT_TRUE (window.irTabs[1].getToggleState());
        EXPECT_TRUE (allVisible (window.componentGroups[Window::filtersGroup]));
        EXPECT_TRUE (allVisible (window.componentGroups[Window::slot2KnobGroup]));

        // 825 x 525 is 0.75 of the 1100 x 700 design, so the scale stored is 0.75.
        editor->setSize (825, 525);
        EXPECT_DOUBLE_EQ (processor.uiScale, 0.75);
        click (window.pageTabs[3]);                              // LFOs
        click (window.irTabs[0]);
        closeEditor();
    }

    auto& window = openEditor();
    // Reopening at the stored 0.75 gives back the same 825 x 525 pixels, with the window drawn
    // through a 0.75 transform.
    EXPECT_EQ (editor->getWidth(), 825);
    EXPECT_EQ (editor->getHeight(), 525);
    EXPECT_FLOAT_EQ (window.getTransform().mat00, 0.75f);
    EXPECT_TRUE (window.pageTabs[3].getToggleState());
    EXPECT_TRUE (window.irTabs[0].getToggleState());
    EXPECT_TRUE (allVisible (window.componentGroups[Window::lfoGroup]));
}

TEST_F (EditorWindow, reopensAtTheSizeAHostGaveIt)
{
    // Sizes on the locked aspect ratio, rounded as hosts round them; kept as a scale, they must
    // come back as the same pixels.
    const juce::Point<int> sizes[] { { 1147, 730 }, { 1001, 637 }, { 577, 367 }, { 2000, 1273 }, { 825, 525 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.toString());
        // Each size starts from scale 1, so no case inherits the one before it.
        processor.uiScale = 1.0;
        openEditor();
        editor->setSize (size.x, size.y);
        closeEditor();

        openEditor();
        EXPECT_EQ (editor->getWidth(), size.x);
        EXPECT_EQ (editor->getHeight(), size.y);
        closeEditor();
    }
}

TEST_F (EditorWindow, resizingScalesTheWindowAndSavesOnceAfterADelay)
{
    processor.uiScale = 1.0;
    openEditor();
    // Reads the saved scale from the global settings file, or -1 when none is stored.
    const auto savedScale = []
    {
        kestra::GlobalSettings file;
        return file.getProductDouble ("WindowSize", -1.0);
    };

    // Opening starts the deferred save.
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), VeskConvolver2ProcessorEditor::saveDelayMs);
    // Calling the timer callback directly runs the deferred save now, with no wait.
    editor->timerCallback();
    EXPECT_FALSE (editor->isTimerRunning());
    EXPECT_DOUBLE_EQ (savedScale(), 1.0);

    editor->setSize (825, 525);
    EXPECT_DOUBLE_EQ (processor.uiScale, 0.75);
    EXPECT_FLOAT_EQ (editor->getWindow()->getTransform().mat00, 0.75f);
    EXPECT_EQ (editor->getTimerInterval(), VeskConvolver2ProcessorEditor::saveDelayMs);

    // More steps of the same drag wait for the same save.
    editor->setSize (990, 630);
    EXPECT_DOUBLE_EQ (processor.uiScale, 0.9);
    EXPECT_EQ (editor->getTimerInterval(), VeskConvolver2ProcessorEditor::saveDelayMs);
    editor->setSize (825, 525);
    // Every resize restarts the delay, so the file still holds 1.0 until the timer finally fires.
    EXPECT_DOUBLE_EQ (savedScale(), 1.0);

    editor->timerCallback();
    EXPECT_FALSE (editor->isTimerRunning());
    EXPECT_DOUBLE_EQ (savedScale(), 0.75);

    // Sizes beyond the limits: the constrainer keeps the editor inside, the scale stays 0.5..2.
    editor->setSize (3000, 3000 * 700 / 1100);
    EXPECT_LE (processor.uiScale, 2.0);
    // 100 x 64 is far below half the design size.
    editor->setSize (100, 64);
    EXPECT_GE (processor.uiScale, 0.5);
}

TEST_F (EditorWindow, inAHostsFrameANewSizeShowsOnceTheHostMadeRoomForIt)
{
    processor.uiScale = 1.0;
    auto& window = openEditor();
    const auto scale = [&window] { return window.getTransform().mat00; };

    // Inside the frame the editor is no longer a top-level, which is what makes it wait for the
    // host.
    HostFrame frame { *editor };

    struct Case
    {
        const char* what;
        juce::Point<int> editorSize, hostSize;
        bool hostAnswers, waits;
        float shownBefore, shownAfter;
    };

    // Traced through: 1375 is 1.25 x 1100 and shows only after the frame grows; 825 fits in the
    // frame and shows at once; a request for 1100 answered with 990 x 630 shows 0.9; an unanswered
    // 1375 keeps the 0.9 already shown.
    const Case cases[] {
        { "the editor grows: the host grows the frame later", { 1375, 875 }, { 1375, 875 }, true, true, 1.0f, 1.25f },
        { "the editor shrinks: it fits in the frame and shows at once", { 825, 525 }, { 825, 525 }, true, false, 0.75f, 0.75f },
        { "the host makes room for another size: the window takes that", { 1100, 700 }, { 990, 630 }, true, true, 0.75f, 0.9f },
        { "the host answers nothing: the window keeps what it showed", { 1375, 875 }, {}, false, true, 0.9f, 0.9f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->setSize (c.editorSize.x, c.editorSize.y);
        EXPECT_FLOAT_EQ (scale(), c.shownBefore) << "nothing shows at a scale the host has not made room for";
        EXPECT_EQ (editor->isScaleWaitingForHost(), c.waits);

        if (c.hostAnswers)
        {
            // The frame's setSize plays the host's answer, and the frame's resized hands that size
            // down to the editor.
            frame.setSize (c.hostSize.x, c.hostSize.y);
            EXPECT_FLOAT_EQ (scale(), c.shownAfter);
            EXPECT_FALSE (editor->isScaleWaitingForHost());
            // Once answered, the editor fills the frame exactly, whatever size it asked for.
            EXPECT_EQ (editor->getBounds(), frame.getLocalBounds());
        }
    }

    // A size the host hands down shows at once.
    frame.setSize (1650, 1050);
    EXPECT_FLOAT_EQ (scale(), 1.5f);
    EXPECT_FALSE (editor->isScaleWaitingForHost());

    // Out of the frame, the editor is its own top-level again: its sizes show at once.
    frame.removeChildComponent (editor.get());
    editor->setSize (825, 525);
    EXPECT_FLOAT_EQ (scale(), 0.75f);
}

TEST_F (EditorWindow, inAHostsFrameThatKeepsItsSizeTheWholeWindowShowsAtTheSizeSaved)
{
    // Hosts that never resize the frame for a size the editor gives itself (they answer the
    // request with no new size, or refuse it): what shows is whole, in reach, ticked and saved.
    kestra::ControlTimers::ManualClock clock;
    const auto savedScale = []
    {
        kestra::GlobalSettings file;
        return file.getProductDouble ("WindowSize", -1.0);
    };

    struct Case
    {
        const char* what;
        double openedAt;
        const char* picked;
        juce::Point<int> hostAnswer;
        bool waitsForHost;
        juce::Point<int> shownSize;
        const char* ticked;
    };

    // In the last case, the host's 1210 x 770 is scale 1210/1100 = 1.1. That scale is shown and
    // saved, while the menu ticks Large. In the cases the host leaves unanswered, a growing pick
    // falls back to the opened size.
    const Case cases[] {
        { "Large -> Normal: the smaller size fits in the frame and shows at once", 1.25, "Normal", {}, false, { 1100, 700 }, "Normal" },
        { "Large -> Small", 1.25, "Small", {}, false, { 825, 525 }, "Small" },
        { "Normal -> Small", 1.0, "Small", {}, false, { 825, 525 }, "Small" },
        { "Normal -> Large: the editor goes back to the size that shows", 1.0, "Large", {}, true, { 1100, 700 }, "Normal" },
        { "Small -> Normal", 0.75, "Normal", {}, true, { 825, 525 }, "Small" },
        { "Normal -> Large, the host makes part of the room: the editor takes that", 1.0, "Large", { 1210, 770 }, true, { 1210, 770 }, "Large" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.uiScale = c.openedAt;
        auto& window = openEditor();
        const auto openedScale = window.getTransform().mat00;
        HostFrame frame { *editor };
        frame.answer = c.hostAnswer;
        // The frame's bounds before the pick, which an unanswering host must leave as they are.
        const auto framed = frame.getBounds();

        window.initMorePopupMenu (false);
        // Finds the item by its label path, submenu first, and runs its action as a pick would.
        const auto* item = vesk::test::menuItemAt (window.morePopupMenu, { "Window Size", c.picked });
        ASSERT_TRUE (item != nullptr && item->action != nullptr);
        item->action();
        EXPECT_EQ (editor->isScaleWaitingForHost(), c.waitsForHost);

        // A host's late answer still comes in time.
        clock.advance (VeskConvolver2ProcessorEditor::hostWaitMs - 1);
        EXPECT_EQ (editor->isScaleWaitingForHost(), c.waitsForHost);

        if (c.waitsForHost)
        {
            EXPECT_FLOAT_EQ (window.getTransform().mat00, openedScale) << "nothing shows at a scale the host has not made room for";
        }

        clock.advance (1);

        // The scale follows from the shown width over the 1100 design width: 825 gives 0.75, 1210
        // gives 1.1.
        const auto shownScale = c.shownSize.x / 1100.0;
        EXPECT_FALSE (editor->isScaleWaitingForHost());
        EXPECT_EQ (editor->getBounds().getBottomRight(), c.shownSize);
        // The frame moves only when the host answered; otherwise it keeps the bounds it had before
        // the pick.
        EXPECT_EQ (frame.getBounds(), c.hostAnswer.isOrigin() ? framed : framed.withSize (c.hostAnswer.x, c.hostAnswer.y));
        EXPECT_FLOAT_EQ (window.getTransform().mat00, (float) shownScale);
        EXPECT_DOUBLE_EQ (processor.uiScale, shownScale);
        EXPECT_DOUBLE_EQ (savedScale(), shownScale);

        // The options menu and the grip lie inside the frame, and the menu ticks what shows.
        const auto inFrame = [&frame] (juce::Component& part) { return frame.getLocalArea (&part, part.getLocalBounds()); };
        EXPECT_TRUE (frame.getLocalBounds().contains (inFrame (window.optionsButton)));
        ASSERT_NE (editor->getCornerGrip(), nullptr);
        EXPECT_TRUE (frame.getLocalBounds().contains (inFrame (*editor->getCornerGrip())));
        window.initMorePopupMenu (false);

        for (const auto& size : OptionsMenu::windowSizes)
            EXPECT_EQ (vesk::test::menuItemAt (window.morePopupMenu, { "Window Size", size.label })->isTicked,
                       juce::String (size.label) == c.ticked) << size.label;

        closeEditor();
    }
}

TEST_F (EditorWindow, aDoubleClickOnTheGripReturnsTo100Percent)
{
    processor.uiScale = 1.0;
    openEditor();
    // 1650 x 1050 is scale 1.5, the size a double click on the grip should leave.
    editor->setSize (1650, 1050);
    ASSERT_DOUBLE_EQ (processor.uiScale, 1.5);

    auto* grip = editor->getCornerGrip();
    ASSERT_NE (grip, nullptr);

    const auto at = juce::Point<float> (4.0f, 4.0f);
    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button press at (4, 4) on the given target, with the click count that tells a
    // single click from a double one.
    const auto press = [&] (juce::Component& target, int clicks)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, at, now, clicks, false);
    };

    // A single click on the grip, or a double click elsewhere, leaves the pending save alone.
    editor->mouseDown (press (*grip, 1));
    // A single click on the grip keeps the save delay running as it was.
    EXPECT_EQ (editor->getTimerInterval(), VeskConvolver2ProcessorEditor::saveDelayMs);
    editor->mouseDown (press (editor->getWindow()->irTabs[0], 2));
    EXPECT_EQ (editor->getTimerInterval(), VeskConvolver2ProcessorEditor::saveDelayMs);

    editor->mouseDown (press (*grip, 2));
    // Only a double click on the grip switches the timer to the reset delay. The return to 100
    // percent happens when that timer fires.
    EXPECT_EQ (editor->getTimerInterval(), VeskConvolver2ProcessorEditor::resetDelayMs);

    editor->timerCallback();
    // After the reset the editor is back at the 1100 x 700 design size.
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_DOUBLE_EQ (processor.uiScale, 1.0);
    EXPECT_FALSE (editor->isTimerRunning());
}

TEST_F (EditorWindow, showsTheEqEditorOfTheCurrentSlot)
{
    processor.currentIrSlot = 1;
    auto& window = openEditor();

    for (int s = 0; s < 2; ++s)
    {
        auto& eq = *processor.eqEditors[(size_t) s];
        // The EQ editors belong to the processor and are put inside the window. Both are placed
        // there, at the same bounds, but only the current slot's is shown.
        EXPECT_EQ (eq.getParentComponent(), &window);
        EXPECT_EQ (eq.getBounds(), juce::Rectangle<int> (445, 92, 412, 216));
        EXPECT_EQ (eq.isVisible(), s == 1);
        ASSERT_NE (eq.enableButton.parameter, nullptr);
        // Each EQ is bound to its own slot's parameters, whose names end in 1 or 2.
        EXPECT_EQ (eq.enableButton.parameter->getName (50), "EQ Enable " + juce::String (s + 1));
        EXPECT_EQ (eq.parameters[EQWrapperEditor::highPassQ]->getName (50), "EQ HighPass Q " + juce::String (s + 1));
        EXPECT_EQ (eq.parameters[EQWrapperEditor::lowPassFrequency]->getName (50), "EQ LowPass Freq " + juce::String (s + 1));
    }

    click (window.irTabs[0]);
    EXPECT_TRUE (processor.eqEditors[0]->isVisible());
    EXPECT_FALSE (processor.eqEditors[1]->isVisible());
}

TEST_F (EditorWindow, closingLeavesNothingRegisteredOnTheProcessorsObjects)
{
    // Three rounds of open and close: a registration left by one round would be reached by that
    // round's broadcasts.
    for (int round = 0; round < 3; ++round)
    {
        openEditor();
        closeEditor();

        // Broadcasts after the editor went reach no destroyed window (the sanitizer build
        // would catch a listener left behind).
        for (auto& engine : processor.engines)
            engine->sendSynchronousChangeMessage();

        for (auto& eq : processor.eqEditors)
        {
            EXPECT_EQ (eq->getParentComponent(), nullptr);
            // The EQ button's lock message goes out after the editor is gone, so nothing of the
            // window may still be listening.
            eq->enableButton.sendActionMessage (kestra::ControlCommands::lockUpdateMessage);
        }

        processor.roomSimulator->sendSynchronousChangeMessage();
        // Runs the message loop for 20 ms so that asynchronous messages are delivered too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

TEST_F (EditorWindow, laterEditorsDrawWithThePicturesTheFirstOneDecoded)
{
    // What the parts of the window draw with: the background, a knob strip of the window, the
    // routing pop-up's knobs, the generator page's knobs, the EQ's switch and a padlock.
    const auto picturesOf = [] (Window& window, Processor& owner) -> std::vector<const void*>
    {
        // Compares pixel data pointers: equal pointers mean the very same decoded image is shared,
        // not merely an equal copy.
        return { window.backgroundImage.getImage().getPixelData(),
                 window.knobImages[0].getPixelData(),
                 window.routingWindow.knobImage.getPixelData(),
                 window.generatorPage.getKnob (GeneratorSettings::erGain)->filmStrip.getPixelData(),
                 owner.eqEditors[0]->bypassOnImage.getPixelData(),
                 window.boundKnobs.getFirst()->lockOverlay.getImage().getPixelData() };
    };

    const auto first = picturesOf (openEditor(), processor);
    // Every part has decoded its picture, so none of the pointers is null.
    EXPECT_EQ (std::count (first.begin(), first.end(), nullptr), 0);
    closeEditor();

    // The framework drops the images nobody holds after a while; an editor opened later, of
    // this instance or another, still finds its pictures decoded.
    juce::ImageCache::releaseUnusedImages();
    Processor other;
    std::unique_ptr<VeskConvolver2ProcessorEditor> otherEditor (dynamic_cast<VeskConvolver2ProcessorEditor*> (other.createEditorIfNeeded()));
    ASSERT_NE (otherEditor, nullptr);
    // A second processor's editor gets the very same pixel data as the first editor.
    EXPECT_EQ (picturesOf (*otherEditor->getWindow(), other), first);
    otherEditor.reset();

    juce::ImageCache::releaseUnusedImages();
    EXPECT_EQ (picturesOf (openEditor(), processor), first);
}

TEST_F (EditorWindow, aClickThatTheFrameworkTakesFromItsMoveOpensTheOptionsMenuOnce)
{
    // After a menu, the framework reads the pointer's buttons from the X server at the next move.
    // When a click follows its move at once (a quick click, or one made while the editor was
    // busy painting a new size), the framework sees the press with the move, then the crossing
    // events of the window manager's grab, then the press itself and the release. Played here
    // as its X handlers pass them on, with the X server's pointer on "..." and already released,
    // as it is by then for a quick click.
    auto& window = openEditor();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { editor->toFront (true); return peer->isFocused(); }));

    using Mods = juce::ModifierKeys;
    // The centre of the options button, in the editor's coordinates.
    const auto at = editor->getLocalPoint (&window.optionsButton, window.optionsButton.getLocalBounds().getCentre().toFloat());
    juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());

    const auto passOn = [&]
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, Mods::currentModifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    // The first event carries the left button with a move, so the press is seen here and opens the
    // menu.
    Mods::currentModifiers = Mods::currentModifiers.withFlags (Mods::leftButtonModifier);   // the move
    passOn();
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr) << "the press opened no menu";

    // If the framework cleared the buttons after the menu opened, one event without a button plays
    // the crossing.
    if (! Mods::currentModifiers.isAnyMouseButtonDown())                                     // a crossing
        passOn();

    Mods::currentModifiers = Mods::currentModifiers.withFlags (Mods::leftButtonModifier);   // the press
    passOn();
    Mods::currentModifiers = Mods::currentModifiers.withoutFlags (Mods::leftButtonModifier); // the release
    passOn();

    // callAsync is queued after everything the events posted, so once it runs, all their messages
    // have been handled.
    auto delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    ASSERT_TRUE (pumpUntil ([&delivered] { return delivered; }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), menu) << "the options menu that the click opened did not stay open";
}

TEST_F (EditorWindow, theAboutCardIsBuiltWhenFirstShown)
{
    auto& window = openEditor();
    auto& about = window.aboutWindow;
    // Before the about card is first shown its parts are not added, and its logo has not been
    // created.
    EXPECT_EQ (about.titleLabel.getParentComponent(), nullptr);
    EXPECT_EQ (about.logo, nullptr);
    EXPECT_EQ (about.bubble.getParentComponent(), nullptr);

    window.showAbout();
    EXPECT_EQ (about.titleLabel.getParentComponent(), &about);
    ASSERT_NE (about.logo, nullptr);
    EXPECT_EQ (about.logo->getParentComponent(), &about);
    EXPECT_EQ (about.bubble.getParentComponent(), &about);
}

TEST_F (EditorWindow, openGlIsAttachedOnlyWhenTheSettingSaysSo)
{
    for (auto accelerate : { false, true })
    {
        SCOPED_TRACE (accelerate ? "MV-AccelerateGUI on" : "MV-AccelerateGUI off");
        kestra::GlobalSettings settings;
        // The setting is written before the editor opens, because it is read when the window is
        // built.
        settings.setMakerInt ("MV-AccelerateGUI", accelerate ? 1 : 0, true);

        auto& window = openEditor();
        // The GL context is attached to the window only when the setting is 1.
        EXPECT_EQ (window.openGLContext.getTargetComponent() == &window, accelerate);

        // Shown on a display and closed with the context on. The framework's X11 GL set-up
        // never frees the visual it looks up, so the leak checker's build leaves this out.
       #if ! defined (__SANITIZE_ADDRESS__)
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
       #endif
        closeEditor();
    }
}

TEST_F (EditorWindow, lockedParametersShowTheirPadlockFromTheStart)
{
    // Locks come from the processor's list when the editor opens. Knobs take both locked and
    // randomLocked, the box and the enable button take locked, and the Bypass button shows no
    // padlock even though it is listed.
    processor.lockedParameterNames = { "Gain 1", "Bypass", "Convolution Mode", "Chorus Enable" };
    processor.leftHandedMouse = true;

    auto& window = openEditor();

    EXPECT_TRUE (window.gainKnobs[0].locked);
    EXPECT_TRUE (window.gainKnobs[0].randomLocked);
    EXPECT_TRUE (window.gainKnobs[0].lockOverlay.isVisible());
    EXPECT_FALSE (window.gainKnobs[1].locked);
    EXPECT_TRUE (window.convolutionModeBox.locked);
    EXPECT_TRUE (window.chorusEnableButton.locked);
    EXPECT_FALSE (window.bypassButton.lockOverlay.isVisible());

    // The left-handed setting reaches every bound knob and button, not only the locked ones.
    for (auto* knob : window.boundKnobs)
        EXPECT_TRUE (knob->leftHandedMouse);

    for (auto* button : window.boundButtons)
        EXPECT_TRUE (button->leftHandedMouse);
}

TEST_F (EditorWindow, filterModeCaptionsSetTheirPositionInOneGesture)
{
    auto& window = openEditor();
    // Row filterModeRow, column 1: slot 2's filter mode parameter.
    auto* mode = processor.filterParameters[Processor::filterModeRow][1];

    // The three captions set the mode to normalised 0, 0.5 and 1, in caption order.
    for (auto [label, expected] : { std::pair { 0, 0.0f }, std::pair { 1, 0.5f }, std::pair { 2, 1.0f } })
    {
        auto* caption = window.filterModeLabels[1][(size_t) label];
        // One mouse down on a caption sets the value, with no drag or release.
        caption->mouseDown (vesk::test::pressAt (*caption, { 2.0f, 2.0f }));
        EXPECT_NEAR (mode->getValue(), expected, 1e-6) << caption->getText();
    }
}

TEST_F (EditorWindow, picturesShowTheDesignsColoursAndPlaces)
{
    processor.uiScale = 1.0;
    struct Case
    {
        const char* what;
        int page, slot;
        double scale;
        juce::Point<int> at;     // design pixels
        juce::uint32 colour;
        int tolerance;
    };

    const Case cases[] {
        { "selected tab", 0, 0, 1.0, { 80, 62 }, 0xff454c54, 10 },
        { "unselected tab", 0, 0, 1.0, { 180, 62 }, 0xff222c36, 10 },
        { "IR 2 tab selected", 0, 1, 1.0, { 180, 62 }, 0xff454c54, 10 },
        { "IR 1 output panel", 0, 0, 1.0, { 900, 319 }, 0xff1e2020, 2 },
        { "IR 1 knob panel", 0, 0, 1.0, { 105, 320 }, 0xff1e2020, 2 },
        { "IR 2 knob panel, brighter", 0, 1, 1.0, { 105, 320 }, 0xff242626, 2 },
        { "Pre-Delay knob face", 0, 0, 1.0, { 60, 350 }, 0xffcdd2d6, 12 },
        { "LFO IR1-A panel", 2, 0, 1.0, { 300, 540 }, 0xff202c39, 2 },
        { "LFO IR2-A panel, brighter", 2, 0, 1.0, { 840, 540 }, 0xff2a3642, 2 },
        { "FILTERS panel", 5, 0, 1.0, { 300, 660 }, 0xff202c39, 2 },
        { "EFFECTS panel", 4, 0, 1.0, { 300, 440 + 100 }, 0xff202c39, 2 },
        { "Pre-Delay knob face at 2x", 0, 0, 2.0, { 60, 350 }, 0xffcdd2d6, 12 },
        { "IR 1 output panel at 0.5x", 0, 0, 0.5, { 900, 320 }, 0xff1e2020, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.currentPage = c.page;
        processor.currentIrSlot = c.slot;
        processor.uiScale = c.scale;
        openEditor();

        // The snapshot is taken at scale factor 1, so its pixels are the editor's own size: 1100 x
        // scale wide, e.g. 550 at 0.5.
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ (picture.getWidth(), juce::roundToInt (1100 * c.scale));

        // Design points are scaled like the window: at 2x, (60, 350) is read at (120, 700).
        const auto pixel = picture.getPixelAt (juce::roundToInt (c.at.x * c.scale), juce::roundToInt (c.at.y * c.scale));
        const juce::Colour expected (c.colour);
        // Red, green and blue are each checked within the case's tolerance; alpha is not checked.
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), c.tolerance);
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), c.tolerance);
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), c.tolerance);
        // Closing lets the next case open fresh, on its own page, slot and scale.
        closeEditor();
    }
}
