/*
 * Drives a browser page's preset save panel through its editors, toggles and buttons, and checks
 * what a save refuses, writes into the bank and changes on the processor. It then tests
 * copyWithoutReplacing and haveSameContent directly. The SavePanel fixture adds a second bank,
 * "Plates", beside the fixture's bank, writes one preset, Alpha, and sets the processor's tags and
 * author before the page is made. Each test reads the fixture's interaction log: messages and
 * questions are recorded there, and answer settles a pending question. Page timers are advanced by
 * hand with pageTimers. Cases involving FIFOs run under returnsWithoutBlockingOn, so a save that
 * tries to open a pipe cannot hang the test.
 */
#include "BrowserPageTestSupport.h"

#include "generator/RenderedIrFile.h"
#include "library/AtomicFile.h"
#include "processor/SafeXml.h"
#include "processor/TextLimits.h"
#include "support/FifoGuard.h"
#include "support/InterceptedReads.h"
#include "toolkit/GroupedMenu.h"

#include <unistd.h>

// The save panel: what a save checks, writes and changes, and the copies of IR files.

using namespace vesk::test;

namespace
{
struct SavePanel : BrowserPageFixture
{
    // Gives the panel two banks to choose from, one existing preset whose tags differ from the
    // processor's, and an empty category.
    SavePanel()
    {
        makeFolder (banksRoot, "Plates");
        writePreset (bank, "Alpha", presetWith ({ { "Tags", "old tags" } }));
        processor->presetTags = "warm";
        processor->presetAuthor = "A. Kerr";
        processor->categoryName = "";
        // Called last so that the page, and the panel it holds, read the processor values set
        // above.
        makePage();
    }

    SaveWindow& panel() { return page->saveWindow; }

    /** Opens the panel and types the name. */
    void openWithName (const juce::String& name)
    {
        // Lets any close queued by an earlier save finish first. Otherwise saveWindowOpen could
        // still read true for a panel that is about to close.
        panel().dispatchPendingMessages();

        // Opens only when closed, because openSaveWindow on an open panel closes it; the loops
        // below rely on that.
        if (! page->saveWindowOpen)
            page->openSaveWindow();

        panel().nameEditor.setText (name, false);
    }

    /** The processor's current preset, tags, author, bank and category. */
    juce::StringArray current() const
    {
        // A snapshot of what a save may change on the processor. Tests compare it before and after
        // a refused save.
        return { processor->currentPresetPath, processor->presetTags, processor->presetAuthor, processor->bankName, processor->categoryName };
    }

    // Lists only the top level of the bank and sorts the names, so comparisons do not depend on
    // directory order.
    juce::StringArray presetFiles() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (bank, false, "*.mvp"))
            names.add (entry.getFile().getFileName());

        names.sort (true);
        return names;
    }

};
} // namespace

TEST_F (SavePanel, opensWhereTheTableWasFilledFromTheProcessor)
{
    // Opening fills the fields from the processor: the name comes from the current preset file
    // name without ".mvp", and IR 1 comes from slot 0.
    processor->setIrPath (0, "/irs/one.wav");
    processor->currentPresetPath = bank.getChildFile ("Alpha.mvp").getFullPathName();
    page->openSaveWindow();

    // The panel covers exactly the area of the browser it replaces.
    EXPECT_EQ (panel().getBounds(), page->browser.getBounds());
    EXPECT_EQ (panel().nameEditor.getText(), "Alpha");
    EXPECT_EQ (panel().tagsEditor.getText(), "warm");
    EXPECT_EQ (panel().authorEditor.getText(), "A. Kerr");
    EXPECT_EQ (panel().bankBox.getText(), "Halls");
    EXPECT_EQ (panel().ir1PathEditor.getText(), "/irs/one.wav");
    EXPECT_EQ (panel().bankNames, juce::StringArray ({ "Halls", "Plates" }));
}

TEST_F (SavePanel, refusesANameThatCantBeAPresetFileOrNoBank)
{
    struct Case
    {
        juce::String name, bank, messagePart;
    };

    // Each case pairs a name and a bank with a fragment of the expected message. The 260-character
    // name is over the length limit, and an empty bank means no bank is chosen.
    const Case cases[] {
        { "", "Halls", "Please insert a name for the Preset" },
        { "   ", "Halls", "empty" },
        { "Sub/Name", "Halls", "\"/\"" },
        { "..", "Halls", "\".\"" },
        { ".hidden", "Halls", "\".\"" },
        { "Tab\tName", "Halls", "control characters" },
        { juce::String::repeatedString ("x", 260), "Halls", "too long" },
        { "Fine", "", "Please choose a Bank" },
    };

    const auto before = current();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.quoted() + " in " + c.bank.quoted());
        openWithName (c.name);
        panel().selectBank (c.bank);
        // Cleared so that only the message from this save is counted.
        interaction->messages.clear();

        panel().savePreset();

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem saving Preset");
        EXPECT_TRUE (interaction->messages[0].text.contains (c.messagePart)) << interaction->messages[0].text;
        EXPECT_TRUE (interaction->questions.empty());
        EXPECT_FALSE (panel().saved);
        EXPECT_TRUE (panel().isVisible());
        // A refused save changes nothing on the processor and writes no file; only Alpha.mvp is in
        // the bank.
        EXPECT_EQ (current(), before);
        EXPECT_EQ (presetFiles(), juce::StringArray ("Alpha.mvp"));
    }

    // With no bank chosen, the save must not fall back to writing into the banks root.
    EXPECT_FALSE (banksRoot.getChildFile ("Fine.mvp").exists()) << "no bank never means the banks root";
}

