#include "PresetTestSupport.h"
#include "processor/EmbeddedPicture.h"
#include "processor/PresetDocument.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace vesk::test;
} // namespace

TEST (HostState, aFreshInstanceRestoresItAndSavesTheSameBytes)
{
    ScopedTempFolder temp;
    PresetFixture source;
    auto& a = *source.processor;
    const auto [ir1, ir2] = setUpSound (a, temp.get(), 3);
    a.currentPresetPath = "/banks/Rooms/Hall.mvp";
    a.bankName = "Rooms";
    a.categoryName = "Halls";
    a.presetTags = "wide";
    a.presetAuthor = "Me";
    a.presetRating = "5";
    a.parameterLockText = "Wet|Dry";
    a.lockedParameterNames = { "Wet", "Dry" };
    a.roomSimulator->params.getChildWithName ("room_y").setProperty ("value", 9.25, nullptr);
    a.storeSnapshot (1);
    const auto state = stateOf (a);

    const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (root, nullptr);
    const char* rootAttributes[] { "Preset", "Bank", "Category", "Tags", "Author", "Rating", "ParameterLock", "Snapshot" };
    ASSERT_EQ (root->getNumAttributes(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (root->getAttributeName (i), rootAttributes[i]);

    PresetFixture target;
    auto& b = *target.processor;
    b.parametersDirty = false;
    b.setStateInformation (state.getData(), (int) state.getSize());

    expectSameParameters (a, b);
    EXPECT_TRUE (b.parametersDirty.load());
    EXPECT_EQ (b.getIrPath (0), ir1.getFullPathName());
    EXPECT_EQ (b.getIrPath (1), ir2.getFullPathName());
    EXPECT_EQ (b.currentPresetPath, a.currentPresetPath);
    EXPECT_EQ (b.bankName, "Rooms");
    EXPECT_EQ (b.categoryName, "Halls");
    EXPECT_EQ (b.presetTags, "wide");
    EXPECT_EQ (b.presetAuthor, "Me");
    EXPECT_EQ (b.presetRating, "5");
    EXPECT_EQ (b.lockedParameterNames, juce::StringArray ({ "Wet", "Dry" }));
    EXPECT_EQ (b.snapshots, a.snapshots);
    EXPECT_EQ (b.roomSimulator->params.getChildWithName ("room_y").getProperty ("value").toString(), "9.25");

    EXPECT_EQ (stateOf (b), state);

    // And a fresh instance that nobody touched gives its own state back too.
    PresetFixture fresh, copy;
    const auto freshState = stateOf (*fresh.processor);
    copy.processor->setStateInformation (freshState.getData(), (int) freshState.getSize());
    EXPECT_EQ (stateOf (*copy.processor), freshState);
}

TEST (HostState, blocksThatHoldNoPresetLeaveTheStateAsItIs)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    setOffDefault (p, 5);
    p.storeSnapshot (0);
    p.parameterLockText = "Wet";
    p.lockedParameterNames = { "Wet" };
    p.bankName = "Mine";
    const auto before = stateOf (p);

    const auto truncated = juce::MemoryBlock (before.getData(), before.getSize() / 2);
    const char garbage[] = "not a state at all";
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_PLUGIN_STATE"), foreign);
    auto corrupt = before;
    static_cast<char*> (corrupt.getData())[9] = '!';

    // Whole documents the reader refuses: one whose "Tags" is a flood of references the
    // framework's reader would copy for ever, one larger than any state of ten snapshots.
    const auto withTags = [&] (const juce::String& tags)
    {
        auto root = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
        root->setAttribute ("Tags", tags);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*root, block);
        return block;
    };
    const auto flood = withTags (juce::String::repeatedString ("&", 20000));
    const auto huge = withTags (juce::String::repeatedString ("x", 17 * 1024 * 1024));

    struct Case { const char* name; const void* data; int size; };
    const Case cases[] { { "empty", nullptr, 0 },
                         { "garbage", garbage, (int) sizeof (garbage) },
                         { "truncated", truncated.getData(), (int) truncated.getSize() },
                         { "negative size", before.getData(), -5 },
                         { "foreign document", foreign.getData(), (int) foreign.getSize() },
                         { "corrupt", corrupt.getData(), (int) corrupt.getSize() },
                         { "references flood", flood.getData(), (int) flood.getSize() },
                         { "larger than any state", huge.getData(), (int) huge.getSize() } };

    for (const auto& c : cases)
    {
        p.parametersDirty = false;
        p.setStateInformation (c.data, c.size);
        EXPECT_EQ (stateOf (p), before) << c.name;
        EXPECT_FALSE (p.parametersDirty.load()) << c.name;
    }
}

