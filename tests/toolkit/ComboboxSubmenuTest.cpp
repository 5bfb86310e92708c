/*
 * Tests ComboboxSubmenu, a preset menu built from a scan of a folder tree, against fixture trees
 * written into a temporary folder. The PresetMenu fixture writes ".mvp" files, points the menu at
 * a root and then waits in scanned() until the scan, which runs on its own thread, has finished.
 * describe flattens the built PopupMenu into one line of text, so whole menus with their ids,
 * nesting and ticks compare as plain strings. Later tests drive the selection through
 * setCurrentPreset, stepping, menu results and clicks, then check ids, label text and change
 * messages counted by ChangeCounter.
 */
#include "toolkit/ComboboxSubmenu.h"

#include "library/LibraryTestSupport.h"
#include "processor/TextLimits.h"
#include "support/ChangeCounter.h"
#include "support/FakeOpener.h"
#include "toolkit/ShownText.h"
#include "ToolkitTestHelpers.h"

#include <gtest/gtest.h>

// The preset menu on a fixture tree: order and ids, natural order, the skip and hide rules,
// paths from other systems, link loops, stepping, and names from outside shown bounded.

using kestra::ComboboxSubmenu;
using namespace vesk;

namespace
{
/** The menu as text: items as "id name" (a tick as "*"), sub-menus as "name[...]", separators
    as "|". */
juce::String describe (const juce::PopupMenu& menu)
{
    // Built recursively: a sub-menu's items are joined first and wrapped in brackets after its
    // name, e.g. "F[1 C], 2 A".
    juce::StringArray parts;

    // The iterator walks only this level; nesting comes from the recursive call on each sub-menu.
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
    {
        const auto& item = i.getItem();

        if (item.isSeparator)
            parts.add ("|");
        else if (item.subMenu != nullptr)
            parts.add (item.text + "[" + describe (*item.subMenu) + "]");
        else
            parts.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? "*" : ""));
    }

    return parts.joinIntoString (", ");
}

// Member order matters: work is declared before root because root is made inside work.get().
struct PresetMenu : ::testing::Test
{
    test::ScopedTempFolder work;
    juce::File root = test::makeFolder (work.get(), "presets");
    ComboboxSubmenu menu;

    /** Lets the scan the menu started (on its own thread) arrive. */
    void scanned()
    {
        // A fatal assertion inside this helper returns only from scanned, so a timed-out scan
        // still lets the calling test carry on and fail on its own checks.
        ASSERT_TRUE (test::pumpUntil ([this] { return ! menu.isScanning(); }, 20000));
    }

    // The content is a bare element; only the name and the .mvp extension matter to the menu.
    juce::File preset (const juce::File& folder, const juce::String& name) { return test::writeFile (folder, name + ".mvp", "<x/>"); }

    /** Root: A, B and folder F with C. */
    void makeSmallTree()
    {
        preset (root, "A");
        preset (root, "B");
        preset (test::makeFolder (root, "F"), "C");
        menu.setPresetsFolderPath (root.getFullPathName());
        scanned();
    }

    // Joins with "/", the form in which the menu reports preset paths.
    juce::String pathOf (const juce::String& relative) { return root.getFullPathName() + "/" + relative + ".mvp"; }
};
} // namespace

TEST_F (PresetMenu, subFoldersComeFirstAndIdsFollowTheMenu)
{
    makeSmallTree();

    // Folders come before loose presets and ids count in menu order, so C inside F gets 1, then A
    // 2 and B 3; the open-folder item sits after a separator with the largest int id.
    EXPECT_EQ (describe (menu.getMenu()), "F[1 C], 2 A, 3 B, |, 2147483647 Open presets folder");
    EXPECT_EQ (menu.getPresetFiles(), juce::StringArray (pathOf ("F/C"), pathOf ("A"), pathOf ("B")));
    // Before any preset is set the selected id is -1, not 0.
    EXPECT_EQ (menu.getSelectedId(), -1);
    EXPECT_EQ (menu.getCurrentPresetName(), "");
}

TEST_F (PresetMenu, foldersAndPresetsSortNaturallyIgnoringCase)
{
    for (const auto& name : { "Hall 10", "Hall 2", "ambience", "Bright" })
        preset (test::makeFolder (root, name), "x");

    for (const auto& name : { "Take 10", "take 9", "Take 1", "a" })
        preset (root, name);

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();

    // Natural order ignoring case: Hall 2 comes before Hall 10, ambience before Bright, and take 9
    // falls between Take 1 and Take 10.
    EXPECT_EQ (describe (menu.getMenu()),
               "ambience[1 x], Bright[2 x], Hall 2[3 x], Hall 10[4 x], 5 a, 6 Take 1, 7 take 9, 8 Take 10, |, 2147483647 Open presets folder");
}

