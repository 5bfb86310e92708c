/*
 * Calls into a real window on the processor of BanksEditorFixture the way its children's change
 * and action messages, menu results and clicks do, then checks the processor, the views and the
 * bank folder and trash. Each test opens its editor with openEditor. The WindowDispatch fixture
 * adds clickOn, which waits for a button's click to come through the message loop, and presetIn,
 * which writes a preset into the bank. chooseDispatchOption rebuilds the options menu and runs one
 * entry's action, and dispatchParameterValues takes a snapshot of every parameter so a test can
 * show that nothing changed. Several tests loop over case tables on one editor, so each pass first
 * resets the state it checks.
 */
#include "editor/VeskConvolver2ProcessorEditor.h"

#include "BanksEditorFixture.h"
#include "MenuTestSupport.h"
#include "library/BrowserTestSupport.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"
#include "toolkit/ControlCommands.h"
#include "toolkit/ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The window's dispatch on a real processor and editor: drops and renders become swap requests
// and waveform refreshes, a chosen preset loads and shows in the controls and the browser, the
// lock messages reach the lock list, and the top bar's and options menu's actions act.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Window = VeskConvolver2PluginWindow;
using Commands = kestra::ControlCommands;

class WindowDispatch : public BanksEditorFixture
{
protected:
    /** The top-bar button's click as its mouse handling makes it, through the message loop. */
    static void clickOn (juce::Button& button)
    {
        // The handler is wrapped so the test can tell when the click was handled; the original
        // action still runs inside it.
        auto clicked = false;
        const auto action = button.onClick;
        button.onClick = [&clicked, action]
        {
            clicked = true;

            if (action)
                action();
        };
        // triggerClick posts the click to the message loop, so the flag is set only once pumpUntil
        // delivers it.
        button.triggerClick();
        EXPECT_TRUE (pumpUntil ([&clicked] { return clicked; }));
        // The original handler is put back before returning, because the wrapper holds a reference
        // to the local flag.
        button.onClick = action;
    }

    juce::File presetIn (const juce::String& name, std::map<juce::String, juce::String> state = {})
    {
        PresetFields fields;
        fields.state = std::move (state);
        // Writes the preset into the fixture's bank; the default empty map writes no state fields.
        return writePreset (bank, name, fields);
    }
};

/** Chooses the entry of the window's options menu as built now. */
void chooseDispatchOption (Window& window, const juce::StringArray& path)
{
    // Rebuilt before each lookup, so the entry reflects the current state, such as which window
    // size is ticked.
    window.initMorePopupMenu (false);
    // The path gives labels from the top level down, for example { "Window Size", "Large" }. Both
    // ASSERTs return only from this helper.
    const auto* item = menuItemAt (window.morePopupMenu, path);
    ASSERT_NE (item, nullptr) << path.joinIntoString (" > ");
    ASSERT_TRUE (item->action != nullptr);
    item->action();
}

std::vector<float> dispatchParameterValues (Processor& processor)
{
    std::vector<float> values;

    // Values are taken in the order of getParameters, so two snapshots compare parameter by
    // parameter.
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
} // namespace