TEST (HostState, locksDoNotHoldAgainstTheHostState)
{
    PresetFixture source, target;
    source.processor->wetParameter->setValueNotifyingHost (0.9f);
    const auto state = stateOf (*source.processor);

    auto& p = *target.processor;
    p.lockedParameterNames = { "Wet" };
    p.parameterLockText = "Wet";
    p.wetParameter->setValueNotifyingHost (0.1f);
    p.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (p.wetParameter->getValue(), 0.9f, 1.0e-6f);
    EXPECT_TRUE (p.lockedParameterNames.isEmpty()) << "the state's own locks replace them";
    EXPECT_EQ (p.parameterLockText, "");
}

TEST (HostState, snapshotListsAreFilledToTen)
{
    struct Case { const char* text; int stored; };
    const Case cases[] { { "", 0 }, { "QUJD|0|REVG", 3 }, { "0|0|0|0|0|0|0|0|0|0|0|QUJD", 12 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PresetFixture source, target;
        auto document = source.processor->getPresetXML (false);
        document->setAttribute ("Snapshot", c.text);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*document, state);

        auto& p = *target.processor;
        p.setStateInformation (state.getData(), (int) state.getSize());

        const auto given = PresetDocument::lists.split (c.text);
        ASSERT_EQ (p.snapshots.size(), 10) << "only the ten slots become entries";

        for (int i = 0; i < p.snapshots.size(); ++i)
            EXPECT_EQ (p.snapshots[i], i < given.size() ? given[i] : juce::String ("0")) << i;

        // What lies beyond the ten can never be recalled, and goes.
        EXPECT_EQ (p.snapshotText, c.stored <= 10 ? juce::String (c.text) : p.snapshots.joinIntoString ("|"));

        p.storeSnapshot (4);
        const auto stored = PresetDocument::lists.split (p.snapshotText);
        ASSERT_EQ (stored.size(), 10);

        for (int i = 0; i < stored.size(); ++i)
            EXPECT_EQ (stored[i], p.snapshots[i]) << i;
    }
}

// A state's lists come from outside and may be as long as the state (16 MB): they are split in
// one pass, and only what can be used becomes entries (the ten snapshot slots; the distinct
// names of parameters that can be locked), so what follows stays as cheap as for a short list.
// Only that is saved again: a list that travelled on whole could take the state past its cap.
TEST (HostState, longListsKeepOnlyWhatCanBeUsedAndSaveThat)
{
    PresetFixture source, target;
    auto& a = *source.processor;
    a.storeSnapshot (1);
    auto document = a.getPresetXML (false);

    const auto snapshotText = "0|" + a.snapshots[1] + "|" + juce::String::repeatedString ("0|", 100000) + "QUJD";
    const auto lockText = "Wet|" + juce::String::repeatedString ("Gain 1|", 50000) + "No Such Knob|Wet|Dry|";
    document->setAttribute ("Snapshot", snapshotText);
    document->setAttribute ("ParameterLock", lockText);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*document, state);

    auto& p = *target.processor;
    p.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (p.snapshots.size(), 10);
    EXPECT_EQ (p.snapshots[1], a.snapshots[1]);
    EXPECT_EQ (p.snapshots[9], "0");
    EXPECT_EQ (p.snapshotText, "0|" + a.snapshots[1] + "|0|0|0|0|0|0|0|0");
    EXPECT_EQ (p.lockedParameterNames, juce::StringArray ({ "Wet", "Gain 1", "Dry" }));
    EXPECT_EQ (p.parameterLockText, "Wet|Gain 1|Dry");

    // The state saved again holds what was kept.
    const auto saved = juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("Snapshot"), p.snapshotText);
    EXPECT_EQ (saved->getStringAttribute ("ParameterLock"), "Wet|Gain 1|Dry");

    // The locks hold against preset files as named.
    p.wetParameter->setValueNotifyingHost (0.25f);
    p.setPresetXML (a.getPresetXML (false).get(), true, false);
    EXPECT_NEAR (p.wetParameter->getValue(), 0.25f, 1.0e-6f);
}

