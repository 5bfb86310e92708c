#include "HostedPlugin.h"
#include "support/TestHelpers.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A host automates "Snapshot" with a lane: before every process call it sends the lane's value,
// whether it moved or not. Holding an entry recalls nothing; a move to a snapshot of the same IR
// plays on without a gap, exactly as the snapshot's values sent by the host in the same call would,
// in real time and offline.

namespace vesk::vst3host
{
// Its own namespace: the file shares a translation unit with others in unity builds.
namespace snapshotLane
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 200.0;
constexpr float otherWet = 0.42f;

int blocksIn (double seconds) { return juce::roundToInt (seconds * rate / blockSize); }

/** The host state of a sound that plays the IR on slot 1 alone, with two snapshots: "1" this
    sound, "2" the same with another Wet. */
juce::MemoryBlock soundWithSnapshots (const juce::File& ir)
{
    const auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return {};

    restoreWith (*instance, attributesOf ({ { "WaveFile", ir.getFullPathName() }, { "ConvolutionMode", "SINGLE" },
                                            { "Dry", "0.0" }, { "EQEnable1", "0.0" } }));
    const auto state = hostStateOf (*instance);
    auto document = *state.document;
    auto other = document;
    other.getChildByName ("STATE")->setAttribute ("Wet", (double) otherWet);

    juce::StringArray snapshots { juce::Base64::toBase64 (document.toString()), juce::Base64::toBase64 (other.toString()) };

    while (snapshots.size() < 10)
        snapshots.add ("0");

    document.setAttribute ("Snapshot", snapshots.joinIntoString ("|"));
    return state.withDocument (document);
}

/** Runs the instance until its sound stands still: in real time the restored IR may still be on
    its way in when the restore returns (its load goes on beside the blocks), and a render that
    started then would hear it arrive at whatever block the load happened to end. An impulse
    probes the sound, after silence longer than the IR, until two probes give the same samples. */
bool settle (juce::AudioPluginInstance& instance)
{
    const auto probeLength = 16 * blockSize;
    juce::AudioBuffer<float> impulse (2, probeLength);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    juce::AudioBuffer<float> silence (2, probeLength);
    silence.clear();
    juce::AudioBuffer<float> last;

    for (int attempt = 0; attempt < 250; ++attempt)
    {
        processInCalls (instance, silence, std::vector<int> (16, blockSize));
        pumpMessages (20);
        auto probe = processInCalls (instance, impulse, std::vector<int> (16, blockSize));

        if (probe.getMagnitude (0, probeLength) > 0.0f && last.getNumSamples() == probeLength && test::sameSamples (probe, last))
            return true;

        last = std::move (probe);
    }

    return false;
}

/** A new instance with the state restored, its IR in place, rendering as told. */
std::unique_ptr<juce::AudioPluginInstance> instanceWith (const juce::MemoryBlock& state, bool offline)
{
    auto instance = createInstance (rate, blockSize);

    if (instance == nullptr)
        return nullptr;

    instance->setNonRealtime (offline);
    instance->prepareToPlay (rate, blockSize);
    const auto before = instance->getTailLengthSeconds();
    instance->setStateInformation (state.getData(), (int) state.getSize());

    // The tail the plug-in tells grows by the IR once it is in place.
    EXPECT_TRUE (pumpUntil ([&instance, before] { return instance->getTailLengthSeconds() > before; }));
    EXPECT_TRUE (settle (*instance));
    return instance;
}

enum class Automation { snapshotLane, wetFromHost };

/** Renders the tone while the lane holds "2" for three seconds, then moves between "1" and "2"
    every half second; the host sends the lane's value (or the snapshot's Wet when it moves)
    before every block. */
juce::AudioBuffer<float> renderLane (juce::AudioPluginInstance& instance, Automation automation, float firstWet)
{
    std::vector<int> lane ((size_t) blocksIn (3.0), 2);

    for (const auto entry : { 1, 2, 1, 2 })
        lane.insert (lane.end(), (size_t) blocksIn (0.5), entry);

    auto* snapshot = test::parameterNamed (instance, "Snapshot");
    auto* wet = test::parameterNamed (instance, "Wet");
    const auto tone = test::makeTone (toneHz, rate, (int) lane.size() * blockSize, 2, 0.25f);
    auto written = 1;

    return processInCalls (instance, tone, std::vector<int> (lane.size(), blockSize), [&] (int b)
    {
        const auto entry = lane[(size_t) b];

        if (automation == Automation::snapshotLane)
            snapshot->setValue (snapshot->getValueForText (juce::String (entry)));
        else if (entry != written)
            wet->setValue (entry == 1 ? firstWet : otherWet);

        written = entry;
    });
}

/** The tone's level in the left channel, 1 ms window by 1 ms window, from 50 ms on. */
std::vector<double> levelsDb (const juce::AudioBuffer<float>& output)
{
    const auto from = (int) (0.05 * rate);
    return test::toneLevelsDb (output, 0, toneHz, rate, from, (int) ((output.getNumSamples() - from) / (rate / 1000.0)), 0.001);
}

} // namespace

TEST (Vst3SnapshotLane, sameIrSnapshotsPlayOnWithoutAGapInRealTimeAndOffline)
{
    test::ScopedTempFolder temp;
    const auto ir = writeFloatWav (temp.get().getChildFile ("Room.wav"), makeUnitEnergyIr (4800, 7), (int) rate);
    const auto state = soundWithSnapshots (ir);
    ASSERT_GT (state.getSize(), 0u);

    // The floor: the lowest the tone gets while Wet glides from one sound to the other.
    const auto byHand = instanceWith (state, false);
    ASSERT_NE (byHand, nullptr);
    const auto firstWet = test::parameterNamed (*byHand, "Wet")->getValue();
    const auto reference = renderLane (*byHand, Automation::wetFromHost, firstWet);
    const auto referenceLevels = levelsDb (reference);
    const auto floorDb = *std::min_element (referenceLevels.begin(), referenceLevels.end());

    // The host's own values reach the plug-in: the tone at the end of a half second on "1" and on "2".
    const auto levelAt = [&referenceLevels] (double seconds) { return referenceLevels[(size_t) ((seconds - 0.05) * 1000.0)]; };
    ASSERT_GT (std::abs (levelAt (3.45) - levelAt (3.95)), 1.0);

    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        const auto instance = instanceWith (state, offline);
        ASSERT_NE (instance, nullptr);
        const auto output = renderLane (*instance, Automation::snapshotLane, firstWet);
        const auto gaps = test::toneGaps (levelsDb (output), floorDb, 0.001);

        EXPECT_EQ (gaps.count, 0) << "the longest lasts " << 1000.0 * gaps.longestSeconds << " ms";
        EXPECT_TRUE (test::sameSamples (output, reference));
    }
}
} // namespace snapshotLane
} // namespace vesk::vst3host
