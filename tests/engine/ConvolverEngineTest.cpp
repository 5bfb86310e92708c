/*
 * Tests the engine's whole life through its public calls: an IR loaded with an edit set, the
 * processed snapshot read back and checked for length and exact values, block sizes chosen from
 * the host block, and loads and file reads rejected with a reason. The audio thread's side is
 * driven by runAudioBlock in the slot chain's order: serve a reset request, advance the edit
 * cycle, convolve, apply the rebuild fade, count the rebuild down by the block's length. Edits go
 * in through setParameters; pumpMessages lets the change broadcasts arrive before they are
 * counted. Extra threads make loads, edits, stops and float modes overlap.
 */
#include <gtest/gtest.h>

#include "engine/ConvolverEngine.h"
#include "engine/StateVariableFilter.h"
#include "support/AllocationTrap.h"
#include "support/FailingConversions.h"
#include "support/IrEditSets.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

using namespace kestra;

namespace
{
/** The engine's countdown when no rebuild is due. Any other value, negative ones included, is a
    rebuild on its way: the countdown passes below zero in the block before the rebuild begins. */
constexpr int noRebuildDue = -9999999;

// The shared unchanged edit set, under which a load must give back the raw IR bit for bit, as the
// first test checks.
IrEditParameters identitySet()
{
    return vesk::test::unchangedIrEdit();
}

// Callbacks reach it only from the message loop, so every count is read after pumpMessages.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Lets the engine's relay and the change broadcaster deliver what is due.
void pumpMessages()
{
    // Runs the dispatch loop for up to 60 ms; a message posted after that is left for the next
    // pump.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
}

// Dereferences the snapshot pointer, so it is called only after a load has succeeded; the copy it
// returns keeps its values when a later rebuild replaces the snapshot.
juce::AudioBuffer<float> processedCopy (const ConvolverEngine& engine)
{
    return *engine.getProcessedIr();
}

// One block of the audio thread's side, as the slot chain runs it.
bool runAudioBlock (ConvolverEngine& engine, juce::AudioBuffer<float>& block)
{
    // A served reset takes the whole block: nothing is convolved and the countdown does not move,
    // as in the stress test's audio thread.
    if (engine.serveResetRequest())
        return false;

    engine.advanceRebuildCycle();
    // Convolving reports whether the IR was applied; a block with no IR ready comes back false and
    // untouched.
    const auto convolved = engine.convolve (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples(), nullptr);
    engine.applyRebuildFade (block.getArrayOfWritePointers(), 2, block.getNumSamples());
    // The countdown is in samples: the 480 armed by a 10 ms edit at 48 kHz runs out within two
    // 256-sample blocks (512 > 480).
    engine.countDownRebuild (block.getNumSamples());
    return convolved;
}

// A tolerance of 0 demands the same floats; ASSERT stops at the first mismatch and names its
// channel and sample.
void expectBuffersEqual (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), tolerance) << "channel " << c << " sample " << i;
}
} // namespace

// Both mono and stereo come back unchanged; 5000 samples at 48 kHz are about 0.104 s, and progress
// reads 10.0 once a load has finished.
TEST (ConvolverEngine, identitySettingsGiveTheRawIr)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto raw = vesk::test::makeNoise (channels, 5000, 17 + channels);

        ConvolverEngine engine;
        ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
        EXPECT_TRUE (engine.isReady());
        EXPECT_TRUE (engine.isRebuilt());
        EXPECT_FALSE (engine.isBusy());
        EXPECT_EQ (engine.getProgress(), 10.0);
        EXPECT_EQ (engine.getProcessedLength(), 5000);
        EXPECT_DOUBLE_EQ (engine.getRawLengthSeconds(), 5000.0 / 48000.0);

        expectBuffersEqual (processedCopy (engine), raw, 0.0f);
    }
}