namespace
{
/** Gives every parameter a seeded value anywhere in its range: floats any normalised value,
    switches off or on, choices any entry with a text of its own ("-" stands for several entries
    of "Convolution Mode", and a document names an entry by its text), and "Snapshot" a slot that
    holds a stored sound other than the current one. */
void setSeededState (VeskConvolver2AudioProcessor& p, juce::int64 seed)
{
    juce::Random random (seed);
    const auto snapshotSlot = 1 + (int) (seed % (VeskConvolver2AudioProcessor::numSnapshots - 1));
    setOffDefault (p, seed + 1000);
    p.storeSnapshot (snapshotSlot);

    for (auto* parameter : p.getParameters())
    {
        if (auto* choice = dynamic_cast<kestra::KestraParameterChoice*> (parameter))
        {
            const auto& texts = choice->getChoices();
            auto index = random.nextInt (texts.size());

            while (texts.indexOf (texts[index]) != index)
                index = random.nextInt (texts.size());

            if (parameter == p.snapshotParameter)
                index = snapshotSlot;

            choice->setValueNotifyingHost (choice->getNormalisableRange().convertTo0to1 ((float) index));
        }
        else if (parameter->isBoolean())
        {
            parameter->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        }
        else
        {
            parameter->setValueNotifyingHost (random.nextFloat());
        }
    }

    linkSlotTwoWhileLinked (p);

    // Moving "Snapshot" asked for a recall; this sound is the one to save, not the slot's.
    p.requestedSnapshot.store (-1);
}
} // namespace

TEST (HostState, everyParameterComesBackExactlyAndSavesTheSameBytes)
{
    for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6 })
    {
        SCOPED_TRACE (seed);
        PresetFixture source, target;
        setSeededState (*source.processor, seed);
        const auto state = stateOf (*source.processor);

        auto& b = *target.processor;
        b.setStateInformation (state.getData(), (int) state.getSize());

        // Restoring "Snapshot" names the slot; it recalls nothing, now or on the timer.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5 * VeskConvolver2AudioProcessor::messagePollTimerMs);

        const auto& saved = source.processor->getParameters();
        const auto& restored = b.getParameters();
        ASSERT_EQ (restored.size(), saved.size());

        for (int i = 0; i < saved.size(); ++i)
        {
            EXPECT_EQ (restored[i]->getValue(), saved[i]->getValue()) << saved[i]->getName (100);
            EXPECT_EQ (static_cast<kestra::KestraParameter*> (restored[i])->value.load(),
                       static_cast<kestra::KestraParameter*> (saved[i])->value.load()) << saved[i]->getName (100);
        }

        EXPECT_EQ (stateOf (b), state);
    }
}