TEST_F (PresetMenu, skippedFoldersAreSkippedAtEveryDepthByExactName)
{
    const auto bank = test::makeFolder (root, "Bank");
    preset (bank, "Keep");
    preset (test::makeFolder (bank, "Samples"), "Hidden1");
    preset (test::makeFolder (root, "Samples"), "Hidden2");
    preset (test::makeFolder (root, "samples"), "Shown");
    preset (test::makeFolder (root, ".hidden"), "Dot");

    menu.addFolderToSkip ({ "Samples", "Photos" });
    scanned();
    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();

    // Skip names match exactly and at any depth: both Samples folders vanish, lowercase samples
    // stays, and a dot folder is not hidden.
    EXPECT_EQ (describe (menu.getMenu()), ".hidden[1 Dot], Bank[2 Keep], samples[3 Shown], |, 2147483647 Open presets folder");
}

TEST_F (PresetMenu, foldersWithoutTheirOwnPresetsHideOnlyWhenAsked)
{
    const auto deep = test::makeFolder (root, "Deep");
    preset (test::makeFolder (deep, "Inner"), "Only");
    test::makeFolder (root, "Empty");
    preset (test::makeFolder (root, "Full"), "F1");

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();
    // Without the setting, Empty shows as an empty sub-menu and Deep shows although its only
    // preset is one level further down.
    EXPECT_EQ (describe (menu.getMenu()), "Deep[Inner[1 Only]], Empty[], Full[2 F1], |, 2147483647 Open presets folder");

    // Deep goes too once this is on, so a folder needs presets directly inside it; the setting
    // takes effect with the rescan that follows, and ids renumber so F1 becomes 1.
    menu.setHideFoldersWithoutPresets (true);
    menu.refreshPresetList (false);
    scanned();
    EXPECT_EQ (describe (menu.getMenu()), "Full[1 F1], |, 2147483647 Open presets folder");
}

TEST_F (PresetMenu, aMissingRootListsOnlyTheFolderItem)
{
    menu.setPresetsFolderPath (root.getChildFile ("nowhere").getFullPathName());
    scanned();
    // The framework leaves out a separator with nothing above it.
    EXPECT_EQ (describe (menu.getMenu()), "2147483647 Open presets folder");
    // A missing root still ends in a built menu rather than an endless scan.
    EXPECT_TRUE (menu.isMenuBuilt());
}

TEST_F (PresetMenu, searchFoldersAreListedInTheirOrder)
{
    const auto one = test::makeFolder (work.get(), "one");
    const auto two = test::makeFolder (work.get(), "two");
    preset (two, "T");
    preset (test::makeFolder (one, "Sub"), "S");
    preset (one, "O");
    preset (root, "NotScanned");

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();
    menu.setSearchFolders ({ two.getFullPathName(), one.getFullPathName() });
    scanned();

    // Search folders replace the root, so NotScanned is absent; two is listed before one as given,
    // and inside one the folder Sub precedes the preset O.
    EXPECT_EQ (describe (menu.getMenu()), "1 T, Sub[2 S], 3 O, |, 2147483647 Open presets folder");
}

// Links that lead back up the tree, to itself, or to a folder listed elsewhere: the scan ends,
// and every real folder is listed once.
TEST_F (PresetMenu, folderLinkLoopsEnd)
{
    const auto bank = test::makeFolder (root, "Bank");
    preset (bank, "P");
    test::makeLink (bank.getChildFile ("Up"), "..");
    test::makeLink (bank.getChildFile ("Self"), ".");
    // Again points at Bank, already listed, so it adds nothing; Up and Self lead back into the
    // tree and Dangling leads nowhere.
    test::makeLink (root.getChildFile ("Again"), bank.getFullPathName());
    test::makeLink (root.getChildFile ("Dangling"), "/nowhere/at/all");

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();

    EXPECT_EQ (describe (menu.getMenu()), "Bank[1 P], |, 2147483647 Open presets folder");
    EXPECT_EQ (menu.getNumPresets(), 1);
}

