/*
 * Checks how the processor answers the host: which bus layouts it accepts, its fixed name, MIDI,
 * latency and program answers, the program name taken from the current preset path, bypass
 * requests and their fade, a tail length that follows an edit at once, and processing that stays
 * finite in each accepted layout even after releaseResources. Most tests reach the processor
 * through createPluginFilter, as a host does; the rest build the concrete class to read its
 * fields.
 */
#include <gtest/gtest.h>

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/TestHelpers.h"

namespace
{
using Set = juce::AudioChannelSet;

// One bus per given set; an empty list means no bus on that side.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs)
        layout.inputBuses.add (s);
    for (auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}

// createPluginFilter is the factory a host calls; the unique_ptr takes ownership of what it
// returns.
std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}
} // namespace

TEST (KestraProcessor, busLayoutTable)
{
    auto processor = makeProcessor();

    struct Case { const char* name; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // Mono or stereo in, with mono or stereo out, is accepted except stereo into mono; two
    // discrete channels pass like stereo, while 5.1 and any missing or disabled bus are refused.
    const Case cases[] {
        { "mono to mono",      layoutOf ({ Set::mono() },   { Set::mono() }),   true },
        { "mono to stereo",    layoutOf ({ Set::mono() },   { Set::stereo() }), true },
        { "stereo to stereo",  layoutOf ({ Set::stereo() }, { Set::stereo() }), true },
        { "stereo to mono",    layoutOf ({ Set::stereo() }, { Set::mono() }),   false },
        { "six to six",        layoutOf ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "discrete 2 to 2",   layoutOf ({ Set::discreteChannels (2) }, { Set::discreteChannels (2) }), true },
        { "no output bus",     layoutOf ({ Set::stereo() }, {}), false },
        { "no input bus",      layoutOf ({}, { Set::stereo() }), false },
        { "disabled input",    layoutOf ({ Set::disabled() }, { Set::stereo() }), false },
        { "disabled output",   layoutOf ({ Set::stereo() }, { Set::disabled() }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (KestraProcessor, fixedAnswersToTheHost)
{
    auto processor = makeProcessor();

    EXPECT_EQ (processor->getName(), "Vesk Convolver 2");
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0); // no IR loaded yet

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    // There is one program, so selecting another index and renaming are both ignored.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
}

// Hosts list the one program by name, and validators fail a program without one.
TEST (KestraProcessor, theProgramIsNamedAfterTheCurrentPreset)
{
    struct Case { const char* presetPath; const char* programName; };
    const Case cases[] {
        { "Default", "Default" },
        { "", "Default" },
        { "/banks/Rooms/Big Hall.mvp", "Big Hall" },
        { "/banks/Rooms/v1.2 Plate.mvp", "v1.2 Plate" },
        { "/banks/Rooms/Without Extension", "Without Extension" },
        { "/banks/Rooms/.mvp", "Default" },
    };

    auto processor = makeProcessor();
    auto* kestra = dynamic_cast<KestraProcessor*> (processor.get());
    ASSERT_NE (kestra, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetPath);
        // The field is written directly, and getProgramName reads it on each call.
        kestra->currentPresetPath = c.presetPath;
        EXPECT_EQ (processor->getProgramName (0), c.programName);
    }
}

TEST (KestraProcessor, bypassRequestsAndFreshState)
{
    VeskConvolver2AudioProcessor processor;
    EXPECT_FALSE (processor.bypassCrossfader.bypassed);
    EXPECT_FALSE (processor.bypassCrossfader.isFading());
    // A fresh processor holds these starting values until prepareToPlay replaces them.
    EXPECT_EQ (processor.loadedSampleRate, 22050.123);
    EXPECT_EQ (processor.loadedBlockSize, 542);

    processor.prepareToPlay (48000.0, 64);
    processor.setBypass (true);
    EXPECT_TRUE (processor.bypassRequested);
    EXPECT_TRUE (processor.bypassCrossfader.isFading());

    // Half-way through the fade a repeated request must not restart it.
    juce::AudioBuffer<float> processed (2, 480), dry (2, 480);
    processed.clear();
    dry.clear();
    // Runs 480 samples of the fade on silent buffers so the processed gain stands part-way.
    processor.bypassCrossfader.process (processed, dry, 480);
    const auto gain = processor.bypassCrossfader.processedOut.gain;
    processor.setBypass (true);
    // An unchanged gain shows the second request left the running fade alone.
    EXPECT_EQ (processor.bypassCrossfader.processedOut.gain, gain);
}

// The tail a host reads follows an edit at once, on the host's own thread: no timer and no
// message loop lies between the change and the answer.
TEST (KestraProcessor, tailChangesReachTheHostAtOnce)
{
    VeskConvolver2AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    auto* preDelay = vesk::test::parameterNamed (processor, "Pre-Delay 1");
    ASSERT_NE (preDelay, nullptr);

    for (const auto normalised : { 0.6f, 0.2f, 0.0f })
    {
        preDelay->setValueNotifyingHost (normalised);
        // With a pre-delay reaching 500 ms, 0.6 gives 0.3 s; the upper bound allows about 19 %
        // over plus 1 ms, about 0.358 s, and 0.0 must give at most 1 ms.
        const auto seconds = 0.5 * normalised; // the pre-delay reaches 500 ms
        EXPECT_GE (processor.getTailLengthSeconds(), seconds) << normalised;
        EXPECT_LE (processor.getTailLengthSeconds(), seconds * std::exp2 (0.25) + 0.001) << normalised;
    }
}

TEST (KestraProcessor, processesInEveryLayoutAfterReleaseResources)
{
    struct Case { int inputs, outputs; };
    for (const auto& c : { Case { 1, 1 }, Case { 1, 2 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.inputs << " in, " << c.outputs << " out");
        auto processor = makeProcessor();
        ASSERT_TRUE (processor->setBusesLayout (layoutOf ({ Set::canonicalChannelSet (c.inputs) },
                                                          { Set::canonicalChannelSet (c.outputs) })));
        processor->prepareToPlay (44100.0, 512);
        // Resources are released before processing on purpose: the block must still come out
        // finite.
        processor->releaseResources();

        // The buffer holds as many channels as the output bus; seed 7 makes the noise repeatable.
        auto buffer = vesk::test::makeNoise (c.outputs, 512, 7);
        const auto input = buffer;
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < c.outputs; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

        // A mono input feeds both outputs alike.
        if (c.inputs == 1 && c.outputs == 2)
        {
            // Equal and non-zero at one sample shows the mono input reached both outputs.
            EXPECT_EQ (buffer.getSample (1, 100), buffer.getSample (0, 100));
            EXPECT_NE (buffer.getSample (1, 100), 0.0f);
        }
    }
}
