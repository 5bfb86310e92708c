#include "ProcessorTestHelpers.h"

#include "support/AllocationTrap.h"
#include "support/RoutingModel.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace signalPathTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Set = juce::AudioChannelSet;
using vesk::test::setChoice;
using vesk::test::setNormalised;

constexpr double rate = 48000.0;

const char* const modeNames[] { "SINGLE", "SERIAL", "PARALLEL", "PARALLEL MIX", "TRUE STEREO", "MID/SIDE" };

using vesk::test::routing::Signal;
using vesk::test::routing::route;
using StereoIr = vesk::test::routing::Stereo;
using StereoSignal = vesk::test::routing::Stereo;

Signal channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto c = juce::jmin (channel, buffer.getNumChannels() - 1);
    Signal s ((size_t) buffer.getNumSamples());

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        s[(size_t) i] = buffer.getSample (c, i);

    return s;
}

/** Largest difference relative to the reference's peak, in decibels; a mono output is
    compared on both sides. */
double errorDecibels (const juce::AudioBuffer<float>& output, const StereoSignal& reference)
{
    return vesk::test::routing::errorDecibels ({ channelOf (output, 0), channelOf (output, 1) }, reference);
}

//==============================================================================
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

/** A processor in a layout with two IRs loaded, reduced to its convolution: no EQ, no dry
    signal, every ramp at rest. */
struct SignalPathFixture
{
    vesk::test::ScopedTempFolder folder;
    std::unique_ptr<Processor> p = std::make_unique<Processor>();
    int blockSize;

    SignalPathFixture (int inputs, int outputs, int preparedBlockSize)
        : blockSize (preparedBlockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::canonicalChannelSet (inputs));
        layout.outputBuses.add (Set::canonicalChannelSet (outputs));
        EXPECT_TRUE (p->setBusesLayout (layout));

        p->loadIrInAudioThread = true;
        setNormalised (*p, "Dry", 0.0f);
        setNormalised (*p, "EQ Enable 1", 0.0f);
        setNormalised (*p, "EQ Enable 2", 0.0f);
        p->prepareToPlay (rate, blockSize);
    }

    juce::File writeIr (const juce::String& name, const juce::AudioBuffer<float>& ir)
    {
        return vesk::test::writeWavFile (folder.get().getChildFile (name + ".wav"), ir, rate);
    }

    /** Loads both slots and runs silence until both swaps have finished. */
    void load (const juce::AudioBuffer<float>& irA, const juce::AudioBuffer<float>& irB)
    {
        p->requestIRSwap (0, writeIr ("a", irA).getFullPathName(), true);
        p->requestIRSwap (1, writeIr ("b", irB).getFullPathName(), true);

        for (int guard = 0; guard < 4000 && ! loaded(); ++guard)
            processSilence (blockSize);

        ASSERT_TRUE (loaded());
    }

    /** Loads a four-channel file through IR 1, which hands IR 2 its half and switches the mode to
        "TRUE STEREO", and runs silence until both swaps have finished. */
    void loadTrueStereo (const juce::AudioBuffer<float>& quad)
    {
        p->requestIRSwap (0, writeIr ("quad", quad).getFullPathName(), true);

        for (int guard = 0; guard < 4000 && ! (loaded() && Processor::isTrueStereoMarker (p->getIrPath (1))); ++guard)
            processSilence (blockSize);

        ASSERT_TRUE (loaded());
        ASSERT_EQ (p->convolutionModeParameter->getCurrentValueAsText(), "TRUE STEREO");
    }

    bool loaded() const
    {
        for (int s = 0; s < 2; ++s)
            if (! p->irHandOver.isIdle (s) || ! p->engines[(size_t) s]->isReady())
                return false;

        return true;
    }

    void processSilence (int numSamples)
    {
        juce::AudioBuffer<float> block (p->getTotalNumOutputChannels(), numSamples);
        block.clear();
        juce::MidiBuffer midi;
        p->processBlock (block, midi);
    }

    /** Applies parameter changes at once: push, then a preparation that snaps every ramp. */
    void settle()
    {
        p->updateDSPParameters();
        p->applyDSPParameters();
        p->prepareToPlay (rate, blockSize);
    }

    StereoIr processedIr (int slot) const
    {
        const auto ir = p->engines[(size_t) slot]->getProcessedIr();
        EXPECT_NE (ir, nullptr);
        return { channelOf (*ir, 0), channelOf (*ir, 1) };
    }

    /** Runs the input through in calls of the given lengths (repeated as needed). */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, const std::vector<int>& lengths)
    {
        const auto outputs = p->getTotalNumOutputChannels();
        juce::AudioBuffer<float> output (outputs, input.getNumSamples());
        juce::MidiBuffer midi;

        for (int start = 0, call = 0; start < input.getNumSamples(); ++call)
        {
            const auto length = juce::jmin (lengths[(size_t) call % lengths.size()], input.getNumSamples() - start);
            juce::AudioBuffer<float> block (outputs, length);
            block.clear();

            for (int c = 0; c < input.getNumChannels(); ++c)
                block.copyFrom (c, 0, input, c, start, length);

            p->processBlock (block, midi);

            for (int c = 0; c < outputs; ++c)
                output.copyFrom (c, start, block, c, 0, length);

            start += length;
        }

        return output;
    }
};

