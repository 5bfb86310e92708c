#include "PresetTestSupport.h"
#include "support/AllocationTrap.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// A host automates "Snapshot" with a lane: it writes the lane's value before every block (or at
// every point of the lane), whether it moved or not. Holding a slot recalls nothing; moving to a
// snapshot of the same IR sounds exactly as the snapshot's values automated one by one would, with
// no gap; and the render is the same in real time and offline, and whichever thread renders.

namespace snapshotLaneTests
{
namespace
{
using namespace vesk::test;
using Processor = VeskConvolver2AudioProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 200.0;
constexpr int messagePollSamples = (int) (rate * Processor::messagePollTimerMs / 1000);

int blocksIn (double seconds) { return juce::roundToInt (seconds * rate / blockSize); }

/** The lane: before each block the host writes an entry of "Snapshot" ("1" to "10"), or nothing
    (0). */
using Lane = std::vector<int>;

/** Nothing for half a second, then the lane holds entry first for three seconds, then moves
    through the others, half a second each, written again at every block. */
Lane heldThenMoving (int first, std::initializer_list<int> others)
{
    Lane lane ((size_t) blocksIn (0.5), 0);
    lane.insert (lane.end(), (size_t) blocksIn (3.0), first);

    for (const auto entry : others)
        lane.insert (lane.end(), (size_t) blocksIn (0.5), entry);

    return lane;
}

juce::File writeIr (const juce::File& folder, const juce::String& name, juce::int64 seed)
{
    return writeWavFile (folder.getChildFile (name + ".wav"), makeDecayingNoise (2, 4800, seed, 0.5f, 0.001f), rate, 24);
}

/** Snapshot "1" is the sound the lane starts from. "2" differs in Wet, slot 1's Output and an EQ
    band's gain at the tone; "3" only in the chorus's rate, with the chorus off; "4", when the
    fixture has a second IR, names that IR instead. */
struct LaneFixture
{
    explicit LaneFixture (const juce::File& ir, const juce::File& otherIr = {})
    {
        p.prepareToPlay (rate, blockSize);
        const auto state = stateOfOneIr (ir);
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (p.irHandOver.awaitSilentBuilds (30000));

        set ("EQ Enable 1", 1.0f);
        setPlain (p, "EQ Band1 Freq 1", (float) toneHz);
        store (0);

        set ("Wet", 0.42f);
        set ("Output 1", 0.45f);
        set ("EQ Band1 Gain 1", 0.6f);
        store (1);

        recallByHand (0);
        set ("Chorus Rate", 0.8f);
        store (2);
        recallByHand (0);

        if (otherIr != juce::File())
        {
            p.setIrPath (0, otherIr.getFullPathName());
            store (3);
            p.setIrPath (0, ir.getFullPathName());
        }
    }

    void set (const juce::String& name, float normalised) { parameterNamed (p, name)->setValueNotifyingHost (normalised); }

    void store (int slot)
    {
        p.storeSnapshot (slot);
        stored[(size_t) slot].clear();

        for (auto* parameter : p.getParameters())
            stored[(size_t) slot].push_back (parameter->getValue());
    }

    /** Sets every parameter that differs from the stored snapshot, in order, as a host's
        automation of each would; "Snapshot" stays. */
    void recallByHand (int slot)
    {
        const auto& parameters = p.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i] != p.snapshotParameter && parameters[i]->getValue() != stored[(size_t) slot][(size_t) i])
                parameters[i]->setValue (stored[(size_t) slot][(size_t) i]);
    }

    PresetFixture fixture;
    Processor& p = *fixture.processor;
    std::array<std::vector<float>, 4> stored;
};

enum class Rendering { realtime, offline };
enum class Automation { snapshotLane, valuesByHand };

/** Where the host renders: on the message thread, which between blocks does what it does while
    audio plays, or on a thread of its own while the message thread runs its loop. */
enum class HostThread { message, own };

/** Renders the tone through the lane on the calling thread. In real time the blocks are checked
    for heap calls, locks and condition wake-ups. */
