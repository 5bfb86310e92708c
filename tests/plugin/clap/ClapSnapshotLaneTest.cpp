#include "plugin/clap/ClapClientFixture.h"
#include "processor/PresetTestSupport.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

// A CLAP host automates "Snapshot" with events at their sample, repeating the lane's value at
// every point of it: the client renders the call in slices and sets the value before each. Holding
// an entry recalls nothing; a move to a snapshot of the same IR plays on without a gap, exactly as
// the snapshot's values sent as events at the same sample would, in real time and offline.

namespace vesk::test
{
// Its own namespace: the file shares a translation unit with others in unity builds.
namespace clapSnapshotLane
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 200.0;
constexpr int pointsPerBlock = 2; // the host writes the lane at the start and the middle of each block
constexpr int messagePollSamples = (int) (rate * VeskConvolver2AudioProcessor::messagePollTimerMs / 1000);

/** One client instance over the product's processor, driven as a host drives it. The test
    compares the renders of several, so it makes them itself rather than run as their fixture. */
class ClapSnapshotLane final : public ClapClientFixture
{
public:
    enum class Rendering { realtime, offline };
    enum class Automation { snapshotLane, valuesAsEvents };

    /** Lane points: the entry written at each point ("1" to "10"). */
    using Lane = std::vector<int>;

    ClapSnapshotLane()
        : ClapClientFixture ([] { return std::make_unique<VeskConvolver2AudioProcessor>(); }, "test.snapshot-lane", "Vesk Convolver 2"),
          product (dynamic_cast<VeskConvolver2AudioProcessor*> (instanceProcessor()))
    {
    }

    ~ClapSnapshotLane() override
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }

    /** Activates in stereo with an IR on slot 1 heard alone, and stores snapshot "1" (this sound)
        and "2" (the same IR, with other Wet and Output 1). */
    void start (Rendering rendering)
    {
        ASSERT_NE (product, nullptr);

        if (rendering == Rendering::offline)
        {
            EXPECT_TRUE (extension<clap_plugin_render_t> (CLAP_EXT_RENDER).set (plugin, CLAP_RENDER_OFFLINE));
        }

        ASSERT_NO_FATAL_FAILURE (activate (2, 2, rate, blockSize));
        const auto ir = makeDecayingNoise (2, 4800, 7, 0.5f, 0.001f);
        const auto state = stateOfOneIr (writeWavFile (temp.get().getChildFile ("Room.wav"), ir, rate));
        product->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (product->irHandOver.awaitSilentBuilds (30000));

        auto* wet = product->wetParameter;
        auto* output = product->slotParameters[VeskConvolver2AudioProcessor::outputRow][0];
        const auto firstWet = wet->getValue();
        const auto firstOutput = output->getValue();

        product->storeSnapshot (0);
        wet->setValueNotifyingHost (0.42f);
        output->setValueNotifyingHost (0.45f);
        product->storeSnapshot (1);
        wet->setValueNotifyingHost (firstWet);
        output->setValueNotifyingHost (firstOutput);

        values[0] = { { idOf (*wet), firstWet }, { idOf (*output), firstOutput } };
        values[1] = { { idOf (*wet), 0.42 }, { idOf (*output), 0.45 } };
    }