// Each case changes one field of the identity set; file and host rates are both 44.1 kHz, so no
// rate conversion alters the values.
TEST (ConvolverEngine, rebuildChainTransforms)
{
    constexpr int length = 4800;
    const auto raw = vesk::test::makeNoise (2, length, 99);

    struct Case
    {
        const char* what;
        std::function<void (IrEditParameters&)> edit;
        int expectedLength;
        // Pitch cases resample, so their values are not exact; only their lengths are compared.
        std::function<float (int channel, int index)> expected; // null: only the length is checked
        float tolerance;
    };

    const auto rawAt = [&raw] (int c, int i) { return raw.getSample (c, i); };

    // Trim is by fractions of the length: start 0.25 and end 0.5 of 4800 keep samples 1200 to
    // 2399. A start at or past the last sample keeps that one sample even when the end lies before
    // it. Pitch 0 is three octaves down, eight times longer; pitch 1 is 2.25 octaves up, so 4800 /
    // 4.757 ≈ 1009.1 rounds up to 1010.
    const Case cases[] {
        { "gain -1 means 1", [] (auto& p) { p.gain = -1.0f; }, length, rawAt, 0.0f },
        { "gain 0 clears", [] (auto& p) { p.gain = 0.0f; }, length, [] (int, int) { return 0.0f; }, 0.0f },
        { "gain 0.5", [] (auto& p) { p.gain = 0.5f; }, length, [&] (int c, int i) { return 0.5f * rawAt (c, i); }, 0.0f },
        { "invert", [] (auto& p) { p.invertPhase = true; }, length, [&] (int c, int i) { return -rawAt (c, i); }, 0.0f },
        { "reverse", [] (auto& p) { p.reverse = true; }, length, [&] (int c, int i) { return rawAt (c, length - 1 - i); }, 0.0f },
        { "trim", [] (auto& p) { p.start = 0.25f; p.end = 0.5f; }, 1200, [&] (int c, int i) { return rawAt (c, 1200 + i); }, 0.0f },
        { "trim at the very end", [] (auto& p) { p.start = 0.9999f; p.end = 0.2f; }, 1, [&] (int c, int) { return rawAt (c, length - 1); }, 0.0f },
        { "start past the end", [] (auto& p) { p.start = 1.0f; p.end = 1.0f; }, 1, [&] (int c, int) { return rawAt (c, length - 1); }, 0.0f },
        { "pitch 0: eight times longer", [] (auto& p) { p.pitch = 0.0f; }, 8 * length, nullptr, 0.0f },
        { "pitch 1", [] (auto& p) { p.pitch = 1.0f; }, (int) std::ceil (length / std::pow (2.0, 2.25)), nullptr, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto parameters = identitySet();
        c.edit (parameters);

        ConvolverEngine engine;
        ASSERT_TRUE (engine.loadImpulseResponse (raw, 44100.0, 44100.0, 128.0, 1.0f, parameters).wasOk());

        const auto processed = processedCopy (engine);
        ASSERT_EQ (processed.getNumSamples(), c.expectedLength);

        if (c.expected == nullptr)
            continue;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.expectedLength; ++i)
                ASSERT_NEAR (processed.getSample (ch, i), c.expected (ch, i), c.tolerance) << ch << " " << i;
    }
}

// A constant of 0.8 pitched three octaves down lasts 8000 samples; the pitch change scales the
// level by the same factor of 8, to 0.1.
TEST (ConvolverEngine, pitchingDownScalesTheLevel)
{
    juce::AudioBuffer<float> dc (1, 1000);
    for (int i = 0; i < dc.getNumSamples(); ++i)
        dc.setSample (0, i, 0.8f);

    auto parameters = identitySet();
    parameters.pitch = 0.0f;

    ConvolverEngine engine;
    ASSERT_TRUE (engine.loadImpulseResponse (dc, 48000.0, 48000.0, 64.0, 1.0f, parameters).wasOk());

    const auto processed = processedCopy (engine);
    ASSERT_EQ (processed.getNumSamples(), 8000);

    // Away from where the constant starts and stops (steps, which the band-limited pitch step
    // rings around for about a hundred samples of the source), an eighth of the level.
    for (int i = 800; i < 7200; ++i)
        ASSERT_NEAR (processed.getSample (0, i), 0.1f, 1.0e-4f) << i;
}

// 4800 samples at 48 kHz become 4800 × 44100 / 48000 = 4410 at 44.1 kHz, rounded up when not
// whole.
TEST (ConvolverEngine, resamplesToTheHostRate)
{
    const auto raw = vesk::test::makeNoise (2, 4800, 5);

    ConvolverEngine engine;
    ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 44100.0, 512.0, 1.0f, identitySet()).wasOk());
    EXPECT_EQ (engine.getProcessedLength(), (juce::int64) std::ceil (4800.0 * 44100.0 / 48000.0));
    EXPECT_DOUBLE_EQ (engine.getProcessedLengthSeconds(), (double) engine.getProcessedLength() / 44100.0);
}

