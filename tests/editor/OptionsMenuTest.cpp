/*
 * Tests OptionsMenu by filling a juce::PopupMenu from it, finding entries by their text path and
 * calling their actions directly, without showing the menu. Window-side actions go to a recorder
 * that logs each call as a string. The maker-wide switches are read and written through fresh
 * GlobalSettings objects loaded from disk, so each check sees what the file holds. SetUp resets
 * those switches and the processor's left-handed flag before each test, and the entry helper
 * refills the menu so its ticks reflect the state at that moment.
 */
#include "editor/OptionsMenu.h"

#include "EditorTestFixture.h"
#include "MenuTestSupport.h"
#include "support/FakeOpener.h"
#include "toolkit/SafeOpener.h"

#include <vector>

// The options menu: its entries with and without Shift, and what each entry does through the
// processor, the maker-wide settings and the window's actions.

using namespace vesk::test;

namespace
{
using Processor = VeskConvolver2AudioProcessor;

/** The window's side, recorded. */
struct RecordedWindow : OptionsMenu::WindowActions
{
    // Slots are logged zero-based, as the window receives them: the menu's "Slot 2" records
    // "choose 1".
    void chooseIrFile (int slot) override { calls.push_back ("choose " + std::to_string (slot)); }
    void setControlsLeftHanded (bool on) override { calls.push_back (on ? "left-handed on" : "left-handed off"); }
    void setOpenGlAttached (bool on) override { calls.push_back (on ? "opengl on" : "opengl off"); }
    // Logs the pixel size passed, e.g. "size 825x525" for Small.
    void setEditorSize (int w, int h) override { calls.push_back ("size " + std::to_string (w) + "x" + std::to_string (h)); }
    void showAbout() override { calls.push_back ("about"); }

    std::vector<std::string> calls;
};

// A fresh object loaded from disk, so the value comes from the file rather than from the menu's
// own settings object.
bool makerSwitch (const char* key, bool fallback)
{
    kestra::GlobalSettings fromDisk;
    fromDisk.loadMakerSettings (false);
    return fromDisk.getMakerBool (key, fallback);
}

// Written as 0 or 1 through a separate object, standing for a change made outside this menu.
void writeMakerSwitch (const char* key, bool on)
{
    kestra::GlobalSettings other;
    other.loadMakerSettings (false);
    other.setMakerInt (key, on ? 1 : 0, true);
}

class Options : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();

        // Every test starts with notifications on and left-handed mouse and OpenGL off.
        for (const auto* key : { OptionsMenu::notificationsKey, OptionsMenu::leftHandedMouseKey, OptionsMenu::openGlKey })
            writeMakerSwitch (key, key == OptionsMenu::notificationsKey);

        // The processor's copy is reset too, so the first left-handed tick read in a test does not
        // depend on an earlier test.
        processor.leftHandedMouse = false;
    }

    /** The menu as a click finds it, and the entry at the path in it. */
    const juce::PopupMenu::Item& entry (const juce::StringArray& path, bool shiftHeld = false)
    {
        // Filled from the current state on each call, as a click would find it.
        options.fill (menu, shiftHeld);
        const auto* item = menuItemAt (menu, path);

        if (item == nullptr)
        {
            ADD_FAILURE() << "no entry " << path.joinIntoString (" > ");
            // A static empty item lets the caller go on after the recorded failure; its action is
            // null, which choose asserts against.
            static const juce::PopupMenu::Item none;
            return none;
        }

        return *item;
    }

    void choose (const juce::StringArray& path, bool shiftHeld = false)
    {
        const auto& item = entry (path, shiftHeld);
        // ASSERT_TRUE returns from this helper only; the failure is recorded and the test goes on.
        ASSERT_TRUE (item.action != nullptr) << path.joinIntoString (" > ");
        item.action();
    }

    // The mix parameter of slot 1, the value the snapshot and clipboard tests move.
    kestra::KestraParameter& mix1() { return *processor.slotParameters[Processor::mixRow][0]; }

    kestra::GlobalSettings windowSettings;
    RecordedWindow recorded;
    OptionsMenu options { processor, windowSettings, recorded };
    juce::PopupMenu menu;
};
} // namespace

TEST_F (Options, showsNineEntriesAndThreeSeparatorsAndWithShiftTheFourSlotEntriesFirst)
{
    struct Case
    {
        bool shift;
        int entries, separators;
        const char* first;
    };

    // Shift adds four entries and two separators (13 against 9, 5 against 3) and puts the slot
    // entries first.
    const Case cases[] { { false, 9, 3, "Clipboard" }, { true, 13, 5, "Load IR into Slot 1" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shift ? "with Shift" : "without Shift");
        options.fill (menu, c.shift);
        const auto counts = topLevelMenuCounts (menu);
        EXPECT_EQ (counts.entries, c.entries);
        EXPECT_EQ (counts.separators, c.separators);

        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.getItem().text, c.first);

        // The second argument makes the iterator walk sub-menus too, so every nested entry must be
        // enabled.
        for (juce::PopupMenu::MenuItemIterator all (menu, true); all.next();)
            EXPECT_TRUE (all.getItem().isEnabled) << all.getItem().text;
    }

    // The snapshot sub-menus reach 10; Recall has no 11.
    EXPECT_NE (menuItemAt (menu, { "Snapshots", "Store", "10" }), nullptr);
    EXPECT_NE (menuItemAt (menu, { "Snapshots", "Recall", "1" }), nullptr);
    EXPECT_EQ (menuItemAt (menu, { "Snapshots", "Recall", "11" }), nullptr);
}