TEST (HostState, aRestoredSoundStartsAtItsSettingsFromTheFirstSample)
{
    using Processor = VeskConvolver2AudioProcessor;

    // Saved bypassed, with IR 1 bypassed too and the gains, mixes and balance away from their
    // defaults: none of it may fade in from the values before the restore.
    PresetFixture source;
    auto& a = *source.processor;
    a.bypassParameter->setValueNotifyingHost (0.0f);
    a.slotParameters[Processor::irBypassRow][0]->setValueNotifyingHost (0.0f);
    a.wetParameter->setValueNotifyingHost (0.2f);
    a.dryParameter->setValueNotifyingHost (0.9f);

    for (const auto row : { Processor::outputRow, Processor::mixRow, Processor::balanceRow, Processor::preDelayRow })
        a.slotParameters[(size_t) row][1]->setValueNotifyingHost (0.3f);

    const auto state = stateOf (a);

    struct Case { const char* name; bool preparedBeforeRestore; };
    const Case cases[] { { "restored while prepared", true }, { "restored, then prepared", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture target;
        auto& b = *target.processor;

        if (c.preparedBeforeRestore)
            b.prepareToPlay (48000.0, 512);

        b.setStateInformation (state.getData(), (int) state.getSize());

        if (! c.preparedBeforeRestore)
            b.prepareToPlay (48000.0, 512);

        for (auto* parameter : b.getParameters())
        {
            if (auto* f = dynamic_cast<kestra::KestraParameterFloat*> (parameter))
            {
                EXPECT_FALSE (f->plainRamp.isSmoothing()) << f->getName (100);
                EXPECT_FALSE (f->normalisedRamp.isSmoothing()) << f->getName (100);
            }
            else if (auto* s = dynamic_cast<kestra::KestraParameterBool*> (parameter))
            {
                EXPECT_FALSE (s->ramp.isSmoothing()) << s->getName (100);
            }
        }

        EXPECT_TRUE (b.bypassCrossfader.settled);
        EXPECT_FALSE (b.bypassCrossfader.isFading());
        EXPECT_TRUE (b.slotBypassCrossfaders[0].settled);
        EXPECT_FALSE (b.slotBypassCrossfaders[1].bypassed);
        EXPECT_FALSE (b.slotBypassCrossfaders[1].isFading());
        EXPECT_FALSE (b.eqSections[0].isGliding());
        EXPECT_FALSE (b.eqSections[1].isGliding());

        // Silent-dry: the input passes untouched, from its first sample on.
        const auto input = makeNoise (2, 512, 41);
        auto block = input;
        juce::MidiBuffer midi;
        b.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

namespace
{
/** A short stereo WAV file with a chunk of its own after the samples: paddingBytes of zeros,
    then a JPEG. Finding its picture means reading and scanning the whole chunk. */
juce::File writeWavWithPictureFarInside (const juce::File& file, int paddingBytes)
{
    writeWav (file);
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));

    juce::MemoryOutputStream picture;
    juce::Image image (juce::Image::RGB, 64, 48, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    EXPECT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, picture));

    const auto chunkSize = paddingBytes + (int) picture.getDataSize();
    juce::MemoryOutputStream chunk;
    chunk.write ("PICT", 4);
    chunk.writeInt (chunkSize);
    chunk.writeRepeatedByte (0, (size_t) paddingBytes);
    chunk << picture.getMemoryBlock();

    if (chunkSize % 2 != 0)
        chunk.writeByte (0);

    bytes.append (chunk.getData(), chunk.getDataSize());
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 8);
    bytes.copyFrom (&riffSize, 4, 4);
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}
} // namespace

// A host restores a project while its audio runs. The restore reads the IR file for a picture
// and searches for a missing IR; the audio callback may wait for it only while it applies.
TEST (HostState, aRestoreWhileAudioRunsHoldsTheAudioOnlyToApply)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double blockPeriodMs = 1000.0 * blockSize / sampleRate;

    ScopedTempFolder temp;
    PresetFixture source, target;
    auto& a = *source.processor;
    a.setIrPath (0, writeWavWithPictureFarInside (temp.get().getChildFile ("Big Hall.wav"), 24 * 1024 * 1024).getFullPathName());
    a.setIrPath (1, temp.get().getChildFile ("Moved/Plate.wav").getFullPathName());
    const auto state = stateOf (a);

    auto& b = *target.processor;

    for (int i = 0; i < (int) b.customSearchPaths.size(); ++i)
        b.customSearchPaths[(size_t) i] = temp.get().getChildFile ("Search " + juce::String (i)).getFullPathName();

    b.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> calls { 0 };
    double longestWaitMs = 0.0;

    // Paced like a host's callback, taking the lock the framework's clients take around a block.
    std::thread audio ([&]
    {
        auto block = makeNoise (2, blockSize, 3);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();

        while (running.load())
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const juce::ScopedLock lock (b.getCallbackLock());
            longestWaitMs = juce::jmax (longestWaitMs, juce::Time::getMillisecondCounterHiRes() - start);
            b.processBlock (block, midi);
            ++calls;

            next += std::chrono::microseconds ((int) (1000.0 * blockPeriodMs));
            const juce::ScopedUnlock unlock (b.getCallbackLock());
            std::this_thread::sleep_until (next);
        }
    });

    double longestRestoreMs = 0.0;

    for (int round = 0; round < 3; ++round)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE (b.restoreState (state.getData(), (int) state.getSize()));
        longestRestoreMs = juce::jmax (longestRestoreMs, juce::Time::getMillisecondCounterHiRes() - start);
        target.person->prompts.clear();
    }

    running = false;
    audio.join();

    std::printf ("restore: longest %.1f ms; audio: %d calls, longest wait %.2f ms (block period %.1f ms)\n",
                 longestRestoreMs, calls.load(), longestWaitMs, blockPeriodMs);

    EXPECT_TRUE (b.photoFile.contains (EmbeddedPicture::extractedPictureName)) << "the picture was not extracted";
    EXPECT_GT (calls.load(), 0);

    // Reading the IR file for its picture and searching for the missing IR take most of the
    // restore; had the audio waited through them, its longest wait would be a good part of the
    // restore's time. How long the apply alone held it is the figure printed above: well under
    // a block here, but a sanitizer build on a machine shared by many programs stretches it past
    // one, which says nothing of the restore.
    EXPECT_LT (longestWaitMs, longestRestoreMs / 10.0);
}