//==============================================================================
TEST_F (WindowDispatch, aDropIsRequestedForItsSlotsAndTheEnginesMessageRefreshesTheView)
{
    const ScopedTempFolder folder;
    // The files hold only "RIFF"; the test checks the swap requests and paths, not decoded audio.
    const auto first = writeFile (folder.get(), "First.wav", "RIFF");
    const auto second = writeFile (folder.get(), "Second.wav", "RIFF");

    struct Case
    {
        const char* name;
        int view;
        bool twoFiles, buffering;
        std::vector<int> slots;
        int dropDelayMs, engineDelayMs;
    };

    // Each case gives the view that is dropped on, the slots that must be requested, and the timer
    // intervals expected after the drop and after the engine's message. With buffering on these
    // are 250 and 30 instead of 150 and 5.
    const Case cases[] {
        { "one file on IR 1", 0, false, false, { 0 }, 150, 5 },
        { "one file on IR 2, buffering", 1, false, true, { 1 }, 250, 30 },
        { "two files on IR 2", 1, true, false, { 0, 1 }, 150, 5 },
    };

    auto& window = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->presetLoadBuffering = c.buffering;

        for (int s = 0; s < Window::numSlots; ++s)
        {
            // Each slot is reset before every case: its request is emptied and forgotten, its
            // refresh timer is stopped, and its label is set to "before" so a later rename shows
            // up.
            processor->requestIRSwap (s, {}, false);
            processor->irHandOver.forgetRequest (s);
            window.stopTimer (Window::waveformTimerIds[s]);
            window.irNameLabels[(size_t) s].setText ("before", juce::dontSendNotification);
        }

        auto& view = *window.waveformWindows[(size_t) c.view];
        // The second entry is empty for a single-file drop.
        view.droppedFiles = { first.getFullPathName(), c.twoFiles ? second.getFullPathName() : juce::String() };
        view.multipleFilesDropped = c.twoFiles;
        view.sendSynchronousChangeMessage();

        // For a two-file drop slot 0 gets the first file and slot 1 the second. For a single drop
        // only the slots in the case are checked, and each must hold the first file.
        const juce::File expectedFiles[] { first, c.twoFiles ? second : first };

        for (auto s : c.slots)
        {
            const auto& expected = c.twoFiles ? expectedFiles[s] : first;
            EXPECT_EQ (processor->getIrPath (s), expected.getFullPathName()) << "slot " << s;
            EXPECT_EQ (processor->getLoadedIrPath (s), juce::String());
            EXPECT_EQ (processor->irHandOver.getState (s), IrHandOver::State::requested);
            EXPECT_TRUE (window.isTimerRunning (Window::waveformTimerIds[s]));
            EXPECT_EQ (window.getTimerInterval (Window::waveformTimerIds[s]), c.dropDelayMs);
        }

        // Handling the drop clears the view's drop state, so the same files are not requested
        // again.
        EXPECT_EQ (view.droppedFiles[0], juce::String());
        EXPECT_EQ (view.droppedFiles[1], juce::String());
        EXPECT_FALSE (view.multipleFilesDropped);

        // A two-file drop refreshes nothing more; a single drop names both slots at once.
        EXPECT_EQ (window.irNameLabels[1].getText() == "before", c.twoFiles);

        for (auto s : c.slots)
        {
            window.stopTimer (Window::waveformTimerIds[s]);
            // The engine's change message restarts the slot's timer with the shorter engine
            // interval.
            processor->engines[(size_t) s]->sendSynchronousChangeMessage();
            EXPECT_EQ (window.getTimerInterval (Window::waveformTimerIds[s]), c.engineDelayMs);

            // Running the callback directly performs the refresh: the timer stops and the label
            // takes the file's name, which is also used as its tooltip.
            window.timerCallback (Window::waveformTimerIds[s]);
            EXPECT_FALSE (window.isTimerRunning (Window::waveformTimerIds[s]));
            EXPECT_TRUE (window.irNameLabels[(size_t) s].getText().startsWith (juce::File (processor->getIrPath (s)).getFileName()))
                << window.irNameLabels[(size_t) s].getText();
            EXPECT_EQ (window.irNameLabels[(size_t) s].getTooltip(), window.irNameLabels[(size_t) s].getText());
        }
    }
}

TEST_F (WindowDispatch, onlyADropOnIr1LooksForThePhotoOfItsFile)
{
    const ScopedTempFolder folder;
    const auto ir = writeFile (folder.get(), "Hall.wav", "RIFF");
    // A photo with the IR's base name next to it. Its content is never decoded here.
    const auto photo = writeFile (folder.get(), "Hall.jpg", "not decoded here");

    struct Case
    {
        const char* name;
        int view;
        bool searchForPhotos;
        juce::String expectedPhoto;
    };

    const Case cases[] {
        { "IR 2", 1, true, "before" },
        { "IR 1, search off", 0, false, "before" },
        { "IR 1", 0, true, photo.getFullPathName() },
    };

    auto& window = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->searchForPhotos = c.searchForPhotos;
        // "before" marks the value that must stay unless the drop looks for a photo.
        processor->photoFile = "before";

        auto& view = *window.waveformWindows[(size_t) c.view];
        view.droppedFiles[0] = ir.getFullPathName();
        view.sendSynchronousChangeMessage();

        EXPECT_EQ (processor->photoFile, c.expectedPhoto);
        // The window's loaded photo follows the processor's photo file in every case.
        EXPECT_EQ (window.loadedPhotoPath, c.expectedPhoto) << "the photo reloads after a drop";
    }
}

TEST_F (WindowDispatch, aRenderWithBothLoadTogglesOffLoadsNothing)
{
    const ScopedTempFolder folder;
    const auto rendered = writeFile (folder.get(), "render.wav", "RIFF");
    auto& window = openEditor();
    auto& generator = window.generatorPage;
    generator.outputFile = rendered;

    auto changed = processor->generatorValues;
    // The page's first value is moved away from the processor's, so the checks can tell whose
    // values were stored.
    changed.set (0, changed[0] > 0.5f ? 0.25f : 0.75f);
    generator.setParameterValues (changed);
    const auto stored = processor->generatorValues;

    generator.loadIr1Toggle.setToggleState (false, juce::dontSendNotification);
    generator.loadIr2Toggle.setToggleState (false, juce::dontSendNotification);
    generator.sendSynchronousChangeMessage();

    for (int s = 0; s < Window::numSlots; ++s)
    {
        EXPECT_EQ (processor->getIrPath (s), juce::String());
        EXPECT_FALSE (window.isTimerRunning (Window::waveformTimerIds[s]));
    }

    // With nothing loaded, the processor keeps the generator values it held before the render.
    EXPECT_EQ (processor->generatorValues, stored);

    generator.loadIr2Toggle.setToggleState (true, juce::dontSendNotification);
    generator.sendSynchronousChangeMessage();

    EXPECT_EQ (processor->getIrPath (0), juce::String());
    EXPECT_EQ (processor->getIrPath (1), rendered.getFullPathName());
    EXPECT_EQ (processor->irHandOver.getState (1), IrHandOver::State::requested);
    // A render requested for slot 2 is refreshed after 15 ms, and loading it stores the page's
    // values in the processor.
    EXPECT_EQ (window.getTimerInterval (Window::waveformTimerIds[1]), 15);
    EXPECT_EQ (processor->generatorValues, generator.getParameterValues());
}

