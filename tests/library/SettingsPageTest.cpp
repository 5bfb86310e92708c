/*
 * Drives the Settings options page against a real processor from the ProcessorFixture by calling
 * the page's handlers directly (toggle clicks, typed path entries, combo choices, the Default
 * button) instead of sending mouse or key events. A FakeInteraction handed to the page records
 * each question, message and folder choice, and the tests answer for the user, so no dialog
 * blocks. After each step a test checks up to three effects: the processor field, the value in the
 * settings file (read back as a string, "<missing>" when never written), and the side effects.
 * Those side effects are whether both IR slots were asked to reload and how many change messages
 * the page sent. Two tests run a real audio loop: one on the test thread, one on a separate
 * thread.
 */
#include "OptionsPageTestSupport.h"
#include "library/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using vesk::test::ChangeCounter;
using vesk::test::FakeInteraction;
using Processor = VeskConvolver2AudioProcessor;

/** A click on a toggle: its state flips and its handler runs. */
void flip (juce::ToggleButton& toggle)
{
    // The state flips without a notification, so the only handler that runs is the onClick called
    // next, as after a real click where the state changes before onClick fires.
    toggle.setToggleState (! toggle.getToggleState(), juce::dontSendNotification);
    // onClick is a std::function, so each toggle flipped here must already have a handler set by
    // the page; an empty one would throw std::bad_function_call.
    toggle.onClick();
}

/** Typing a text into an entry, then the key or focus change that ends it. */
enum class Ending { none, returnKey, focusLost, escapeKey };

// Only the handler matching the ending is called; with Ending::none the text sits in the entry
// unapplied, which the path test uses to show that typing alone changes nothing.
void type (juce::TextEditor& entry, const juce::String& text, Ending ending)
{
    // Passing false sends no text-change notification, so nothing but the ending handler below can
    // react to the new text.
    entry.setText (text, false);

    if (ending == Ending::returnKey)
        entry.onReturnKey();
    else if (ending == Ending::focusLost)
        entry.onFocusLost();
    else if (ending == Ending::escapeKey)
        entry.onEscapeKey();
}

// Each test gets its own processor from ProcessorFixture and a page built on it; the same noise IR
// goes into slots 0 and 1 under different names, so both slots have a path that a reload can use.
struct SettingsPageFixture : ::testing::Test, vesk::test::ProcessorFixture
{
    // Held by the fixture and given to each page makePage builds, so what it recorded stays
    // readable after the page is rebuilt.
    std::shared_ptr<FakeInteraction> interaction = std::make_shared<FakeInteraction>();
    std::unique_ptr<Settings> page;

    SettingsPageFixture()
    {
        // Two channels of 4800 samples of noise, shared by both slots.
        const auto ir = vesk::test::makeNoise (2, 4800, 5);
        loadIr (0, ir, "one");
        loadIr (1, ir, "two");
        // Built after both IRs are loaded, so the page's first toggle states and path entries are
        // read from the processor with both slots filled.
        makePage();
    }

    void makePage()
    {
        // Replaces any earlier page; the tail block size test rebuilds it to show a choice kept in
        // the processor. The interaction is attached before any handler can ask or report, and the
        // fixed bounds are what the colour test's sample points assume.
        page = std::make_unique<Settings> (*processor);
        page->interaction = interaction;
        page->setBounds (0, 0, 1079, 254);
    }

    // Forgets each slot's pending IR request, so a later bothSlotsReload or noSlotReloads sees
    // only the request caused by the step under test, not one left by loading or by an earlier
    // case.
    void idleSlots()
    {
        for (int slot = 0; slot < IrHandOver::numSlots; ++slot)
            processor->irHandOver.forgetRequest (slot);
    }

    // Row 0 holds the samples root and rows 1 to 5 the custom search paths; for example row 5
    // writes customSearchPaths[4] and the key CustomSearchPath5, as the chooser test shows.
    Settings::PathRow& row (int index) { return page->pathRows[(size_t) index]; }
};
} // namespace

