#include "PresetTestSupport.h"
#include "processor/PresetDocument.h"

#include <thread>

namespace
{
using namespace vesk::test;

/** Records on which thread a parameter last changed. */
struct ChangeThreadRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); }
    void parameterGestureChanged (int, bool) override {}
    std::atomic<bool> onMessageThread { false };
};
} // namespace

TEST (Snapshots, storingFillsTheListAndTheText)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    ASSERT_EQ (p.snapshots.size(), 10);
    p.storeSnapshot (3);

    const auto expectedEntry = PresetDocument::toBase64 (p.getPresetXML (false)->toString());
    EXPECT_EQ (p.snapshotText, "0|0|0|" + expectedEntry + "|0|0|0|0|0|0");
    EXPECT_EQ (p.snapshots.size(), 10);

    // The entry is the document's default XML text, declaration and CR LF lines included.
    EXPECT_TRUE (PresetDocument::fromBase64 (p.snapshots[3]).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));

    PresetFixture restored;
    const auto state = stateOf (p);
    restored.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.processor->snapshots, p.snapshots);
    EXPECT_EQ (restored.processor->snapshotText, p.snapshotText);
}

TEST (Snapshots, recallFromTheMenuAppliesTheStoredSound)
{
    ScopedTempFolder temp;
    const auto ir = writeWav (temp.get().getChildFile ("Snap.wav"));

    PresetFixture fixture;
    auto& p = *fixture.processor;
    p.lockedParameterNames = { "Wet" }; // locks hold against preset files only
    p.wetParameter->setValueNotifyingHost (0.2f);
    p.setIrPath (0, ir.getFullPathName());
    p.storeSnapshot (5);

    p.wetParameter->setValueNotifyingHost (0.7f);
    p.setIrPath (0, {});
    p.recallSnapshot (5);

    EXPECT_NEAR (p.wetParameter->getValue(), 0.2f, 1.0e-6f);
    EXPECT_EQ (p.getIrPath (0), ir.getFullPathName());
    EXPECT_EQ (p.irHandOver.getState (0), IrHandOver::State::requested);
    EXPECT_EQ (p.currentSnapshot, 5);

    // An empty slot changes nothing at all; a damaged one applies nothing but counts as recalled.
    p.wetParameter->setValueNotifyingHost (0.6f);
    p.recallSnapshot (7);
    p.recallSnapshot (42);
    EXPECT_EQ (p.currentSnapshot, 5);
    EXPECT_NEAR (p.wetParameter->getValue(), 0.6f, 1.0e-6f);

    p.snapshots.set (8, "not*base64");
    p.recallSnapshot (8);
    EXPECT_EQ (p.currentSnapshot, 8);
    EXPECT_NEAR (p.wetParameter->getValue(), 0.6f, 1.0e-6f);
}

TEST (Snapshots, automationRecallsOnTheMessageThread)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    p.wetParameter->setValueNotifyingHost (0.25f);
    p.storeSnapshot (3);
    p.wetParameter->setValueNotifyingHost (0.75f);

    ChangeThreadRecorder recorder;
    p.wetParameter->addListener (&recorder);

    // Hosts deliver automation on their audio thread: there the change only hands over.
    std::thread automation ([&p] { p.snapshotParameter->setValueNotifyingHost (p.snapshotParameter->getValueForText ("4")); });
    automation.join();
    EXPECT_NEAR (p.wetParameter->getValue(), 0.75f, 1.0e-6f);

    ASSERT_TRUE (pumpUntil ([&p] { return p.currentSnapshot == 3; }));
    EXPECT_NEAR (p.wetParameter->getValue(), 0.25f, 1.0e-6f);
    EXPECT_TRUE (recorder.onMessageThread.load());
    EXPECT_EQ (p.requestedSnapshot.load(), -1);
    p.wetParameter->removeListener (&recorder);
}

// A host writes a lane's value before every block, or at every point of the lane, whether it
// moved or not: only a move to another entry asks for a recall, once, however close to the entry
// the written position lies.
TEST (Snapshots, automationAsksForARecallOnlyWhenTheEntryMoves)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;

    const auto write = [&p] (float position)
    {
        p.snapshotParameter->setValue (position);
        return p.requestedSnapshot.exchange (-1);
    };

    const auto entry = [&p] (const char* text) { return p.snapshotParameter->getValueForText (text); };

    struct Write
    {
        float position;
        int requested;
    };

    const Write lane[] { { entry ("1"), -1 },  // the entry it holds from the start
                         { entry ("4"), 3 },   { entry ("4"), -1 }, { entry ("4") + 0.01f, -1 }, { entry ("4"), -1 },
                         { entry ("5"), 4 },   { entry ("4") - 0.02f, 3 }, { entry ("4"), -1 } };

    for (size_t i = 0; i < std::size (lane); ++i)
        EXPECT_EQ (write (lane[i].position), lane[i].requested) << "write " << i;

    // A restored state stands at its own entry: writing that one recalls nothing either.
    PresetFixture source;
    source.processor->snapshotParameter->setValueNotifyingHost (entry ("7"));
    const auto state = stateOf (*source.processor);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (write (entry ("7")), -1);
    EXPECT_EQ (write (entry ("4")), 3);
}