TEST_F (PresetMenu, aLinkToAFolderShowsItUnderItsTargetsName)
{
    const auto elsewhere = test::makeFolder (work.get(), "Elsewhere");
    preset (elsewhere, "E");
    test::makeLink (root.getChildFile ("Link"), elsewhere.getFullPathName());

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();

    // The entry takes the target folder's name, and the stored path goes through the target rather
    // than the link.
    EXPECT_EQ (describe (menu.getMenu()), "Elsewhere[1 E], |, 2147483647 Open presets folder");
    EXPECT_EQ (menu.getPresetFiles()[0], elsewhere.getFullPathName() + "/E.mvp");
}

// A folder of many presets opens in groups of at most a hundred, in the folder's order, with ids
// that follow the presets, and the group holding the current preset holds its tick.
TEST_F (PresetMenu, aFolderOfManyPresetsComesInGroups)
{
    for (int i = 1; i <= 250; ++i)
        preset (root, "p" + juce::String (i));

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();
    menu.setCurrentPreset (pathOf ("p150"), false, false);

    juce::StringArray groups;

    for (juce::PopupMenu::MenuItemIterator i (menu.getMenu()); i.next();)
        if (i.getItem().subMenu != nullptr)
            groups.add (i.getItem().text + (i.getItem().isTicked ? "*" : ""));

    // 250 presets split into 100, 100 and 50, each group named by its first and last preset; the
    // group holding p150 carries the tick.
    EXPECT_EQ (groups, juce::StringArray ("p1 ... p100", "p101 ... p200*", "p201 ... p250"));
    EXPECT_TRUE (describe (menu.getMenu()).contains ("p101 ... p200[101 p101, ")) << describe (menu.getMenu());
    EXPECT_TRUE (describe (menu.getMenu()).contains (", 150 p150*, 151 p151, "));
    // Ids equal the preset's place in the list, so id 150 is index 149 of getPresetFiles.
    EXPECT_EQ (menu.getPresetFiles()[149], pathOf ("p150"));
}

TEST_F (PresetMenu, theTreeIsListedToADepthLimit)
{
    auto folder = root;

    // One preset per level in a chain 5 levels deeper than the limit; only the first
    // maxPresetFolderDepth levels are found.
    for (int depth = 1; depth <= kestra::maxPresetFolderDepth + 5; ++depth)
    {
        folder = test::makeFolder (folder, "d" + juce::String (depth));
        preset (folder, "p" + juce::String (depth));
    }

    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();
    EXPECT_EQ (menu.getNumPresets(), kestra::maxPresetFolderDepth);
    // A notice item with the id just below the open-folder item, between separators, tells the
    // user the scan stopped.
    EXPECT_TRUE (describe (menu.getMenu()).endsWith (", |, 2147483646 Folders more than " + juce::String (kestra::maxPresetFolderDepth)
                                                     + " levels deep were not searched: some presets may be missing., |, 2147483647 Open presets folder"))
        << "the menu says that it stopped";
}