TEST_F (SettingsPageFixture, everyToggleWritesItsFieldAndKeyThenReloadsBothSlotsAndNotifies)
{
    // Each case ties a toggle index to its label, its settings key and a getter for the processor
    // field; atomic fields are read through a bool cast so every getter returns plain bool.
    struct Case { Settings::Option option; const char* text; const char* key; std::function<bool()> field; };
    auto& p = *processor;
    // Each case flips its toggle once from the processor's starting state, so the direction tested
    // is whichever state the fixture begins in.
    const Case cases[] {
        { Settings::loadInAudioThreadOption, "Load IRs in Audio Thread", "LoadIRinAudioThread", [&p] { return (bool) p.loadIrInAudioThread; } },
        { Settings::presetLoadBufferingOption, "Preset Load Buffering", "PresetLoadBuffering", [&p] { return (bool) p.presetLoadBuffering; } },
        { Settings::mouseReleaseOption, "Update Parameters on Mouse Release", "UpdateParametersOnMouseRelease", [&p] { return p.updateParametersOnMouseRelease; } },
        { Settings::searchForPhotosOption, "Search for Photos", "SearchForPhotos", [&p] { return p.searchForPhotos; } },
        { Settings::autoGainOption, "Auto Gain (recommended)", "AutoGain", [&p] { return (bool) p.autoGain; } }, // off to on: no question
        { Settings::softClipOption, "Soft Clip on Wet Signal", "SoftClip", [&p] { return (bool) p.softClip; } },
        { Settings::muteWhenBypassedOption, "Mute IR when Bypassed", "MuteIRWhenBypassed", [&p] { return (bool) p.muteIrWhenBypassed; } },
        { Settings::showFadeCurvesOption, "Show Fade Curves", "ShowFadeCurves", [&p] { return p.showFadeCurves; } },
        { Settings::showAdditionalInfoOption, "Show Additional Info", "ShowAdditionalInfo", [&p] { return p.showAdditionalInfo; } },
        { Settings::searchSubfoldersOption, "Search Subfolders for Presets", "SearchSubfolders", [&p] { return p.searchSubfolders; } },
        { Settings::loadOnlyIrIntoSlotOption, "Load only IR into Selected Slot", "LoadIRonlyIntoSlot", [&p] { return p.loadIrOnlyIntoSlot; } },
    };

    // deliver() is read before and after each flip, so each case expects exactly one more change
    // message than it started with, whatever the earlier cases sent.
    ChangeCounter changes (*page);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& toggle = page->toggles[(size_t) c.option];
        EXPECT_EQ (toggle.getButtonText(), c.text);
        EXPECT_EQ (toggle.getToggleState(), c.field());

        const auto before = changes.deliver();
        // Cleared before every flip; otherwise a reload requested by the previous case would make
        // bothSlotsReload pass for this one too.
        idleSlots();
        flip (toggle);

        EXPECT_EQ (c.field(), toggle.getToggleState());
        // Booleans are stored as the strings "1" and "0".
        EXPECT_EQ (storedSetting (c.key), toggle.getToggleState() ? "1" : "0");
        EXPECT_TRUE (bothSlotsReload());
        EXPECT_EQ (changes.deliver(), before + 1);
        EXPECT_TRUE (interaction->questions.empty());
    }

    EXPECT_TRUE (interaction->messages.empty());
}