// Filter type 3 on a mono IR runs the high-pass filter twice in series, the second stage on the
// first stage's output, each built fresh with its cutoff and resonance set at once; the engine
// must match that to the bit.
TEST (ConvolverEngine, monoFourPoleFilterRunsBothStages)
{
    const auto raw = vesk::test::makeNoise (1, 3000, 23);

    auto parameters = identitySet();
    parameters.filterOn = true;
    parameters.filterType = 3;
    parameters.filterCutoff = 1000.0f;
    parameters.filterResonance = 0.3f;

    ConvolverEngine engine;
    ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, 1.0f, parameters).wasOk());

    auto expected = raw;
    for (int stage = 0; stage < 2; ++stage)
    {
        StateVariableFilter filter;
        filter.prepare (48000.0);
        filter.setType (StateVariableFilter::highPass);
        filter.reset();
        filter.setCutoffImmediate (1000.0f);
        filter.setResonanceImmediate (0.3f);
        filter.updateCoefficients();

        for (int i = 0; i < expected.getNumSamples(); ++i)
            expected.setSample (0, i, filter.processSample (expected.getSample (0, i), 0));
    }

    expectBuffersEqual (processedCopy (engine), expected, 0.0f);
}

// The table's outcomes: a gain of -1 brings a peak of 4 down by 0.25 but a peak of 1000 only by
// 0.005; a gain of 0 on a peak of 1e-6 gives 2.0; positive gains, 3.0 included, are applied as
// given. Both channels get the same factor.
TEST (ConvolverEngine, inputGainAndNormalisation)
{
    struct Case { float left, right, inputGain, applied; };
    const Case cases[] { { 4.0f, 1.0f, -1.0f, 0.25f }, { 1.0e-6f, 0.0f, 0.0f, 2.0f }, { 1000.0f, 1.0f, -1.0f, 0.005f },
                         { 0.5f, 0.5f, 3.0f, 3.0f }, { 0.5f, 0.5f, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.left) + " gain " + juce::String (c.inputGain));
        juce::AudioBuffer<float> raw (2, 1);
        raw.setSample (0, 0, c.left);
        raw.setSample (1, 0, c.right);

        ConvolverEngine engine;
        ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, c.inputGain, identitySet()).wasOk());
        EXPECT_FLOAT_EQ ((float) engine.getAppliedInputGain(), c.applied);

        const auto processed = processedCopy (engine);
        EXPECT_FLOAT_EQ (processed.getSample (0, 0), c.left * c.applied);
        EXPECT_FLOAT_EQ (processed.getSample (1, 0), c.right * c.applied);
    }
}

// The head block follows the host block, 1 for a host block of 0 and 128 for a negative one; the
// tail is the minimum tail size unless the head reaches it, and then twice the head (8192 gives
// 16384).
TEST (ConvolverEngine, blockSizesAndWorkBufferFollowTheHostBlock)
{
    struct Case { double hostBlock; int minimumTail, head, tail; };
    const Case cases[] { { 256.0, 8192, 256, 8192 }, { 8192.0, 8192, 8192, 16384 }, { 0.0, 8192, 1, 8192 },
                         { -1.0, 8192, 128, 8192 }, { 512.0, 16384, 512, 16384 } };

    const auto raw = vesk::test::makeNoise (2, 20, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBlock);
        ConvolverEngine engine;
        engine.minimumTailBlockSize = c.minimumTail;
        ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 48000.0, c.hostBlock, 1.0f, identitySet()).wasOk());
        EXPECT_EQ (engine.getBlockSizes().head, c.head);
        EXPECT_EQ (engine.getBlockSizes().tail, c.tail);
    }

    // Loaded for blocks of 64, then handed blocks of 3000: the convolution runs in pieces and an
    // impulse still comes out as the IR.
    ConvolverEngine engine;
    // A 20-sample IR planned for blocks of 64 is handed one block of 3000: the impulse must come
    // out as the IR, then silence to within 1e-5.
    ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 48000.0, 64.0, 1.0f, identitySet()).wasOk());

    juce::AudioBuffer<float> block (2, 3000);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    ASSERT_TRUE (runAudioBlock (engine, block));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR (block.getSample (c, i), i < 20 ? raw.getSample (c, i) : 0.0f, 1.0e-5f) << c << " " << i;
}

