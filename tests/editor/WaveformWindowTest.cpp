/*
 * Tests the waveform view of each IR slot by driving WaveformWindow directly and reading back what
 * it asked of the processor. The Views fixture owns one processor and two windows, one per slot.
 * settle puts both slots back to known old paths with no pending hand-over before each case. A
 * drop runs in three steps: filesDropped, then the window's change message delivered through
 * ChangeCounter, then requestDroppedLoads. stateOf then reads the slot's path, its loaded path and
 * whether the hand-over holds a request.
 */
#include "editor/WaveformWindow.h"

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/ChangeCounter.h"
#include "support/FakeOpener.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// The waveform view of an IR slot: which slot a drop loads, its drag hints, its menu, and the
// processed IR it shows.

namespace
{
using Processor = VeskConvolver2AudioProcessor;
using vesk::test::ChangeCounter;

// Both views get this size; drop x values of 40 and 380 fall on either side of the 205.5 middle of
// the 411-pixel width.
constexpr int viewWidth = 411, viewHeight = 185;
// settle puts these in the slots, so untouched (oldIr1) tells a slot the drop never reached from
// one it reloaded.
const juce::String oldIr1 ("/old/one.wav"), oldIr2 ("/old/two.wav");

// A slot as the processor sees it, compared whole so a case states every field it expects.
struct SlotState
{
    juce::String path, loadedPath;
    bool swapRequested;

    bool operator== (const SlotState& other) const
    {
        return path == other.path && loadedPath == other.loadedPath && swapRequested == other.swapRequested;
    }
};

// Lets gtest print a SlotState in failure output instead of raw bytes.
void PrintTo (const SlotState& s, std::ostream* os)
{
    *os << "{ \"" << s.path << "\", loaded \"" << s.loadedPath << "\", " << (s.swapRequested ? "swap requested" : "no swap") << " }";
}

// A slot left as settle made it: path and loaded path equal, no request.
SlotState untouched (const juce::String& path) { return { path, path, false }; }
// A slot a load reached: new path, loaded path expected empty, request pending in the hand-over.
SlotState swapTo (const juce::String& path) { return { path, "", true }; }

struct Views : ::testing::Test
{
    Processor processor;
    WaveformWindow ir1 { processor, 0 };
    WaveformWindow ir2 { processor, 1 };

    // Both views share the same bounds, so a drop's coordinates mean the same on either.
    Views()
    {
        ir1.setBounds (0, 0, viewWidth, viewHeight);
        ir2.setBounds (0, 0, viewWidth, viewHeight);
    }

    // Any slot other than 0 maps to ir2.
    WaveformWindow& view (int slot) { return slot == 0 ? ir1 : ir2; }

    SlotState stateOf (int slot)
    {
        // swapRequested is true whenever irHandOver is not idle for the slot.
        return { processor.getIrPath (slot), processor.getLoadedIrPath (slot), ! processor.irHandOver.isIdle (slot) };
    }

    // Resets both slots and the IR Link parameter, so no case inherits paths or a pending request
    // from the one before.
    void settle (bool irLink)
    {
        const juce::String paths[] { oldIr1, oldIr2 };

        for (int slot = 0; slot < 2; ++slot)
        {
            processor.setIrPath (slot, paths[slot]);
            processor.setLoadedIrPath (slot, paths[slot]);
            // Without this the previous case's request would leave swapRequested true in
            // untouched.
            processor.irHandOver.forgetRequest (slot);
        }

        processor.irLinkParameter->setValueNotifyingHost (irLink ? 1.0f : 0.0f);
    }
};
} // namespace