TEST_F (SavePanel, anExistingPresetIsReplacedOnlyAfterOverwriteWasAnswered)
{
    const auto target = bank.getChildFile ("Alpha.mvp");

    openWithName ("Alpha");
    panel().tagsEditor.setText ("new tags", false);
    // Saving under a taken name asks first. Until the answer comes, the old file keeps its tags.
    panel().savePreset();

    ASSERT_EQ (interaction->questions.size(), 1u);
    EXPECT_EQ (interaction->questions.front().title, "Overwrite");
    EXPECT_EQ (interaction->questions.front().text, "Are you sure you want to overwrite Alpha?");

    // Answering no keeps the old file and leaves the panel open and unsaved.
    interaction->answer (false);
    EXPECT_EQ (presetAttribute (target, "Tags"), "old tags");
    EXPECT_FALSE (panel().saved);
    EXPECT_TRUE (panel().isVisible());

    // A second attempt asks again, and answering yes replaces the file's tags.
    panel().savePreset();
    interaction->answer (true);
    EXPECT_EQ (presetAttribute (target, "Tags"), "new tags");
    EXPECT_TRUE (panel().saved);

    // "Don't ask before overwriting" asks nothing.
    openWithName ("Alpha");
    // With this toggle on, the save writes straight away and no question is recorded.
    panel().dontAskToggle.setToggleState (true, juce::dontSendNotification);
    panel().tagsEditor.setText ("newest tags", false);
    panel().savePreset();
    EXPECT_TRUE (interaction->questions.empty());
    EXPECT_EQ (presetAttribute (target, "Tags"), "newest tags");
}

TEST_F (SavePanel, aSaveSetsTheCurrentPresetAndSelectsItsRowHalfASecondLater)
{
    openWithName ("Brand New");
    panel().tagsEditor.setText ("bright", false);
    panel().authorEditor.setText ("S. Petrov", false);
    // triggerClick is delivered asynchronously, so the test pumps messages until the panel hides,
    // then dispatches what is still queued so that the page handles the save.
    panel().saveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! panel().isVisible(); }));
    panel().dispatchPendingMessages();

    const auto saved = bank.getChildFile ("Brand New.mvp");
    ASSERT_TRUE (saved.existsAsFile());
    // The category stays empty as the fixture set it; the bank is the one the panel opened with.
    EXPECT_EQ (current(), juce::StringArray (saved.getFullPathName(), "bright", "S. Petrov", "Halls", ""));
    EXPECT_EQ (presetAttribute (saved, "Tags"), "bright");
    EXPECT_EQ (presetAttribute (saved, "Author"), "S. Petrov");
    EXPECT_FALSE (page->saveWindowOpen);
    EXPECT_TRUE (page->browser.isVisible());
    // The page clears the panel's saved flag once it has acted on the save.
    EXPECT_FALSE (panel().saved) << "the page took the save";

    // The new row is selected 500 ms after the save: at 499 ms nothing is selected yet. At 500 ms
    // the sync timer fires, and once the listing has caught up, the saved preset's row is selected
    // and the timer is stopped.
    pageTimers->advanceBy (499);
    EXPECT_EQ (page->getSelectedRow(), -1);
    pageTimers->advanceBy (1);
    waitForListing (page->browser);
    EXPECT_EQ (page->browser.getPresetPath (page->getSelectedRow()), saved.getFullPathName());
    EXPECT_FALSE (pageTimers->isRunning (BrowserWrapper::syncTimer));
}

TEST_F (SavePanel, withoutReturnToBrowserThePanelStaysOpenAndCancelEndsIt)
{
    openWithName ("Stays");
    // With this toggle off, a successful save leaves the panel open with saved set.
    panel().returnToBrowserToggle.setToggleState (false, juce::dontSendNotification);
    panel().savePreset();

    EXPECT_TRUE (panel().saved);
    EXPECT_TRUE (panel().isVisible());

    // Cancel closes the panel and clears saved. It also starts no sync timer, so no row is
    // reselected.
    panel().cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! panel().isVisible(); }));
    panel().dispatchPendingMessages();
    EXPECT_FALSE (panel().saved);
    EXPECT_FALSE (page->saveWindowOpen);
    EXPECT_FALSE (pageTimers->isRunning (BrowserWrapper::syncTimer)) << "a cancel starts no sync";
}