    /** Renders the tone through the lane; between calls the main thread runs as a host runs it,
        and the processor's message poll looks every 20 ms of audio. */
    juce::AudioBuffer<float> render (const Lane& lane, Automation automation)
    {
        const auto numBlocks = (int) lane.size() / pointsPerBlock;
        const auto tone = makeTone (toneHz, rate, numBlocks * blockSize, 2, 0.25f);
        juce::AudioBuffer<float> output (2, numBlocks * blockSize);
        std::vector<std::vector<float>> inputs (2, std::vector<float> (blockSize)), outputs (2, std::vector<float> (blockSize));
        auto written = 1;

        for (int b = 0; b < numBlocks; ++b)
        {
            ClapEventQueue events, ignored;

            for (int k = 0; k < pointsPerBlock; ++k)
            {
                const auto entry = lane[(size_t) (b * pointsPerBlock + k)];
                const auto time = (uint32_t) (k * blockSize / pointsPerBlock);

                if (automation == Automation::snapshotLane)
                {
                    events.addParamValue (idOf (*product->snapshotParameter), time, entry - 1);
                }
                else
                {
                    // The client renders a call in slices that end at its events, and a slice's
                    // sound may differ from the whole block's by a float step: the values' render
                    // is sliced at the same points, by an event for no parameter.
                    events.addParamValue (CLAP_INVALID_ID, time, 0.0);

                    if (entry != written)
                        for (const auto& [id, value] : values[(size_t) entry - 1])
                            events.addParamValue (id, time, value);
                }

                written = entry;
            }

            for (int c = 0; c < 2; ++c)
                std::copy_n (tone.getReadPointer (c, b * blockSize), blockSize, inputs[(size_t) c].begin());

            EXPECT_NE (processBlock (inputs, outputs, events, ignored), CLAP_PROCESS_ERROR);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, b * blockSize, outputs[(size_t) c].data(), blockSize);

            host.fireTimers (*plugin);

            if ((b + 1) * blockSize / messagePollSamples > b * blockSize / messagePollSamples)
                product->pollAudioThreadHandOvers();
        }

        return output;
    }

    ScopedTempFolder temp;
    VeskConvolver2AudioProcessor* const product;

private:
    void TestBody() override {}

    /** What differs between the two snapshots, as events: each parameter's ID and value. */
    std::array<std::vector<std::pair<clap_id, double>>, 2> values;
};

/** The tone's level in the left channel, 1 ms window by 1 ms window, from half a second on. */
std::vector<double> levelsDb (const juce::AudioBuffer<float>& output)
{
    const auto from = (int) (0.5 * rate);
    return toneLevelsDb (output, 0, toneHz, rate, from, (int) ((output.getNumSamples() - from) / (rate / 1000.0)), 0.001);
}
} // namespace

TEST (ClapSnapshotLane, sameIrSnapshotsPlayOnWithoutAGapInRealTimeAndOffline)
{
    // Half a second on "1", three seconds held on "2", then back and forth every half second,
    // moving in the middle of a block.
    ClapSnapshotLane::Lane lane;

    for (const auto& [entry, points] : { std::pair (1, 94), std::pair (2, 563), std::pair (1, 94), std::pair (2, 94),
                                         std::pair (1, 94), std::pair (2, 95) })
        lane.insert (lane.end(), (size_t) points, entry);

    // The floor: the lowest the tone gets while the values glide from one sound to the other.
    juce::AudioBuffer<float> reference;

    {
        ClapSnapshotLane byEvents;
        ASSERT_NO_FATAL_FAILURE (byEvents.start (ClapSnapshotLane::Rendering::realtime));
        reference = byEvents.render (lane, ClapSnapshotLane::Automation::valuesAsEvents);
    }

    const auto referenceLevels = levelsDb (reference);
    const auto floorDb = *std::min_element (referenceLevels.begin(), referenceLevels.end());

    for (const auto rendering : { ClapSnapshotLane::Rendering::realtime, ClapSnapshotLane::Rendering::offline })
    {
        SCOPED_TRACE (rendering == ClapSnapshotLane::Rendering::realtime ? "real time" : "offline");
        ClapSnapshotLane f;
        ASSERT_NO_FATAL_FAILURE (f.start (rendering));
        const auto output = f.render (lane, ClapSnapshotLane::Automation::snapshotLane);
        const auto gaps = toneGaps (levelsDb (output), floorDb, 0.001);

        EXPECT_EQ (gaps.count, 0) << "the longest lasts " << 1000.0 * gaps.longestSeconds << " ms";
        EXPECT_TRUE (sameSamples (output, reference));
    }
}
} // namespace clapSnapshotLane
} // namespace vesk::test