// The window tells the processor where each render went, so that a new file of the page's own
// that a later render replaced goes, while a file the person chose stays.
TEST_F (WindowDispatch, aReplacedRenderOfThePagesOwnGoesAndAChosenFileStays)
{
    kestra::GlobalSettings store;
    const auto renders = kestra::getRendersFolder (store);
    const auto newRender = [&renders]
    {
        // Writes a 32-sample noise WAV at 44100 Hz, in 24 bits, into the renders folder as a new
        // file and returns that file.
        return RenderedIrFile::writeNewFile (RenderedIrFile::encodeWav24 (makeNoise (1, 32, 3), 44100.0), renders).file;
    };

    const ScopedTempFolder folder;
    const auto chosen = writeFile (folder.get(), "chosen.wav", "RIFF");

    auto& window = openEditor();
    auto& generator = window.generatorPage;
    generator.loadIr1Toggle.setToggleState (true, juce::dontSendNotification);

    struct Case { juce::File file; RenderedIrFile::Destination destination; };
    const auto first = newRender();
    const auto second = newRender();
    const auto third = newRender();
    // Two new renders, then a file the person chose, then a new render. Each is loaded into IR 1
    // in turn.
    const Case sequence[] { { first, RenderedIrFile::Destination::newFile }, { second, RenderedIrFile::Destination::newFile },
                            { chosen, RenderedIrFile::Destination::givenFile }, { third, RenderedIrFile::Destination::newFile } };

    for (const auto& c : sequence)
    {
        generator.outputFile = c.file;
        generator.outputDestination = c.destination;
        generator.sendSynchronousChangeMessage();
        EXPECT_EQ (processor->getIrPath (0), c.file.getFullPathName());
    }

    // The first render went when the second replaced it. The second went when the chosen file
    // replaced it. The chosen file and the last render stay.
    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists()) << "a render into a chosen file replaces it as well";
    EXPECT_TRUE (chosen.existsAsFile());
    EXPECT_TRUE (third.existsAsFile());
}

//==============================================================================
TEST_F (WindowDispatch, anEmptyPresetSelectionChangesNothing)
{
    presetIn ("Cathedral");
    auto& window = openEditor();
    // The bank's preset is listed but not shown, so the box starts with no selection.
    ASSERT_EQ (window.presetBox.getCurrentPresetName(), juce::String()) << "the start-up preset is not listed";

    const auto path = processor->currentPresetPath;
    processor->wetParameter->setValueNotifyingHost (0.2f);
    const auto values = dispatchParameterValues (*processor);

    // A change message while nothing is selected must not load anything.
    window.presetBox.sendSynchronousChangeMessage();

    EXPECT_EQ (processor->currentPresetPath, path);
    EXPECT_EQ (dispatchParameterValues (*processor), values);
}

TEST_F (WindowDispatch, aChosenPresetLoadsShowsInTheControlsAndSelectsItsBrowserRow)
{
    presetIn ("Cathedral");
    const auto room = presetIn ("Room");
    auto& window = openEditor();
    processor->wetParameter->setValueNotifyingHost (0.2f);
    // The controls are synced so the wet knob shows 0.2 before the load, and the later check shows
    // the load updated it.
    window.syncControlsFromParameters();

    // Menu ids are 1-based positions in the preset list; a missing file gives 0, which the ASSERT
    // rejects.
    const auto id = window.presetBox.getPresetFiles().indexOf (room.getFullPathName()) + 1;
    ASSERT_GT (id, 0);
    window.presetBox.handleMenuResult (id);
    // The load completes through the message loop, so the test waits for the processor's current
    // path.
    ASSERT_TRUE (pumpUntil ([this, &room] { return processor->currentPresetPath == room.getFullPathName(); }));

    EXPECT_NE (processor->wetParameter->getValue(), 0.2f);
    EXPECT_NEAR (window.wetKnob.getValue(), processor->wetParameter->getValue(), 1e-6) << "shown at once, not at the next refresh";

    auto& table = window.browserWrapper.browser;
    ASSERT_GT (table.getNumRows(), 1);
    EXPECT_EQ (table.getCatalogue().getRowAttribute (window.browserWrapper.getSelectedRow(), "name"), "Room");
    EXPECT_EQ (window.browserWrapper.saveWindow.nameEditor.getText(), "Room");

    // The initial sound stands at the table's first row.
    processor->currentPresetPath = "Init";
    window.showCurrentPresetInBrowser();
    EXPECT_EQ (window.browserWrapper.getSelectedRow(), 0);
}