namespace
{
/** A processor's output for a unit impulse at the first sample of a block, on both channels. */
juce::AudioBuffer<float> firstBlockOfAnImpulse (VeskConvolver2AudioProcessor& p, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    return block;
}

/** The largest difference between the block and the start of slot 1's processed IR, against the
    IR's peak there. */
float errorAgainstTheIr (const juce::AudioBuffer<float>& block, const kestra::ConvolverEngine& engine)
{
    const auto ir = engine.getProcessedIr();

    if (ir == nullptr || ir->getNumSamples() < block.getNumSamples())
        return 1.0f;

    float peak = 0.0f, error = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            peak = juce::jmax (peak, std::abs (ir->getSample (c, i)));
            error = juce::jmax (error, std::abs (block.getSample (c, i) - ir->getSample (c, i)));
        }

    return peak > 0.0f ? error / peak : 1.0f;
}
} // namespace

// A host opens a project (or loads a preset) and plays, or renders, from the start: the restored
// IR is built before audio starts, and the first block already carries its whole response, with
// no swap fading it out and in again.
TEST (HostState, aRestoredIrSoundsFromTheFirstBlock)
{
    using Processor = VeskConvolver2AudioProcessor;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    ScopedTempFolder temp;
    auto decaying = makeNoise (2, 4800, 12);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < decaying.getNumSamples(); ++i)
            decaying.setSample (c, i, decaying.getSample (c, i) * 0.5f * std::exp (-5.0f * (float) i / 4800.0f));

    const auto ir = writeWavFile (temp.get().getChildFile ("Room.wav"), decaying, rate);

    // Only the convolved signal: no dry part and no EQ colouring it.
    const auto state = stateOfOneIr (ir);

    const auto runBlocks = [] (Processor& p, int count)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < count; ++b)
        {
            silence.clear();
            p.processBlock (silence, midi);
        }
    };

    const auto restore = [&state] (Processor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); };

    struct Case
    {
        const char* name;
        std::function<void (Processor&)> steps;
    };

    const Case cases[] {
        { "restored, then prepared (a project opens)", [&] (Processor& p)
          {
              restore (p);
              p.prepareToPlay (rate, blockSize);
          } },
        { "prepared, then restored before the first block", [&] (Processor& p)
          {
              p.prepareToPlay (rate, blockSize);
              restore (p);
          } },
        { "restored while the host has audio switched off, then switched on again", [&] (Processor& p)
          {
              p.prepareToPlay (rate, blockSize);
              runBlocks (p, 4);
              p.releaseResources();
              restore (p);
              p.prepareToPlay (rate, blockSize);
          } },
        { "restored after the host stopped sending blocks", [&] (Processor& p)
          {
              p.prepareToPlay (rate, blockSize);
              runBlocks (p, 4);

              for (int tick = 0; tick < 6; ++tick) // what the housekeeping timer counts in 1.2 s
                  p.timerCallback (3);

              restore (p);
          } },
        { "asked for while the host stopped sending blocks, loaded by the housekeeping", [&] (Processor& p)
          {
              p.prepareToPlay (rate, blockSize);
              runBlocks (p, 4);
              p.requestIRSwap (0, ir.getFullPathName(), false);

              for (int tick = 0; tick < 6; ++tick)
                  p.timerCallback (3);

              p.timerCallback (1);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetFixture target;
        auto& p = *target.processor;
        hearOnlyIrOne (p);

        c.steps (p);

        // A host plays once its project has loaded; a short IR is usually in place before the
        // restore returns, but a loaded machine may leave the end of the build to the loader.
        ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (30000)) << "the IR builds did not end";

        EXPECT_EQ (p.irHandOver.getState (0), IrHandOver::State::idle) << "a swap is still to run";
        EXPECT_TRUE (p.engines[0]->isReady());
        EXPECT_LT (errorAgainstTheIr (firstBlockOfAnImpulse (p, blockSize), *p.engines[0]), 1.0e-5f);
    }
}