TEST_F (Options, theShiftEntriesLoadIntoTheirSlotThroughTheWindowAndClearOnlyTheirSlot)
{
    // Both slots get a path, then their requests are forgotten so each starts idle and a new
    // request shows as requested.
    processor.requestIRSwap (0, "/irs/one.wav", false);
    processor.requestIRSwap (1, "/irs/two.wav", false);
    processor.irHandOver.forgetRequest (0);
    processor.irHandOver.forgetRequest (1);

    choose ({ "Load IR into Slot 2" }, true);
    EXPECT_EQ (recorded.calls, std::vector<std::string> { "choose 1" });

    // Clearing slot 1 empties its path and requests a swap for it alone; slot 2 keeps its path and
    // stays idle.
    choose ({ "Clear IR of Slot 1" }, true);
    EXPECT_EQ (processor.getIrPath (0), "");
    EXPECT_EQ (processor.irHandOver.getState (0), IrHandOver::State::requested);
    EXPECT_EQ (processor.getIrPath (1), "/irs/two.wav");
    EXPECT_EQ (processor.irHandOver.getState (1), IrHandOver::State::idle);
}

TEST_F (Options, aSnapshotStoredComesBackAndAnEmptyOneChangesNothing)
{
    processor.setParameterFromPlugin (mix1(), 0.25f);
    choose ({ "Snapshots", "Store", "3" });

    processor.setParameterFromPlugin (mix1(), 0.75f);
    // Snapshot 4 was never stored, so recalling it must leave 0.75.
    choose ({ "Snapshots", "Recall", "4" });
    EXPECT_NEAR (mix1().getValue(), 0.75f, 1.0e-6f) << "never stored";

    choose ({ "Snapshots", "Recall", "3" });
    EXPECT_NEAR (mix1().getValue(), 0.25f, 1.0e-6f);
    // currentSnapshot is zero-based: recalling menu entry 3 sets it to 2.
    EXPECT_EQ (processor.currentSnapshot, 2);
}

TEST_F (Options, thePresetTravelsThroughTheDesktopsClipboard)
{
    processor.setParameterFromPlugin (mix1(), 0.3f);
    choose ({ "Clipboard", "Copy Preset" });
    // The copied text carries the settings tag, which marks it as a preset.
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("VeskConvolver2_SETTINGS"));

    processor.setParameterFromPlugin (mix1(), 0.9f);
    choose ({ "Clipboard", "Paste Preset" });
    EXPECT_NEAR (mix1().getValue(), 0.3f, 1.0e-6f);

    juce::SystemClipboard::copyTextToClipboard ("<NotAPreset/>");
    processor.setParameterFromPlugin (mix1(), 0.6f);
    choose ({ "Clipboard", "Paste Preset" });
    EXPECT_NEAR (mix1().getValue(), 0.6f, 1.0e-6f) << "a text that is no preset changes nothing";
}

