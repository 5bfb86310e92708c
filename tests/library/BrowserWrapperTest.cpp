/*
 * Tests the browser page through a shared page fixture. The first group covers how a pick in the
 * preset table becomes a whole-preset load, an IR-only load into the shown slot, a question
 * overlay, or nothing at all. The second covers how the two width handles drag, stop at their
 * limits, reset and persist, and how the bank, category and size choices drive the lists, the
 * table and the stored settings. Each fixture writes its files to disk before calling makePage, so
 * the page lists what was written. Table-driven tests run all their cases on one page, so each
 * case first resets the state it depends on.
 */
#include "BrowserPageTestSupport.h"

// The BROWSER page: the load rule of a preset pick, the overlay's question, the width
// handles, the picks in the lists and the current preset's row.

using namespace vesk::test;

namespace
{
// Alpha names two sample files and Beta names one. Broken names a sample that is never written,
// which gives the case of a row whose IR is missing.
struct LoadRulePage : BrowserPageFixture
{
    LoadRulePage()
    {
        sample ("Alpha.wav");
        sample ("Alpha Tail.wav");
        sample ("Beta.wav");
        writePreset (bank, "Alpha", presetWith ({}, { { "WaveFile", "Samples/Alpha.wav" }, { "WaveFile2", "Samples/Alpha Tail.wav" } }));
        writePreset (bank, "Beta", presetWith ({}, { { "WaveFile", "Samples/Beta.wav" } }));
        writePreset (bank, "Broken", presetWith ({}, { { "WaveFile", "Samples/Missing.wav" } }));
        // The page is built only after every preset exists, so its first listing holds all three
        // rows.
        makePage();
    }

    // This is the full path the processor keeps in currentPresetPath after a whole-preset load, so
    // tests compare against it.
    juce::String presetPath (const juce::String& name) const { return bank.getChildFile (name + ".mvp").getFullPathName(); }
    juce::String samplePath (const juce::String& name) const { return samples.getChildFile (name).getFullPathName(); }

    /** Both slots hold an IR of their own, nothing is being swapped and no preset is current. */
    void resetSlots()
    {
        // Both slots get back their kept IR, and any pending hand-over is dropped, so a later
        // getState reads idle unless this case's own pick requested one.
        for (int slot = 0; slot < 2; ++slot)
        {
            processor->setIrPath (slot, keptIr[(size_t) slot]);
            processor->irHandOver.forgetRequest (slot);
        }

        // "Init" is the path the load-rule cases expect whenever no whole preset was loaded.
        processor->currentPresetPath = "Init";
        // The deselect runs with selection messages suppressed, so clearing the table is not
        // itself taken as a pick that loads something.
        page->browser.suppressSelectionMessages = true;
        page->browser.table.deselectAllRows();
        page->browser.suppressSelectionMessages = false;
    }

    // These paths match no sample path, so any IR that a pick writes into a slot shows up as a
    // difference.
    const std::array<juce::String, 2> keptIr { "/irs/kept one.wav", "/irs/kept two.wav" };
};
} // namespace