// The audio thread sets an automated recall's values from a table with room for a value of
// every parameter: one parameter more than it holds would send every recall the slow way,
// through the message thread, without a word.
TEST (Snapshots, theValuesTableHoldsEveryParameter)
{
    PresetFixture fixture;
    EXPECT_LE (fixture.processor->getParameters().size(), SnapshotValues::maximumParameters);
}

// A recall keeps the IR a slot holds when the snapshot names the same file (the slot plays on,
// with neither a swap nor a reload), and swaps in any other.
TEST (Snapshots, aRecallSwapsOnlyTheSlotsWhoseIrChanges)
{
    ScopedTempFolder temp;
    const auto one = writeWav (temp.get().getChildFile ("One.wav"));
    const auto two = writeWav (temp.get().getChildFile ("Two.wav"));
    const auto other = writeWav (temp.get().getChildFile ("Other.wav"));

    struct Case
    {
        const char* name;
        juce::String storedOne, storedTwo, heldOne, heldTwo;
        bool swapsOne, swapsTwo;
    };

    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    const juce::String marker (VeskConvolver2AudioProcessor::trueStereoMarker);

    const Case cases[] {
        { "the same IRs", path (one), path (two), path (one), path (two), false, false },
        { "another IR in slot 2", path (one), path (other), path (one), path (two), false, true },
        { "other IRs in both", path (other), path (one), path (one), path (two), true, true },
        { "the same true-stereo pair", path (one), marker, path (one), marker, false, false },
        { "slot 2 back on the pair", path (one), marker, path (one), path (two), true, true },
        { "both empty", {}, {}, {}, {}, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture fixture;
        auto& p = *fixture.processor;

        const auto hold = [&p] (int slot, const juce::String& irPath)
        {
            p.setIrPath (slot, irPath);
            p.setLoadedIrPath (slot, irPath);
        };

        hold (0, c.storedOne);
        hold (1, c.storedTwo);
        p.wetParameter->setValueNotifyingHost (0.3f);
        p.storeSnapshot (4);

        hold (0, c.heldOne);
        hold (1, c.heldTwo);
        p.wetParameter->setValueNotifyingHost (0.6f);
        p.recallSnapshot (4);

        EXPECT_NEAR (p.wetParameter->getValue(), 0.3f, 1.0e-6f);
        EXPECT_EQ (p.getIrPath (0), c.storedOne);
        EXPECT_EQ (p.getIrPath (1), c.storedTwo);
        EXPECT_EQ (p.irHandOver.getState (0), c.swapsOne ? IrHandOver::State::requested : IrHandOver::State::idle);
        EXPECT_EQ (p.irHandOver.getState (1), c.swapsTwo ? IrHandOver::State::requested : IrHandOver::State::idle);
        EXPECT_EQ (p.getLoadedIrPath (0), c.swapsOne ? juce::String() : c.heldOne);
        EXPECT_EQ (p.getLoadedIrPath (1), c.swapsTwo ? juce::String() : c.heldTwo);
    }
}

// A host restores its project right after creating the instance: nothing left over from the
// construction, and no recall asked for before the restore, may replace the restored sound.
TEST (Snapshots, aRestoredStateIsNotReplacedByAnEarlierRecallRequest)
{
    PresetFixture source;
    source.processor->wetParameter->setValueNotifyingHost (0.1f);
    source.processor->storeSnapshot (0);
    source.processor->wetParameter->setValueNotifyingHost (0.9f);
    const auto state = stateOf (*source.processor);

    for (const auto requestBeforeRestore : { false, true })
    {
        SCOPED_TRACE (requestBeforeRestore);
        PresetFixture fresh;
        auto& p = *fresh.processor;

        if (requestBeforeRestore)
            p.snapshotParameter->setValueNotifyingHost (p.snapshotParameter->getValueForText ("1"));

        p.setStateInformation (state.getData(), (int) state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        EXPECT_NEAR (p.wetParameter->getValue(), 0.9f, 1.0e-6f);
        EXPECT_EQ (p.currentSnapshot, -1);
    }
}

TEST (Clipboard, copyAndPasteCarryTheSound)
{
    ScopedTempFolder temp;
    const auto ir = writeWav (temp.get().getChildFile ("Clip.wav"));

    PresetFixture source, target;
    setOffDefault (*source.processor, 17);
    source.processor->setIrPath (1, ir.getFullPathName());
    source.processor->copyPresetToClipboard();

    const auto text = source.person->clipboard;
    EXPECT_EQ (text, source.processor->getPresetXML (false)->toString());

    target.person->clipboard = text;
    target.processor->pastePresetFromClipboard();
    expectSameParameters (*source.processor, *target.processor);
    EXPECT_EQ (target.processor->getIrPath (1), ir.getFullPathName());
    EXPECT_EQ (target.processor->irHandOver.getState (1), IrHandOver::State::requested);

    // Ordinary text changes nothing, not even what the next block pushes.
    const auto before = stateOf (*target.processor);
    target.person->clipboard = "just some words";
    target.processor->parametersDirty = false;
    target.processor->pastePresetFromClipboard();
    EXPECT_FALSE (target.processor->parametersDirty.load());
    EXPECT_EQ (stateOf (*target.processor), before);
}