TEST_F (WindowDispatch, aPresetLoadKeepsTheLockedValues)
{
    const auto room = presetIn ("Room");
    auto& window = openEditor();

    window.wetKnob.locked = true;
    // The lock travels as an action message to the window; the test waits until the processor
    // lists "Wet".
    window.wetKnob.sendActionMessage (Commands::lockUpdateMessage);
    ASSERT_TRUE (pumpUntil ([this] { return processor->lockedParameterNames.contains ("Wet"); }));

    processor->wetParameter->setValueNotifyingHost (0.2f);
    const auto wetBefore = processor->wetParameter->getValue();

    // Loading Room while Wet is locked must leave both the parameter and its knob at the value set
    // by hand.
    window.presetBox.handleMenuResult (window.presetBox.getPresetFiles().indexOf (room.getFullPathName()) + 1);
    ASSERT_TRUE (pumpUntil ([this, &room] { return processor->currentPresetPath == room.getFullPathName(); }));

    EXPECT_EQ (processor->wetParameter->getValue(), wetBefore);
    EXPECT_NEAR (window.wetKnob.getValue(), wetBefore, 1e-6);
}

//==============================================================================
TEST_F (WindowDispatch, lockAllAndUnlockAllArriveAsTheControlsMessages)
{
    auto& window = openEditor();

    // Lock All is sent from one knob, and every bound knob is expected to follow its own
    // lockEnabled flag.
    window.gainKnobs[0].sendActionMessage (Commands::lockAllMessage);
    ASSERT_TRUE (pumpUntil ([this] { return processor->lockedParameterNames.contains ("Gain 1"); }));

    for (auto* knob : window.boundKnobs)
        EXPECT_EQ (knob->locked, knob->lockEnabled) << knob->parameter->getName (50);

    EXPECT_TRUE (processor->lockedParameterNames.contains ("Convolution Mode"));
    // The lock text is the list of names joined with "|".
    EXPECT_EQ (processor->parameterLockText, processor->lockedParameterNames.joinIntoString ("|"));

    // Messages that are no lock command leave the list alone.
    const auto locked = processor->lockedParameterNames;

    // Sent straight to the callback; none of these strings may change the list.
    for (const auto* message : { Commands::learnMessage, "LockRandomAll", "unLockRandomAll", "anything" })
        window.actionListenerCallback (message);

    EXPECT_EQ (processor->lockedParameterNames, locked);

    window.convolutionModeBox.sendActionMessage (Commands::unlockAllMessage);
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->lockedParameterNames.contains ("Gain 1"); }));

    // Unlock All is sent from a box rather than a knob and still leaves only Bypass locked, with
    // the bypass button showing it.
    EXPECT_EQ (processor->lockedParameterNames, juce::StringArray ("Bypass")) << "Unlock All leaves bypass locked";
    EXPECT_TRUE (window.bypassButton.locked);
}

TEST_F (WindowDispatch, theEqEnableLockListsTheWholeEqOfItsSlot)
{
    openEditor();
    auto& enable = processor->eqEditors[1]->enableButton;
    enable.locked = true;
    enable.sendActionMessage (Commands::lockUpdateMessage);
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->lockedParameterNames.isEmpty(); }));

    auto expected = juce::StringArray ("Bypass");
    // The expected list is Bypass followed by every EQ parameter name of slot index 1.
    expected.addArray (BoundControls::eqParameterNames (1));
    EXPECT_EQ (processor->lockedParameterNames, expected);
    EXPECT_TRUE (expected.contains ("EQ Enable 2"));
}

//==============================================================================
TEST_F (WindowDispatch, theRandomiserButtonGivesTheSameValuesForTheSameSeed)
{
    auto& window = openEditor();
    const auto start = dispatchParameterValues (*processor);
    const auto bypass = processor->bypassParameter->getValue();

    const auto randomiseWithSeed = [&]
    {
        auto parameters = processor->getParameters();

        // Every parameter is set back to its starting value before each run, so both runs start
        // from the same state with the same fixed seed.
        for (size_t i = 0; i < start.size(); ++i)
            parameters[(int) i]->setValueNotifyingHost (start[i]);

        window.random.setSeed (2026);
        clickOn (window.randomizerButton);
        return dispatchParameterValues (*processor);
    };

    const auto first = randomiseWithSeed();
    const auto second = randomiseWithSeed();

    // The two runs must change something, agree with each other, and leave bypass alone.
    EXPECT_NE (first, start);
    EXPECT_EQ (first, second);
    EXPECT_EQ (processor->bypassParameter->getValue(), bypass);
    EXPECT_NEAR (window.wetKnob.getValue(), processor->wetParameter->getValue(), 1e-6) << "the knobs show the new values at once";
}