TEST_F (SavePanel, aFailedWriteIsReportedAndChangesNothing)
{
    // A folder where the file would go fails every write, whoever runs the test.
    makeFolder (bank, "Blocked.mvp");
    const auto before = current();

    openWithName ("Blocked");
    panel().savePreset();
    // A folder under the name counts as an existing preset, so the overwrite question is asked.
    // Yes is answered so that the write itself is attempted and fails.
    interaction->answer (true);

    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem saving Preset");
    EXPECT_FALSE (panel().saved);
    EXPECT_TRUE (panel().isVisible());
    EXPECT_EQ (current(), before);
    // The folder is left where it was rather than replaced.
    EXPECT_TRUE (bank.getChildFile ("Blocked.mvp").isDirectory());
}

TEST_F (SavePanel, aReadOnlyBankFolderIsReported)
{
    // Permission bits do not stop the superuser, so the write would succeed and the test would
    // prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";

    const auto before = current();
    // 0555 leaves the bank readable and enterable but not writable.
    ASSERT_EQ (chmod (bank.getFullPathName().toRawUTF8(), 0555), 0);

    openWithName ("Locked Out");
    panel().savePreset();

    // Permissions are restored before any ASSERT can return early, so the temporary folder can
    // still be removed afterwards.
    chmod (bank.getFullPathName().toRawUTF8(), 0755);
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem saving Preset");
    EXPECT_EQ (current(), before);
    EXPECT_FALSE (bank.getChildFile ("Locked Out.mvp").exists());
}

TEST_F (SavePanel, fieldsAndChoicesSurviveALayout)
{
    openWithName ("Kept");
    panel().tagsEditor.setText ("tag", false);
    panel().authorEditor.setText ("me", false);
    panel().selectBank ("Plates");

    // Resizing the page and laying the panel out again must not reset the fields or the chosen
    // bank, and the panel still covers the browser.
    page->setSize (1000, 384);
    panel().resized();

    EXPECT_EQ (panel().nameEditor.getText(), "Kept");
    EXPECT_EQ (panel().tagsEditor.getText(), "tag");
    EXPECT_EQ (panel().authorEditor.getText(), "me");
    EXPECT_EQ (panel().bankBox.getText(), "Plates");
    EXPECT_EQ (panel().getBounds(), page->browser.getBounds());
}