juce::AudioBuffer<float> makeIr (int length, juce::int64 seed)
{
    auto ir = vesk::test::makeNoise (2, length, seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.4f * std::exp (-5.0f * (float) i / (float) length));

    return ir;
}

/** Sparse taps: (channel, delay, gain). */
juce::AudioBuffer<float> makeTaps (int length, std::initializer_list<std::tuple<int, int, float>> taps)
{
    juce::AudioBuffer<float> ir (2, length);
    ir.clear();

    for (const auto& [channel, delay, gain] : taps)
        ir.setSample (channel, delay, gain);

    return ir;
}

juce::AudioBuffer<float> stereoInput (const Signal& left, const Signal& right)
{
    juce::AudioBuffer<float> input (2, (int) left.size());

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        input.setSample (0, i, (float) left[(size_t) i]);
        input.setSample (1, i, (float) right[(size_t) i]);
    }

    return input;
}
} // namespace

//==============================================================================
TEST (SignalPath, everyModeRoutesLeftRightAndCorrelatedInputAsItsTableSays)
{
    SignalPathFixture f (2, 2, 64);
    f.load (makeTaps (16, { { 0, 0, 0.8f }, { 0, 5, 0.3f }, { 1, 3, 0.5f } }),
            makeTaps (16, { { 0, 1, -0.6f }, { 1, 7, 0.9f }, { 1, 2, 0.2f } }));
    const StereoIr a = f.processedIr (0), b = f.processedIr (1);

    const auto noise = vesk::test::makeNoise (1, 512, 3);
    const auto signal = channelOf (noise, 0);
    const Signal silence (signal.size(), 0.0);

    struct InputCase { const char* name; StereoSignal in; };
    const InputCase inputs[] { { "left only", { signal, silence } },
                               { "right only", { silence, signal } },
                               { "correlated", { signal, signal } } };

    for (int mode = 0; mode < 10; ++mode)
    {
        setNormalised (*f.p, "Convolution Mode", (float) mode / 9.0f);
        f.settle();

        for (const auto& input : inputs)
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", " << input.name);
            f.processSilence (256); // the previous run's tail dies away

            const auto output = f.run (stereoInput (input.in.left, input.in.right), { 64 });
            EXPECT_LT (errorDecibels (output, route (mode, input.in, a, b)), -110.0);
        }
    }
}

TEST (SignalPath, serialAndMidSideWithUnitImpulsesReturnTheInput)
{
    SignalPathFixture f (2, 2, 128);
    const auto unit = makeTaps (4, { { 0, 0, 1.0f }, { 1, 0, 1.0f } });
    f.load (unit, unit);

    const auto input = vesk::test::makeNoise (2, 1024, 8);

    for (const auto* mode : { "SERIAL", "MID/SIDE" })
    {
        SCOPED_TRACE (mode);
        setChoice (*f.p, "Convolution Mode", mode);
        f.settle();
        f.processSilence (128);

        const auto output = f.run (input, { 128 });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
    }
}