//==============================================================================
TEST_F (WindowDispatch, deleteAsksAboutTheCurrentPresetAndActsOnTheAnswer)
{
    struct Case
    {
        const char* name;
        bool ok, trashBlocked, fileStays;
        size_t messages;
    };

    // Cancel keeps the file. OK with the trash blocked keeps it and shows one message. OK alone
    // removes it.
    const Case cases[] {
        { "Cancel", false, false, true, 0 },
        { "OK, trash not writable", true, true, true, 1 },
        { "OK", true, false, false, 0 },
    };

    auto& window = openEditor();
    auto interaction = std::make_shared<vesk::test::FakeInteraction>();
    window.browserWrapper.setInteraction (interaction);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Room is written again in each case, since an earlier case may have removed it.
        const auto preset = presetIn ("Room");
        processor->currentPresetPath = preset.getFullPathName();
        window.presetBox.refreshPresetList (false);
        window.presetBox.setCurrentPreset (preset.getFullPathName(), false, false);
        interaction->messages.clear();

        if (c.trashBlocked)
            writeFile (trash.folder().getParentDirectory(), trash.folder().getFileName(), "a file where the trash would go");

        clickOn (window.deletePresetButton);
        ASSERT_EQ (interaction->questions.size(), 1u);
        interaction->answer (c.ok);

        EXPECT_EQ (preset.existsAsFile(), c.fileStays);
        EXPECT_EQ (interaction->messages.size(), c.messages);
        EXPECT_EQ (processor->currentPresetPath, preset.getFullPathName()) << "the sound stays";
        // After OK the selector is rescanned and has no selection, which reads as id -1.
        EXPECT_EQ (window.presetBox.getSelectedId() == -1, c.ok) << "an OK rescans the selector";

        if (c.trashBlocked)
            trash.folder().deleteFile();
    }

    // The OK case moved the preset into the trash under its own file name.
    EXPECT_TRUE (trash.trashedNames().contains ("Room.mvp"));
}

// The top bar's delete leaves the BROWSER page as a delete of the same preset from the table's
// own menu does: after OK the bank is listed again without it, and the selected row stays
// selected unless it was the deleted preset's; after Cancel nothing changes. Neither loads
// anything.
TEST_F (WindowDispatch, theTopBarsDeleteListsTheBrowserAgainAsTheTablesDeleteDoes)
{
    presetIn ("Cathedral");
    presetIn ("Hall");
    auto& window = openEditor();
    auto& table = window.browserWrapper.browser;
    auto interaction = std::make_shared<vesk::test::FakeInteraction>();
    window.browserWrapper.setInteraction (interaction);

    // Reads every row's name from the table's catalogue, in row order.
    const auto rowNames = [&table]
    {
        juce::StringArray names;

        for (int row = 0; row < table.getNumRows(); ++row)
            names.add (table.getCatalogue().getRowAttribute (row, "name"));

        return names;
    };

    const auto selectedName = [&] { return table.getCatalogue().getRowAttribute (window.browserWrapper.getSelectedRow(), "name"); };

    struct Path
    {
        const char* name;
        std::function<void()> askToDeleteRoom;
    };

    const Path paths[] {
        { "top bar", [&] { clickOn (window.deletePresetButton); } },
        { "table's menu", [&]
          {
              // The right-click menu is opened on Room's row, and Delete Preset is chosen from it.
              table.showRightClickMenu (rowNames().indexOf ("Room"));
              interaction->choose ("Delete Preset");
          } },
    };

    struct Case
    {
        juce::String selected;
        bool ok;
        juce::StringArray rowsAfter;
        juce::String selectedAfter;
    };

    // Deleting Room with Room selected leaves no row selected; with Hall selected, Hall stays
    // selected; Cancel keeps all three rows and Room's selection.
    const Case cases[] {
        { "Room", true, { "Cathedral", "Hall" }, "" },
        { "Hall", true, { "Cathedral", "Hall" }, "Hall" },
        { "Room", false, { "Cathedral", "Hall", "Room" }, "Room" },
    };

    for (const auto& c : cases)
    {
        for (const auto& path : paths)
        {
            SCOPED_TRACE (juce::String (path.name) + (c.ok ? ", OK" : ", Cancel") + ", selected " + c.selected);
            // Room is recreated and the table listed again before each path, so both paths start
            // from the same rows.
            const auto room = presetIn ("Room");
            processor->currentPresetPath = room.getFullPathName();
            table.refreshPresetList();
            waitForListing (table);
            // The row is selected quietly, so the selection itself loads nothing.
            table.selectPresetQuietly (bank.getChildFile (c.selected + ".mvp").getFullPathName());
            ASSERT_EQ (selectedName(), c.selected);

            path.askToDeleteRoom();
            ASSERT_EQ (interaction->questions.size(), 1u);
            // The question must name the preset in quotes.
            EXPECT_TRUE (interaction->questions.front().text.contains ("\"Room\"")) << interaction->questions.front().text;
            interaction->answer (c.ok);
            waitForListing (table);

            EXPECT_EQ (room.existsAsFile(), ! c.ok);
            EXPECT_EQ (rowNames(), c.rowsAfter);
            EXPECT_EQ (selectedName(), c.selectedAfter);
            EXPECT_TRUE (interaction->messages.empty());
            EXPECT_EQ (processor->currentPresetPath, room.getFullPathName()) << "nothing was loaded";
        }
    }
}

TEST_F (WindowDispatch, anAnswerAfterTheEditorClosedDoesNothing)
{
    const auto preset = presetIn ("Room");
    processor->currentPresetPath = preset.getFullPathName();

    auto& window = openEditor();
    auto interaction = std::make_shared<vesk::test::FakeInteraction>();
    window.browserWrapper.setInteraction (interaction);
    clickOn (window.deletePresetButton);
    ASSERT_EQ (interaction->questions.size(), 1u);

    // The editor is closed while the question is still open; the answer must then neither delete
    // the file nor show a message.
    editor = nullptr;
    interaction->answer (true);

    EXPECT_TRUE (preset.existsAsFile());
    EXPECT_TRUE (interaction->messages.empty());
}