TEST_F (SavePanel, copySamplesIsOfferedOnlyForIrFilesOutsideTheBank)
{
    // outside is a real file beyond the bank; inside lies in the bank's samples folder.
    const auto outside = writeFile (work.get(), "Outside.wav", "RIFF");
    const auto inside = sample ("Inside.wav");

    struct Case
    {
        const char* what;
        juce::String ir1, ir2;
        bool enabled;
    };

    // Copying is offered only for an existing regular file outside the bank, in either IR slot. A
    // missing file, a folder, a file already in the bank and a relative path are all refused.
    const Case cases[] {
        { "no IRs", "", "", false },
        { "a missing file", "/irs/missing.wav", "", false },
        { "a folder", work.get().getFullPathName(), "", false },
        { "an IR inside the bank", inside.getFullPathName(), "", false },
        { "an IR outside the bank", "", outside.getFullPathName(), true },
        { "a relative path", "Samples/Inside.wav", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setIrPath (0, c.ir1);
        processor->setIrPath (1, c.ir2);
        page->openSaveWindow();
        EXPECT_EQ (panel().copySamplesToggle.isEnabled(), c.enabled);
        // Closes the panel again so that the next case reopens it and works out the toggle from
        // the new IR paths.
        page->openSaveWindow();
    }
}

TEST_F (SavePanel, copiedSamplesNeverReplaceAnotherIrOfTheSameName)
{
    // The samples folder already holds a different Hall.wav, so a copy of the outside Hall.wav
    // cannot take that name.
    const auto theirs = writeFile (samples, "Hall.wav", "the bank's own hall");
    const auto mine = writeFile (makeFolder (work.get(), "Mine"), "Hall.wav", "my hall");
    processor->setIrPath (0, mine.getFullPathName());

    for (const auto& name : { "Copied", "Copied Again" })
    {
        SCOPED_TRACE (name);
        openWithName (name);
        panel().copySamplesToggle.setToggleState (true, juce::dontSendNotification);
        panel().savePreset();
        ASSERT_TRUE (interaction->messages.empty()) << interaction->messages[0].text;

        const auto preset = bank.getChildFile (juce::String (name) + ".mvp");
        // The first save copies as "Hall 2.wav". The second save finds the same bytes already
        // under "Hall 2.wav" and reuses that file, so no "Hall 3.wav" is made. The preset stores
        // the path relative to the bank.
        EXPECT_EQ (presetStateValue (preset, "WaveFile"), "Samples/Hall 2.wav") << "the same bytes are copied once";
        EXPECT_EQ (theirs.loadFileAsString(), "the bank's own hall");
        EXPECT_EQ (samples.getChildFile ("Hall 2.wav").loadFileAsString(), "my hall");
        EXPECT_FALSE (samples.getChildFile ("Hall 3.wav").exists());

        // Loading turns the relative path back into the full path in the samples folder.
        processor->loadPresetFile (preset.getFullPathName());
        EXPECT_EQ (processor->getIrPath (0), samples.getChildFile ("Hall 2.wav").getFullPathName());
        // Points slot 0 back at the outside file, because loading the preset replaced it.
        processor->setIrPath (0, mine.getFullPathName());
    }
}

TEST_F (SavePanel, aGreyedCopyToggleCopiesNothing)
{
    // An IR already inside the bank disables the toggle, so switching it on changes nothing. The
    // preset refers to the file where it is, and the samples folder still holds one file.
    processor->setIrPath (0, sample ("Inside.wav").getFullPathName());
    openWithName ("Inside");
    panel().copySamplesToggle.setToggleState (true, juce::dontSendNotification);
    ASSERT_FALSE (panel().copySamplesToggle.isEnabled());
    panel().savePreset();

    EXPECT_EQ (presetStateValue (bank.getChildFile ("Inside.mvp"), "WaveFile"), "Samples/Inside.wav");
    EXPECT_EQ (samples.findChildFiles (juce::File::findFiles, false).size(), 1);
}

// A render lies in the user's own private folder, which no other user of the bank can read and
// which moves with no bank: the preset refers to a copy in the bank whatever "Copy samples" says.
TEST_F (SavePanel, aRenderedIrIsCopiedIntoTheBankEvenWithoutCopySamples)
{
    kestra::GlobalSettings store;

    struct Case { const char* what; juce::File folder; const char* presetName; };
    // Covers two folders: the renders folder and the user's temporary folder.
    const Case cases[] { { "where GENERATOR and SPACE SIM render", kestra::getRendersFolder (store), "Generated Space" },
                         { "a render of an earlier version", kestra::getUserTempFolder (store), "Older Space" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Encodes noise as a 24-bit WAV at 44100 Hz and writes it as a new file in the case's
        // folder.
        const auto rendered = RenderedIrFile::writeNewFile (RenderedIrFile::encodeWav24 (makeNoise (1, 64, 3), 44100.0), c.folder);
        ASSERT_TRUE (rendered.succeeded()) << rendered.error;
        processor->setIrPath (1, rendered.file.getFullPathName());

        openWithName (c.presetName);
        // The toggle is off by default, so any copy here comes from the render rule alone.
        ASSERT_FALSE (panel().copySamplesToggle.getToggleState());
        panel().savePreset();
        ASSERT_TRUE (interaction->messages.empty()) << interaction->messages[0].text;

        const auto preset = bank.getChildFile (juce::String (c.presetName) + ".mvp");
        // The copy is named after the preset, not after the rendered file.
        const auto copy = samples.getChildFile (juce::String (c.presetName) + ".wav");
        EXPECT_EQ (presetStateValue (preset, "WaveFile2"), "Samples/" + copy.getFileName());
        EXPECT_TRUE (copy.hasIdenticalContentTo (rendered.file));

        processor->loadPresetFile (preset.getFullPathName());
        EXPECT_EQ (processor->getIrPath (1), copy.getFullPathName()) << "the preset names the render itself";
    }
}

TEST_F (SavePanel, anIrThatCantBeCopiedStopsTheSaveAndLeavesNothingBehind)
{
    const auto outside = writeFile (work.get(), "Vanishing.wav", "RIFF");
    processor->setIrPath (0, outside.getFullPathName());
    openWithName ("Never");
    panel().copySamplesToggle.setToggleState (true, juce::dontSendNotification);
    ASSERT_TRUE (panel().copySamplesToggle.isEnabled());

    // The Samples folder is taken by a file, so no copy can go there.
    samples.deleteRecursively();
    // A plain file now takes the name "Samples", so creating the folder fails and so does any copy
    // into it.
    writeFile (bank, "Samples", "not a folder");
    const auto before = current();
    panel().savePreset();

    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem saving Preset");
    EXPECT_EQ (presetFiles(), juce::StringArray ("Alpha.mvp"));
    // The failed copy also leaves no preset behind and leaves the processor unchanged.
    EXPECT_EQ (current(), before);
}

// A restored state keeps whatever IR paths it held, a device or a FIFO among them: "Copy samples"
// refuses such a file at once, before opening it, with a message that says why, and also a
// file the disk has no room for. The preset is saved whole or not at all.
TEST_F (SavePanel, copySamplesRefusesWhatCantBeCopiedWholeAndSavesNothing)
{
    // Opening a FIFO for reading blocks until a writer appears, so the save must refuse it before
    // it opens it.
    const auto fifo = work.get().getChildFile ("Pipe.wav");
    ASSERT_TRUE (makeFifo (fifo.getFullPathName().toStdString()));
    const auto linkToZeros = work.get().getChildFile ("Zeros.wav");
    // A link whose target would yield bytes without end.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZeros, true));
    const auto hall = writeFile (work.get(), "Hall.wav", "hall bytes");

    // A regular file that takes no room on the disk but claims more than is free there.
    const auto huge = writeFile (work.get(), "Huge.wav", "");
    // Extends the empty file to the free space plus 1LL << 30 (1,073,741,824) bytes. It stays
    // sparse, so it takes no room but claims more than can fit.
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), (off_t) (samples.getBytesFreeOnVolume() + (1LL << 30))), 0);

    struct Case
    {
        const char* what;
        juce::File ir1, ir2;
        const char* messagePart;
    };

    // In the third case, slot 0 is a good file and slot 1 is a FIFO. The whole save is refused, so
    // even the good file is not copied.
    const Case cases[] {
        { "a FIFO", fifo, {}, "no regular file" },
        { "a link to /dev/zero", linkToZeros, {}, "no regular file" },
        { "a regular IR, then a FIFO", hall, fifo, "no regular file" },
        { "larger than any IR, and than the free space", huge, {}, "more than the" },
    };

    // A recursive snapshot of the samples folder, compared after each case to prove that no
    // partial copy was left.
    const auto samplesBefore = samples.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
    const auto before = current();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setIrPath (0, c.ir1.getFullPathName());
        processor->setIrPath (1, c.ir2 == juce::File() ? juce::String() : c.ir2.getFullPathName());

        // The panel stays open after each refused save, so it is closed here and reopened so that
        // it picks up the new IR paths.
        if (page->saveWindowOpen)
            page->openSaveWindow();

        openWithName ("Copied");
        panel().copySamplesToggle.setToggleState (true, juce::dontSendNotification);
        ASSERT_TRUE (panel().copySamplesToggle.isEnabled());
        interaction->messages.clear();

        // Fails the case if the save blocks on the FIFO instead of returning.
        EXPECT_TRUE (returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(), [&] { panel().savePreset(); }));

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem saving Preset");
        EXPECT_TRUE (interaction->messages[0].text.contains (c.messagePart)) << interaction->messages[0].text;
        EXPECT_FALSE (panel().saved);
        EXPECT_EQ (presetFiles(), juce::StringArray ("Alpha.mvp"));
        EXPECT_EQ (samples.findChildFiles (juce::File::findFilesAndDirectories, true, "*"), samplesBefore);
        EXPECT_EQ (current(), before);
    }
}

