#include "PresetTestSupport.h"
#include "processor/PresetDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

// Values the plug-in sets by itself reach the host: IR Link's mirror and its unlinking, host
// state restores and snapshot recalls.

namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

/** What a plug-in client hears of the processor's parameters, as the framework's clients listen. */
struct HostSide : juce::AudioProcessorListener
{
    struct Edit
    {
        int begins = 0, ends = 0, values = 0;
        float lastValue = -1.0f;
    };

    explicit HostSide (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSide() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        record (index).values++;
        record (index).lastValue = value;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { record (index).begins++; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { record (index).ends++; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Edit& record (int index)
    {
        // Whatever reaches a client from inside a block would have taken the framework's locks there.
        EXPECT_FALSE (insideBlock) << "the host was told from the audio thread, parameter " << index;
        return edits[index];
    }

    /** Whether the host heard every parameter given within a gesture, and holds the value the
        parameter has now. */
    bool holdsCurrentValues (const std::vector<const juce::AudioProcessorParameter*>& parameters) const
    {
        for (const auto* parameter : parameters)
        {
            const auto found = edits.find (parameter->getParameterIndex());

            if (found == edits.end() || found->second.lastValue != parameter->getValue() || found->second.begins == 0
                || found->second.begins != found->second.ends)
                return false;
        }

        return true;
    }

    juce::AudioProcessor& processor;
    std::map<int, Edit> edits;
    bool insideBlock = false;
};

struct LinkFixture
{
    LinkFixture()
    {
        p.prepareToPlay (48000.0, 64);
    }

    enum class HostBypass { off, on };

    void processBlocks (int count, HostBypass bypass = HostBypass::off)
    {
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;

        for (int i = 0; i < count; ++i)
        {
            block.clear();
            host.insideBlock = true;

            if (bypass == HostBypass::on)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            host.insideBlock = false;
        }
    }

    juce::AudioProcessorParameter* linked (int slot, size_t row) const
    {
        return p.slotParameters[(size_t) Processor::irLinkRows[row]][(size_t) slot];
    }

    std::vector<const juce::AudioProcessorParameter*> slotTwo() const
    {
        std::vector<const juce::AudioProcessorParameter*> parameters;

        for (size_t row = 0; row < Processor::irLinkRows.size(); ++row)
            parameters.push_back (linked (1, row));

        return parameters;
    }

    std::vector<float> valuesOfSlot (int slot) const
    {
        std::vector<float> values;

        for (size_t row = 0; row < Processor::irLinkRows.size(); ++row)
            values.push_back (linked (slot, row)->getValue());

        return values;
    }

    /** Gives each linked parameter of both slots its own value; Gain's curve makes its positions
        come back from the plain value a float step away, which a mirror must not chase. */
    void setDistinctValues()
    {
        for (size_t row = 0; row < Processor::irLinkRows.size(); ++row)
        {
            const auto isSwitch = Processor::irLinkRows[row] == Processor::reverseRow || Processor::irLinkRows[row] == Processor::phaseInvertRow;
            linked (0, row)->setValueNotifyingHost (isSwitch ? 1.0f : 0.31f + 0.05f * (float) row);
            linked (1, row)->setValueNotifyingHost (isSwitch ? 0.0f : 0.13f + 0.03f * (float) row);
        }
    }

    /** Slot 2's linked values are these, each within a float step of a conversion. */
    void expectSlotTwo (const std::vector<float>& values) const
    {
        for (size_t row = 0; row < Processor::irLinkRows.size(); ++row)
            EXPECT_NEAR (linked (1, row)->getValue(), values[row], 1.0e-6f) << linked (1, row)->getName (100);
    }

    PresetFixture fixture;
    Processor& p = *fixture.processor;
    HostSide host { p };
};
} // namespace

// The audio thread mirrors slot 1 into slot 2 at once for the sound, and the host hears each
// mirrored value from the message thread, with a gesture; unlinking is heard the same way, and
// blocks that change nothing tell the host nothing.
TEST (PluginParameterChanges, irLinkEditsReachTheHostFromTheMessageThread)
{
    LinkFixture f;
    f.setDistinctValues();
    const auto slotTwoBefore = f.valuesOfSlot (1);

    f.p.irLinkParameter->setValueNotifyingHost (1.0f);
    f.host.edits.clear();
    f.processBlocks (1);

    const auto slotOne = f.valuesOfSlot (0);
    f.expectSlotTwo (slotOne); // the sound uses them in this very block
    EXPECT_TRUE (f.host.edits.empty());
    ASSERT_TRUE (pumpUntil ([&f] { return f.host.holdsCurrentValues (f.slotTwo()); }));

    // Settled: later blocks repeat nothing.
    f.host.edits.clear();
    f.processBlocks (20);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * Processor::messagePollTimerMs);
    EXPECT_TRUE (f.host.edits.empty());

    // A host's edit of a linked slot-2 parameter gives way to the link at the next block.
    f.linked (1, 1)->setValueNotifyingHost (0.9f);
    f.host.edits.clear();
    f.processBlocks (1);
    f.expectSlotTwo (slotOne);
    ASSERT_TRUE (pumpUntil ([&f] { return f.host.holdsCurrentValues ({ f.linked (1, 1) }); }));

    f.p.irLinkParameter->setValueNotifyingHost (0.0f);
    f.host.edits.clear();
    f.processBlocks (1);
    f.expectSlotTwo (slotTwoBefore);
    ASSERT_TRUE (pumpUntil ([&f] { return f.host.holdsCurrentValues (f.slotTwo()); }));
    EXPECT_EQ (f.valuesOfSlot (0), slotOne);
}

// While the host bypasses the plug-in the link still holds, so that what the host shows and
// saves meanwhile is the sound that plays once the bypass ends.
TEST (PluginParameterChanges, irLinkHoldsWhileTheHostBypasses)
{
    LinkFixture f;
    f.setDistinctValues();
    f.p.irLinkParameter->setValueNotifyingHost (1.0f);
    f.host.edits.clear();
    f.processBlocks (1, LinkFixture::HostBypass::on);

    f.expectSlotTwo (f.valuesOfSlot (0));
    ASSERT_TRUE (pumpUntil ([&f] { return f.host.holdsCurrentValues (f.slotTwo()); }));
}

// Restoring a linked sound links slot 2 there and then, so that a host that reads the values
// right after the restore (a VST3 controller does) shows the ones the sound uses; unlinking
// later gives back the document's own slot-2 values.
TEST (PluginParameterChanges, aRestoredLinkedStateIsLinkedAtOnce)
{
    LinkFixture source;
    source.setDistinctValues();
    source.p.irLinkParameter->setValueNotifyingHost (1.0f);
    const auto slotOne = source.valuesOfSlot (0);
    const auto documentSlotTwo = source.valuesOfSlot (1);
    ASSERT_NE (slotOne, documentSlotTwo);
    const auto state = stateOf (source.p);

    LinkFixture target;
    target.p.setStateInformation (state.getData(), (int) state.getSize());

    target.expectSlotTwo (slotOne);
    EXPECT_TRUE (target.host.holdsCurrentValues (target.slotTwo()));

    target.host.edits.clear();
    target.processBlocks (4);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * Processor::messagePollTimerMs);
    EXPECT_TRUE (target.host.edits.empty()) << "the blocks find slot 2 linked already";

