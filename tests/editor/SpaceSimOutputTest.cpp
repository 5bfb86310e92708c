#include "generator/IRSpaceSimulator.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/ChangeCounter.h"
#include "support/TestHelpers.h"

#include "RefusingDrive.h"
#include "SpaceSimPageFixture.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace spaceSimOutputTests
{
// Where the SPACE SIM page puts a render: a typed or chosen file only with consent, failures
// reported with the old file kept, and a result that a slot loads and plays.

namespace
{
using namespace vesk::test::spacesim;
using vesk::test::ChangeCounter;
using vesk::test::RefusingDrive;
using vesk::test::ScopedTempFolder;
using vesk::test::refusingDriveCases;

struct Output : ::testing::Test, PageFixture
{
    ScopedTempFolder folder;

    /** As a person types: the field tells of the change a moment later. */
    void type (const juce::String& text)
    {
        ownedPage->outputPathEditor.setText (text, true);
        pumpPending();
    }

    bool isWav (const juce::File& file) const { return file.loadFileAsString().startsWith ("RIFF"); }
};
} // namespace

TEST_F (Output, aTypedFileIsReplacedOnlyWithConsent)
{
    auto& page = open();
    ChangeCounter changes (page);
    const auto target = folder.get().getChildFile ("my room.wav");
    ASSERT_TRUE (target.replaceWithText ("someone's file"));
    type (target.getFullPathName());
    EXPECT_EQ (page.getTargetFile(), target);

    // Refused: nothing renders and the file stays.
    interaction.answerOk = false;
    clickGenerate();
    pumpPending();
    EXPECT_EQ (interaction.questions.size(), 1);
    EXPECT_TRUE (interaction.questions[0].startsWith ("Overwrite: "));
    EXPECT_FALSE (page.isBusy());
    EXPECT_FALSE (engine.isThreadRunning());
    EXPECT_EQ (target.loadFileAsString(), "someone's file");

    // Agreed: the render replaces it.
    interaction.answerOk = true;
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (interaction.questions.size(), 2);
    EXPECT_TRUE (isWav (target));
    EXPECT_EQ (page.getOutputFile(), target);
    EXPECT_EQ (changes.deliver(), 1);

    // The page's own earlier render is replaced without asking again.
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (interaction.questions.size(), 2);
    EXPECT_EQ (changes.deliver(), 2);

    // A file chosen in the save dialog was agreed to there.
    const auto chosen = folder.get().getChildFile ("chosen");
    ASSERT_TRUE (chosen.replaceWithText ("old"));
    page.outputFileChosen (chosen);
    EXPECT_EQ (page.outputPathEditor.getText(), chosen.getFullPathName());
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (interaction.questions.size(), 2);
    EXPECT_TRUE (isWav (chosen)) << "a name without extension is used as it is";
    EXPECT_TRUE (interaction.messages.isEmpty());
}

TEST_F (Output, aPathThatCannotBeUsedIsReportedAndKeepsTheLastFile)
{
    auto& page = open();
    ChangeCounter changes (page);

    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    const auto previous = page.getOutputFile();
    ASSERT_TRUE (previous.existsAsFile());
    EXPECT_EQ (changes.deliver(), 1);

    // A relative name is refused before anything renders.
    type ("room.wav");
    EXPECT_EQ (page.getTargetFile(), juce::File());
    clickGenerate();
    pumpPending();
    EXPECT_FALSE (page.isBusy());
    ASSERT_EQ (interaction.messages.size(), 1);
    EXPECT_TRUE (interaction.messages[0].startsWith ("Problem generating IR: "));

    // A folder that does not exist: the render runs, the write fails and says so.
    const auto unreachable = folder.get().getChildFile ("missing").getChildFile ("room.wav");
    type (unreachable.getFullPathName());
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_EQ (interaction.messages.size(), 2);
    EXPECT_TRUE (interaction.messages[1].startsWith ("Problem writing IR file: "));
    EXPECT_TRUE (interaction.messages[1].contains (unreachable.getFullPathName()));
    EXPECT_FALSE (unreachable.exists());
    EXPECT_EQ (page.getOutputFile(), previous);
    EXPECT_TRUE (previous.existsAsFile());
    EXPECT_EQ (changes.deliver(), 1);

    // An empty field goes back to a new file per render.
    type ("  ");
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_NE (page.getOutputFile(), previous);
    EXPECT_EQ (page.getOutputFile().getParentDirectory(), previous.getParentDirectory());
    EXPECT_EQ (changes.deliver(), 2);
}

// A drive that refuses the rendered file (full, or read-only), whether a typed file or the renders
// folder is on it: the message names the file, or the folder, and gives the system's reason in one
// sentence; the page keeps its last file and is ready for the next render.
TEST_F (Output, aDriveThatRefusesTheFileIsToldAndThePageIsReadyAgain)
{
    auto& page = open();
    ChangeCounter changes (page);
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    const auto previous = page.getOutputFile();
    ASSERT_EQ (changes.deliver(), 1);

    for (const auto& c : refusingDriveCases())
    {
        SCOPED_TRACE (c.describe());
        const RefusingDrive drive (c, folder.get());

        if (! drive.isReady())
            GTEST_SKIP() << "no drive can be mounted here";

        const auto target = drive.fileNamed ("room.wav");
        type (c.typedFile ? target.getFullPathName() : juce::String());

        const auto told = interaction.messages.size();
        clickGenerate();
        ASSERT_TRUE (waitUntilIdle());
        ASSERT_EQ (interaction.messages.size(), told + 1);
        drive.expectTold (interaction.messages[told], "Problem writing IR file: ", target);
        drive.expectNothingLeft();

        EXPECT_EQ (page.generateButton.getButtonText(), "GENERATE");
        EXPECT_EQ (page.getOutputFile(), previous);
        EXPECT_EQ (changes.deliver(), 1);
    }

    // A drive that takes it gets the next render.
    type ({});
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_NE (page.getOutputFile(), previous);
    EXPECT_TRUE (page.getOutputFile().existsAsFile());
    EXPECT_EQ (changes.deliver(), 2);
}

// Without a file of the person's, each render goes to a new file of its own in the renders folder
// (not the temporary folder: projects name these files), and the output field shows its path as
// the GENERATOR page's does, which does not make it the next render's target.
TEST_F (Output, theFieldShowsWhereEachNewRenderWent)
{
    auto& page = open();
    kestra::GlobalSettings store;
    juce::Array<juce::File> written;

    for (int i = 0; i < 2; ++i)
    {
        clickGenerate();
        ASSERT_TRUE (waitUntilIdle());
        const auto file = page.getOutputFile();
        written.add (file);

        EXPECT_EQ (file.getParentDirectory(), kestra::getRendersFolder (store));
        EXPECT_EQ (page.getOutputDestination(), RenderedIrFile::Destination::newFile);
        EXPECT_EQ (page.outputPathEditor.getText(), file.getFullPathName());
        EXPECT_EQ (page.getTargetFile(), juce::File());
    }

    EXPECT_NE (written[0], written[1]);
    EXPECT_TRUE (interaction.questions.isEmpty());

    // A typed file is the person's: it stays in the field and is no render of the page's own.
    const auto target = folder.get().getChildFile ("mine.wav");
    type (target.getFullPathName());
    clickGenerate();
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (page.getOutputFile(), target);
    EXPECT_EQ (page.getOutputDestination(), RenderedIrFile::Destination::givenFile);
    EXPECT_EQ (page.outputPathEditor.getText(), target.getFullPathName());
}

// The window's part, done here: on the page's change message it loads the file into the chosen
// slot through the processor's IR swap.
TEST (SpaceSimInSlot, aRenderedRoomLoadsIntoSlotOneAndIsHeard)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;

    VeskConvolver2AudioProcessor processor;
    auto& engine = *processor.roomSimulator;
    ASSERT_TRUE (waitUntil ([&engine] { return ! engine.isTimerRunning(); })); // the start-up room has settled

    PageFixture fixture (&engine);
    auto& page = fixture.open();
    ChangeCounter changes (page);

    fixture.clickGenerate();
    ASSERT_TRUE (waitUntil ([&] { return changes.deliver() == 1; }));
    ASSERT_EQ (page.getChosenSlot(), 0);
    processor.requestIRSwap (page.getChosenSlot(), page.getOutputFile().getFullPathName(), true);

    processor.loadIrInAudioThread = true;
    processor.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int guard = 0; guard < 4000 && (! processor.irHandOver.isIdle (0) || ! processor.engines[0]->isReady()); ++guard)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    ASSERT_EQ (processor.irHandOver.getState (0), IrHandOver::State::idle);
    ASSERT_TRUE (processor.engines[0]->isReady());
    EXPECT_EQ (processor.getLoadedIrPath (0), page.getOutputFile().getFullPathName());

    // An impulse, then silence: the room's reverberation follows the dry click.
    const int numBlocks = 80;
    auto peak = 0.0f;
    auto tailEnergy = 0.0;
    auto finite = true;

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();

        if (b == 0)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, 0, 0.5f);

        processor.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = block.getSample (c, i);
                finite = finite && std::isfinite (sample);
                peak = juce::jmax (peak, std::abs (sample));

                if (b * blockSize + i > 2000)
                    tailEnergy += (double) sample * sample;
            }
    }

    EXPECT_TRUE (finite);
    EXPECT_GT (tailEnergy, 1.0e-6);
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 4.0f);
}
} // namespace spaceSimOutputTests