// The whole chain at every block size hosts use, in calls of irregular length (some longer than
// the prepared block), against the offline model with IRs longer than a block.
TEST (SignalPath, matchesTheOfflineReferenceAtEveryBlockSizeAndCallPattern)
{
    juce::Random random (77);
    const auto input = vesk::test::makeNoise (2, 6000, 12);
    const StereoSignal in { channelOf (input, 0), channelOf (input, 1) };

    for (const auto blockSize : { 32, 100, 512, 4096 })
    {
        std::vector<int> lengths;

        for (int i = 0; i < 64; ++i)
            lengths.push_back (1 + random.nextInt (blockSize + blockSize / 2));

        lengths[3] = 0;
        lengths[5] = 3 * blockSize + 7;

        SignalPathFixture f (2, 2, blockSize);
        f.load (makeIr (1500, 21), makeIr (900, 22));
        const StereoIr a = f.processedIr (0), b = f.processedIr (1);

        for (int mode = 0; mode < 6; ++mode)
        {
            SCOPED_TRACE (testing::Message() << modeNames[mode] << ", block " << blockSize);
            setNormalised (*f.p, "Convolution Mode", (float) mode / 9.0f);
            f.settle();
            f.processSilence (3000);

            EXPECT_LT (errorDecibels (f.run (input, lengths), route (mode, in, a, b)), -90.0);
        }
    }
}

// A four-channel file is one true-stereo set, heard as a whole: with Auto Gain on or off, the
// responses to the right input stay as much quieter (or louder) than those to the left as the
// file has them.
TEST (SignalPath, aTrueStereoFileKeepsTheBalanceBetweenItsHalves)
{
    struct Case { const char* name; float leftInputPair, rightInputPair; bool autoGain; };
    const Case cases[] { { "right-input pair 6 dB quieter, Auto Gain on", 1.0f, 0.5f, true },
                         { "right-input pair 6 dB quieter, Auto Gain off", 1.0f, 0.5f, false },
                         { "left-input pair 6 dB quieter, Auto Gain on", 0.5f, 1.0f, true } };

    constexpr int irLength = 2000;
    const auto responses = makeIr (irLength, 31);
    const auto signal = channelOf (vesk::test::makeNoise (1, 4096, 9), 0);
    const Signal silence (signal.size(), 0.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SignalPathFixture f (2, 2, 128);
        f.p->autoGain = c.autoGain;

        // Channels 1-2 answer the left input, 3-4 the right; the same responses at two levels.
        juce::AudioBuffer<float> quad (4, irLength);

        for (int ch = 0; ch < 4; ++ch)
        {
            quad.copyFrom (ch, 0, responses, ch % 2, 0, irLength);
            quad.applyGain (ch, 0, irLength, ch < 2 ? c.leftInputPair : c.rightInputPair);
        }

        f.loadTrueStereo (quad);
        EXPECT_EQ (f.p->engines[0]->getAppliedInputGain(), f.p->engines[1]->getAppliedInputGain());

        const auto levelOf = [&f] (const StereoSignal& input)
        {
            f.processSilence (2 * irLength); // what came before dies away
            const auto output = f.run (stereoInput (input.left, input.right), { 128 });
            return std::hypot (output.getRMSLevel (0, 0, output.getNumSamples()), output.getRMSLevel (1, 0, output.getNumSamples()));
        };

        const auto fromLeft = levelOf ({ signal, silence });
        const auto fromRight = levelOf ({ silence, signal });
        ASSERT_GT (fromLeft, 0.0f);

        EXPECT_NEAR (juce::Decibels::gainToDecibels (fromRight / fromLeft),
                     juce::Decibels::gainToDecibels (c.rightInputPair / c.leftInputPair), 0.01f);
    }
}

TEST (SignalPath, monoLayoutsCarryTheInputOnBothSidesOfTheStereoPath)
{
    const auto irA = makeTaps (8, { { 0, 0, 0.7f }, { 1, 2, 0.4f } });
    const auto irB = makeTaps (8, { { 0, 1, 0.5f }, { 1, 0, -0.3f } });
    const auto mono = vesk::test::makeNoise (1, 700, 4);
    const auto signal = channelOf (mono, 0);

    for (const auto outputs : { 1, 2 })
    {
        for (const auto* mode : { "SINGLE", "TRUE STEREO", "MID/SIDE" })
        {
            SCOPED_TRACE (testing::Message() << "1 in, " << outputs << " out, " << mode);
            SignalPathFixture f (1, outputs, 256);
            f.load (irA, irB);
            setChoice (*f.p, "Convolution Mode", mode);
            f.settle();

            const auto output = f.run (mono, { 100, 256, 37 });
            ASSERT_EQ (output.getNumChannels(), outputs);

            auto expected = route (f.p->convolutionModeParameter->getIndex(), { signal, signal }, f.processedIr (0), f.processedIr (1));

            if (outputs == 1)
                expected.right = expected.left; // the stereo result's right side is dropped

            EXPECT_LT (errorDecibels (output, expected), -110.0);
        }
    }
}

