#include "ProcessorTestHelpers.h"
#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace tailLengthTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using vesk::test::setChoice;
using vesk::test::setNormalised;
using vesk::test::setPlain;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float silentLevel = 1.0e-7f;

/** Feeds a second of noise, then silence for the given time, and returns how long after the
    input stopped the output was last at silentLevel or above (0 when never). */
double soundingAfterInput (Processor& p, double silenceSeconds, juce::int64 seed)
{
    juce::MidiBuffer midi;

    for (int b = 0; b < (int) rate / blockSize; ++b)
    {
        auto block = vesk::test::makeNoise (2, blockSize, seed + b);
        p.processBlock (block, midi);
    }

    juce::AudioBuffer<float> block (2, blockSize);
    const auto silentBlocks = (int) std::ceil (silenceSeconds * rate / blockSize);
    int lastLoud = -1;

    for (int b = 0; b < silentBlocks; ++b)
    {
        block.clear();
        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! (std::abs (block.getSample (c, i)) < silentLevel))
                    lastLoud = juce::jmax (lastLoud, b * blockSize + i);
    }

    return (lastLoud + 1) / rate;
}

/** A prepared processor whose settings the function has made. */
std::unique_ptr<Processor> makeProcessor (const std::function<void (Processor&)>& settings)
{
    auto p = std::make_unique<Processor>();
    p->loadIrInAudioThread = true;
    p->prepareToPlay (rate, blockSize);
    settings (*p);
    return p;
}

/** Loads a decaying stereo noise IR of the given length into slot 1 and waits for its swap. */
void loadIr (Processor& p, const juce::File& folder, int length)
{
    auto ir = vesk::test::makeNoise (2, length, 5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.3f * std::exp (-3.0f * (float) i / (float) length));

    const auto file = vesk::test::writeWavFile (folder.getChildFile ("room.wav"), ir, rate);
    p.requestIRSwap (0, file.getFullPathName(), true);

    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;

    for (int guard = 0; guard < 10000 && (! p.irHandOver.isIdle (0) || ! p.engines[0]->isReady()); ++guard)
    {
        silence.clear();
        p.processBlock (silence, midi);
    }

    ASSERT_TRUE (p.engines[0]->isReady());
}
} // namespace