TEST_F (SettingsPageFixture, switchingAutoGainOffAsksFirstAndCancelKeepsItOn)
{
    processor->autoGain = true;
    // Setting the field alone does not touch the toggle; resized() makes the page read the
    // processor again, and the ASSERT below confirms the toggle shows on before the test goes on.
    page->resized();
    auto& toggle = page->toggles[Settings::autoGainOption];
    ASSERT_TRUE (toggle.getToggleState());
    ChangeCounter changes (*page);

    flip (toggle);
    // Switching off only raises the question; nothing changes until interaction->answer runs the
    // page's reply handler.
    ASSERT_EQ (interaction->questions.size(), 1u);
    const auto& question = interaction->questions.front();
    EXPECT_EQ (question.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (question.title, "Vesk Concolver - Settings");
    EXPECT_EQ (question.text, "Are you sure you want to disable Autogain?\n\n"
                              "The output without autogain might get REALLY loud.\n\n"
                              "Please, make sure you have enabled the Soft Clip or have a limiter on the track!");
    EXPECT_TRUE (processor->autoGain) << "nothing applies before the answer";

    // Declining puts the toggle back on and leaves the field, the file (the key stays
    // "<missing>"), both slots and the change count untouched.
    interaction->answer (false);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (processor->autoGain);
    EXPECT_TRUE (noSlotReloads());
    EXPECT_EQ (storedSetting ("AutoGain"), "<missing>");
    EXPECT_EQ (changes.deliver(), 0);

    // The second attempt is accepted: the change is applied, stored as "0", both slots reload and
    // exactly one change message goes out.
    flip (toggle);
    interaction->answer (true);
    EXPECT_FALSE (processor->autoGain);
    EXPECT_EQ (storedSetting ("AutoGain"), "0");
    EXPECT_TRUE (bothSlotsReload());
    EXPECT_EQ (changes.deliver(), 1);
}

TEST_F (SettingsPageFixture, loadOnlyIrIntoSlotAsksForSlotTwoAgainEitherWay)
{
    for (int click = 0; click < 2; ++click)
    {
        // Reset before each click so the check below proves the click itself set askForIr2, once
        // with the toggle going on and once going off.
        processor->askForIr2 = false;
        flip (page->toggles[Settings::loadOnlyIrIntoSlotOption]);
        EXPECT_TRUE (processor->askForIr2);
        EXPECT_EQ (storedSetting ("AskForIR2"), "1");
    }
}

TEST_F (SettingsPageFixture, defaultRestoresMostOptionsKeepsTheListedOnesAndNotifies)
{
    auto& p = *processor;
    p.loadIrInAudioThread = true;
    p.updateParametersOnMouseRelease = true;
    p.loadIrOnly = true;
    p.loadIrOnlyIntoSlot = true;
    p.softClip = true;
    p.showAdditionalInfo = true;
    p.autoGain = false;
    p.showFadeCurves = false;
    // Non-default unit choices; Default must bring both back to 0.
    p.startEndUnit = 2;
    p.pitchUnit = 1;
    p.customSamplesPath = folder.get().getFullPathName();
    p.customSearchPaths = { "/a", "/b", "/c", "/d", "/e" };
    // These stay.
    p.presetLoadBuffering = true;
    p.searchForPhotos = false;
    p.searchSubfolders = true;
    p.muteIrWhenBypassed = true;
    p.tailSizeSelection = 512;
    // Saving first puts these non-default values in the file, so the stored values read after
    // Default can only come from Default's own save.
    ASSERT_TRUE (p.saveGlobalSettings());
    page->resized();

    ChangeCounter changes (*page);
    page->defaultButton.onClick();

    EXPECT_FALSE (p.loadIrInAudioThread);
    EXPECT_FALSE (p.updateParametersOnMouseRelease);
    EXPECT_FALSE (p.loadIrOnly);
    EXPECT_FALSE (p.loadIrOnlyIntoSlot);
    EXPECT_FALSE (p.softClip);
    EXPECT_FALSE (p.showAdditionalInfo);
    EXPECT_TRUE (p.autoGain);
    EXPECT_TRUE (p.showFadeCurves);
    EXPECT_EQ (p.startEndUnit.load(), 0);
    EXPECT_EQ (p.pitchUnit.load(), 0);
    // Compared against the helper's result, not a fixed path, so the expectation follows wherever
    // the global settings point.
    const auto defaultSamples = kestra::getDefaultSamplesFolder (p.globalSettings);
    EXPECT_EQ (p.customSamplesPath, defaultSamples);
    for (const auto& path : p.customSearchPaths)
        EXPECT_TRUE (path.isEmpty());

    EXPECT_TRUE (p.presetLoadBuffering);
    EXPECT_FALSE (p.searchForPhotos);
    EXPECT_TRUE (p.searchSubfolders);
    EXPECT_TRUE (p.muteIrWhenBypassed);
    EXPECT_EQ (p.tailSizeSelection, 512);

    EXPECT_EQ (storedSetting ("LoadIRonly"), "0");
    EXPECT_EQ (storedSetting ("AutoGain"), "1");
    EXPECT_EQ (storedSetting ("CustomSamplesPath"), defaultSamples);
    // Clearing a custom path stores an empty string, not a missing key.
    EXPECT_EQ (storedSetting ("CustomSearchPath3"), "");
    EXPECT_EQ (storedSetting ("PresetLoadBuffering"), "1");
    EXPECT_EQ (storedSetting ("SearchForPhotos"), "0");

    // The page shows the result; no IR reloads, and the window hears of it.
    EXPECT_TRUE (page->toggles[Settings::autoGainOption].getToggleState());
    EXPECT_TRUE (page->toggles[Settings::presetLoadBufferingOption].getToggleState());
    EXPECT_EQ (row (0).entry.getText(), defaultSamples);
    EXPECT_EQ (row (3).entry.getText(), "");
    // The combo box item id equals the size, so 512 shows the kept tail choice.
    EXPECT_EQ (page->tailBlockSizeBox.getSelectedId(), 512);
    // Unlike a toggle, Default reloads no IR, yet it still sends one change message.
    EXPECT_TRUE (noSlotReloads());
    EXPECT_EQ (changes.deliver(), 1);
}

TEST_F (SettingsPageFixture, tailBlockSizeReachesBothEnginesAndTheAudioThreadResetsThem)
{
    struct Case { juce::String item; int engineSize, builtTail; };
    // Auto behaves like 8192; the last case asks for less than the engine allows, so the size
    // built differs from the one requested.
    const Case cases[] { { "Auto", 8192, 8192 }, { "8192", 8192, 8192 }, { "1024", 1024, 1024 },
                         { "32", 32, 512 } }; // never below twice the head block (256 here)

    {
        ChangeCounter changes (*page);
        auto& box = page->tailBlockSizeBox;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.item);
            // "Auto" has item id 1; each other item uses its size as its id.
            const auto index = box.indexOfItemId (c.item == "Auto" ? 1 : c.item.getIntValue());
            ASSERT_GE (index, 0);
            // Selecting without notification and then calling comboBoxChanged runs the page's
            // handler exactly once per case.
            box.setSelectedItemIndex (index, juce::dontSendNotification);
            page->comboBoxChanged (&box);

            EXPECT_EQ (box.getText(), c.item);
            for (int slot = 0; slot < 2; ++slot)
            {
                EXPECT_EQ (engine (slot).minimumTailBlockSize.load(), c.engineSize);
                EXPECT_TRUE (engine (slot).isResetting()) << "the reset waits for the audio thread";
            }

            block.clear();
            // One processBlock on the test thread stands in for the audio thread and carries out
            // the pending resets of both engines.
            processor->processBlock (block, midi);

            for (int slot = 0; slot < 2; ++slot)
            {
                EXPECT_FALSE (engine (slot).isResetting());
                // Reloading the slot's own file makes the engine rebuild with the new minimum, so
                // getBlockSizes().tail shows the size actually used.
                loadFile (slot, juce::File (processor->getIrPath (slot)));
                EXPECT_EQ (engine (slot).getBlockSizes().tail, c.builtTail);
            }
        }

        // Tail size changes send no change message and show no message box.
        EXPECT_EQ (changes.deliver(), 0);
        EXPECT_TRUE (interaction->messages.empty());
    }

    // The choice lives as long as the processor, not in the settings file.
    makePage();
    EXPECT_EQ (page->tailBlockSizeBox.getText(), "32");
    EXPECT_EQ (storedSetting ("TailBlockSize"), "<missing>");
}