juce::AudioBuffer<float> renderLane (LaneFixture& f, const Lane& lane, Rendering rendering, Automation automation,
                                     HostThread thread = HostThread::message)
{
    auto& p = f.p;
    p.setNonRealtime (rendering == Rendering::offline);

    const auto length = (int) lane.size() * blockSize;
    const auto input = makeTone (toneHz, rate, length, 2, 0.25f);
    juce::AudioBuffer<float> output (2, length), block (2, blockSize);
    juce::MidiBuffer midi;
    AllocationTrap::Counts seen;
    auto written = 0;

    for (int b = 0; b < (int) lane.size(); ++b)
    {
        const auto entry = lane[(size_t) b];

        if (entry > 0 && automation == Automation::snapshotLane)
            p.snapshotParameter->setValue (p.snapshotParameter->getValueForText (juce::String (entry)));

        if (entry > 0 && automation == Automation::valuesByHand && entry != written)
            f.recallByHand (entry - 1);

        written = entry > 0 ? entry : written;

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, b * blockSize, blockSize);

        {
            const AllocationTrap trap;
            p.processBlock (block, midi);
            seen += trap.counts();
        }

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * blockSize, block, c, 0, blockSize);

        // The message poll looks every 20 ms while audio plays; here the audio's time stands in
        // for the clock.
        if (thread == HostThread::message && (b + 1) * blockSize / messagePollSamples > b * blockSize / messagePollSamples)
            p.pollAudioThreadHandOvers();
    }

    if (rendering == Rendering::realtime && AllocationTrap::isAvailable())
    {
        EXPECT_EQ (seen, AllocationTrap::onlyWakes (0)) << "the audio thread";
    }

    return output;
}

/** The tone's level, 1 ms window by 1 ms window, from sample `from` on (the left channel). */
std::vector<double> levelsDb (const juce::AudioBuffer<float>& output, int from)
{
    const auto windows = (int) ((output.getNumSamples() - from) / (rate / 1000.0));
    return toneLevelsDb (output, 0, toneHz, rate, from, windows, 0.001);
}
} // namespace

TEST (SnapshotLane, sameIrSnapshotsPlayOnWithoutAGapInRealTimeAndOffline)
{
    ScopedTempFolder temp;
    const auto ir = writeIr (temp.get(), "Room", 7);
    const auto lane = heldThenMoving (2, { 1, 2, 3, 2, 1, 3 });
    const auto from = blocksIn (0.5) * blockSize;

    // The floor: the lowest the tone gets while the values glide from one sound to the other.
    LaneFixture byHand (ir);
    const auto reference = renderLane (byHand, lane, Rendering::realtime, Automation::valuesByHand);
    const auto referenceLevels = levelsDb (reference, from);
    const auto floorDb = *std::min_element (referenceLevels.begin(), referenceLevels.end());

    for (const auto rendering : { Rendering::realtime, Rendering::offline })
    {
        SCOPED_TRACE (rendering == Rendering::realtime ? "real time" : "offline");
        LaneFixture f (ir);
        const auto output = renderLane (f, lane, rendering, Automation::snapshotLane);
        const auto gaps = toneGaps (levelsDb (output, from), floorDb, 0.001);

        EXPECT_EQ (gaps.count, 0) << "the longest lasts " << 1000.0 * gaps.longestSeconds << " ms";

        // Each snapshot's values land in the block the lane moved in, and glide as automated values
        // do: the render is the one the values written by hand make, sample for sample.
        EXPECT_TRUE (sameSamples (output, reference));
        EXPECT_EQ (f.p.irHandOver.getLastSwapDurationMs (0), 0.0) << "IR 1 was swapped";
        EXPECT_EQ (f.p.currentSnapshot, 2) << "the editor hears of the last recall";
    }
}

// A snapshot that names another IR swaps it in, and offline the swap starts in the block the lane
// moved in, whether the host renders on the message thread or on a thread of its own (where the
// block waits for the message thread to take the new path): an export renders the same each time.
TEST (SnapshotLane, aSnapshotOfAnotherIrSwapsAtTheSamePlaceInEveryOfflineRender)
{
    ScopedTempFolder temp;
    const auto ir = writeIr (temp.get(), "Room", 7);
    const auto otherIr = writeIr (temp.get(), "Hall", 8);

    Lane lane ((size_t) blocksIn (0.5), 1);
    lane.insert (lane.end(), (size_t) blocksIn (0.5), 4);
    lane.insert (lane.end(), (size_t) blocksIn (0.5), 1);

    LaneFixture onMessageThread (ir, otherIr);
    const auto reference = renderLane (onMessageThread, lane, Rendering::offline, Automation::snapshotLane);
    EXPECT_EQ (onMessageThread.p.getIrPath (0), ir.getFullPathName());
    EXPECT_GT (onMessageThread.p.irHandOver.getLastSwapDurationMs (0), 0.0) << "IR 1 was never swapped";

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE (run);
        LaneFixture f (ir, otherIr);
        juce::AudioBuffer<float> output;
        std::atomic<bool> done { false };

        std::thread host ([&]
        {
            output = renderLane (f, lane, Rendering::offline, Automation::snapshotLane, HostThread::own);
            done = true;
        });

        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        host.join();
        EXPECT_TRUE (sameSamples (output, reference));
    }
}
} // namespace snapshotLaneTests