TEST (SignalPath, zeroLengthBlocksRunTheControlStepsOnly)
{
    for (const auto inputs : { 1, 2 })
    {
        SCOPED_TRACE (inputs);
        SignalPathFixture f (inputs, 2, 64);
        setNormalised (*f.p, "IR Link", 1.0f);
        setNormalised (*f.p, "Gain 1", 0.3f);

        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        f.p->processBlock (empty, midi);

        EXPECT_EQ (f.p->irLinkEngaged, 1);
        EXPECT_FLOAT_EQ (vesk::test::parameterNamed (*f.p, "Gain 2")->getValue(), 0.3f);
    }
}

// A host that sends only empty blocks while its transport stands still: the swap machine, the
// hand-over of new convolvers, the rebuild cycle and the unload's reset request all go on. An
// empty block is a pause in the stream, so the fades waiting for samples end there.
TEST (SignalPath, onlyEmptyBlocksStillCompleteSwapsRebuildsAndUnloads)
{
    SignalPathFixture f (2, 2, 256);
    f.p->loadIrInAudioThread = false;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    const auto emptyBlocksUntil = [&] (const std::function<bool()>& done)
    {
        for (int guard = 0; guard < 20000 && ! done(); ++guard)
        {
            f.p->processBlock (empty, midi);

            if (f.p->irLoaderThreads[0]->isLoading() || f.p->engines[0]->isBusy() || f.p->engines[0]->getEditState() == 2)
                juce::Thread::sleep (1); // a loader or the engine thread works meanwhile
        }

        return done();
    };

    auto& engine = *f.p->engines[0];
    const auto ir = makeTaps (1000, { { 0, 0, 1.0f }, { 1, 0, 1.0f }, { 0, 999, 0.5f }, { 1, 999, 0.5f } });
    f.p->requestIRSwap (0, f.writeIr ("taps", ir).getFullPathName(), true);
    ASSERT_TRUE (emptyBlocksUntil ([&] { return f.p->irHandOver.isIdle (0); }));
    EXPECT_TRUE (engine.isReady());
    EXPECT_EQ (engine.getProcessedLength(), 1000);

    // The new IR sounds in full from the first real sample: no fade is left for it.
    juce::AudioBuffer<float> impulse (2, 256);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto processed = f.processedIr (0);
    const auto output = f.run (impulse, { 256 });

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (output.getSample (c, 0), (c == 0 ? processed.left : processed.right)[0], 1.0e-6) << c;

    // An edit starts the rebuild cycle once its debounce has run out in real samples; empty
    // blocks then carry the cycle through the rebuild and both fades.
    setNormalised (*f.p, "Reverse 1", 1.0f);
    juce::AudioBuffer<float> silence (2, 256);

    for (int guard = 0; guard < 100 && engine.getEditState() == -1; ++guard)
    {
        silence.clear();
        f.p->processBlock (silence, midi);
    }

    ASSERT_NE (engine.getEditState(), -1);
    EXPECT_TRUE (emptyBlocksUntil ([&] { return engine.getEditState() == -1; }));
    EXPECT_TRUE (engine.isRebuilt());

    // An unload's reset request is served, and the slot's swap completes.
    f.p->requestIRSwap (0, {}, false);
    EXPECT_TRUE (emptyBlocksUntil ([&] { return f.p->irHandOver.isIdle (0) && ! engine.hasResetRequest(); }));
    EXPECT_FALSE (engine.isReady());
}