TEST_F (LoadRulePage, aPickLoadsTheWholePresetOnlyTheIrOrAsksFirst)
{
    enum class Expect { wholePreset, question, irOnly, nothing };

    struct Case
    {
        const char* what;
        int shownSlot;
        bool askForIr2, loadIrOnlyIntoSlot;
        const char* preset;     // empty: the selection is cleared
        Expect expect;
    };

    // Each row gives the slot on show, the two stored choices and the row picked. The first field
    // names the case in the SCOPED_TRACE output.
    const Case cases[] {
        { "IR 1 shown: the whole preset, whatever AskForIR2 says", 0, true, false, "Alpha", Expect::wholePreset },
        { "IR 2 shown with AskForIR2: the question first", 1, true, false, "Alpha", Expect::question },
        { "IR 2 shown without AskForIR2: the whole preset", 1, false, false, "Alpha", Expect::wholePreset },
        { "LoadIRonlyIntoSlot with IR 1 shown: the row's first IR into IR 1", 0, true, true, "Alpha", Expect::irOnly },
        { "LoadIRonlyIntoSlot with IR 2 shown: the row's first IR into IR 2, no question", 1, true, true, "Alpha", Expect::irOnly },
        { "LoadIRonlyIntoSlot and a row whose IR is missing: the slot keeps its IR", 1, true, true, "Broken", Expect::nothing },
        { "LoadIRonlyIntoSlot and no row selected: the slot keeps its IR", 0, true, true, "", Expect::nothing },
        { "No row selected: no preset is loaded", 0, true, false, "", Expect::nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetSlots();

        // An empty preset means the case tests a cleared selection, so Beta is first selected
        // quietly. The pick then has a real selection to clear, not an already empty table.
        if (juce::String (c.preset).isEmpty())
        {
            page->browser.suppressSelectionMessages = true;
            page->browser.table.selectRow (rowOf ("Beta"));
            page->browser.suppressSelectionMessages = false;
        }

        // The flags are set only after the reset and the quiet selection, so the pick is the first
        // thing that reads them.
        processor->currentIrSlot = c.shownSlot;
        processor->askForIr2 = c.askForIr2;
        processor->loadIrOnlyIntoSlot = c.loadIrOnlyIntoSlot;

        // The counter counts the page's change messages. Only a whole-preset load is expected to
        // send one.
        ChangeCounter pageChanges (*page);
        pick (c.preset);

        // Every outcome except a whole-preset load leaves the other slot alone. For example, with
        // shownSlot 1 this checks that slot 0 still holds keptIr[0].
        if (c.expect != Expect::wholePreset)
        {
            EXPECT_EQ (processor->getIrPath (1 - c.shownSlot), keptIr[(size_t) (1 - c.shownSlot)]);
        }

        // Only a whole-preset load moves currentPresetPath off "Init".
        EXPECT_EQ (processor->currentPresetPath, c.expect == Expect::wholePreset ? presetPath (c.preset) : juce::String ("Init"));
        EXPECT_EQ (pageChanges.deliver(), c.expect == Expect::wholePreset ? 1 : 0);
        EXPECT_EQ (findOverlay() != nullptr, c.expect == Expect::question);

        // An IR-only load writes the row's first IR, Alpha.wav and never Alpha Tail.wav, into the
        // shown slot, and marks that slot's hand-over as requested.
        if (c.expect == Expect::irOnly)
        {
            EXPECT_EQ (processor->getIrPath (c.shownSlot), samplePath ("Alpha.wav"));
            EXPECT_EQ (processor->irHandOver.getState (c.shownSlot), IrHandOver::State::requested);
        }
        else if (c.expect != Expect::wholePreset)
        {
            EXPECT_EQ (processor->getIrPath (c.shownSlot), keptIr[(size_t) c.shownSlot]);
            EXPECT_EQ (processor->irHandOver.getState (c.shownSlot), IrHandOver::State::idle);
        }

        // Answering Load Preset without don't-ask-again closes the overlay, so the next case
        // starts with none open.
        if (c.expect == Expect::question)
            answerOverlay (false, false);
    }
}

// A preset file that holds no preset is listed, but a pick of it loads nothing: the person hears
// why, and the current preset stays.
TEST_F (LoadRulePage, aPickOfAnUnreadablePresetIsRefusedAndSaysWhy)
{
    // A zero-byte file with the preset extension still appears as a row once the listing is
    // refreshed and awaited.
    writeFile (bank, "Empty.mvp", {});
    page->browser.refreshPresetList();
    waitForListing (page->browser);
    ASSERT_GE (rowOf ("Empty"), 0);

    resetSlots();
    // Alpha becomes the current preset, and wet is then moved to 0.2. A partial load of Empty
    // would show up as a changed path or wet value.
    pick ("Alpha");
    ASSERT_EQ (processor->currentPresetPath, presetPath ("Alpha"));
    processor->wetParameter->setValueNotifyingHost (0.2f);
    // The messages are cleared so that the single message counted comes from the Empty pick alone.
    interaction->messages.clear();

    ChangeCounter pageChanges (*page);
    pick ("Empty");

    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages.front().title, "Problem loading Preset");
    EXPECT_TRUE (interaction->messages.front().text.contains ("\"Empty\" was not loaded: the file is empty")) << interaction->messages.front().text;
    EXPECT_EQ (processor->currentPresetPath, presetPath ("Alpha"));
    EXPECT_NEAR (processor->wetParameter->getValue(), 0.2f, 1.0e-6f);
    EXPECT_EQ (pageChanges.deliver(), 0) << "nothing was loaded for the top bar to show";
}