// While audio runs, a restored IR still comes through the slot's swap: the new IR is installed
// only while the slot is faded out, so nothing clicks.
TEST (HostState, anIrRestoredWhileAudioRunsIsSwappedInWithFades)
{
    ScopedTempFolder temp;
    PresetFixture source, target;
    source.processor->setIrPath (0, writeWav (temp.get().getChildFile ("Room.wav")).getFullPathName());
    const auto state = stateOf (*source.processor);

    auto& p = *target.processor;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    block.clear();
    p.processBlock (block, midi);

    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.irHandOver.getState (0), IrHandOver::State::requested);
    EXPECT_FALSE (p.engines[0]->isReady()) << "installed while audio runs";
}

// Hosts may save their state on a thread of their own (VST3 hosts do, and the framework's VST3
// client on Linux runs a message thread of its own) while the SPACE SIM page edits the room on
// the message thread. Each save holds one whole room, as it stood between two edits.
TEST (HostState, aSaveOnAnotherThreadWhileTheRoomIsEditedHoldsAWholeRoom)
{
    PresetFixture fixture;
    auto& p = *fixture.processor;
    auto& room = p.roomSimulator->params;
    const auto keys = [&room]
    {
        juce::StringArray names;

        for (const auto& child : room)
            names.add (child.getType().toString());

        return names;
    }();

    std::atomic<bool> editing { true };
    std::atomic<int> saves { 0 };
    std::atomic<int> damaged { 0 };

    std::thread host ([&]
    {
        do
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);

            const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            const auto* stateElement = root != nullptr ? root->getChildByName ("STATE") : nullptr;
            const auto saved = stateElement != nullptr
                                   ? juce::parseXML (PresetDocument::fromBase64 (stateElement->getStringAttribute ("SPACESIM")))
                                   : nullptr;
            auto whole = saved != nullptr && saved->getNumChildElements() == keys.size();

            for (int i = 0; whole && i < keys.size(); ++i)
            {
                const auto* child = saved->getChildElement (i);
                whole = child->getTagName() == keys[i] && child->hasAttribute ("value");
            }

            const auto x = saved != nullptr ? saved->getChildByName ("room_x") : nullptr;
            whole = whole && x != nullptr && x->getDoubleAttribute ("value") >= 5.0 && x->getDoubleAttribute ("value") <= 45.0;
            damaged += whole ? 0 : 1;
            ++saves;
        }
        while (editing.load());
    });

    // The page's edits: dimensions, positions and materials, and a preset's room taken over.
    // Editing goes on until the host has saved a few times in the middle of it.
    auto roomX = room.getChildWithName ("room_x");
    auto listenerY = room.getChildWithName ("listener_y");
    auto wall = room.getChildWithName ("wall_3_mat");
    const auto presetRoom = room.createCopy();

    for (int edit = 0; edit < 100000 && (edit < 2000 || saves.load() < 20); ++edit)
    {
        roomX.setProperty ("value", 5.0 + edit % 41, nullptr);
        listenerY.setProperty ("value", -2.0 + (edit % 5), nullptr);
        wall.setProperty ("value", edit % 11, nullptr);

        if (edit % 100 == 0)
            p.roomSimulator->setParameters (presetRoom, true);
    }

    editing = false;
    host.join();

    EXPECT_GE (saves.load(), 20);
    EXPECT_EQ (damaged.load(), 0);
}