// Each thing that goes on sounding after the input stops, on its own: the reported tail covers
// it, and where the answer is exact (plain delays), it is that answer.
TEST (TailLength, coversEverySourceOnItsOwn)
{
    struct Case
    {
        const char* name;
        std::function<void (Processor&)> settings;
        double exactSeconds; // < 0: only covering is asked for
    };

    const vesk::test::ScopedTempFolder folder;
    const auto sample = 1.0 / rate;

    const Case cases[] {
        { "nothing that rings", [] (Processor&) {}, 0.0 },
        { "pre-delay of slot 1", [] (Processor& p) { setNormalised (p, "Pre-Delay 1", 0.6f); }, 0.3 + sample },
        { "pre-delays in series", [] (Processor& p)
          {
              setChoice (p, "Convolution Mode", "SERIAL");
              setNormalised (p, "Pre-Delay 1", 0.4f);
              setNormalised (p, "Pre-Delay 2", 0.2f);
          }, 0.3 + 2 * sample },
        { "pre-delays side by side", [] (Processor& p)
          {
              setChoice (p, "Convolution Mode", "PARALLEL MIX");
              setNormalised (p, "Pre-Delay 1", 0.4f);
              setNormalised (p, "Pre-Delay 2", 0.2f);
          }, 0.2 + sample },
        { "slot 2's pre-delay, not heard in SINGLE", [] (Processor& p) { setNormalised (p, "Pre-Delay 2", 0.4f); }, 0.0 },
        { "bypassed: only the fade", [] (Processor& p)
          {
              setNormalised (p, "Pre-Delay 1", 0.6f);
              setNormalised (p, "Bypass", 0.0f);
          }, 0.02 },
        { "an IR after a pre-delay", [&folder] (Processor& p)
          {
              setNormalised (p, "Pre-Delay 1", 0.2f);
              loadIr (p, folder.get(), 12000);
          }, 0.1 + 0.25 + sample },
        { "chorus with feedback", [] (Processor& p)
          {
              setNormalised (p, "Chorus Enable", 1.0f);
              setNormalised (p, "Chorus Feedback", 0.9f);
          }, -1.0 },
        { "phaser sweeping low with feedback", [] (Processor& p)
          {
              setNormalised (p, "Phaser Enable", 1.0f);
              setNormalised (p, "Phaser Depth", 1.0f);
              setNormalised (p, "Phaser Feedback", 0.95f);
              setNormalised (p, "Phaser Mix", 1.0f);
          }, -1.0 },
        { "resonant 4-pole filter before the IR, its cutoff swept by an LFO", [] (Processor& p)
          {
              setNormalised (p, "Filter Enable IR1", 1.0f);
              setChoice (p, "Filter Mode IR1", "Pre IR");
              setChoice (p, "Filter Type IR1", "LowPass 4-pole");
              setPlain (p, "Filter Cutoff IR1", 200.0f);
              setNormalised (p, "Filter Resonance IR1", 1.0f);
              setNormalised (p, "LFO Enable IR1-A", 1.0f);
              setChoice (p, "LFO Destination IR1-A", "Filter Cutoff");
              setNormalised (p, "LFO Amount IR1-A", 0.5f);
          }, -1.0 },
        { "EQ boost at 20 Hz with the highest Q", [] (Processor& p)
          {
              setPlain (p, "EQ Band1 Freq 1", 20.0f);
              setPlain (p, "EQ Band1 Q 1", 10.0f);
              setPlain (p, "EQ Band1 Gain 1", 24.0f);
          }, -1.0 },
        { "EQ high-pass at 40 Hz with the highest Q, pulled lower by an LFO", [] (Processor& p)
          {
              setPlain (p, "EQ HighPass Freq 1", 40.0f);
              setPlain (p, "EQ HighPass Q 1", 10.0f);
              setNormalised (p, "LFO Enable IR1-B", 1.0f);
              setChoice (p, "LFO Destination IR1-B", "EQ HighPass Freq");
              setNormalised (p, "LFO Amount IR1-B", 0.1f);
          }, -1.0 },
        { "compressor and wave shaper lifting a short filter ring", [] (Processor& p)
          {
              setNormalised (p, "Filter Enable IR1", 1.0f);
              setChoice (p, "Filter Type IR1", "HighPass 2-pole");
              setPlain (p, "Filter Cutoff IR1", 100.0f);
              setNormalised (p, "Compressor Enable", 1.0f);
              setNormalised (p, "Compressor Threshold", 1.0f);
              setNormalised (p, "Waveshaper Enable", 1.0f);
              setNormalised (p, "Waveshaper Shape", 1.0f);
              setNormalised (p, "Waveshaper Mix", 1.0f);
          }, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = makeProcessor (c.settings);
        const auto reported = p->estimateTailSeconds();

        EXPECT_GE (reported, soundingAfterInput (*p, juce::jmin (reported, 30.0) + 0.5, 1));

        if (c.exactSeconds >= 0.0)
        {
            EXPECT_NEAR (reported, c.exactSeconds, 0.5 * sample);
        }
    }
}

// Settings a user could pick at random, no IR loaded: the output always falls silent within the
// tail the processor reports.
TEST (TailLength, randomSettingsFallSilentWithinTheReportedTail)
{
    for (juce::int64 seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);

        const auto p = makeProcessor ([&random] (Processor& processor)
        {
            for (auto* parameter : processor.getParameters())
            {
                const auto name = parameter->getName (100);

                if (name != "Snapshot" && name != "Bypass")
                    parameter->setValue (random.nextFloat());
            }
        });

        const auto reported = p->estimateTailSeconds();
        EXPECT_LE (soundingAfterInput (*p, juce::jmin (reported, 60.0) + 0.5, seed), reported);
    }
}