TEST_F (LoadRulePage, theQuestionsAnswerActsOnTheSelectedRowAndDontAskAgainSticks)
{
    struct Case
    {
        const char* what;
        bool loadIr, dontAskAgain;
        bool askForIr2After, loadIrOnlyAfter;
    };

    // Each row is one answer to the question, with the stored choices the answer must leave
    // behind.
    const Case cases[] {
        { "Load IR, asking again", true, false, true, false },
        { "Load IR, don't ask again: every later pick loads only the IR", true, true, false, true },
        { "Load Preset, asking again", false, false, true, false },
        { "Load Preset, don't ask again: every later pick loads the whole preset", false, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetSlots();
        processor->currentIrSlot = 1;
        processor->askForIr2 = true;
        processor->loadIrOnlyIntoSlot = false;
        // The starting choices are written to the stored settings before each case, so the
        // storedSetting checks see only what this answer wrote.
        processor->saveGlobalSettings();

        pick ("Alpha");
        // IR 2 is shown and askForIr2 is on, so the pick opens the question. The answer's two
        // arguments are Load IR and don't-ask-again.
        answerOverlay (c.loadIr, c.dontAskAgain);

        if (c.loadIr)
        {
            EXPECT_EQ (processor->getIrPath (1), samplePath ("Alpha.wav"));
            EXPECT_EQ (processor->currentPresetPath, "Init");
        }
        else
        {
            EXPECT_EQ (processor->currentPresetPath, presetPath ("Alpha"));
        }

        // Only don't-ask-again turns askForIr2 off. loadIrOnlyIntoSlot turns on only when
        // don't-ask-again comes with Load IR.
        EXPECT_EQ (processor->askForIr2, c.askForIr2After);
        EXPECT_EQ (processor->loadIrOnlyIntoSlot, c.loadIrOnlyAfter);
        EXPECT_EQ (storedSetting ("AskForIR2"), c.askForIr2After ? "1" : "0");
        EXPECT_EQ (storedSetting ("LoadIRonlyIntoSlot"), c.loadIrOnlyAfter ? "1" : "0");

        // The next pick, with IR 2 shown again.
        processor->currentIrSlot = 1;
        // The path is reset so that a whole-preset load of Beta is seen as a change of
        // currentPresetPath.
        processor->currentPresetPath = "Init";
        pick ("Beta");

        // The second pick shows that the stored choice is used: the question appears again only if
        // askForIr2 stayed on.
        const auto asks = findOverlay() != nullptr;
        EXPECT_EQ (asks, c.askForIr2After);

        if (asks)
        {
            answerOverlay (false, false);
        }
        else if (c.loadIrOnlyAfter)
        {
            EXPECT_EQ (processor->getIrPath (1), samplePath ("Beta.wav"));
        }
        else
        {
            EXPECT_EQ (processor->currentPresetPath, presetPath ("Beta"));
        }
    }
}

TEST_F (LoadRulePage, theCurrentPresetsRowIsSelectedAndInitSelectsNone)
{
    struct Case
    {
        const char* what;
        juce::String currentPreset;
        juce::String selectedPreset;    // empty: no row
    };

    // A row is selected only for a path in the listed bank with the same case. Init, another
    // folder and "beta" select no row.
    const Case cases[] {
        { "a listed preset", presetPath ("Beta"), "Beta" },
        { "Init", "Init", "" },
        { "a preset of another folder", banksRoot.getChildFile ("Elsewhere/Beta.mvp").getFullPathName(), "" },
        { "the same name in another case", presetPath ("beta"), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->currentPresetPath = c.currentPreset;
        // init reads currentPresetPath again and selects the matching row without loading
        // anything.
        page->init();

        EXPECT_EQ (page->getSelectedRow(), c.selectedPreset.isEmpty() ? -1 : rowOf (c.selectedPreset));
        EXPECT_EQ (processor->currentPresetPath, c.currentPreset) << "selecting the row loads nothing";
    }
}

TEST_F (LoadRulePage, theTablesContextMenuLoadsAnIrIntoTheChosenSlot)
{
    resetSlots();
    // The menu acts on Alpha's row. The chosen item loads that row's first IR into slot 1 and
    // leaves slot 0 and the current preset as they were.
    page->browser.showRightClickMenu (rowOf ("Alpha"));
    interaction->choose ("Load IR 1 in IR 2");

    EXPECT_EQ (processor->getIrPath (1), samplePath ("Alpha.wav"));
    EXPECT_EQ (processor->getIrPath (0), keptIr[0]);
    EXPECT_EQ (processor->currentPresetPath, "Init");
}

//==============================================================================
namespace
{
struct HandlesPage : BrowserPageFixture
{
    HandlesPage() { makePage(); }

    /** Drags the handle sideways by dx pixels, as the mouse would, and lets the page hear of it. */
    void drag (BrowserWrapper::DraggerHandle& handle, float dx)
    {
        // The grip point lies inside the 4-by-30 handle, and the drag keeps the same point as its
        // mouse-down position.
        const juce::Point<float> grip (2.0f, 15.0f);
        handle.mouseDown (mouseEventOn (handle, grip, grip));
        handle.mouseDrag (mouseEventOn (handle, grip + juce::Point<float> (dx, 0.0f), grip));
        // The page hears of the drag through a pending message, so it is delivered here before the
        // layout is checked.
        handle.dispatchPendingMessages();
    }

    void doubleClick (BrowserWrapper::DraggerHandle& handle)
    {
        const juce::Point<float> grip (2.0f, 15.0f);
        // A click count of 2 makes this mouse-down a double-click.
        handle.mouseDown (mouseEventOn (handle, grip, grip, 2));
        handle.dispatchPendingMessages();
    }

    /** The page's layout follows the lists' widths. */
    void expectLayout (int bankWidth, int categoryWidth)
    {
        // The layout runs list, 2 px gap, 4 px handle, 2 px gap, next list. With 154 and 154 the
        // category list starts at 162 and the browser at 324, 756 px wide. The category handle's
        // limits move with the bank width: 150 to 250 px beyond where the category list starts.
        EXPECT_EQ (page->bankList.getBounds(), juce::Rectangle<int> (0, 0, bankWidth, 262));
        EXPECT_EQ (page->bankHandle.getBounds(), juce::Rectangle<int> (bankWidth + 2, 100, 4, 30));
        EXPECT_EQ (page->categoryList.getBounds(), juce::Rectangle<int> (bankWidth + 8, 0, categoryWidth, 262));
        EXPECT_EQ (page->categoryHandle.getBounds(), juce::Rectangle<int> (bankWidth + 8 + categoryWidth + 2, 100, 4, 30));
        EXPECT_EQ (page->browser.getBounds(), juce::Rectangle<int> (bankWidth + categoryWidth + 16, 0, 1080 - bankWidth - categoryWidth - 16, 262));
        EXPECT_EQ (page->categoryHandle.minX, bankWidth + 8 + 150);
        EXPECT_EQ (page->categoryHandle.maxX, bankWidth + 8 + 250);
    }

    void expectStoredWidths (int bankWidth, int categoryWidth)
    {
        EXPECT_EQ (processor->browserBankSize, bankWidth);
        EXPECT_EQ (processor->browserCategorySize, categoryWidth);
        EXPECT_EQ (storedSetting ("BrowserBankSize"), juce::String (bankWidth));
        EXPECT_EQ (storedSetting ("BrowserCategorySize"), juce::String (categoryWidth));
    }
};
} // namespace

TEST_F (HandlesPage, theDefaultLayoutGivesEachListItsDefaultWidth)
{
    // At first both lists are 154 wide, and the bank handle may move between x 150 and 250.
    expectLayout (154, 154);
    EXPECT_EQ (page->bankHandle.minX, 150);
    EXPECT_EQ (page->bankHandle.maxX, 250);
}

TEST_F (HandlesPage, aDragStopsAtTheHandlesLimitsAndTheWidthsAreStored)
{
    struct Case
    {
        const char* what;
        bool bankHandle;
        float dx;
        int bankWidth, categoryWidth;
    };

    // The cases run on one page, so each starts from the widths the last one left. The handle sits
    // at width + 2, so limits of 250 and 150 give widths of 248 and 148. The last case moves the
    // bank from 148 to 208, and the category list moves along but keeps its 148.
    const Case cases[] {
        { "bank handle within its range", true, 40.0f, 194, 154 },
        { "bank handle past its right limit stops at 250", true, 500.0f, 248, 154 },
        { "bank handle past its left limit stops at 150", true, -500.0f, 148, 154 },
        { "category handle past its right limit", false, 500.0f, 148, 248 },
        { "category handle past its left limit", false, -500.0f, 148, 148 },
        { "the bank handle carries the category list along", true, 60.0f, 208, 148 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        drag (c.bankHandle ? page->bankHandle : page->categoryHandle, c.dx);
        expectLayout (c.bankWidth, c.categoryWidth);
        expectStoredWidths (c.bankWidth, c.categoryWidth);
    }
}

TEST_F (HandlesPage, aDoubleClickRestoresTheDefaultWidths)
{
    // 154 + 80 gives 234 and 154 + 60 gives 214. The category double-click resets only the
    // category width and leaves the bank at 234.
    drag (page->bankHandle, 80.0f);
    drag (page->categoryHandle, 60.0f);
    expectLayout (234, 214);

    doubleClick (page->categoryHandle);
    expectLayout (234, 154);
    expectStoredWidths (234, 154);

    doubleClick (page->bankHandle);
    expectLayout (154, 154);
    expectStoredWidths (154, 154);
}

TEST_F (HandlesPage, storedWidthsComeBackAsTheyWereAndOutOfRangeOnesAreLimited)
{
    struct Case
    {
        int storedBank, storedCategory, bankWidth, categoryWidth;
    };

    // Stored widths within range come back unchanged. 5000 and -3 are held to 248 and 148, the
    // same widths a drag stops at.
    for (const auto& c : { Case { 200, 180, 200, 180 }, Case { 5000, -3, 248, 148 }, Case { 154, 154, 154, 154 } })
    {
        SCOPED_TRACE (juce::String (c.storedBank) + ", " + juce::String (c.storedCategory));
        page->setListWidths (c.storedBank, c.storedCategory);
        expectLayout (c.bankWidth, c.categoryWidth);
    }

    // A width stored from a drag is the width that comes back: no drift from one editor to the next.
    drag (page->bankHandle, 17.0f);
    // The bank width stored after a 17 px drag is fed back in.
    const auto stored = processor->browserBankSize;
    page->setListWidths (stored, processor->browserCategorySize);
    EXPECT_EQ (page->bankList.getWidth(), stored);
}

TEST_F (HandlesPage, theHandlesShowHoverAndTheResizeCursor)
{
    auto& handle = page->bankHandle;
    // The handle shows the left-right resize cursor before any mouse event, and hovered follows
    // enter and exit.
    EXPECT_EQ (handle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    const juce::Point<float> grip (2.0f, 15.0f);
    handle.mouseEnter (mouseEventOn (handle, grip, grip));
    EXPECT_TRUE (handle.hovered);
    handle.mouseExit (mouseEventOn (handle, grip, grip));
    EXPECT_FALSE (handle.hovered);
}

//==============================================================================
namespace
{
// The fixture's own bank gets Hall and Room, and Plates gets Gold and Steel. Room is set as the
// category before the page is built, so init has a selection to restore.
struct ListsPage : BrowserPageFixture
{
    ListsPage()
    {
        makeFolder (banksRoot, "Plates");
        writeCategories (bank, "Hall|Room");
        writeCategories (banksRoot.getChildFile ("Plates"), "Gold|Steel");
        writePreset (bank, "Big Hall", presetWith ({ { "Category", "Hall" } }));
        writePreset (bank, "Small Room", presetWith ({ { "Category", "Room" } }));
        writePreset (banksRoot.getChildFile ("Plates"), "Gold Plate", presetWith ({ { "Category", "Gold" } }));
        processor->categoryName = "Room";
        makePage();
    }

    static void writeCategories (const juce::File& bankFolder, const juce::String& names)
    {
        // This writes a settings file whose CATEGORIES element holds the pipe-separated names, the
        // form the category list reads.
        juce::XmlElement settings ("VeskConvolver_GENERAL_SETTINGS");
        settings.createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", names);
        settings.writeTo (bankFolder.getChildFile ("settings.mvs"));
    }

    void pickBank (const juce::String& name)
    {
        // The pick reaches the page through the bank list's pending message. The table's listing
        // is then awaited, so listedPresets reads the new bank's rows.
        page->bankList.table.deselectAllRows();
        page->bankList.table.selectRow (page->bankList.getBanks().indexOf (name));
        page->bankList.dispatchPendingMessages();
        waitForListing (page->browser);
    }

    juce::StringArray listedPresets() const
    {
        juce::StringArray names;

        // Names come from the catalogue row by row, in the table's current order.
        for (int row = 0; row < page->browser.getNumRows(); ++row)
            names.add (page->browser.getCatalogue().getRowAttribute (row, "name"));

        return names;
    }
};
} // namespace

TEST_F (ListsPage, initShowsTheCurrentBankItsCategorySelectionAndTheFilteredTable)
{
    EXPECT_EQ (page->bankList.selectedBankName, "Halls");
    EXPECT_EQ (page->categoryList.selectedCategories, "Room");
    // The Room selection filters the table down to Small Room.
    EXPECT_EQ (listedPresets(), juce::StringArray ("Small Room"));
}

TEST_F (ListsPage, anotherBankClearsTheCategorySelectionAndTheSameBankKeepsIt)
{
    pickBank ("Halls");
    EXPECT_EQ (processor->categoryName, "Room");
    EXPECT_EQ (page->categoryList.selectedCategories, "Room");

    // Another bank clears the category, loads that bank's names into the category list and the
    // save window, and lists its presets unfiltered.
    pickBank ("Plates");
    EXPECT_EQ (processor->bankName, "Plates");
    EXPECT_EQ (processor->categoryName, "");
    EXPECT_EQ (page->categoryList.categories.names, juce::StringArray ({ "Gold", "Steel" }));
    EXPECT_EQ (listedPresets(), juce::StringArray ("Gold Plate"));
    EXPECT_EQ (page->saveWindow.categoryNames, juce::StringArray ({ "Gold", "Steel" }));
}

TEST_F (ListsPage, aCategoryPickFiltersTheTable)
{
    page->categoryList.table.selectRow (0);     // "Hall" alone
    page->categoryList.dispatchPendingMessages();

    EXPECT_EQ (processor->categoryName, "Hall");
    EXPECT_EQ (listedPresets(), juce::StringArray ("Big Hall"));
}

TEST_F (ListsPage, aPickInAListWhileTheSavePanelIsOpenClosesIt)
{
    // Each pass opens the save window, which hides the table and dims the lists, and then closes
    // it through a bank pick or a category pick.
    for (const auto pickCategory : { false, true })
    {
        SCOPED_TRACE (pickCategory ? "category" : "bank");
        page->openSaveWindow();
        ASSERT_TRUE (page->saveWindow.isVisible());
        EXPECT_FALSE (page->browser.isVisible());
        EXPECT_NEAR (page->bankList.getAlpha(), 0.25f, 0.01f);

        if (pickCategory)
        {
            page->categoryList.table.selectRow (1);
            page->categoryList.dispatchPendingMessages();
        }
        else
        {
            pickBank ("Plates");
        }

        EXPECT_FALSE (page->saveWindowOpen);
        EXPECT_FALSE (page->saveWindow.isVisible());
        EXPECT_TRUE (page->browser.isVisible());
        EXPECT_NEAR (page->categoryList.getAlpha(), 1.0f, 0.01f);
        EXPECT_FALSE (pageTimers->isRunning (BrowserWrapper::syncTimer)) << "closing without a save starts no sync";
    }
}

TEST_F (ListsPage, enlargeAndShrinkSwitchTheBoundsAndRememberTheChoice)
{
    // Both bounds end at y 700. Enlarging grows the page upward by 122 px.
    const juce::Rectangle<int> normal (10, 438, 1080, 262), enlarged (10, 316, 1080, 384);
    page->setBrowserBounds (normal, enlarged);
    EXPECT_EQ (page->getBounds(), normal);

    ChangeCounter changes (*page);

    for (const auto& expected : { enlarged, normal })
    {
        // Each click toggles the size, and the bounds change comes later, hence the pump. The
        // button stays 26 px above the page's bottom edge, and BrowserSize stores 1 for enlarged.
        page->browserSizeButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return page->getBounds() == expected; }));
        EXPECT_EQ (page->browserSizeButton.getBounds(), juce::Rectangle<int> (1040, expected.getHeight() - 26, 35, 20));
        EXPECT_EQ (storedSetting ("BrowserSize"), expected == enlarged ? "1" : "0");
    }

    // The two toggles give one change message each.
    EXPECT_EQ (changes.deliver(), 2);

    // A stored choice of 1 makes setBrowserBounds pick the enlarged bounds straight away.
    processor->browserSize = 1;
    page->setBrowserBounds (normal, enlarged);
    EXPECT_EQ (page->getBounds(), enlarged) << "the stored choice gives the bounds when the window builds the page";
}

TEST_F (ListsPage, aChangedColumnLayoutIsStoredAndComesBackOnTheNextLayout)
{
    auto& header = page->browser.table.getHeader();
    // Showing column 4 changes the header's text, which reaches BrowserLayout later, hence the
    // pump.
    header.setColumnVisible (4, true);
    ASSERT_TRUE (pumpUntil ([&] { return storedSetting ("BrowserLayout") == header.toString(); }));
    const auto stored = storedSetting ("BrowserLayout");
    EXPECT_EQ (processor->browserLayout, stored);

    // Column 4 is hidden again, and the stored text is then handed back through resized. The
    // column reappears only if resized restores browserLayout.
    header.setColumnVisible (4, false);
    pumpPending();
    processor->browserLayout = stored;
    page->resized();
    EXPECT_TRUE (header.isColumnVisible (4));
}

// The stored layout is XML text that the header hands to the framework's reader: text that the
// guarded reader refuses is not restored, and the header keeps the layout it has.
TEST_F (ListsPage, aStoredLayoutTheGuardedReaderRefusesIsNotRestored)
{
    // Each refused text is built from the header's text with column 4 shown, so restoring it would
    // make column 4 visible.
    auto& header = page->browser.table.getHeader();
    header.setColumnVisible (4, true);
    const auto shown = header.toString();
    header.setColumnVisible (4, false);
    pumpPending();

    struct Case { const char* name; juce::String layout; };
    const Case cases[] {
        { "document type declaration", "<!DOCTYPE TABLELAYOUT [<!ENTITY e \"1\">]>" + shown },
        { "a value full of references", shown.replace ("<TABLELAYOUT ", "<TABLELAYOUT x=\"" + juce::String::repeatedString ("&amp;", 20000) + "\" ") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The plain framework parser accepts each text, so a hidden column shows that the page's
        // own reader refused it.
        ASSERT_TRUE (juce::parseXML (c.layout) != nullptr) << "the framework would restore it";
        processor->browserLayout = c.layout;
        page->resized();
        EXPECT_FALSE (header.isColumnVisible (4));
    }
}