// A host's reset, from any thread: at the next block every state that rings is cleared (the
// convolvers' history and their long tail in flight, the pre-delay lines, the IR filters, the
// EQs and the effects), so silence in gives silence out at once.
TEST (SignalPath, resetSilencesEveryRingingState)
{
    SignalPathFixture f (2, 2, 256);
    f.load (makeIr (3 * 8192, 1), makeIr (2 * 8192 + 3000, 2));

    setChoice (*f.p, "Convolution Mode", "PARALLEL MIX");
    setNormalised (*f.p, "Pre-Delay 1", 0.3f);
    setNormalised (*f.p, "Pre-Delay 2", 0.6f);

    for (const auto* slot : { "1", "2" })
    {
        setNormalised (*f.p, juce::String ("EQ Enable ") + slot, 1.0f);
        setNormalised (*f.p, juce::String ("EQ Band2 Gain ") + slot, 0.9f);
        setNormalised (*f.p, juce::String ("Filter Enable IR") + slot, 1.0f);
        setNormalised (*f.p, juce::String ("Filter Resonance IR") + slot, 0.95f);
        setNormalised (*f.p, juce::String ("Filter Cutoff IR") + slot, 0.5f);
    }

    setChoice (*f.p, "Filter Mode IR1", "Pre IR");
    setChoice (*f.p, "Filter Mode IR2", "Post IR");

    for (const auto* effect : { "Chorus Enable", "Phaser Enable", "Compressor Enable", "Waveshaper Enable" })
        setNormalised (*f.p, effect, 1.0f);

    f.settle();

    for (const auto fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "reset from another thread" : "reset between blocks");
        const auto noise = vesk::test::makeNoise (2, 48000, 5);
        const auto before = f.run (noise, { 256, 100, 1 });
        ASSERT_GT (before.getMagnitude (47000, 1000), 0.01f);

        if (fromAnotherThread)
            std::thread ([&] { f.p->reset(); }).join();
        else
            f.p->reset();

        juce::AudioBuffer<float> silence (2, 96000);
        silence.clear();
        const auto after = f.run (silence, { 256, 77 });
        EXPECT_LT (after.getMagnitude (0, after.getNumSamples()), 1.0e-7f);
    }
}

