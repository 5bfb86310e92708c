#include "generator/IRSpaceSimulator.h"
#include "support/ChangeCounter.h"
#include "support/TestHelpers.h"
#include "support/ThrownFailures.h"

#include "SpaceSimPageFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace spaceSimRenderTests
{
// When the SPACE SIM page renders, what it writes, and how renders end: completed, stopped by
// an edit, or cut short by closing the page.

namespace
{
using namespace vesk::test::spacesim;
using vesk::test::ChangeCounter;

struct WavFacts
{
    int channels = 0, bits = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
};

WavFacts readWav (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
    {
        ADD_FAILURE() << "no WAV file: " << file.getFullPathName();
        return {};
    }

    return { (int) reader->numChannels, (int) reader->bitsPerSample, reader->sampleRate, reader->lengthInSamples };
}

struct Rendering : ::testing::Test, PageFixture
{
};
} // namespace

TEST_F (Rendering, generateRendersOnceWhateverTheClicks)
{
    auto& page = open();
    ChangeCounter changes (page);
    const auto before = renderedFiles();

    page.generateButton.triggerClick();
    page.generateButton.triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return changes.deliver() == 1; }));
    EXPECT_FALSE (page.isBusy());
    EXPECT_EQ (page.generateButton.getButtonText(), "GENERATE");

    const auto written = renderedFilesSince (before);
    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (page.getOutputFile(), written[0]);
    EXPECT_EQ (page.getChosenSlot(), 0);
    EXPECT_EQ (changes.deliver(), 1);
}

TEST_F (Rendering, autoGenerateRendersOnceASecondAfterTheFirstOfSeveralEdits)
{
    kestra::ControlTimers::ManualClock clock;
    auto& page = open();
    const auto before = renderedFiles();

    page.autoGenerateToggle.triggerClick();
    pumpPending();
    ASSERT_TRUE (page.autoGenerateToggle.getToggleState());

    editRoom (3.2);
    clock.advance (200);
    editRoom (3.4);
    clock.advance (200);
    editRoom (3.6);
    clock.advance (599);
    pumpPending();
    EXPECT_FALSE (page.isBusy());
    EXPECT_FALSE (engine.isThreadRunning());

    EXPECT_EQ (renderedFilesSince (before).size(), 0);

    clock.advance (1);
    EXPECT_EQ (clock.now(), 1000);
    ASSERT_TRUE (waitUntil ([&] { return renderedFilesSince (before).size() == 1; }));
    ASSERT_TRUE (waitUntilIdle());

    clock.advance (3000);
    pumpPending();
    EXPECT_FALSE (page.isBusy());
    ASSERT_EQ (renderedFilesSince (before).size(), 1);

    // The render took the room as it was a second after the first edit.
    EXPECT_NEAR ((double) valueOf (engine.params, "room_x"), 3.6, 1.0e-4);

    // Without AUTO GENERATE, edits render nothing.
    page.autoGenerateToggle.triggerClick();
    pumpPending();
    editRoom (3.8);
    clock.advance (5000);
    pumpPending();
    EXPECT_FALSE (page.isBusy());
    EXPECT_EQ (renderedFilesSince (before).size(), 1);
}

TEST_F (Rendering, anEditStopsARunningRenderAndGenerateCannot)
{
    kestra::ControlTimers::ManualClock clock;
    makeSlowRoom (engine);
    auto& page = open();
    const auto before = renderedFiles();

    page.autoGenerateToggle.triggerClick();
    clickGenerate();
    ASSERT_TRUE (waitUntilRendering());

    // The progress bar shows 30 % with its marker sweeping.
    EXPECT_EQ (page.progressBar.progress, 1.0);
    clock.advance (100);
    EXPECT_NEAR (page.progressBar.progress, 0.3, 1.0e-9);
    const auto marker = page.progressBar.markerPosition;
    clock.advance (100);
    EXPECT_NEAR (page.progressBar.markerPosition - marker, 0.01, 1.0e-9);

    clickGenerate();
    page.generateButton.triggerClick();
    pumpPending();
    EXPECT_TRUE (engine.isThreadRunning());
    EXPECT_EQ (page.generateButton.getButtonText(), "STOP");

    vesk::test::finishWithin (120.0, "an edit stopping a render", [this] { editRoom (40.0); });
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_FALSE (page.isBusy());
    EXPECT_EQ (page.generateButton.getButtonText(), "GENERATE");
    EXPECT_EQ (engine.onRenderComplete, nullptr);

    // With AUTO GENERATE on the edited room renders a second later.
    EXPECT_TRUE (page.isTimerRunning (IRSpaceSimulator::autoGenerateTimerId));
    clock.advance (100);
    EXPECT_EQ (page.progressBar.progress, 1.0);

    page.autoGenerateToggle.triggerClick();
    pumpPending();
    page.stopTimer (IRSpaceSimulator::autoGenerateTimerId);
    EXPECT_EQ (renderedFilesSince (before).size(), 0);
}