TEST_F (SavePanel, aBankPickInThePanelListsThatBanksCategories)
{
    const auto plates = banksRoot.getChildFile ("Plates");
    juce::XmlElement settings ("VeskConvolver_GENERAL_SETTINGS");
    // Of "Gold|Steel|gold| |", only Gold and Steel are offered: the name that differs from Gold
    // only in case, the blank name and the empty name are all dropped.
    settings.createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", "Gold|Steel|gold| |");
    settings.writeTo (plates.getChildFile ("settings.mvs"));

    openWithName ("Any");
    panel().selectBank ("Plates");
    panel().bankChanged();

    EXPECT_EQ (panel().categoryNames, juce::StringArray ({ "Gold", "Steel" }));
    EXPECT_EQ (panel().categoryBox.getNumItems(), 2);
    // Choosing a bank selects none of its categories.
    EXPECT_EQ (panel().categoryBox.getText(), "");
}

// A bank whose settings file can't be read offers no categories, and the person is told why.
TEST_F (SavePanel, aBankPickWhoseSettingsFileCantBeReadSaysWhy)
{
    const auto settings = banksRoot.getChildFile ("Plates/settings.mvs");
    juce::XmlElement document ("VeskConvolver_GENERAL_SETTINGS");
    document.createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", "Gold");
    // An attribute of maximumSettingsBytes characters alone pushes the file past the size the
    // settings reader accepts.
    document.createNewChildElement ("OTHER")->setAttribute ("Keep", juce::String::repeatedString ("f", (int) SafeXml::maximumSettingsBytes));
    document.writeTo (settings);
    // Recorded to prove that a failed read does not rewrite or shorten the file.
    const auto size = settings.getSize();

    openWithName ("Any");
    panel().selectBank ("Plates");
    panel().bankChanged();

    EXPECT_EQ (panel().categoryBox.getNumItems(), 0);
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem reading Categories");
    EXPECT_TRUE (interaction->messages[0].text.contains (settings.getFullPathName())) << interaction->messages[0].text;
    EXPECT_TRUE (interaction->messages[0].text.contains ("more than a settings file may hold")) << interaction->messages[0].text;
    EXPECT_EQ (settings.getSize(), size);
}