    target.p.irLinkParameter->setValueNotifyingHost (0.0f);
    target.processBlocks (1);
    target.expectSlotTwo (documentSlotTwo);
}

// A recalled snapshot reaches the host parameter by parameter, each within a gesture, on the
// message thread, even when a host's automation asked for it on its audio thread.
TEST (PluginParameterChanges, aSnapshotRecallReachesTheHost)
{
    LinkFixture f;
    setOffDefault (f.p, 31);
    f.p.storeSnapshot (5);

    std::vector<const juce::AudioProcessorParameter*> sound;
    std::vector<float> stored;
    std::vector<juce::String> storedTexts;

    for (auto* parameter : f.p.getParameters())
    {
        if (parameter != f.p.snapshotParameter)
        {
            sound.push_back (parameter);
            stored.push_back (parameter->getValue());
            storedTexts.push_back (parameter->getCurrentValueAsText());
        }
    }

    setOffDefault (f.p, 32);
    f.host.edits.clear();

    f.host.insideBlock = true;
    f.p.snapshotParameter->setValue (f.p.snapshotParameter->getValueForText ("6"));
    f.host.insideBlock = false;

    ASSERT_TRUE (pumpUntil ([&f] { return f.p.currentSnapshot == 5; }));
    EXPECT_TRUE (f.host.holdsCurrentValues (sound));

    // A choice is stored by its entry's text, so entries that read alike come back as the first.
    for (size_t i = 0; i < sound.size(); ++i)
    {
        if (dynamic_cast<const kestra::KestraParameterChoice*> (sound[i]) != nullptr)
            EXPECT_EQ (sound[i]->getCurrentValueAsText(), storedTexts[i]) << sound[i]->getName (100);
        else
            EXPECT_NEAR (sound[i]->getValue(), stored[i], 1.0e-6f) << sound[i]->getName (100);
    }
}