//==============================================================================
TEST_F (PresetMenu, showingAPresetSelectsItsEntryOrNothing)
{
    makeSmallTree();
    const auto unlisted = preset (work.get(), "Elsewhere");

    // selected 0 means a label is shown with nothing selected; -1 is only the state before any
    // preset is set.
    struct Case { const char* name; juce::String value; int selected; juce::String label; };
    // A missing file still labels by its name without extension, and a Windows-style path with a
    // drive and backslashes still finds A at id 2.
    const Case cases[] {
        { "listed", pathOf ("A"), 2, "A" },
        { "Init", "Init", 0, "Init" },
        { "listed in a folder", pathOf ("F/C"), 1, "C" },
        { "missing file", pathOf ("Gone"), 0, "Gone" },
        { "listed", pathOf ("B"), 3, "B" },
        { "unlisted file", unlisted.getFullPathName(), 0, "Elsewhere" },
        { "another system's path", "C:" + pathOf ("A").replaceCharacter ('/', '\\'), 2, "A" },
        { "empty", "", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        menu.setCurrentPreset (c.value, false, false);
        EXPECT_EQ (menu.getSelectedId(), c.selected);
        EXPECT_EQ (menu.getLabelText(), c.label);
        // The current name is the listed file only when something is selected, else empty.
        EXPECT_EQ (menu.getCurrentPresetName(), c.selected > 0 ? menu.getPresetFiles()[c.selected - 1] : juce::String());
    }

    // With true as the second argument the text is shown as given and nothing is selected.
    menu.setCurrentPreset ("Snapshot 3", true, false);
    EXPECT_EQ (menu.getLabelText(), "Snapshot 3");
    EXPECT_EQ (menu.getSelectedId(), 0);
}

// A colon inside a name is part of the name here; only a leading drive belongs to another system.
TEST_F (PresetMenu, aDriveLikeTextInsideANameIsKept)
{
    const auto room = test::makeFolder (root, "Room C: Bright");
    preset (room, "Hall D: Dark");
    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();

    const auto path = room.getFullPathName() + "/Hall D: Dark.mvp";
    menu.setCurrentPreset (path, false, false);
    // Neither the folder's nor the file's colon is read as a drive, so the path resolves to the
    // only preset.
    EXPECT_EQ (menu.getSelectedId(), 1);
    EXPECT_EQ (menu.getCurrentPresetName(), path);
    EXPECT_EQ (menu.getLabelText(), "Hall D: Dark");
}

TEST_F (PresetMenu, stepsWrapAroundAndSendAChange)
{
    makeSmallTree();
    test::ChangeCounter changes (menu);

    menu.setCurrentPreset (pathOf ("B"), false, false);
    // From B, the last entry, next wraps to the first, C inside F; every step sends one change and
    // deliver reports the running total.
    menu.nextPreset();
    scanned();
    EXPECT_EQ (changes.deliver(), 1);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("F/C"));
    EXPECT_EQ (menu.getLabelText(), "C");
    menu.previousPreset();
    scanned();
    EXPECT_EQ (changes.deliver(), 2);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("B"));
    menu.previousPreset();
    scanned();
    EXPECT_EQ (changes.deliver(), 3);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("A"));

    // From nothing selected, next goes to the first entry and previous to the last.
    menu.setCurrentPreset ("Init", false, false);
    menu.nextPreset();
    scanned();
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("F/C"));
    // From nothing selected, previous lands on the last entry, B, which also takes the tick in the
    // menu.
    menu.setCurrentPreset (pathOf ("Gone"), false, false);
    menu.previousPreset();
    scanned();
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("B"));
    EXPECT_EQ (describe (menu.getMenu()), "F[1 C], 2 A, 3 B*, |, 2147483647 Open presets folder");
}

TEST_F (PresetMenu, steppingWithNoPresetsChangesNothing)
{
    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();
    menu.setCurrentPreset ("Init", false, false);
    test::ChangeCounter changes (menu);

    menu.nextPreset();
    scanned();
    menu.previousPreset();
    scanned();

    // With no presets, stepping leaves the label and selection untouched and sends no change.
    EXPECT_EQ (changes.deliver(), 0);
    EXPECT_EQ (menu.getLabelText(), "Init");
    EXPECT_EQ (menu.getCurrentPresetName(), "");
}

TEST_F (PresetMenu, theSelectionFollowsItsFileThroughRescans)
{
    makeSmallTree();
    menu.setCurrentPreset (pathOf ("B"), false, false);
    ASSERT_EQ (menu.getSelectedId(), 3);

    preset (root, "0 First");
    menu.refreshPresetList (false);
    scanned();
    // The new preset sorts ahead of A and B, so B's id moves from 3 to 4 while the selection stays
    // on its file.
    EXPECT_EQ (menu.getSelectedId(), 4);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("B"));

    juce::File (pathOf ("B")).deleteFile();
    menu.refreshPresetList (false);
    scanned();
    // Once its file is gone the selection drops to 0 and the name empties.
    EXPECT_EQ (menu.getSelectedId(), 0);
    EXPECT_EQ (menu.getCurrentPresetName(), "");

    // A deferred rescan clears the selection at once.
    menu.setCurrentPreset (pathOf ("A"), false, false);
    menu.refreshPresetList (true);
    // A deferred rescan resets to -1 straight away, before any scan runs, yet next still finds the
    // first entry after it.
    EXPECT_EQ (menu.getSelectedId(), -1);
    EXPECT_EQ (menu.getCurrentPresetName(), "");
    menu.nextPreset();
    scanned();
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("F/C"));
}