TEST_F (SettingsPageFixture, unitBoxesSaveAtOnceWithoutAChangeMessage)
{
    ChangeCounter changes (*page);

    // Unit box ids are one above the stored value: pitch id 2 gives pitchUnit 1 ("Semitones"),
    // start/end id 3 gives startEndUnit 2 ("Samples").
    page->pitchUnitBox.setSelectedId (2, juce::dontSendNotification);
    page->comboBoxChanged (&page->pitchUnitBox);
    page->startEndUnitBox.setSelectedId (3, juce::dontSendNotification);
    page->comboBoxChanged (&page->startEndUnitBox);

    EXPECT_EQ (processor->pitchUnit.load(), 1);
    EXPECT_EQ (processor->startEndUnit.load(), 2);
    EXPECT_EQ (storedSetting ("PitchUnit"), "1");
    EXPECT_EQ (storedSetting ("StartEndUnit"), "2");
    EXPECT_EQ (page->pitchUnitBox.getText(), "Semitones");
    EXPECT_EQ (page->startEndUnitBox.getText(), "Samples");
    EXPECT_TRUE (noSlotReloads());
    EXPECT_EQ (changes.deliver(), 0);
}

TEST_F (SettingsPageFixture, pathEntriesTakeOnlyAnExistingFolderOnReturnOrFocusLoss)
{
    const auto banks = folder.get().getChildFile ("Banks");
    const auto irs = folder.get().getChildFile ("IRs");
    ASSERT_TRUE (banks.createDirectory() && irs.createDirectory());
    ChangeCounter changes (*page);

    // With no stored root the entry shows the default samples folder.
    EXPECT_EQ (row (0).entry.getText(), kestra::getSamplesFolder (processor->globalSettings).getFullPathName());

    // expectedInEffect is the row's path after the ending; applies means both slots reload and one
    // change message goes out; refused means one message that quotes the typed text.
    struct Case { int row; juce::String text; Ending ending; juce::String expectedInEffect; bool applies; bool refused; };
    // In order: a root is accepted on Return, a trailing slash is dropped, re-entering the same
    // path changes nothing, a missing folder and a relative path are refused (row 0 keeps Banks),
    // Escape keeps the row's empty path, and an empty entry clears row 2.
    const Case cases[] {
        { 0, "/", Ending::none, "", false, false },                            // typing alone applies nothing
        { 0, banks.getFullPathName(), Ending::returnKey, banks.getFullPathName(), true, false },
        { 2, irs.getFullPathName() + "/", Ending::focusLost, irs.getFullPathName(), true, false },
        { 2, irs.getFullPathName(), Ending::focusLost, irs.getFullPathName(), false, false },      // unchanged
        { 3, irs.getChildFile ("missing").getFullPathName(), Ending::returnKey, "", false, true },
        { 0, "relative/folder", Ending::returnKey, banks.getFullPathName(), false, true },
        { 4, irs.getFullPathName(), Ending::escapeKey, "", false, false },
        { 2, "", Ending::returnKey, "", true, false },                         // an empty entry clears a path
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("row " + juce::String (c.row) + ": \"" + c.text + "\"");
        idleSlots();
        const auto messagesBefore = interaction->messages.size();
        const auto changesBefore = changes.deliver();
        // Read before typing; with Ending::none the case expects this value, because typing alone
        // must leave the path in effect.
        const auto inEffectBefore = row (c.row).pathInEffect;

        type (row (c.row).entry, c.text, c.ending);

        const auto expected = c.ending == Ending::none ? inEffectBefore : c.expectedInEffect;
        EXPECT_EQ (row (c.row).pathInEffect, expected);
        EXPECT_EQ (c.applies, bothSlotsReload());
        EXPECT_EQ (changes.deliver(), changesBefore + (c.applies ? 1 : 0));
        EXPECT_EQ (interaction->messages.size(), messagesBefore + (c.refused ? 1u : 0u));

        if (c.ending != Ending::none)
        {
            // After any ending the entry shows the path in effect: refused or escaped text is
            // replaced and a trailing slash is gone.
            EXPECT_EQ (row (c.row).entry.getText(), row (c.row).pathInEffect);
        }

        if (c.refused)
        {
            EXPECT_TRUE (interaction->messages.back().text.contains (c.text));
        }
    }

    EXPECT_EQ (processor->customSamplesPath, banks.getFullPathName());
    EXPECT_EQ (storedSetting ("CustomSamplesPath"), banks.getFullPathName());
    EXPECT_EQ (processor->customSearchPaths[1], "");
    EXPECT_EQ (processor->customSearchPaths[2], "");
    // Accepting a folder as the samples root must not create anything inside it.
    EXPECT_TRUE (banks.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0) << "nothing is made in the root";
}