TEST_F (Rendering, theFileHasTheRenderedChannelsAndRate)
{
    struct Case
    {
        bool stereo;
        double rate;
        int channels;
    };

    const Case cases[] { { false, 44100.0, 1 }, { true, 44100.0, 2 }, { true, 48000.0, 2 }, { false, 96000.0, 1 } };
    auto& page = open();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stereo ? "stereo at " : "mono at ") + juce::String (c.rate));
        makeQuickRoom (engine, c.stereo, c.rate);
        clickGenerate();
        ASSERT_TRUE (waitUntilIdle());

        const auto facts = readWav (page.getOutputFile());
        EXPECT_EQ (facts.channels, c.channels);
        EXPECT_EQ (facts.sampleRate, c.rate);
        EXPECT_EQ (facts.bits, 24);
        EXPECT_EQ (facts.length, engine.getOutputBuffer().getNumSamples());
    }
}

// The change message comes once the file is complete and closed: a listener finds the whole
// render in it. Every render gets a new file, and earlier ones stay as they were.
TEST_F (Rendering, eachRenderAnnouncesACompleteFileOfItsOwn)
{
    struct FileReader : juce::ChangeListener
    {
        explicit FileReader (IRSpaceSimulator& p) : page (p) { page.addChangeListener (this); }
        ~FileReader() override { page.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            files.add (page.getOutputFile());
            lengths.add (readWav (page.getOutputFile()).length);
        }

        IRSpaceSimulator& page;
        juce::Array<juce::File> files;
        juce::Array<juce::int64> lengths;
    };

    auto& page = open();
    FileReader reader (page);
    juce::Array<juce::MemoryBlock> contents;

    for (const auto roomX : { 3.0, 4.5 })
    {
        editRoom (roomX);
        clickGenerate();
        ASSERT_TRUE (waitUntilIdle());
        ASSERT_TRUE (waitUntil ([&] { return reader.files.size() == contents.size() + 1; }));

        EXPECT_EQ (reader.lengths.getLast(), engine.getOutputBuffer().getNumSamples());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (reader.files.getLast().loadFileAsData (bytes));
        contents.add (bytes);
    }

    EXPECT_NE (reader.files[0], reader.files[1]);
    EXPECT_EQ (reader.files[0].getParentDirectory(), reader.files[1].getParentDirectory());

    juce::MemoryBlock first;
    ASSERT_TRUE (reader.files[0].loadFileAsData (first));
    EXPECT_EQ (first, contents[0]);
}

// A completion still on its way when an edit stops its render must not end the next render.
TEST_F (Rendering, aLateCompletionOfAStoppedRenderIsIgnored)
{
    auto& page = open();
    const auto before = renderedFiles();

    clickGenerate();
    ASSERT_TRUE (waitUntilRendering());
    ASSERT_TRUE (engine.waitForThreadToExit (30000)); // done: its completion waits in the queue

    // An edit handed over before that completion ends the render on the page's side.
    page.roomEditor->stereoButton.setToggleState (false, juce::sendNotificationSync);
    page.roomEditor->dispatchPendingMessages();
    EXPECT_FALSE (page.isBusy());

    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());

    const auto written = renderedFilesSince (before);
    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (readWav (written[0]).channels, 1);
}

// A render whose work throws (memory running out for a large room, an error of the framework or
// of the standard library) ends in a message that gives the reason, with the page ready for the
// next render.
TEST_F (Rendering, aRenderThatFailsSaysWhyAndThePageIsReadyAgain)
{
    auto& page = open();
    ChangeCounter changes (page);
    const auto before = renderedFiles();

    for (const auto& c : vesk::test::thrownFailures())
    {
        SCOPED_TRACE (c.what);
        const auto told = interaction.messages.size();
        engine.onRenderStarting = c.fail;
        clickGenerate();
        ASSERT_TRUE (waitUntilIdle());

        ASSERT_EQ (interaction.messages.size(), told + 1);
        EXPECT_EQ (interaction.messages[told], juce::String ("Problem generating IR: The IR could not be rendered: ") + c.reason + ".");
        EXPECT_EQ (page.generateButton.getButtonText(), "GENERATE");
        EXPECT_EQ (page.progressBar.stage, IRSpaceSimulator::stageIdle);
        ASSERT_TRUE (engine.waitForThreadToExit (30000));
    }

    EXPECT_EQ (changes.deliver(), 0);
    EXPECT_EQ (renderedFilesSince (before).size(), 0);
    EXPECT_EQ (page.getOutputFile(), juce::File());

    engine.onRenderStarting = nullptr;
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (changes.deliver(), 1);
    EXPECT_EQ (renderedFilesSince (before).size(), 1);
}

TEST_F (Rendering, closingThePageDuringARenderStopsItPromptly)
{
    makeSlowRoom (engine);
    open();
    const auto before = renderedFiles();

    clickGenerate();
    ASSERT_TRUE (waitUntilRendering());

    vesk::test::finishWithin (120.0, "closing the page during a render", [this] { ownedPage.reset(); });
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_EQ (engine.onRenderComplete, nullptr);

    pumpPending();
    EXPECT_EQ (renderedFilesSince (before).size(), 0);
}
} // namespace spaceSimRenderTests