TEST_F (WindowDispatch, deleteAsksNothingForTheInitialSound)
{
    auto& window = openEditor();
    auto interaction = std::make_shared<vesk::test::FakeInteraction>();
    window.browserWrapper.setInteraction (interaction);
    // "Init" marks the initial sound, which has no file to delete.
    processor->currentPresetPath = "Init";

    clickOn (window.deletePresetButton);
    EXPECT_TRUE (interaction->questions.empty());
}

TEST_F (WindowDispatch, saveShowsTheBrowserWithItsSavePanelAndASecondSaveClosesIt)
{
    processor->currentPage = Window::lfoPageIndex;
    auto& window = openEditor();

    clickOn (window.savePresetButton);
    // Saving from the LFO page switches to the browser page and hides the LFO group.
    EXPECT_EQ (processor->currentPage, (int) Window::browserPageIndex);
    EXPECT_TRUE (window.browserWrapper.isVisible());
    EXPECT_FALSE (window.componentGroups[Window::lfoGroup][0]->isVisible());
    EXPECT_TRUE (window.browserWrapper.saveWindow.isVisible());

    // A second click closes only the save panel, and the browser page stays shown.
    clickOn (window.savePresetButton);
    EXPECT_FALSE (window.browserWrapper.saveWindow.isVisible());
    EXPECT_TRUE (window.browserWrapper.isVisible());
}

TEST_F (WindowDispatch, notificationsListTheNoticesAndClearTheBadgeWhileSwitchedOn)
{
    for (auto on : { false, true })
    {
        SCOPED_TRACE (on ? "MV-pn1 on" : "MV-pn1 off");
        kestra::GlobalSettings settings;
        // The setting is written before the editor opens, and the badge clears only when the
        // setting is on.
        settings.setMakerInt ("MV-pn1", on ? 1 : 0, true);

        auto& window = openEditor();
        window.notificationBadge.count = 3;

        clickOn (window.notificationsButton);

        EXPECT_TRUE (window.notificationWindow.isVisible());
        EXPECT_EQ (window.notificationBadge.count, on ? 0 : 3);
        // The editor is closed at the end of each pass, before the next pass writes its setting
        // and opens another.
        editor = nullptr;
    }
}