// The engine already holds a good IR, so each case also tests a load against a loaded engine.
TEST (ConvolverEngine, loadsReportTheirRealResult)
{
    ConvolverEngine engine;
    const auto good = vesk::test::makeNoise (2, 100, 1);
    ASSERT_TRUE (engine.loadImpulseResponse (good, 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());

    struct Case { const char* what; int channels, length; double fileRate, hostRate; bool ok; };
    // The duration cases sit just past 60 s: 60001 samples at 1 kHz is 60.001 s, and the file test
    // rejects 480001 samples at 8 kHz (60.000125 s) while 480000 (exactly 60 s) passes. Four
    // channels load, the first two taken.
    const Case cases[] {
        { "no channel", 0, 0, 48000.0, 48000.0, false },
        { "no sample", 2, 0, 48000.0, 48000.0, false },
        { "file rate 0", 1, 10, 0.0, 48000.0, false },
        { "NaN host rate", 1, 10, 48000.0, std::numeric_limits<double>::quiet_NaN(), false },
        { "past the cap once resampled", 1, 60001, 1000.0, 192000.0, false },
        { "four channels use the first two", 4, 10, 48000.0, 48000.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> ir (c.channels, c.length);
        ir.clear();
        if (c.length > 0)
            ir.setSample (0, 0, 0.5f);

        EXPECT_EQ (engine.loadImpulseResponse (ir, c.fileRate, c.hostRate, 256.0, 1.0f, identitySet()).wasOk(), c.ok);
    }

    // A rejected IR leaves the previous one in place.
    ConvolverEngine other;
    ASSERT_TRUE (other.loadImpulseResponse (good, 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
    // An empty IR fails, and the earlier IR stays ready with its snapshot unchanged.
    EXPECT_FALSE (other.loadImpulseResponse (juce::AudioBuffer<float> (1, 0), 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
    EXPECT_TRUE (other.isReady());
    expectBuffersEqual (processedCopy (other), good, 0.0f);
}

// A rate conversion that fails ends the load with the reason: the resampling library's own words,
// or the memory that ran out. The engine takes the next load.
TEST (ConvolverEngine, aLoadWhoseRateConversionFailsSaysWhy)
{
    using vesk::test::FailingConversions;

    // The library error must carry the library's own words; running out of memory must say so.
    struct Case { FailingConversions::How how; const char* reason; };
    const Case cases[] { { FailingConversions::How::libraryError, FailingConversions::libraryWords },
                         { FailingConversions::How::outOfMemory, "Not enough memory" } };
    const auto ir = vesk::test::makeNoise (2, 4800, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reason);
        ConvolverEngine engine;
        juce::Result loaded = juce::Result::ok();

        {
            // Built inside its own braces so it is destroyed before the retry, which must then
            // succeed: 4800 samples at 96 kHz give 2400 at 48 kHz.
            const FailingConversions failing (c.how);
            loaded = engine.loadImpulseResponse (ir, 96000.0, 48000.0, 256.0, 1.0f, identitySet());
        }

        EXPECT_FALSE (loaded.wasOk());
        EXPECT_TRUE (loaded.getErrorMessage().contains (c.reason)) << loaded.getErrorMessage();
        EXPECT_TRUE (engine.loadImpulseResponse (ir, 96000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
        EXPECT_EQ (engine.getProcessedLength(), 2400);
    }
}

// Reading checks a file before loading it, against the highest host rate, 192 kHz.
TEST (ConvolverEngine, irFilesAreValidatedBeforeReading)
{
    vesk::test::ScopedTempFolder folder;

    const auto writeWav = [&folder] (const juce::String& name, int channels, int length, double rate)
    {
        const auto file = folder.get().getChildFile (name);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // Once the writer exists it owns the stream and will delete it, so the unique pointer lets
        // go of it.
        stream.release();
        const auto samples = vesk::test::makeNoise (channels, length, 8);
        writer->writeFromAudioSampleBuffer (samples, 0, length);
        return file;
    };

    struct Case { const char* name; int channels, length; double rate; bool ok; };
    // One, two and four channels are read; three and six are refused with a message. The file's
    // own rate comes back in the rate argument.
    const Case cases[] {
        { "mono.wav", 1, 500, 48000.0, true },        { "stereo.wav", 2, 500, 48000.0, true },
        { "three.wav", 3, 500, 48000.0, false },      { "quad.wav", 4, 500, 48000.0, true },
        { "six.wav", 6, 500, 48000.0, false },        { "long.wav", 1, 480001, 8000.0, false },
        { "longest.wav", 1, 480000, 8000.0, true },
    };

    ConvolverEngine engine;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeWav (c.name, c.channels, c.length, c.rate);
        juce::AudioBuffer<float> destination;
        double rate = 0.0;
        const auto result = engine.readImpulseResponseFile (file, destination, rate, 192000.0);
        EXPECT_EQ (result.wasOk(), c.ok) << result.getErrorMessage();

        if (c.ok)
        {
            EXPECT_EQ (destination.getNumChannels(), c.channels);
            EXPECT_EQ (destination.getNumSamples(), c.length);
            EXPECT_EQ (rate, c.rate);
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        }
    }

    juce::AudioBuffer<float> destination;
    double rate = 0.0;
    // A missing file and a folder both fail.
    EXPECT_FALSE (engine.readImpulseResponseFile (folder.get().getChildFile ("missing.wav"), destination, rate, 48000.0).wasOk());
    EXPECT_FALSE (engine.readImpulseResponseFile (folder.get(), destination, rate, 48000.0).wasOk());
}

// Until an IR is loaded, an edit is only stored: no countdown is armed and no message is sent.
TEST (ConvolverEngine, parameterChangesArmTheRebuildAndSendMessages)
{
    ConvolverEngine engine;
    ChangeCounter counter;
    engine.addChangeListener (&counter);

    // Before any IR: stored, but nothing armed and nothing sent.
    auto edited = identitySet();
    edited.gain = 0.5f;
    engine.setParameters (edited);
    pumpMessages();
    EXPECT_EQ (engine.getRebuildCountdown(), noRebuildDue);
    EXPECT_EQ (counter.count, 0);
    EXPECT_TRUE (engine.getStoredParameters().producesSameIrAs (edited));

    // An unload of an empty engine asks for nothing.
    engine.unloadImpulseResponse();
    EXPECT_FALSE (engine.hasResetRequest());

    // A load sends one message for its rebuild and leaves no rebuild due.
    ASSERT_TRUE (engine.loadImpulseResponse (vesk::test::makeNoise (2, 100, 2), 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
    pumpMessages();
    EXPECT_EQ (counter.count, 1); // the rebuild's message
    EXPECT_EQ (engine.getRebuildCountdown(), noRebuildDue);

    // A change arms 10 ms (16 ms when pitching down), the same set again sends one message, a
    // third time nothing.
    struct Step { float pitch; int countdown; int messages; };
    // 10 ms and 16 ms at 48 kHz are 480 and 768 samples.
    const auto tenMs = (int) (0.01 * 48000.0), sixteenMs = (int) (0.016 * 48000.0);
    // Per the table, a new set arms the countdown without a message, the same set again sends one,
    // and a third time sends nothing; no block runs, so the countdown stays at what was armed.
    // Pitch 0.4 arms 16 ms, pitch 0.6 arms 10 ms.
    const Step steps[] { { 0.6f, tenMs, 1 }, { 0.6f, tenMs, 2 }, { 0.6f, tenMs, 2 }, { 0.4f, sixteenMs, 2 }, { 0.4f, sixteenMs, 3 } };

    for (const auto& step : steps)
    {
        auto set = identitySet();
        set.pitch = step.pitch;
        engine.setParameters (set);
        pumpMessages();
        EXPECT_EQ (engine.getRebuildCountdown(), step.countdown);
        EXPECT_EQ (counter.count, step.messages);
    }

    // A NaN is a change every time.
    auto withNan = identitySet();
    // NaN never compares equal, so the set differs from itself and re-arms each time.
    withNan.fadeInCurve = std::numeric_limits<float>::quiet_NaN();

    for (int i = 0; i < 2; ++i)
    {
        // 100000 samples outlast any armed countdown, so a re-arm shows as 480 again.
        engine.countDownRebuild (100000); // expire, so that the next arm is visible
        engine.setParameters (withNan);
        EXPECT_EQ (engine.getRebuildCountdown(), tenMs);
    }

    pumpMessages();
    EXPECT_EQ (counter.count, 3);
    engine.removeChangeListener (&counter);
}

// The edit cycle is watched through its state as it changes from block to block.
TEST (ConvolverEngine, editCycleRebuildsWithTheNewSet)
{
    const auto raw = vesk::test::makeNoise (2, 2000, 77);

    ConvolverEngine engine;
    ASSERT_TRUE (engine.loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
    const auto before = engine.getProcessedIr();

    auto edited = identitySet();
    edited.invertPhase = true;
    engine.setParameters (edited);

    juce::AudioBuffer<float> block (2, 256);
    std::vector<int> states;

    // The loop ends once at least three states have been seen and the state is back to -1, or
    // after 20000 blocks.
    for (int i = 0; i < 20000 && (states.size() < 3 || states.back() != -1); ++i)
    {
        block.clear();
        runAudioBlock (engine, block);

        if (states.empty() || states.back() != engine.getEditState())
            states.push_back (engine.getEditState());

        // State 2 is the rebuild begun on the engine's thread; a pause lets that thread get on
        // with it instead of the loop using up its blocks.
        if (engine.getEditState() == 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The whole cycle in order: idle, 0, 1, the rebuild in 2, 3, and idle again.
    EXPECT_EQ (states, (std::vector<int> { -1, 0, 1, 2, 3, -1 }));
    EXPECT_TRUE (engine.isReady());
    EXPECT_TRUE (engine.isRebuilt());

    // The earlier snapshot is untouched; the new one is inverted.
    expectBuffersEqual (*before, raw, 0.0f);
    auto inverted = raw;
    inverted.applyGain (-1.0f);
    expectBuffersEqual (processedCopy (engine), inverted, 0.0f);
}

TEST (ConvolverEngine, unloadIsServedByTheAudioThread)
{
    ConvolverEngine engine;
    ChangeCounter counter;
    engine.addChangeListener (&counter);

    ASSERT_TRUE (engine.loadImpulseResponse (vesk::test::makeNoise (2, 300, 9), 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (0, 0, 1.0f);
    EXPECT_TRUE (runAudioBlock (engine, block));
    pumpMessages();
    const auto messagesBefore = counter.count;

    // Unloading leaves a pending reset for the audio thread and drops the snapshot to two channels
    // of one sample.
    engine.unloadImpulseResponse();
    EXPECT_FALSE (engine.isReady());
    EXPECT_TRUE (engine.hasResetRequest());
    EXPECT_EQ (engine.getProcessedIr()->getNumChannels(), 2);
    EXPECT_EQ (engine.getProcessedIr()->getNumSamples(), 1);

    // Serving the request clears it and sends one message.
    EXPECT_TRUE (engine.serveResetRequest());
    EXPECT_FALSE (engine.hasResetRequest());
    pumpMessages();
    EXPECT_EQ (counter.count, messagesBefore + 1);

    // Not ready: the block passes untouched.
    auto input = vesk::test::makeNoise (2, 256, 4);
    block.makeCopyOf (input);
    EXPECT_FALSE (runAudioBlock (engine, block));
    expectBuffersEqual (block, input, 0.0f);
    engine.removeChangeListener (&counter);
}

// Skipped where the counting allocator cannot be used.
TEST (ConvolverEngine, audioThreadSideAllocatesNothing)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "the counting allocator is left out of sanitizer builds";

    ConvolverEngine engine;
    ASSERT_TRUE (engine.loadImpulseResponse (vesk::test::makeNoise (2, 30000, 12), 48000.0, 48000.0, 256.0, 1.0f, identitySet()).wasOk());

    auto edited = identitySet();
    edited.reverse = true;
    juce::AudioBuffer<float> block = vesk::test::makeNoise (2, 256, 13);
    auto* const* channels = block.getArrayOfWritePointers();
    // Built before the trap so that its own construction is not counted.
    LinearRamp irOn { 48000.0, 0.0f, 0.0f, 0.0f, -1, 480 };
    irOn.setTarget (1.0f);

    int allocations = 0;
    int convolvedBlocks = 0;
    bool sawRebuild = false;
    bool cycleDone = false;
    {
        // Everything in these braces counts: the edit, both reset calls and every block of the
        // cycle.
        const vesk::test::AllocationTrap trap;
        engine.setParameters (edited);
        engine.requestConvolverReset();
        engine.resetConvolvers();

        for (int i = 0; i < 20000 && ! cycleDone; ++i)
        {
            if (! engine.serveResetRequest())
            {
                engine.advanceRebuildCycle();
                convolvedBlocks += engine.convolve (channels[0], channels[1], 256, &irOn) ? 1 : 0;
                engine.applyRebuildFade (channels, 2, 256);
                engine.countDownRebuild (256);
            }

            sawRebuild = sawRebuild || engine.getEditState() == 2;
            // Done only after state 2 has been seen and the state has returned to -1; a return to
            // -1 before the rebuild starts does not count.
            cycleDone = sawRebuild && engine.getEditState() == -1;

            if (engine.getEditState() == 2)
                std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        allocations = trap.count();
    }

    EXPECT_TRUE (cycleDone);
    EXPECT_GT (convolvedBlocks, 0);
    EXPECT_EQ (allocations, 0);
}

// A 96000-sample IR three octaves down becomes 768000 samples, which keeps the loader busy.
TEST (ConvolverEngine, editsDuringALoadAreKeptAndRebuilt)
{
    // A long IR pitched three octaves down keeps the load busy for a while.
    const auto raw = vesk::test::makeNoise (2, 96000, 31);
    auto loadSet = identitySet();
    loadSet.pitch = 0.0f;

    ConvolverEngine engine;
    std::atomic<bool> loadOk { false };
    std::thread loader ([&] { loadOk = engine.loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, 1.0f, loadSet).wasOk(); });

    // Spins until the loader thread has entered the load.
    while (! engine.isBusy())
        std::this_thread::yield();

    auto edited = loadSet;
    edited.gain = 0.25f;
    engine.setParameters (edited);
    // Recorded before the join; if the load had already finished, the overlap did not happen and
    // the test is skipped.
    const auto editedWhileBusy = engine.isBusy() && ! engine.isReady();
    loader.join();

    if (! editedWhileBusy)
        GTEST_SKIP() << "the load ended before the edit could overlap it";

    EXPECT_TRUE (loadOk.load());
    // Whatever happened to the overlap, the stored set is the edited one.
    EXPECT_TRUE (engine.getStoredParameters().producesSameIrAs (edited));

    // Either the load's rebuild already used the edit, or a rebuild with it is armed (16 ms, as
    // the pitch is below 0.5).
    if (engine.getRebuildCountdown() != (int) (0.016 * 48000.0))
    {
        ConvolverEngine reference;
        ASSERT_TRUE (reference.loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, 1.0f, edited).wasOk());
        expectBuffersEqual (processedCopy (engine), processedCopy (reference), 0.0f);
    }
}

// A quick mono load is started while a slow one is busy on another thread.
TEST (ConvolverEngine, aNewerLoadCancelsARunningOne)
{
    const auto slow = vesk::test::makeNoise (2, 96000, 41);
    const auto quick = vesk::test::makeNoise (1, 500, 42);
    auto slowSet = identitySet();
    slowSet.pitch = 0.0f;

    ConvolverEngine engine;
    juce::Result slowResult = juce::Result::ok();
    std::thread loader ([&] { slowResult = engine.loadImpulseResponse (slow, 48000.0, 48000.0, 256.0, 1.0f, slowSet); });

    while (! engine.isBusy())
        std::this_thread::yield();

    const auto quickResult = engine.loadImpulseResponse (quick, 48000.0, 48000.0, 256.0, 1.0f, identitySet());
    loader.join();

    // The newest load wins; the older one either finished first or reports that it was cancelled.
    EXPECT_TRUE (quickResult.wasOk());
    EXPECT_TRUE (slowResult.wasOk() || slowResult.getErrorMessage().isNotEmpty());
    EXPECT_TRUE (engine.isReady());
    // An exact match with the mono buffer also requires the snapshot to keep one channel.
    expectBuffersEqual (processedCopy (engine), quick, 0.0f);
}

TEST (ConvolverEngine, stoppingDuringARebuildEndsTheThreadCooperatively)
{
    // Long enough that the rebuild is still running when the stop comes.
    const auto raw = vesk::test::makeNoise (2, 96000, 51);
    auto parameters = identitySet();
    parameters.pitch = 0.0f;

    auto engine = std::make_unique<ConvolverEngine>();
    ASSERT_TRUE (engine->loadImpulseResponse (raw, 48000.0, 48000.0, 256.0, 1.0f, parameters).wasOk());

    parameters.reverse = true;
    engine->setParameters (parameters);

    juce::AudioBuffer<float> block (2, 256);

    // Runs blocks until the edit's rebuild is under way, for at most 10000 blocks.
    for (int i = 0; i < 10000 && engine->getEditState() != 2; ++i)
    {
        block.clear();
        runAudioBlock (*engine, block);
    }

    ASSERT_EQ (engine->getEditState(), 2);

    // stopThread() reports false only when it had to kill the thread.
    EXPECT_TRUE (engine->stopThread (2000));
    engine.reset();
}

// A thread takes its float mode from the thread that started it: a host's thread may flush
// denormals or not, and the audio thread does when IRs load there. An IR whose tail decays into
// the denormal range (a float file rendered down to silence) is built to the same bits on either,
// and a rebuild on the engine's own thread gives those bits again.
TEST (ConvolverEngine, anIrIsBuiltToTheSameBitsWhateverTheFloatModeOfTheBuildingThread)
{
    // A loud start of 100 samples, then noise scaled by 1e-30 and decaying by e^(-90 t): from
    // about sample 9740 on, 1e-30 × e^(-90 × 9740 / 48000) ≈ 1.2e-38, below the smallest normal
    // float.
    auto raw = vesk::test::makeNoise (2, 48000, 3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < raw.getNumSamples(); ++i)
            raw.setSample (c, i, raw.getSample (c, i) * std::exp (-90.0f * (float) i / 48000.0f) * (i < 100 ? 1.0f : 1.0e-30f));

    // Pitched and at another rate than the host's, so that both rate changes take part.
    auto parameters = identitySet();
    parameters.gain = 0.5f;
    parameters.fadeOutStart = 0.7f;
    // Pitch 0.45 changes the rate along with the 44.1 kHz file on a 48 kHz host; the 0.7 input
    // gain and a fade also take part.
    parameters.pitch = 0.45f;

    struct Case
    {
        const char* name;
        bool flushDenormals;
        bool rebuildAfterwards;
    };

    const Case cases[] { { "denormals flushed", true, false }, { "denormals kept", false, false },
                         { "denormals kept, then rebuilt on the engine's thread", false, true } };

    // The first case's build; each later case must match it to the bit.
    std::optional<juce::AudioBuffer<float>> reference;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConvolverEngine engine;
        juce::AudioBuffer<float> built;

        // The float mode is the thread's own: a new thread starts with the mode set here.
        std::thread loader ([&]
        {
            // Empty unless flushing is wanted, so only that case changes the thread's float mode,
            // and only for this thread.
            std::optional<juce::ScopedNoDenormals> flushing;

            if (c.flushDenormals)
                flushing.emplace();

            EXPECT_TRUE (engine.loadImpulseResponse (raw, 44100.0, 48000.0, 512.0, 0.7f, parameters).wasOk());
            built = processedCopy (engine);
        });
        loader.join();

        if (c.rebuildAfterwards)
        {
            // Away and back: the second rebuild has the values of the load.
            juce::AudioBuffer<float> block (2, 512);

            // Runs blocks until the edit's rebuild has ended and none is due; whether it came to that.
            const auto rebuildWith = [&] (const IrEditParameters& set)
            {
                engine.setParameters (set);

                for (int i = 0; i < 100000; ++i)
                {
                    if (engine.getEditState() == -1 && engine.getRebuildCountdown() == noRebuildDue && ! engine.isRebuildRunning())
                        return true;

                    block.clear();
                    runAudioBlock (engine, block);
                    juce::Thread::yield();
                }

                return false;
            };

            auto moved = parameters;
            // A quarter of the IR trimmed off gives another length, which proves that this rebuild
            // really took place.
            moved.start = 0.25f;
            ASSERT_TRUE (rebuildWith (moved)) << "the rebuild away never settled";
            ASSERT_NE (engine.getProcessedLength(), (juce::int64) built.getNumSamples());
            // The rebuild back to the load's set runs on the engine's thread, with denormals kept
            // by the load case.
            ASSERT_TRUE (rebuildWith (parameters)) << "the rebuild back never settled";
            built = processedCopy (engine);
        }

        if (! reference.has_value())
        {
            reference = built;
            continue;
        }

        ASSERT_EQ (built.getNumSamples(), reference->getNumSamples());
        // Counts unequal floats instead of allowing a tolerance: the builds must agree in every
        // bit.
        auto differing = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < built.getNumSamples(); ++i)
                differing += built.getSample (ch, i) != reference->getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}