TEST_F (Options, exactlyOneWindowSizeIsTickedAndChoosingOneSizesTheEditorAndSavesTheScale)
{
    struct Case
    {
        double scale;
        const char* ticked;
    };

    // Ticks fall in bands: below 0.99 Small, 0.99 to 1.01 Normal, above 1.01 Large; so 0.9899 is
    // Small and 1.0101 Large.
    const Case cases[] { { 0.5, "Small" },   { 0.75, "Small" },  { 0.9899, "Small" }, { 0.99, "Normal" }, { 1.0, "Normal" },
                         { 1.01, "Normal" }, { 1.0101, "Large" }, { 1.3, "Large" },    { 2.0, "Large" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        processor.uiScale = c.scale;

        for (const auto& size : OptionsMenu::windowSizes)
            EXPECT_EQ (entry ({ "Window Size", size.label }).isTicked, juce::String (size.label) == c.ticked) << size.label;
    }

    // Reads the saved scale from the product file on disk, not from the menu's settings object.
    const auto savedScale = []
    {
        kestra::GlobalSettings fromDisk;
        fromDisk.loadProductSettings (false);
        return fromDisk.getProductDouble ("WindowSize", 0.0);
    };

    choose ({ "Window Size", "Small" });
    EXPECT_EQ (processor.uiScale, 0.75);
    EXPECT_EQ (savedScale(), 0.75);
    choose ({ "Window Size", "Large" });
    EXPECT_EQ (processor.uiScale, 1.25);

    // A scale outside the three sizes still lets Normal bring it back to 1.0.
    processor.uiScale = 1.3; // dragged
    choose ({ "Window Size", "Normal" });
    EXPECT_EQ (processor.uiScale, 1.0);
    EXPECT_EQ (savedScale(), 1.0);
    // Each choice asks the window for 1100x700 scaled by the chosen factor: 0.75 gives 825x525,
    // 1.25 gives 1375x875.
    EXPECT_EQ (recorded.calls, (std::vector<std::string> { "size 825x525", "size 1375x875", "size 1100x700" }));
}

TEST_F (Options, theNotificationsSwitchWritesTheOppositeOfWhatTheMenuShowed)
{
    EXPECT_TRUE (entry ({ "Show Notifications" }).isTicked);
    // The action comes from a menu built while the switch was on.
    const auto flip = entry ({ "Show Notifications" }).action;

    // Another plug-in of the maker switches them off while this menu is open.
    writeMakerSwitch (OptionsMenu::notificationsKey, false);
    // Flipping writes the opposite of the tick shown, off, though the file already says off.
    flip();
    EXPECT_FALSE (makerSwitch (OptionsMenu::notificationsKey, true));

    EXPECT_FALSE (entry ({ "Show Notifications" }).isTicked) << "read from disk while building";
    choose ({ "Show Notifications" });
    // A menu built now shows off, so choosing writes on.
    EXPECT_TRUE (makerSwitch (OptionsMenu::notificationsKey, false));
}

TEST_F (Options, theLeftHandedAndOpenGlSwitchesFlipTheProcessorTheFileAndTheWindow)
{
    EXPECT_FALSE (entry ({ "Left-Handed Mouse" }).isTicked);
    choose ({ "Left-Handed Mouse" });
    EXPECT_TRUE (processor.leftHandedMouse);
    EXPECT_TRUE (makerSwitch (OptionsMenu::leftHandedMouseKey, false));
    EXPECT_TRUE (entry ({ "Left-Handed Mouse" }).isTicked);

    // OpenGL off and on again: the window attaches and detaches, the file and the tick follow.
    writeMakerSwitch (OptionsMenu::openGlKey, true);
    // Building the menu copies the file's value into accelerateGui, overriding this false.
    processor.accelerateGui = false;
    EXPECT_TRUE (entry ({ "OpenGL Drawing" }).isTicked) << "taken from the file while building";
    EXPECT_TRUE (processor.accelerateGui);

    choose ({ "OpenGL Drawing" });
    EXPECT_FALSE (processor.accelerateGui);
    EXPECT_FALSE (makerSwitch (OptionsMenu::openGlKey, true));
    choose ({ "OpenGL Drawing" });
    EXPECT_TRUE (processor.accelerateGui);
    EXPECT_TRUE (makerSwitch (OptionsMenu::openGlKey, false));

    // Only the choices reach the window; writing the file and building the menu made no window
    // call.
    EXPECT_EQ (recorded.calls, (std::vector<std::string> { "left-handed on", "opengl off", "opengl on" }));
}

TEST_F (Options, theWebPagesOpenTheirFixedAddressesThroughTheDesktopsOpener)
{
    const ScopedTempFolder folder;
    // The fake opener in the temporary folder stands for the desktop's opener and records the
    // arguments it receives.
    FakeXdgOpen opener (folder.get());

    struct Case
    {
        const char* entry;
        const char* address;
    };

    for (const auto& c : { Case { "Visit the Product Page", OptionsMenu::webPageA }, Case { "Help and Support", OptionsMenu::webPageB } })
    {
        SCOPED_TRACE (c.entry);
        // Each fixed address must pass the link check that guards opening.
        EXPECT_TRUE (kestra::SafeOpener::isOpenableLink (c.address));
        choose ({ c.entry });
        EXPECT_EQ (opener.waitForArguments(), juce::StringArray ({ "1", c.address }));
    }
}

TEST_F (Options, aboutShowsTheCardAndEntriesOfAMenuWhoseOwnerIsGoneDoNothing)
{
    choose ({ "About" });
    EXPECT_EQ (recorded.calls, std::vector<std::string> { "about" });
    const auto scale = processor.uiScale;

    RecordedWindow otherWindow;
    juce::PopupMenu leftOpen;
    {
        // The menu outlives its OptionsMenu: it is filled with Shift so the slot entries exist,
        // then its owner is destroyed at the end of this scope.
        OptionsMenu gone (processor, windowSettings, otherWindow);
        gone.fill (leftOpen, true);
    }

    // Each action of the orphaned menu must do nothing: no call reaches its window and the scale
    // stays as it was.
    for (const auto& path : { juce::StringArray { "About" }, juce::StringArray { "Load IR into Slot 1" },
                              juce::StringArray { "Window Size", "Large" }, juce::StringArray { "OpenGL Drawing" } })
        menuItemAt (leftOpen, path)->action();

    EXPECT_TRUE (otherWindow.calls.empty());
    EXPECT_EQ (processor.uiScale, scale);
}