TEST (SignalPath, withoutAnIrTheDryPathAndTheUnconvolvedSlotAddUp)
{
    SignalPathFixture f (2, 2, 256);
    setNormalised (*f.p, "Dry", 0.5f); // unity, like the wet side
    f.settle();

    const auto input = vesk::test::makeNoise (2, 1024, 6);
    const auto output = f.run (input, { 256 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (output.getSample (c, i), 2.0f * input.getSample (c, i));
}

//==============================================================================
TEST (SignalPath, tempoSyncedLfoRatesFollowTheHostTempo)
{
    struct Case { double bpm; float rate; double expectedHz; };
    const Case cases[] {
        { 120.0, 0.55f, 2.0 },          // "1/4"
        { 120.0, 1.0f, 16.0 },          // "1/32"
        { 120.0, 0.0f, 1.0 / 32.0 },    // "16 BARS"
        { 120.0, 0.0999f, 120.0 / 1920.0 }, // truncated to "8 BARS", not rounded
        { 0.0, 0.55f, 2.0 },            // no tempo: 120
        { -60.0, 0.55f, 2.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.55f, 2.0 },
        { 90.0, 0.5f, 90.0 / 80.0 },    // "1/2T"
        { 1.0e12, 0.55f, 1000.0 / 60.0 }, // absurd tempos are bounded
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, rate " << c.rate);
        SignalPathFixture f (2, 2, 64);
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (c.bpm);
        head.position = position;
        f.p->setPlayHead (&head);

        setNormalised (*f.p, "LFO Sync IR2-B", 1.0f);
        setNormalised (*f.p, "LFO Rate IR2-B", c.rate);
        f.processSilence (64);

        EXPECT_NEAR (f.p->lfoOscillators[3].getRate(), c.expectedHz, c.expectedHz * 1.0e-12);
        f.p->setPlayHead (nullptr);
    }
}

TEST (SignalPath, syncedLfosAlignToTheHostTimeOnlyWhilePlaying)
{
    SignalPathFixture f (2, 2, 64);
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (120.0);
    position.setTimeInSeconds (1.25);
    position.setIsPlaying (false);
    head.position = position;
    f.p->setPlayHead (&head);

    setNormalised (*f.p, "LFO Sync IR1-A", 1.0f);
    setNormalised (*f.p, "LFO Rate IR1-A", 0.55f);
    setNormalised (*f.p, "LFO Phase IR1-A", 0.25f);
    f.processSilence (64);
    EXPECT_EQ (f.p->lfoOscillators[0].getPhase(), 0.0) << "a stopped transport leaves the phase alone";

    position.setIsPlaying (true);
    head.position = position;
    f.processSilence (64);

    // The LFO is switched off, so the block does not advance it past the aligned phase.
    const auto increment = f.p->lfoOscillators[0].getPhaseIncrement();
    const auto expected = std::fmod (std::round (1.25 * rate) * increment + juce::MathConstants<double>::halfPi,
                                     juce::MathConstants<double>::twoPi);
    EXPECT_NEAR (f.p->lfoOscillators[0].getPhase(), expected, 1.0e-9);

    // A host that stops reporting leaves the last transport in force.
    head.position = {};
    f.processSilence (64);
    EXPECT_TRUE (f.p->lastPositionInfo.isPlaying);
    EXPECT_EQ (f.p->lastPositionInfo.timeInSeconds, 1.25);
    f.p->setPlayHead (nullptr);
}

TEST (SignalPath, irLinkMirrorsSlotOneAndUnlinkingRestoresSlotTwo)
{
    SignalPathFixture f (2, 2, 64);
    const auto* gain2 = vesk::test::parameterNamed (*f.p, "Gain 2");
    const auto* reverse2 = vesk::test::parameterNamed (*f.p, "Reverse 2");
    const auto* mix2 = vesk::test::parameterNamed (*f.p, "Mix 2");

    setNormalised (*f.p, "Gain 2", 0.2f);
    setNormalised (*f.p, "Mix 2", 0.4f);
    setNormalised (*f.p, "Gain 1", 0.7f);
    setNormalised (*f.p, "Reverse 1", 1.0f);
    setNormalised (*f.p, "IR Link", 1.0f);
    f.processSilence (64);

    EXPECT_FLOAT_EQ (gain2->getValue(), 0.7f);
    EXPECT_FLOAT_EQ (reverse2->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (mix2->getValue(), 0.4f) << "Mix is not linked";

    // Edits of slot 1 follow; edits of a linked slot-2 parameter do not survive the next block.
    setNormalised (*f.p, "Gain 1", 0.6f);
    setNormalised (*f.p, "Gain 2", 0.1f);
    f.processSilence (64);
    EXPECT_FLOAT_EQ (gain2->getValue(), 0.6f);

    setNormalised (*f.p, "IR Link", 0.0f);
    f.processSilence (64);
    EXPECT_FLOAT_EQ (gain2->getValue(), 0.2f);
    EXPECT_FLOAT_EQ (reverse2->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (vesk::test::parameterNamed (*f.p, "Gain 1")->getValue(), 0.6f);
    EXPECT_EQ (f.p->irLinkEngaged, 0);
}

//==============================================================================
TEST (SignalPath, previewReplacesTheBlockUntilThePlayerEnds)
{
    SignalPathFixture f (2, 2, 64);
    f.load (makeTaps (100, { { 0, 0, 0.5f }, { 1, 10, 0.25f } }), makeTaps (8, { { 0, 0, 1.0f }, { 1, 0, 1.0f } }));

    f.p->auditionSlot (0, true);
    f.p->auditionSlot (1, true); // slot 1 wins while both are flagged
    // The preview undoes the gain the engine gave the IR: the file's own samples come out.
    const auto input = vesk::test::makeNoise (2, 128, 1);
    auto output = f.run (input, { 64 });
    EXPECT_NEAR (output.getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (output.getSample (1, 10), 0.25f, 1.0e-6f);
    EXPECT_EQ (output.getSample (0, 1), 0.0f) << "the input is not heard";
    EXPECT_FALSE (f.p->previewActive[0].load()) << "the 100-sample IR ends within two blocks";

    // Slot 2's preview follows, then normal processing.
    for (int guard = 0; guard < 10 && f.p->previewActive[1].load(); ++guard)
        f.run (input, { 64 });

    EXPECT_FALSE (f.p->previewActive[1].load());
    output = f.run (input, { 64 });
    EXPECT_GT (output.getMagnitude (0, 64), 0.0f);
}

TEST (SignalPath, fullBypassPassesTheInputBitForBitAndHoldsIrSwaps)
{
    SignalPathFixture f (2, 2, 128);
    setNormalised (*f.p, "Bypass", 0.0f);
    f.settle();
    f.processSilence (4096); // the fade into bypass runs its course

    f.p->requestIRSwap (0, f.writeIr ("late", makeIr (300, 3)).getFullPathName(), false);
    const auto input = vesk::test::makeNoise (2, 2048, 10);
    const auto output = f.run (input, { 128, 77 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));

    EXPECT_EQ (f.p->irHandOver.getState (0), IrHandOver::State::requested) << "the swap waits for the bypass to end";

    setNormalised (*f.p, "Bypass", 1.0f);

    for (int guard = 0; guard < 1000 && ! f.p->irHandOver.isIdle (0); ++guard)
        f.processSilence (128);

    EXPECT_EQ (f.p->irHandOver.getState (0), IrHandOver::State::idle);
    EXPECT_TRUE (f.p->engines[0]->isReady());
}

// The host's bypass (the VST3 client calls processBlockBypassed while its bypass parameter is
// on) engages, rests and releases as the "Bypass" parameter does, sample for sample: the same
// 20 ms crossfades, the input untouched while it rests, the reverb starting over after it.
// Switching neither allocates nor locks.
TEST (SignalPath, theHostsBypassSwitchesAsTheBypassParameterDoes)
{
    constexpr int blockSize = 128, engageBlock = 12, releaseBlock = 40, numBlocks = 80;
    const auto input = vesk::test::makeNoise (2, numBlocks * blockSize, 11);

    enum class Switch { host, parameter };

    const auto render = [&] (Switch how)
    {
        SignalPathFixture f (2, 2, blockSize);
        f.load (makeIr (3000, 12), makeIr (2000, 13));
        juce::AudioBuffer<float> output (2, input.getNumSamples()), block (2, blockSize);
        juce::MidiBuffer midi;
        vesk::test::AllocationTrap::Counts seen;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto bypassed = b >= engageBlock && b < releaseBlock;

            if (how == Switch::parameter && (b == engageBlock || b == releaseBlock))
                setNormalised (*f.p, "Bypass", bypassed ? 0.0f : 1.0f);

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);

            {
                const vesk::test::AllocationTrap trap;

                if (how == Switch::host && bypassed)
                    f.p->processBlockBypassed (block, midi);
                else
                    f.p->processBlock (block, midi);

                seen += trap.counts();
            }

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }

        if (vesk::test::AllocationTrap::isAvailable())
        {
            EXPECT_EQ (seen.heapCalls, 0);
            EXPECT_EQ (seen.locks, 0);
            EXPECT_EQ (seen.conditions, 0);
        }

        return output;
    };

    const auto byParameter = render (Switch::parameter);
    const auto byHost = render (Switch::host);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (byHost.getSample (c, i), byParameter.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (SignalPath, nonFiniteInputIsSilencedAndTheChainRecovers)
{
    SignalPathFixture f (2, 2, 64);
    f.load (makeIr (400, 5), makeIr (400, 6));

    auto input = vesk::test::makeNoise (2, 256, 2);
    input.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 20, std::numeric_limits<float>::infinity());
    f.run (input, { 64 });

    const auto after = f.run (vesk::test::makeNoise (2, 1024, 3), { 64 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (after.getSample (c, i)));

    EXPECT_GT (after.getMagnitude (0, 1024), 0.0f);
}

TEST (SignalPath, silenceAfterABurstLeavesNoSubnormalSamples)
{
    SignalPathFixture f (2, 2, 256);
    f.load (makeIr (4000, 7), makeIr (4000, 8));
    setNormalised (*f.p, "Dry", 0.5f);
    setNormalised (*f.p, "Chorus Enable", 1.0f);
    setNormalised (*f.p, "Phaser Enable", 1.0f);
    setNormalised (*f.p, "EQ Enable 1", 1.0f);
    f.settle();

    auto burst = vesk::test::makeNoise (2, 2048, 9);
    f.run (burst, { 256 });

    juce::AudioBuffer<float> silence (2, (int) rate * 2);
    silence.clear();
    const auto output = f.run (silence, { 256 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NE (std::fpclassify (output.getSample (c, i)), FP_SUBNORMAL) << "channel " << c << ", sample " << i;
}

//==============================================================================
// The audio callback in steady state: no heap call, no mutex and no condition broadcast on the
// audio thread, in every mode and layout, with both slots convolving IRs long enough for the
// background tail stage (past twice the 8192-sample tail block), LFOs synced, parameters
// automated and the spectroscopes fed. The only wake-up is the convolvers' semaphore post, once
// per convolver and tail period.
TEST (SignalPath, steadyStateCallbackNeitherAllocatesNorLocks)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "the allocation trap is not part of sanitizer builds";

    struct LayoutCase { int inputs, outputs; };
    constexpr int blockSize = 256, tailBlock = 8192, trappedBlocks = 64;
    constexpr int tailPeriods = trappedBlocks * blockSize / tailBlock;

    for (const auto layout : { LayoutCase { 1, 1 }, LayoutCase { 1, 2 }, LayoutCase { 2, 2 } })
    {
        SignalPathFixture f (layout.inputs, layout.outputs, blockSize);
        f.load (makeIr (3 * tailBlock, 1), makeIr (2 * tailBlock + 3000, 2));

        for (int slot = 0; slot < 2; ++slot)
            ASSERT_GT (f.p->engines[(size_t) slot]->getProcessedLength(), 2 * tailBlock);

        // Both slots' spectroscopes shown: the feed collects and publishes frames meanwhile.
        for (auto& feed : f.p->spectroscopeFeeds)
            feed.setDisplayRunning (true);

        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (128.0);
        position.setIsPlaying (true);
        head.position = position;
        f.p->setPlayHead (&head);

        for (const auto* lfo : { "IR1-A", "IR2-B" })
        {
            setNormalised (*f.p, juce::String ("LFO Enable ") + lfo, 1.0f);
            setNormalised (*f.p, juce::String ("LFO Sync ") + lfo, 1.0f);
        }

        setNormalised (*f.p, "Compressor Enable", 1.0f);
        setNormalised (*f.p, "Chorus Enable", 1.0f);
        setNormalised (*f.p, "Waveshaper Enable", 1.0f);
        setNormalised (*f.p, "EQ Enable 1", 1.0f);
        setNormalised (*f.p, "IR Link", 1.0f);

        auto* gain1 = vesk::test::parameterNamed (*f.p, "Gain 1");
        auto* wet = vesk::test::parameterNamed (*f.p, "Wet");
        juce::AudioBuffer<float> block (layout.outputs, blockSize);
        juce::MidiBuffer midi;
        const auto noise = vesk::test::makeNoise (layout.outputs, blockSize, 4);

        for (int mode = 0; mode < 6; ++mode)
        {
            SCOPED_TRACE (testing::Message() << layout.inputs << " in, " << layout.outputs << " out, " << modeNames[mode]);
            setNormalised (*f.p, "Convolution Mode", (float) mode / 9.0f);

            // Warm-up: the first blocks after a change may adopt new filter designs, and the
            // edits of the previous mode end in a rebuild. The slots that run must be idle, so
            // that they convolve throughout the trapped blocks; the edits there keep re-arming
            // the rebuild's debounce, which therefore never runs out.
            const auto convolvers = mode == 0 ? 2 : 4; // "SINGLE" runs slot 1 alone
            const auto idle = [&]
            {
                for (int slot = 0; slot < convolvers / 2; ++slot)
                    if (f.p->engines[(size_t) slot]->getEditState() != -1 || f.p->engines[(size_t) slot]->getRebuildCountdown() >= 0)
                        return false;

                return true;
            };

            for (int quietBlocks = 0, guard = 0; quietBlocks < 8 && guard < 20000; ++guard)
            {
                block.makeCopyOf (noise, true);
                f.p->processBlock (block, midi);
                quietBlocks = idle() ? quietBlocks + 1 : 0;

                if (quietBlocks == 0)
                    juce::Thread::sleep (1); // the engine thread rebuilds meanwhile
            }

            ASSERT_TRUE (idle());

            vesk::test::AllocationTrap trap;

            for (int i = 0; i < trappedBlocks; ++i)
            {
                wet->setValue (0.4f + 0.005f * (float) i);     // automation, as hosts deliver it
                gain1->setValue (0.5f + 0.0025f * (float) i);  // an IR edit, mirrored by IR Link
                block.makeCopyOf (noise, true);
                f.p->processBlock (block, midi);
            }

            const auto seen = trap.counts();
            EXPECT_EQ (seen, vesk::test::AllocationTrap::onlyWakes (convolvers * tailPeriods));
        }

        f.p->setPlayHead (nullptr);
    }
}
} // namespace signalPathTests