TEST_F (PresetMenu, aPickActsOnTheListShownWithoutRescanning)
{
    makeSmallTree();
    test::ChangeCounter changes (menu);
    preset (root, "0 Added Meanwhile");

    // The pick uses the list shown: the file added since is not picked up, and the count stays 3.
    menu.handleMenuResult (2);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("A"));
    EXPECT_EQ (menu.getLabelText(), "A");
    EXPECT_EQ (menu.getNumPresets(), 3);
    EXPECT_EQ (describe (menu.getMenu()), "F[1 C], 2 A*, 3 B, |, 2147483647 Open presets folder");

    // 0, a dismissed menu, and 17, an id with no entry, change nothing, so only the first pick is
    // counted.
    menu.handleMenuResult (0);
    menu.handleMenuResult (17);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("A"));
    EXPECT_EQ (changes.deliver(), 1);
}

TEST_F (PresetMenu, openPresetsFolderRevealsTheRootAndChangesNothing)
{
    makeSmallTree();
    // Captures the arguments the menu would pass to the system opener.
    test::FakeXdgOpen opener (work.get());
    menu.setCurrentPreset (pathOf ("B"), false, false);
    test::ChangeCounter changes (menu);

    menu.handleMenuResult (ComboboxSubmenu::openFolderId);

    EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("1", root.getFullPathName()));
    EXPECT_EQ (changes.deliver(), 0);
    EXPECT_EQ (menu.getCurrentPresetName(), pathOf ("B"));

    // However many presets a tree holds, its item is never taken for one of theirs.
    EXPECT_GT (ComboboxSubmenu::scanLimitId, library::WalkLimits().maxEntries);
}

TEST_F (PresetMenu, theModifiedMarkIsAddedOnce)
{
    makeSmallTree();
    menu.setCurrentPreset (pathOf ("A"), false, false);

    menu.setModified (true);
    menu.setModified (true);
    // A second setModified(true) does not double the mark, and setModified(false) leaves it on the
    // same preset.
    EXPECT_EQ (menu.getLabelText(), "A *");
    menu.setModified (false);
    EXPECT_EQ (menu.getLabelText(), "A *");

    // Choosing another preset resets the label, dropping the mark.
    menu.setCurrentPreset (pathOf ("B"), false, false);
    menu.setModified (false);
    EXPECT_EQ (menu.getLabelText(), "B");
}

TEST_F (PresetMenu, aClickHandlerReplacesTheMenu)
{
    makeSmallTree();
    auto clicks = 0;
    menu.onClick = [&clicks] { ++clicks; };
    menu.setBounds (0, 0, 202, 25);

    // With onClick set, a press calls it and opens no popup, so there is no active menu to dismiss
    // afterwards.
    menu.mouseDown (test::pressAt (menu, { 10.0f, 10.0f }));
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (PresetMenu, namesFromOutsideShowAsOneLineAndATextTooLongForAPathSelectsNothing)
{
    const auto mark = juce::String::charToString (kestra::ShownText::replacementMark);
    // A folder and file name that are not valid UTF-8, and a name with a newline, each show one
    // replacement mark per bad character.
    const auto latin1 = preset (test::makeFolder (root, juce::String::fromUTF8 ("Caf\xe9")), juce::String::fromUTF8 ("Hall \x80"));
    preset (root, "Two\nLines");
    menu.setPresetsFolderPath (root.getFullPathName());
    scanned();

    EXPECT_EQ (describe (menu.getMenu()),
               "Caf" + mark + "[1 Hall " + mark + "], 2 Two" + mark + "Lines, |, 2147483647 Open presets folder");

    // The name shows marked; the selection is the file by its real name.
    menu.setCurrentPreset (latin1.getFullPathName(), false, false);
    EXPECT_EQ (menu.getLabelText(), "Hall " + mark);
    // Compared as bytes, so the selection keeps the file's exact name, not the marked form shown.
    EXPECT_EQ (menu.getCurrentPresetName().toByteString(), latin1.getFullPathName().toByteString());

    // A path of 16 million characters: the label shows its one-line form, nothing is selected, and
    // painting the component still completes.
    const auto huge = root.getFullPathName() + "/" + juce::String::repeatedString ("W", 16000000) + ".mvp";
    menu.setCurrentPreset (huge, false, false);
    EXPECT_EQ (menu.getLabelText(), kestra::ShownText::oneLine (huge));
    EXPECT_EQ (menu.getCurrentPresetName(), "");
    vesk::test::snapshot (menu);

    menu.setCurrentPreset (juce::String::repeatedString ("T", 5000), true, false);
    EXPECT_EQ (menu.getLabelText().length(), TextLimits::maximumTextChars);
}