TEST_F (SettingsPageFixture, aChosenFolderGoesIntoItsRow)
{
    // The name holds characters that a shell or path expander could treat as special; the test
    // checks they reach the entry, field and file unchanged.
    const auto chosen = folder.get().getChildFile ("Chosen $(x)");
    ASSERT_TRUE (chosen.createDirectory());

    row (5).browseButton.onClick();
    ASSERT_EQ (interaction->choices.size(), 1u);
    EXPECT_EQ (interaction->choices.front().title, "Custom IR Search Path");
    // The chooser opens at the samples folder, whichever row asked.
    EXPECT_EQ (interaction->choices.front().startFolder, kestra::getSamplesFolder (processor->globalSettings));

    interaction->chooseFile (chosen);
    EXPECT_EQ (row (5).entry.getText(), chosen.getFullPathName());
    EXPECT_EQ (processor->customSearchPaths[4], chosen.getFullPathName());
    EXPECT_EQ (storedSetting ("CustomSearchPath5"), chosen.getFullPathName());

    row (1).browseButton.onClick();
    // Choosing an empty File clears the row's path.
    interaction->chooseFile ({});
    EXPECT_EQ (processor->customSearchPaths[0], "");
}

// The settings worker writes after the toggle: a failure it met is told by the page's next save
// (with the editor open, the processor's housekeeping tick tells it sooner), once until a save
// works again.
TEST_F (SettingsPageFixture, aSettingsFileThatCannotBeWrittenIsReportedOnceUntilASaveWorks)
{
    // A folder in the file's place, with something in it, cannot be replaced by a file.
    const juce::File settingsFile (kestra::getProductSettingsFile (processor->globalSettings));
    // The settings file is replaced by a folder with a file in it, so no save can write the file
    // until the folder is removed.
    const auto breakFile = [&settingsFile]
    {
        settingsFile.deleteFile();
        settingsFile.getChildFile ("blocker").create();
    };

    auto& toggle = page->toggles[Settings::softClipOption];
    // settingsWorkerIdle waits for the background writer, so each flip's save has finished, and
    // failed if it must, before the next step.
    const auto flipAndLetTheWorkerWrite = [&]
    {
        flip (toggle);
        ASSERT_TRUE (vesk::test::settingsWorkerIdle());
    };

    breakFile();
    flipAndLetTheWorkerWrite();
    EXPECT_TRUE (processor->softClip) << "the change holds meanwhile";
    flipAndLetTheWorkerWrite();
    // The first flip's failed write is only told at the second flip's save, so after two flips
    // exactly one message exists.
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem saving Settings");
    EXPECT_TRUE (interaction->messages[0].text.contains (settingsFile.getFullPathName()));

    flipAndLetTheWorkerWrite();
    flipAndLetTheWorkerWrite();
    EXPECT_EQ (interaction->messages.size(), 1u) << "the same failure is not told again";

    // Five flips from off leave Soft Clip on, so the first good save stores "1"; the sixth stores
    // "0" and tells nothing.
    settingsFile.deleteRecursively();
    flipAndLetTheWorkerWrite();
    EXPECT_EQ (storedSetting ("SoftClip"), "1");
    flipAndLetTheWorkerWrite();
    EXPECT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (storedSetting ("SoftClip"), "0");

    breakFile();
    flipAndLetTheWorkerWrite();
    flipAndLetTheWorkerWrite();
    // After a good save the failure state is cleared, so breaking the file again yields a second
    // message.
    EXPECT_EQ (interaction->messages.size(), 2u) << "a new failure after a good save is told";
    settingsFile.deleteRecursively();
}