// Tags and an author longer than the system keeps are not cut behind the person's back: the save
// is refused and changes nothing.
TEST_F (SavePanel, textsLongerThanAPresetKeepsAreRefused)
{
    const auto before = current();
    // One character over the limit; the message quotes that limit as 4096 characters.
    const auto tooLong = juce::String::repeatedString ("w", TextLimits::maximumTextChars + 1);

    for (auto* editor : { &panel().tagsEditor, &panel().authorEditor })
    {
        interaction->messages.clear();
        openWithName ("Long");
        editor->setText (tooLong, false);
        panel().savePreset();

        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem saving Preset");
        EXPECT_TRUE (interaction->messages[0].text.contains ("at most 4096 characters")) << interaction->messages[0].text;
        EXPECT_FALSE (bank.getChildFile ("Long.mvp").exists());
        EXPECT_EQ (current(), before);
        // Resets this editor so that the next pass tests only the other field.
        editor->setText ("short", false);
    }

    // With both texts short again, the same panel saves.
    panel().savePreset();
    EXPECT_TRUE (bank.getChildFile ("Long.mvp").existsAsFile());
}

// A bank may hold 130,000 categories: the panel's category box opens them in groups of at most a
// window's worth of items (an open list makes a component for each item of its window), and any
// of them can still be chosen and saved.
TEST_F (SavePanel, aBankOfManyCategoriesIsOfferedInGroups)
{
    juce::StringArray names;

    // Names are "c" plus the index in five hex digits, for example 255 gives "c000ff", so they are
    // all distinct and already in sorted order.
    for (int i = 0; i < 20000; ++i)
        names.add ("c" + juce::String::toHexString (i).paddedLeft ('0', 5));

    juce::XmlElement settings ("VeskConvolver_GENERAL_SETTINGS");
    settings.createNewChildElement ("CATEGORIES")->setAttribute ("CatNames", names.joinIntoString ("|"));
    settings.writeTo (banksRoot.getChildFile ("Plates/settings.mvs"));

    openWithName ("Many");
    panel().selectBank ("Plates");
    panel().bankChanged();

    auto& box = panel().categoryBox;
    EXPECT_EQ (box.getNumItems(), names.size());
    // No menu window of the open list may hold more items than maxItemsInOneMenu.
    EXPECT_LE (largestMenuWindow (*box.getRootMenu()), kestra::maxItemsInOneMenu);

    // What a pick in the open list does: its item's id, then SAVE.
    box.setSelectedId (12345 + 1);
    EXPECT_EQ (box.getText(), names[12345]);
    panel().savePreset();
    EXPECT_EQ (presetAttribute (banksRoot.getChildFile ("Plates/Many.mvp"), "Category"), names[12345]);
    EXPECT_EQ (processor->categoryName, names[12345]);

    // Selecting by name reaches the last category too, even though it lies in a later group.
    panel().selectCategory (names[19999]);
    EXPECT_EQ (box.getText(), names[19999]);
}

//==============================================================================
TEST (FileCopies, aTakenNameIsUsedForTheSameBytesAndNumberedForOthers)
{
    ScopedTempFolder work;
    const auto folder = makeFolder (work.get(), "Samples");
    const auto source = writeFile (work.get(), "Hall.wav", "hall bytes");

    struct Case
    {
        const char* what;
        juce::String existingContent;   // of "Hall.wav" in the folder; empty: none
        juce::String expectedName;
        bool created;
    };

    // The same bytes under the name are reused and created is false; different bytes push the copy
    // to "Hall 2.wav".
    const Case cases[] {
        { "a free name", "", "Hall.wav", true },
        { "the same bytes there", "hall bytes", "Hall.wav", false },
        { "other bytes there", "another hall", "Hall 2.wav", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty folder.
        folder.deleteRecursively();
        folder.createDirectory();

        if (c.existingContent.isNotEmpty())
            writeFile (folder, "Hall.wav", c.existingContent);

        const auto placed = vesk::library::copyWithoutReplacing (source, folder, "Hall", ".wav");
        ASSERT_TRUE (placed.succeeded()) << placed.error;
        EXPECT_EQ (placed.file.getFileName(), c.expectedName);
        EXPECT_EQ (placed.created, c.created);
        EXPECT_EQ (placed.file.loadFileAsString(), "hall bytes");

        if (c.existingContent.isNotEmpty())
        {
            EXPECT_EQ (folder.getChildFile ("Hall.wav").loadFileAsString(), c.existingContent);
        }

        // The pattern ".*" matches hidden names, which catches any temporary file the copy might
        // leave.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file is left";
    }
}

TEST (FileCopies, aStoppedCopyLeavesNothing)
{
    ScopedTempFolder work;
    const auto folder = makeFolder (work.get(), "Samples");
    // A 500,000-byte source with a stop that is always requested, so the copy stops and no file,
    // not even a partial one, is left.
    const auto source = writeFile (work.get(), "Big.wav", juce::String::repeatedString ("0123456789", 50000));

    const auto placed = vesk::library::copyWithoutReplacing (source, folder, "Big", ".wav", [] { return true; });
    EXPECT_FALSE (placed.succeeded());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 0);
}