// The drop contract: what a drop on either view asks of the processor once the window's change
// handler has run. The drop position does not matter; only accepted files count.
TEST_F (Views, dropsLoadTheSlotsTheContractNames)
{
    struct Case
    {
        const char* name;
        int viewSlot;
        juce::StringArray files;
        int x;
        bool irLink;
        // Whether the view takes interest in the drag and posts one change message; true only when
        // at least one file is accepted.
        bool change;
        SlotState ir1, ir2;
    };

    // With two or more accepted files the first goes to IR 1 and the second to IR 2 whichever view
    // took the drop, and any further ones are ignored; with one accepted file only the target's
    // slot loads, IR Link on or off, and rejected files are skipped wherever they sit.
    const Case cases[] {
        { "one file, left half of IR 1", 0, { "/irs/a.wav" }, 40, false, true, swapTo ("/irs/a.wav"), untouched (oldIr2) },
        { "one file, right half of IR 1", 0, { "/irs/a.WAV" }, 380, false, true, swapTo ("/irs/a.WAV"), untouched (oldIr2) },
        { "one file, left half of IR 2", 1, { "/irs/b.flac" }, 40, false, true, untouched (oldIr1), swapTo ("/irs/b.flac") },
        { "one file, right half of IR 2", 1, { "/irs/b.aif" }, 380, false, true, untouched (oldIr1), swapTo ("/irs/b.aif") },
        { "two files on IR 2", 1, { "/irs/1.wav", "/irs/2.aiff" }, 200, false, true, swapTo ("/irs/1.wav"), swapTo ("/irs/2.aiff") },
        { "three files on IR 1", 0, { "/irs/1.wav", "/irs/2.wav", "/irs/3.wav" }, 200, false, true, swapTo ("/irs/1.wav"),
          swapTo ("/irs/2.wav") },
        { "mixed drop on IR 2", 1, { "/irs/a.wav", "/irs/notes.txt" }, 200, false, true, untouched (oldIr1), swapTo ("/irs/a.wav") },
        { "mixed drop on IR 1, text first", 0, { "/irs/notes.txt", "/irs/a.wav" }, 200, false, true, swapTo ("/irs/a.wav"),
          untouched (oldIr2) },
        { "two accepted among others", 0, { "/irs/x.txt", "/irs/1.wav", "/irs/y.png", "/irs/2.flac" }, 200, false, true,
          swapTo ("/irs/1.wav"), swapTo ("/irs/2.flac") },
        { "unsupported file", 0, { "/irs/notes.txt" }, 200, false, false, untouched (oldIr1), untouched (oldIr2) },
        { "unsupported files", 1, { "/irs/x.wave", "/irs/y.flac.txt" }, 200, false, false, untouched (oldIr1), untouched (oldIr2) },
        { "nothing", 1, {}, 200, false, false, untouched (oldIr1), untouched (oldIr2) },
        { "one file on IR 2 with IR Link on", 1, { "/irs/b.wav" }, 200, true, true, untouched (oldIr1), swapTo ("/irs/b.wav") },
        { "one file on IR 1 with IR Link on", 0, { "/irs/a.wav" }, 200, true, true, swapTo ("/irs/a.wav"), untouched (oldIr2) },
        { "two files with IR Link on", 1, { "/irs/1.wav", "/irs/2.wav" }, 200, true, true, swapTo ("/irs/1.wav"), swapTo ("/irs/2.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settle (c.irLink);
        auto& target = view (c.viewSlot);
        // A fresh counter per case, so deliver counts only this case's messages.
        ChangeCounter changes (target);

        EXPECT_EQ (target.isInterestedInFileDrag (c.files), c.change);
        target.filesDropped (c.files, c.x, viewHeight / 2);
        ASSERT_EQ (changes.deliver(), c.change ? 1 : 0);

        if (c.change)
        {
            const auto requested = target.requestDroppedLoads();
            // One request for each slot expected to swap, e.g. 2 for "two files on IR 2".
            EXPECT_EQ (requested.size(), (c.ir1.swapRequested ? 1 : 0) + (c.ir2.swapRequested ? 1 : 0));
        }

        EXPECT_EQ (stateOf (0), c.ir1);
        EXPECT_EQ (stateOf (1), c.ir2);
        // Holds for the no-change cases too: a rejected drop leaves nothing pending.
        EXPECT_TRUE (target.droppedFiles[0].isEmpty() && target.droppedFiles[1].isEmpty());
        EXPECT_FALSE (target.multipleFilesDropped);
    }
}

TEST_F (Views, aChosenFileLoadsLikeASingleDrop)
{
    settle (false);
    // The drop position is passed as 0, 0 since it does not choose the slot.
    ir2.filesDropped (juce::StringArray ("/irs/chosen.wav"), 0, 0);
    ir2.requestDroppedLoads();
    EXPECT_EQ (stateOf (1), swapTo ("/irs/chosen.wav"));
    EXPECT_EQ (stateOf (0), untouched (oldIr1));
}

TEST_F (Views, dragHintsCountAcceptedFiles)
{
    struct Case { juce::StringArray files; int hint; };
    // Two or more accepted files show bothSlotsHint; one accepted among rejected ones still shows
    // dropHereHint.
    const Case cases[] { { { "/a.wav" }, LeftRightLabels::dropHereHint },
                         { { "/a.wav", "/b.wav" }, LeftRightLabels::bothSlotsHint },
                         { { "/a.wav", "/b.txt" }, LeftRightLabels::dropHereHint },
                         { { "/a.wav", "/b.aif", "/c.flac" }, LeftRightLabels::bothSlotsHint } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (" "));
        ir1.fileDragEnter (c.files, 10, 10);
        EXPECT_EQ (ir1.labels.hintState, c.hint);
        ir1.fileDragMove (c.files, 300, 10);
        EXPECT_EQ (ir1.labels.hintState, c.hint);
        ir1.fileDragExit (c.files);
        EXPECT_EQ (ir1.labels.hintState, LeftRightLabels::noHint);
    }

    // A drop clears the hint just as an exit does; the following requestDroppedLoads consumes the
    // pending drop.
    ir1.fileDragEnter ({ "/a.wav" }, 10, 10);
    ir1.filesDropped ({ "/a.wav" }, 10, 10);
    EXPECT_EQ (ir1.labels.hintState, LeftRightLabels::noHint);
    ir1.requestDroppedLoads();
}

TEST_F (Views, unloadSampleEmptiesTheSlotRightAfterADrop)
{
    for (const auto slot : { 0, 1 })
    {
        SCOPED_TRACE (slot);
        settle (false);
        auto& target = view (slot);
        ChangeCounter changes (target);

        // The drop's change message has not reached the window yet when the menu unloads.
        target.filesDropped ({ "/irs/dropped.wav" }, 10, 10);
        // Unload runs while the drop is still pending; it must clear the dropped files so the drop
        // cannot load later.
        target.handleMenuResult (WaveformWindow::unloadSampleItem);

        EXPECT_TRUE (target.droppedFiles[0].isEmpty() && target.droppedFiles[1].isEmpty());
        // The path empties and a request is posted, but the loaded path keeps the old file until
        // the hand-over runs.
        EXPECT_EQ (stateOf (slot), (SlotState { "", slot == 0 ? oldIr1 : oldIr2, true }));
        // Drop and unload together post one change message.
        EXPECT_EQ (changes.deliver(), 1);

        // The late request does not bring back the dropped path.
        target.requestDroppedLoads();
        EXPECT_EQ (stateOf (slot).path, "");
        EXPECT_TRUE (stateOf (slot).swapRequested);
        EXPECT_EQ (stateOf (1 - slot), untouched (slot == 0 ? oldIr2 : oldIr1));
    }
}

TEST_F (Views, showInFolderOpensTheFolderOfTheSlotsFile)
{
    vesk::test::ScopedTempFolder work;
    vesk::test::FakeXdgOpen opener (work.get());
    // The folder name carries shell command syntax; no "pwned" file appearing shows the name
    // reached the opener as a plain argument.
    const auto folder = work.get().getChildFile ("irs $(touch pwned)");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Hall.wav");
    file.replaceWithText ("RIFF");

    // Only slot 1's path is set, so the folder must come from ir2's own slot.
    processor.setIrPath (1, file.getFullPathName());
    ir2.handleMenuResult (WaveformWindow::showInFolderItem);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("1", folder.getFullPathName()));
    EXPECT_FALSE (work.get().getChildFile ("pwned").exists());
}