//==============================================================================
TEST_F (WindowDispatch, theOptionsButtonOffersTheSlotEntriesOnlyWithShift)
{
    auto& window = openEditor();

    clickOn (window.optionsButton);
    // The button shows the menu without Shift: 9 entries and 3 separators. With Shift there are 13
    // entries and 5 separators.
    EXPECT_EQ (topLevelMenuCounts (window.morePopupMenu).entries, 9);
    EXPECT_EQ (topLevelMenuCounts (window.morePopupMenu).separators, 3) << "no Shift under the test's display";

    window.showOptionsMenu (true);
    EXPECT_EQ (topLevelMenuCounts (window.morePopupMenu).entries, 13);
    EXPECT_EQ (topLevelMenuCounts (window.morePopupMenu).separators, 5);

    window.showOptionsMenu (false);
    EXPECT_EQ (topLevelMenuCounts (window.morePopupMenu).entries, 9);
    EXPECT_EQ (topLevelMenuCounts (window.morePopupMenu).separators, 3);
    // The menu shown by the button is dismissed so it does not outlive the test.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (WindowDispatch, windowSizeEntriesSizeTheEditorAndTickTheirSize)
{
    auto& window = openEditor();

    struct Case
    {
        const char* label;
        int width, height;
    };

    // uiScale is the width over 1100: 1.25 for Large (1375 / 1100) and 0.75 for Small (825 /
    // 1100).
    for (const auto& c : { Case { "Large", 1375, 875 }, Case { "Small", 825, 525 }, Case { "Normal", 1100, 700 } })
    {
        SCOPED_TRACE (c.label);
        chooseDispatchOption (window, { "Window Size", c.label });

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_NEAR (processor->uiScale, c.width / 1100.0, 1e-9);

        // Rebuilt after the resize, so only the chosen size is ticked.
        window.initMorePopupMenu (false);

        for (const auto* label : { "Small", "Normal", "Large" })
            EXPECT_EQ (menuItemAt (window.morePopupMenu, { "Window Size", label })->isTicked, juce::String (label) == c.label) << label;
    }
}

TEST_F (WindowDispatch, openGlDrawingSwitchesOffAndOnAgain)
{
    kestra::GlobalSettings settings;
    // Acceleration is off before the editor opens, so no GL context is attached at first.
    settings.setMakerInt ("MV-AccelerateGUI", 0, true);
    auto& window = openEditor();
    ASSERT_EQ (window.openGLContext.getTargetComponent(), nullptr);

    // Each choice flips the setting: attached, detached, then attached again.
    for (auto expectAttached : { true, false, true })
    {
        chooseDispatchOption (window, { "OpenGL Drawing" });
        EXPECT_EQ (processor->accelerateGui, expectAttached);
        EXPECT_EQ (window.openGLContext.getTargetComponent(), expectAttached ? editor.get() : nullptr);
    }

    // Drawn on a display with the context on, then closed. The framework's X11 GL set-up never
    // frees the visual it looks up, so the leak checker's build leaves the showing out.
   #if ! defined (__SANITIZE_ADDRESS__)
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
   #endif
    // Closing the editor while the context is attached is part of the check.
    editor = nullptr;
}

TEST_F (WindowDispatch, aboutOpensFromTheOptionsMenuAndShowsTheBubbleOnTheFourthLogoPress)
{
    auto& window = openEditor();
    auto& about = window.aboutWindow;
    EXPECT_FALSE (about.isVisible());
    EXPECT_TRUE (about.isAlwaysOnTop());
    // The about card covers the whole window and stays on top.
    EXPECT_EQ (about.getBounds(), window.getLocalBounds());

    chooseDispatchOption (window, { "About" });
    // Animations are finished at once, so the visibility checks see their final state.
    about.animator.cancelAllAnimations (true);
    ASSERT_TRUE (AboutWindow::isShowing (about));

    for (int press = 1; press <= 4; ++press)
    {
        // Each press hits the same point inside the card, and only the fourth shows the bubble.
        about.mouseDown (pressAt (about, { (float) about.cardX + 120.0f, (float) about.cardY + 30.0f }));
        about.animator.cancelAllAnimations (true);
        EXPECT_EQ (AboutWindow::isShowing (about.bubble), press == 4) << "press " << press;
    }

    EXPECT_TRUE (AboutWindow::isShowing (about)) << "logo presses never close the card";
}

//==============================================================================
TEST_F (WindowDispatch, theModeDiagramOpensAndClosesTheRoutingPopUpAndTheCoverGivesThePhotoBack)
{
    auto& window = openEditor();

    // Each message after the fades have run, as a person's clicks come.
    const auto send = [&window] (juce::ChangeBroadcaster& sender)
    {
        sender.sendSynchronousChangeMessage();
        window.routingBackdrop.animator.cancelAllAnimations (true);
        window.routingWindow.animator.cancelAllAnimations (true);
    };

    // The mode diagram's message opens the routing pop-up and its backdrop, and a second message
    // closes both.
    send (window.modeGraphic);
    EXPECT_TRUE (window.routingWindow.isVisible());
    EXPECT_TRUE (window.routingBackdrop.isVisible());

    send (window.modeGraphic);
    EXPECT_FALSE (window.routingWindow.isVisible());
    EXPECT_FALSE (window.routingBackdrop.isVisible());

    send (window.modeGraphic);
    // The pop-up's own message closes it.
    send (window.routingWindow);
    EXPECT_FALSE (window.routingBackdrop.isVisible()) << "the pop-up asked to be closed";

    // The photo is grown 40 pixels on every side; the overlay's message must return it to its
    // compact bounds and hide the overlay.
    window.photoComponent.setBounds (window.photoComponent.compactBounds.expanded (40));
    window.enlargeOverlay.setVisible (true);
    window.enlargeOverlay.sendSynchronousChangeMessage();
    EXPECT_EQ (window.photoComponent.getBounds(), window.photoComponent.compactBounds);
    EXPECT_FALSE (window.enlargeOverlay.isVisible());
}

TEST_F (WindowDispatch, anLfoBoxsShapeAndPhaseAreWrittenEachInAGesture)
{
    struct GestureCount : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++values; }
        // Counts begins and ends separately, so one gesture per parameter reads as one begin and
        // one end.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int values = 0, begins = 0, ends = 0;
    };

    auto& window = openEditor();
    constexpr int lfo = 2;
    auto& box = window.lfoBoxes[lfo];
    auto* wave = processor->lfoParameters[Processor::lfoWaveRow][lfo];
    auto* phase = processor->lfoParameters[Processor::lfoPhaseRow][lfo];
    ASSERT_EQ (box.waveParameter, wave);

    GestureCount waveHeard, phaseHeard;
    wave->addListener (&waveHeard);
    phase->addListener (&phaseHeard);

    box.setShape (3);
    box.setValue (juce::MathConstants<float>::pi);
    // One change message writes both the shape and the phase. π is heard as 0.5, halfway through
    // the phase parameter's range.
    box.sendSynchronousChangeMessage();

    wave->removeListener (&waveHeard);
    phase->removeListener (&phaseHeard);

    EXPECT_NEAR (phase->getValue(), 0.5f, 1e-6f);
    EXPECT_NEAR (wave->getValue(), wave->convertTo0to1 (3.0f), 1e-6f);

    // Each of the two parameters gets one gesture holding one value.
    for (const auto* heard : { &waveHeard, &phaseHeard })
    {
        EXPECT_EQ (heard->begins, 1);
        EXPECT_EQ (heard->ends, 1);
        EXPECT_EQ (heard->values, 1);
    }
}