// While audio plays, a recall the host's automation asks for sets the snapshot's values in the
// block that follows the write, and the host hears of them afterwards, from the message thread.
TEST (PluginParameterChanges, aSnapshotRecalledInABlockReachesTheHostFromTheMessageThread)
{
    LinkFixture f;
    setOffDefault (f.p, 33);
    f.processBlocks (2);
    f.p.storeSnapshot (2);

    // A choice comes back by its entry's text, a float or switch by its value.
    const auto valueOf = [] (const juce::AudioProcessorParameter* parameter)
    {
        return dynamic_cast<const kestra::KestraParameterChoice*> (parameter) != nullptr ? parameter->getCurrentValueAsText()
                                                                                         : juce::String (parameter->getValue(), 9);
    };

    std::vector<const juce::AudioProcessorParameter*> sound;
    std::vector<juce::String> stored;

    for (auto* parameter : f.p.getParameters())
    {
        if (parameter != f.p.snapshotParameter)
        {
            sound.push_back (parameter);
            stored.push_back (valueOf (parameter));
        }
    }

    setOffDefault (f.p, 34);
    f.processBlocks (2);
    f.host.edits.clear();

    f.host.insideBlock = true;
    f.p.snapshotParameter->setValue (f.p.snapshotParameter->getValueForText ("3"));
    f.host.insideBlock = false;
    f.processBlocks (1);

    for (size_t i = 0; i < sound.size(); ++i)
        EXPECT_EQ (valueOf (sound[i]), stored[i]) << sound[i]->getName (100);

    EXPECT_TRUE (f.host.edits.empty());
    ASSERT_TRUE (pumpUntil ([&f] { return f.p.currentSnapshot == 2; }));
    EXPECT_TRUE (pumpUntil ([&f, &sound] { return f.host.holdsCurrentValues (sound); }));
}

// While IR Link holds, slot 2 shows slot 1's values and its own wait in the link's backup. Text
// that is no preset (pasted, or a damaged snapshot), a preset document without values and a
// preset file loaded for its IRs only change neither: after unlinking, slot 2 has its own values
// back.
TEST (PluginParameterChanges, documentsThatBringNoValuesKeepSlotTwosOwnValuesUnderTheLink)
{
    ScopedTempFolder temp;
    const auto presetFile = temp.get().getChildFile ("Other.mvp");
    ASSERT_TRUE (PresetFixture().processor->getPresetXML (false)->writeTo (presetFile));

    struct Case
    {
        const char* name;
        std::function<void (LinkFixture&)> apply;
    };

    const auto paste = [] (const juce::String& text)
    {
        return [text] (LinkFixture& f)
        {
            f.fixture.person->clipboard = text;
            f.p.pastePresetFromClipboard();
        };
    };

    const auto recall = [] (const juce::String& entry)
    {
        return [entry] (LinkFixture& f)
        {
            f.p.snapshots.set (4, entry);
            f.p.recallSnapshot (4);
        };
    };

    const Case cases[] {
        { "plain text pasted", paste ("just some words") },
        { "foreign XML pasted", paste ("<?xml version=\"1.0\"?><SOMETHING_ELSE a=\"1\"/>") },
        { "preset without values pasted", paste ("<VeskConvolver2_SETTINGS><ATTRIBUTES Category=\"Halls\"/></VeskConvolver2_SETTINGS>") },
        { "snapshot that is no Base64", recall ("not*base64") },
        { "snapshot of text that is no XML", recall (PresetDocument::toBase64 ("<VeskConvolver2_SETTINGS><STATE")) },
        { "preset file loaded for its IRs only", [&presetFile] (LinkFixture& f)
          {
              f.p.loadIrOnly = true;
              f.p.loadPresetFile (presetFile.getFullPathName());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinkFixture f;
        f.setDistinctValues();
        const auto slotTwoOwn = f.valuesOfSlot (1);
        f.p.irLinkParameter->setValueNotifyingHost (1.0f);
        f.processBlocks (1);
        f.expectSlotTwo (f.valuesOfSlot (0));

        std::vector<float> before;

        for (auto* parameter : f.p.getParameters())
            before.push_back (parameter->getValue());

        std::vector<float> backupBefore (f.p.irLinkBackup.begin(), f.p.irLinkBackup.end());

        c.apply (f);

        std::vector<float> after;

        for (auto* parameter : f.p.getParameters())
            after.push_back (parameter->getValue());

        EXPECT_EQ (after, before);
        EXPECT_EQ (std::vector<float> (f.p.irLinkBackup.begin(), f.p.irLinkBackup.end()), backupBefore);

        f.p.irLinkParameter->setValueNotifyingHost (0.0f);
        f.processBlocks (1);
        f.expectSlotTwo (slotTwoOwn);
    }
}