TEST_F (Views, theOverlayDimsTheViewWhileTheSlotIsOff)
{
    EXPECT_FALSE (ir1.disabledOverlay.isVisible());

    ir1.showSlotOff (true);
    EXPECT_TRUE (ir1.overlayShown);
    EXPECT_TRUE (ir1.disabledOverlay.isVisible());
    // The overlay is the last child, so it paints above everything else, and it covers the whole
    // view.
    EXPECT_EQ (ir1.getChildComponent (ir1.getNumChildComponents() - 1), &ir1.disabledOverlay);
    EXPECT_EQ (ir1.disabledOverlay.getBounds(), ir1.getLocalBounds());

    ir1.showSlotOff (false);
    EXPECT_FALSE (ir1.disabledOverlay.isVisible());
}

TEST_F (Views, theViewShowsTheEnginesSnapshotWithoutItsGain)
{
    const auto ir = vesk::test::makeNoise (2, 24000, 8);
    auto& engine = *processor.engines[0];
    // Gain and other edit values chosen so the applied input gain is not 1, which the comparison
    // below needs.
    const auto parameters = kestra::IrEditParameters::fromValues (false, false, false, 0, -1.0f, 0.5f, 0.0f, 1.0f, 0.25f, 0.5f,
                                                                  0.8f, 0.9f, 20000.0f, 0.707f);
    ASSERT_TRUE (engine.loadImpulseResponse (ir, 48000.0, 48000.0, 512.0, -1.0f, parameters).wasOk());

    ir1.showProcessedIr();
    const auto snapshot = engine.getProcessedIr();
    ASSERT_NE (snapshot, nullptr);
    const auto& shown = ir1.thumbnail->getInner().getBuffer();
    const auto gain = (float) engine.getAppliedInputGain();

    ASSERT_EQ (shown.getNumSamples(), snapshot->getNumSamples());
    EXPECT_EQ (ir1.thumbnail->numSamples, (double) snapshot->getNumSamples());
    EXPECT_EQ (ir1.thumbnail->sampleRate, engine.getHostSampleRate());
    EXPECT_NE (gain, 1.0f);

    // Each shown sample equals the engine's snapshot divided by the applied gain, at points spread
    // through the 24000 samples.
    for (const auto i : { 100, 5000, 12000, 20000 })
        EXPECT_NEAR (shown.getSample (0, i), snapshot->getSample (0, i) / gain, 1e-6f) << i;

    // After an unload the view shows an empty thumbnail rather than the last IR.
    engine.unloadImpulseResponse();
    ir1.showProcessedIr();
    EXPECT_EQ (ir1.thumbnail->getInner().getThumbnail().getTotalLength(), 0.0);
}