// What hosts are told: the estimate rounded up to a quarter octave, so that it never falls short
// and small changes leave it alone; nothing and for ever stay as they are.
TEST (TailLength, hostsAreToldTheEstimateRoundedUpToAQuarterOctave)
{
    const auto step = std::exp2 (0.25);

    for (const auto seconds : { 0.0005, 0.001, 0.0137, 0.3, 0.30002, 2.0, 47.5 })
    {
        const auto told = Processor::roundTailUp (seconds);
        EXPECT_GE (told, seconds) << seconds;
        EXPECT_LE (told, juce::jmax (0.001, seconds * step)) << seconds;
        EXPECT_EQ (Processor::roundTailUp (told), told) << seconds;
    }

    EXPECT_EQ (Processor::roundTailUp (0.29), Processor::roundTailUp (0.3));
    EXPECT_EQ (Processor::roundTailUp (0.0), 0.0);
    EXPECT_EQ (Processor::roundTailUp (std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ (Processor::roundTailUp (std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

// A feedback loop turned all the way up still loses a little on each pass: it dies away, and the
// host is told when.
TEST (TailLength, aLoopTurnedAllTheWayUpStillDiesAwayWithinTheTail)
{
    for (const auto* effect : { "Chorus", "Phaser" })
    {
        SCOPED_TRACE (effect);
        const auto p = makeProcessor ([effect] (Processor& processor)
        {
            setNormalised (processor, juce::String (effect) + " Enable", 1.0f);
            setNormalised (processor, juce::String (effect) + " Feedback", 1.0f);
        });

        const auto reported = p->estimateTailSeconds();
        ASSERT_TRUE (std::isfinite (reported));
        EXPECT_LE (soundingAfterInput (*p, reported + 0.5, 1), reported);
    }
}

// A host that asks right after a change hears the tail of what is about to play: an edit, an IR
// swapped in or taken out, a state restored. No timer and no message loop runs in between.
TEST (TailLength, theTailAHostReadsFollowsEachChangeAtOnce)
{
    struct Step
    {
        const char* name;
        std::function<void (Processor&)> change;
    };

    const vesk::test::ScopedTempFolder folder;
    juce::MemoryBlock restored;

    const Step steps[] {
        { "pre-delay", [] (Processor& p) { setNormalised (p, "Pre-Delay 1", 0.6f); } },
        { "an IR swapped in", [&folder] (Processor& p) { loadIr (p, folder.get(), 24000); } },
        { "the state kept, then the IR taken out", [&restored] (Processor& p)
          {
              p.getStateInformation (restored);
              p.requestIRSwap (0, {}, false);
              juce::AudioBuffer<float> silence (2, blockSize);
              juce::MidiBuffer midi;

              for (int guard = 0; guard < 1000 && (! p.irHandOver.isIdle (0) || p.engines[0]->isReady()); ++guard)
              {
                  silence.clear();
                  p.processBlock (silence, midi);
              }
          } },
        { "a phaser with feedback", [] (Processor& p)
          {
              setNormalised (p, "Phaser Enable", 1.0f);
              setNormalised (p, "Phaser Feedback", 0.9f);
              setNormalised (p, "Phaser Mix", 1.0f);
          } },
        { "pre-delay and phaser back off", [] (Processor& p)
          {
              setNormalised (p, "Pre-Delay 1", 0.0f);
              setNormalised (p, "Phaser Enable", 0.0f);
          } },
        { "the kept state restored while audio stands still", [&restored] (Processor& p)
          {
              p.releaseResources();
              p.setStateInformation (restored.getData(), (int) restored.getSize());

              // A restore may leave a longer build to the loaders; a host plays once its
              // project has loaded.
              ASSERT_TRUE (p.irHandOver.awaitSilentBuilds (20000));
          } },
    };

    const auto p = makeProcessor ([] (Processor&) {});
    auto before = p->getTailLengthSeconds();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (*p);

        const auto told = p->getTailLengthSeconds();
        EXPECT_NE (told, before);
        EXPECT_EQ (told, Processor::roundTailUp (p->estimateTailSeconds()));
        EXPECT_GE (told, soundingAfterInput (*p, juce::jmin (told, 30.0) + 0.5, 3));
        before = told;
    }
}

// Hosts may ask for the tail on their audio thread (a CLAP host may, and the CLAP client asks at
// the end of every process call): working it out allocates nothing and takes no lock, however
// much of the chain rings.
TEST (TailLength, workingOutTheTailAllocatesNothing)
{
    if (! vesk::test::AllocationTrap::isAvailable())
        GTEST_SKIP() << "the trap is left out of sanitizer builds";

    const vesk::test::ScopedTempFolder folder;
    const auto p = makeProcessor ([] (Processor& processor)
    {
        setChoice (processor, "Convolution Mode", "SERIAL");

        for (const auto* name : { "Filter Enable IR1", "Filter Enable IR2", "LFO Enable IR1-A", "LFO Enable IR2-B",
                                  "Chorus Enable", "Phaser Enable", "Compressor Enable", "Waveshaper Enable" })
            setNormalised (processor, name, 1.0f);

        setNormalised (processor, "Pre-Delay 1", 0.3f);
        setNormalised (processor, "Phaser Feedback", 0.8f);
        setPlain (processor, "EQ Band2 Gain 2", 12.0f);
    });
    loadIr (*p, folder.get(), 4800);

    auto* feedback = vesk::test::parameterNamed (*p, "Chorus Feedback");
    ASSERT_NE (feedback, nullptr);

    vesk::test::AllocationTrap::Counts seen;
    double told = 0.0;
    {
        const vesk::test::AllocationTrap trap;

        for (const auto normalised : { 0.1f, 0.5f, 0.9f })
        {
            feedback->setValue (normalised);
            told = p->getTailLengthSeconds();
        }

        seen = trap.counts();
    }

    EXPECT_EQ (seen, vesk::test::AllocationTrap::onlyWakes (0));
    EXPECT_EQ (told, Processor::roundTailUp (p->estimateTailSeconds()));
    EXPECT_GT (told, 0.15);
}
} // namespace tailLengthTests