// A copy reads only a regular file, and only as many bytes as it held when the copy started;
// a FIFO already in the folder under the name is passed over rather than compared.
TEST (FileCopies, onlyRegularFilesAreReadAndOnlyWhatTheyHeld)
{
    ScopedTempFolder work;
    const auto folder = makeFolder (work.get(), "Samples");
    const auto fifo = work.get().getChildFile ("Pipe.wav");
    ASSERT_TRUE (makeFifo (fifo.getFullPathName().toStdString()));
    const auto linkToZeros = work.get().getChildFile ("Zeros.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZeros, true));
    const auto empty = writeFile (work.get(), "Empty.wav", "");

    const auto original = juce::String::repeatedString ("0123456789", 20000);
    const auto growing = writeFile (work.get(), "Growing.wav", original);
    auto appends = 0;
    // Each of the first eight stop checks appends 65,536 bytes and never asks to stop. The copy
    // must still hold only the 200,000 bytes that were there when it started.
    const auto growWhileCopied = [&]
    {
        if (++appends <= 8)
            growing.appendText (juce::String::repeatedString ("more", 16384));

        return false;
    };

    struct Case
    {
        const char* what;
        juce::File source;
        juce::String fifoInFolder;          // a FIFO made in the folder under this name first
        std::function<bool()> shouldStop;
        juce::String expectedName;          // empty: refused
        juce::String expectedContent;
    };

    // Refused cases leave the expected name empty. The FIFO under "Empty.wav" is passed over, so
    // the empty file lands as "Empty 2.wav".
    const Case cases[] {
        { "a FIFO", fifo, {}, {}, {}, {} },
        { "a link to /dev/zero", linkToZeros, {}, {}, {}, {} },
        { "a folder", folder, {}, {}, {}, {} },
        { "an empty file with a FIFO under its name", empty, "Empty.wav", {}, "Empty 2.wav", "" },
        { "a file that grows while it is copied", growing, {}, growWhileCopied, "Growing.wav", original },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        folder.createDirectory();

        if (c.fifoInFolder.isNotEmpty())
        {
            ASSERT_TRUE (makeFifo (folder.getChildFile (c.fifoInFolder).getFullPathName().toStdString()));
        }

        // The FIFO the copy could block on: the one made in the folder if there is one, otherwise
        // the source FIFO.
        const auto fifoToRelease = c.fifoInFolder.isNotEmpty() ? folder.getChildFile (c.fifoInFolder) : fifo;
        vesk::library::PlacedFile placed;
        EXPECT_TRUE (returnsWithoutBlockingOn (fifoToRelease.getFullPathName().toStdString(), [&]
        {
            placed = vesk::library::copyWithoutReplacing (c.source, folder, c.source.getFileNameWithoutExtension(),
                                                          ".wav", c.shouldStop);
        }));

        if (c.expectedName.isEmpty())
        {
            EXPECT_FALSE (placed.succeeded());
            EXPECT_TRUE (placed.error.contains ("no regular file")) << placed.error;
            // A refused source leaves no visible entry in the folder.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
            continue;
        }

        ASSERT_TRUE (placed.succeeded()) << placed.error;
        EXPECT_EQ (placed.file.getFileName(), c.expectedName);
        EXPECT_EQ (placed.file.loadFileAsString(), c.expectedContent);
    }
}

// A source cut short while it is copied gives no copy (never one padded with zeros), and the
// error says why; a copy larger than the caller allows is not made at all.
TEST (FileCopies, aFileCutShortWhileItIsCopiedOrTooLargeGivesNoCopy)
{
    ScopedTempFolder work;
    const auto folder = makeFolder (work.get(), "Samples");
    const auto content = juce::String::repeatedString ("0123456789", 100000);
    const auto source = writeFile (work.get(), "Hall.wav", content);

    auto checks = 0;
    // The second stop check cuts the 1,000,000-byte source to 70,000 bytes, so the copy finds it
    // shorter than when it began.
    const auto cutAfterFirstBlock = [&]
    {
        if (++checks == 2)
        {
            EXPECT_EQ (truncate (source.getFullPathName().toRawUTF8(), 70000), 0);
        }

        return false;
    };

    auto placed = vesk::library::copyWithoutReplacing (source, folder, "Hall", ".wav", cutAfterFirstBlock);
    EXPECT_FALSE (placed.succeeded());
    EXPECT_TRUE (placed.error.contains ("became shorter while it was read")) << placed.error;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // Restores the full content, because the first copy left the source truncated.
    writeFile (work.get(), "Hall.wav", content);
    // A limit of 999,999 bytes is one byte below the 1,000,000-byte source, so the copy is refused
    // for its size.
    placed = vesk::library::copyWithoutReplacing (source, folder, "Hall", ".wav", {}, 999999);
    EXPECT_FALSE (placed.succeeded());
    EXPECT_TRUE (placed.error.contains ("more than the")) << placed.error;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // Larger than the disk's free space too (a hole): still refused for its size, which refuses
    // that file alone, not for want of room, which stops all that is copied with it.
    const auto holed = work.get().getChildFile ("Photo.jpg");
    ASSERT_TRUE (holed.create());
    ASSERT_EQ (truncate (holed.getFullPathName().toRawUTF8(), folder.getBytesFreeOnVolume() + (1LL << 30)), 0);
    placed = vesk::library::copyWithoutReplacing (holed, folder, "Photo", ".jpg", {}, 999999);
    // noRoom stays false: the file is refused for breaking the size limit, not for lack of room,
    // so only this file is refused.
    EXPECT_FALSE (placed.noRoom) << placed.error;
    EXPECT_TRUE (placed.error.contains ("more than the")) << placed.error;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

// Two files that can't be read whole hold nothing the same, even when what could be read of
// them matches.
TEST (FileCopies, filesCutShortWhileTheyAreComparedAreNotTheSame)
{
    ScopedTempFolder work;
    const auto content = juce::String::repeatedString ("0123456789", 100000);
    const auto a = writeFile (work.get(), "A.wav", content);
    const auto b = writeFile (work.get(), "B.wav", content);
    // same starts true so that a false result can only come from the call.
    auto same = true, cut = false;

    // Truncates both files to zero at the first intercepted read, so each is cut short partway
    // through the comparison. A false return means interception is unavailable, and the test is
    // skipped.
    const auto intercepted = runWithReadsIntercepted ([&] { same = vesk::library::haveSameContent (a, b); },
                                                      [&] (off_t, size_t)
                                                      {
                                                          if (! cut)
                                                              cut = truncate (a.getFullPathName().toRawUTF8(), 0) == 0
                                                                    && truncate (b.getFullPathName().toRawUTF8(), 0) == 0;
                                                      });
    if (! intercepted)
        GTEST_SKIP() << "the kernel refuses seccomp user notifications";

    ASSERT_TRUE (cut);
    EXPECT_FALSE (same);
    // Once both files are empty and read whole, they compare as the same.
    EXPECT_TRUE (vesk::library::haveSameContent (a, b)) << "two empty files now";
}

// Stopping is heard between the blocks of everything a copy reads: a copy whose name is taken
// by a file of the same size compares the two block by block, and a stop asked before the
// first block reads nothing more of either.
TEST (FileCopies, aStopIsHeardBetweenTheBlocksOfTheComparison)
{
    ScopedTempFolder work;
    const auto folder = makeFolder (work.get(), "Samples");
    // 8,000,000 bytes, with the folder's copy differing only in its last byte. The sizes match, so
    // only a block-by-block comparison can tell the two apart.
    const auto content = juce::String::repeatedString ("0123456789", 800000);
    const auto source = writeFile (work.get(), "Big.wav", content);
    writeFile (folder, "Big.wav", content.dropLastCharacters (1) + "x");

    auto reads = 0;
    vesk::library::PlacedFile placed;
    const auto intercepted = runWithReadsIntercepted ([&]
                                                      {
                                                          placed = vesk::library::copyWithoutReplacing (source, folder, "Big", ".wav",
                                                                                                        [] { return true; });
                                                      },
                                                      [&] (off_t, size_t) { ++reads; });
    if (! intercepted)
        GTEST_SKIP() << "the kernel refuses seccomp user notifications";

    EXPECT_FALSE (placed.succeeded());
    // A stop requested from the start lets each file finish at most the one read it had begun.
    EXPECT_LE (reads, 2) << "at most the block each file was reading";
    // Only the Big.wav already in the folder remains.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