TEST_F (SettingsPageFixture, changingTheTailBlockSizeWhileAudioRunsIsClean)
{
    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };

    // Processes copies of the same noise block in a loop and marks any non-finite sample, while
    // the test thread keeps changing the tail size.
    std::thread audio ([&]
    {
        auto input = vesk::test::makeNoise (2, blockSize, 3);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        while (running.load())
        {
            block.makeCopyOf (input, true);
            processor->processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        allFinite = false;

            ++blocks;
        }
    });

    auto& box = page->tailBlockSizeBox;

    for (int change = 0; change < 200; ++change)
    {
        // Steps through every item of the box by index, 200 changes in all.
        box.setSelectedItemIndex (change % box.getNumItems(), juce::dontSendNotification);
        page->comboBoxChanged (&box);

        // Now and then a slot reloads meanwhile, as an apply of the page makes it.
        if (change % 50 == 0)
            processor->requestIRSwap (change % 2, processor->getIrPath (change % 2), true);

        const auto seen = blocks.load();
        // Waits for the audio thread to finish at least two more blocks after each change, giving
        // up after 1000 yields so the loop can't hang.
        for (int wait = 0; wait < 1000 && blocks.load() < seen + 2; ++wait)
            std::this_thread::yield();
    }

    const auto seen = blocks.load();
    // A longer final wait for four more blocks, so the resets from the last change complete before
    // the engines are checked.
    for (int wait = 0; wait < 100000 && blocks.load() < seen + 4; ++wait)
        std::this_thread::yield();

    // The thread is joined before any engine is read, so the checks below race with nothing.
    running = false;
    audio.join();

    EXPECT_TRUE (allFinite.load());
    EXPECT_FALSE (engine (0).isResetting());
    EXPECT_FALSE (engine (1).isResetting());
    // The engine's minimum must match the size of the last item selected, as mapped by
    // Settings::tailBlockSizeFor.
    EXPECT_EQ (engine (0).minimumTailBlockSize.load(), Settings::tailBlockSizeFor (box.getSelectedId()));
}

TEST_F (SettingsPageFixture, panelAndFieldsShowTheirColours)
{
    using vesk::test::showsColourAt;
    const juce::Colour panel (0xff202c39), field (0xff18191a);

    // Sample points assume the 1079 by 254 bounds set in makePage.
    EXPECT_TRUE (showsColourAt (*page, { 1010, 210 }, panel));
    EXPECT_TRUE (showsColourAt (*page, { 700, 235 }, field));   // the fifth custom path, empty
    EXPECT_TRUE (showsColourAt (*page, { 860, 114 }, field));   // the first, at its right end
    EXPECT_EQ (page->sectionLabels.size(), 7);
    EXPECT_EQ (page->brackets[6].labelGap, 165);
}