TEST_F (WindowDispatch, theArrowButtonsStepToAPresetAndLoadIt)
{
    const auto cathedral = presetIn ("Cathedral");
    const auto room = presetIn ("Room");
    auto& window = openEditor();

    // With nothing selected, Next goes to the first preset, Cathedral.
    clickOn (window.nextPresetButton);
    ASSERT_TRUE (pumpUntil ([this, &cathedral] { return processor->currentPresetPath == cathedral.getFullPathName(); }));

    clickOn (window.prevPresetButton);
    ASSERT_TRUE (pumpUntil ([this, &room] { return processor->currentPresetPath == room.getFullPathName(); }))
        << "back from the first entry wraps around to the last";
}

TEST_F (WindowDispatch, aChosenIrFileIsRequestedForItsSlotAndTheViewForgetsItsDrops)
{
    const ScopedTempFolder folder;
    const auto chosen = writeFile (folder.get(), "Plate.wav", "RIFF");
    auto& window = openEditor();
    auto& view = *window.waveformWindows[1];

    view.droppedFiles = { "left over", "from a drop" };
    view.multipleFilesDropped = true;
    // An empty File stands for a cancelled choice and leaves the view's drop state as it was.
    window.loadChosenIrFile (1, {});
    EXPECT_EQ (processor->getIrPath (1), juce::String()) << "a cancelled choice changes nothing";
    EXPECT_TRUE (view.multipleFilesDropped);

    // A real file is requested for slot 2 only, clears the view's drops, and starts the refresh
    // timer at 150 ms.
    window.loadChosenIrFile (1, chosen);
    EXPECT_EQ (processor->getIrPath (1), chosen.getFullPathName());
    EXPECT_EQ (processor->irHandOver.getState (1), IrHandOver::State::requested);
    EXPECT_EQ (processor->getIrPath (0), juce::String());
    EXPECT_FALSE (view.multipleFilesDropped);
    EXPECT_EQ (view.droppedFiles[0], juce::String());
    EXPECT_EQ (view.droppedFiles[1], juce::String());
    EXPECT_EQ (window.getTimerInterval (Window::waveformTimerIds[1]), 150);
}

// A preset the processor can't load (an empty file here) is refused where it was picked: the
// person hears why, nothing of the sound changes, the top bar goes on showing the preset that is
// loaded, and the arrows move on past the file.
TEST_F (WindowDispatch, anUnreadablePresetIsRefusedAndTheTopBarKeepsTheLoadedOne)
{
    const auto cathedral = presetIn ("Cathedral");
    const auto empty = bank.getChildFile ("Empty.mvp");
    // An empty file whose name sorts between Cathedral and Room, checked below as the entry after
    // Cathedral.
    empty.create();
    const auto room = presetIn ("Room");

    auto& window = openEditor();
    auto interaction = std::make_shared<vesk::test::FakeInteraction>();
    window.browserWrapper.setInteraction (interaction);

    const auto idOf = [&window] (const juce::File& file) { return window.presetBox.getPresetFiles().indexOf (file.getFullPathName()) + 1; };

    struct Case { const char* name; std::function<void()> pick; };
    const Case cases[] {
        { "picked in the menu", [&] { window.presetBox.handleMenuResult (idOf (empty)); } },
        { "stepped to with the arrow", [&] { clickOn (window.nextPresetButton); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        interaction->messages.clear();
        ASSERT_EQ (idOf (empty), idOf (cathedral) + 1) << "the empty file comes next";

        // Cathedral loaded (its "Wet" is no 0.2), then a value moved by hand.
        processor->wetParameter->setValueNotifyingHost (0.2f);
        // Cathedral is loaded, and the wait ends once its Wet replaces the 0.2. The value is then
        // set to 0.2 again by hand, so the test can show the refused pick kept it.
        window.presetBox.handleMenuResult (idOf (cathedral));
        ASSERT_TRUE (pumpUntil ([this] { return processor->wetParameter->getValue() != 0.2f; }));
        EXPECT_EQ (processor->currentPresetPath, cathedral.getFullPathName());
        processor->wetParameter->setValueNotifyingHost (0.2f);
        const auto values = dispatchParameterValues (*processor);

        c.pick();
        // The refusal arrives as a message, so the test waits for it.
        ASSERT_TRUE (pumpUntil ([&interaction] { return ! interaction->messages.empty(); }));

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages.front().title, "Problem loading Preset");
        EXPECT_TRUE (interaction->messages.front().text.contains ("\"Empty\" was not loaded: the file is empty"))
            << interaction->messages.front().text;
        EXPECT_EQ (processor->currentPresetPath, cathedral.getFullPathName());
        EXPECT_EQ (dispatchParameterValues (*processor), values);
        EXPECT_EQ (window.presetBox.getLabelText(), "Cathedral");
        // The saved state is read back to show that it still names Cathedral.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getStringAttribute ("Preset"), cathedral.getFullPathName()) << "the state names the loaded preset";
    }

    // The arrow goes on from the refused file.
    clickOn (window.nextPresetButton);
    ASSERT_TRUE (pumpUntil ([this, &room] { return processor->currentPresetPath == room.getFullPathName(); }));
    EXPECT_EQ (window.presetBox.getLabelText(), "Room");
}
