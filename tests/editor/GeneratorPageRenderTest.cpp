/*
 * Tests drive the GENERATOR page through the GeneratorPage fixture: clicks and typing reach the
 * page at once, and the page's timers move only when the test advances the manual clock. Advancing
 * by refreshIntervalMs lets the button text and progress bar catch up with the render, and
 * advancing by requestDelayMs lets a requested render start. finishRender then waits for the
 * render thread and dispatches its outcome. Results are read from the file's bytes against
 * expectedFile, from the ChangeCounter's running total of announcements, and from the questions
 * and problems the fake person recorded.
 */
#include "GeneratorPageFixture.h"
#include "RefusingDrive.h"

#include "generator/GeneratorTestSupport.h"
#include "support/ThrownFailures.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The GENERATOR page's renders: GENERATE and STOP, AUTO GENERATE, where the file goes, when the
// page asks first, and what the window hears.

namespace
{
using namespace vesk::test;

/** Sets the controls to longRender(). */
void makeRenderLong (GeneratorPage& g)
{
    // A render long enough that it is still running when a test reaches its late part and then
    // stops or changes it.
    g.page->getParameters().setFrom (longRender());
}

/** Pumps until the page's bar shows the render inside its late part. */
bool reachLatePart (GeneratorPage& g)
{
    // Returns false if the late part is not reached before pumpUntil's 30000 limit, so callers
    // wrap it in ASSERT_TRUE.
    return pumpUntil (
        [&g]
        {
            // Each try moves the clock first, because the bar takes the render's stage only on a
            // page timer, and that timer runs only on the manual clock.
            g.clock.advance (IRGenerator::refreshIntervalMs);
            return g.page->progressBar.stage >= 2.0 && g.page->progressBar.stage < 5.0;
        },
        30000);
}

/** A page that renders into a file of the test's folder. */
struct TypedFile : GeneratorPage
{
    TypedFile()
    {
        // The file is only named here and is not created; a test that wants the page to use it
        // calls typeTarget before generate.
        target = folder.get().getChildFile ("My IR.wav");
    }

    void typeTarget() { type (page->outputPathEditor, target.getFullPathName()); }

    // A failed ASSERT_TRUE in this helper returns only from the helper, so the calling test
    // carries on and its own checks then fail.
    void generate()
    {
        clickGenerate();
        passRequestDelay();
        ASSERT_TRUE (finishRender());
    }

    ScopedTempFolder folder;
    juce::File target;
};
} // namespace

TEST (GeneratorPageRender, generateWritesTheShownSettingsToANewFileAndAnnouncesIt)
{
    GeneratorPage g;
    auto& page = *g.page;

    g.clickGenerate();
    EXPECT_EQ (page.generateButton.getButtonText(), "STOP");
    // The click only schedules the render; the delay is counted from the click, because
    // clickGenerate moves the clock before clicking.
    EXPECT_FALSE (page.isRendering()) << "the start waits for the request's delay";
    // One millisecond short of the delay nothing starts, and the last millisecond starts the
    // render, so both ends of the delay are checked.
    g.clock.advance (IRGenerator::requestDelayMs - 1);
    EXPECT_FALSE (page.isRendering());
    g.clock.advance (1);
    EXPECT_TRUE (renderStarted (page, *g.changes));
    ASSERT_TRUE (g.finishRender());

    // deliver returns the running total, so 1 here and 2 after the second render mean one
    // announcement for each render.
    EXPECT_EQ (g.changes->deliver(), 1);
    const auto first = page.outputFile;
    EXPECT_EQ (first.getParentDirectory(), rendersFolder());
    EXPECT_EQ (page.outputPathEditor.getText(), first.getFullPathName());
    EXPECT_EQ (contentOf (first), expectedFile (page.getSettings()));

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (first.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    // The expected length is written as the sum of its three parts.
    EXPECT_EQ (reader->lengthInSamples, 2205 + 2205 + 56723);

    // The button text and the bar change only on the next refresh tick after the render ends.
    g.clock.advance (IRGenerator::refreshIntervalMs);
    EXPECT_EQ (page.generateButton.getButtonText(), "GENERATE");
    EXPECT_EQ (page.progressBar.progress, 1.0) << "the bar hides when the render is done";

    // The same seed, parameters and STEREO again: a file of its own with the same bytes.
    g.clickGenerate();
    g.passRequestDelay();
    ASSERT_TRUE (g.finishRender());
    EXPECT_EQ (g.changes->deliver(), 2);
    EXPECT_NE (page.outputFile, first);
    EXPECT_EQ (contentOf (page.outputFile), contentOf (first));
    EXPECT_TRUE (g.person->problems.isEmpty()) << g.person->problems.joinIntoString ("\n");
}

TEST (GeneratorPageRender, withoutALoadToggleTheFileIsWrittenButNotAnnounced)
{
    GeneratorPage g;
    auto values = g.page->getParameterValues();
    // With both the load toggle and STEREO off, the render still writes a file, but nothing is
    // announced and the file has one channel.
    values.set (GeneratorSettings::loadIr1Entry, 0.0f);
    values.set (GeneratorSettings::stereoEntry, 0.0f);
    g.page->setParameterValues (values);

    g.clickGenerate();
    g.passRequestDelay();
    ASSERT_TRUE (g.finishRender());

    EXPECT_EQ (g.changes->deliver(), 0);
    ASSERT_TRUE (g.page->outputFile.existsAsFile());
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (g.page->outputFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u) << "STEREO off";
}

// A render no slot was given is nobody's: the page's next render takes its place. One a slot was
// given stays for the slot's owner to decide.
TEST (GeneratorPageRender, rendersNoSlotWasGivenReplaceEachOther)
{
    GeneratorPage g;
    auto& page = *g.page;
    const auto setLoadToggle = [&page] (bool on)
    {
        auto values = page.getParameterValues();
        values.set (GeneratorSettings::loadIr1Entry, on ? 1.0f : 0.0f);
        // IR 2's toggle is kept off so that IR 1's toggle alone decides whether a slot is given.
        values.set (GeneratorSettings::loadIr2Entry, 0.0f);
        page.setParameterValues (values);
    };

    const auto render = [&g]
    {
        g.clickGenerate();
        g.passRequestDelay();
        EXPECT_TRUE (g.finishRender());
        EXPECT_EQ (g.page->outputDestination, RenderedIrFile::Destination::newFile);
        return g.page->outputFile;
    };

    struct Step { bool loadToggle; int announced; };
    // The announced counts are running totals: only the fourth render, with its toggle on, adds
    // one.
    const Step steps[] { { false, 0 }, { false, 0 }, { false, 0 }, { true, 1 }, { false, 1 }, { false, 1 } };
    juce::Array<juce::File> files;

    for (const auto& step : steps)
    {
        setLoadToggle (step.loadToggle);
        files.add (render());
        EXPECT_EQ (g.changes->deliver(), step.announced);
    }

    // Each render without a slot is deleted when the next render replaces it. For example, render
    // 2 is gone after render 3, render 3 stays because a slot was given, and render 5 stays only
    // because nothing replaced it.
    const bool expectedOnDisk[] { false, false, false, true, false, true };

    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ (files[i].existsAsFile(), expectedOnDisk[i]) << "render " << i;

    EXPECT_EQ (page.outputPathEditor.getText(), files.getLast().getFullPathName());
    EXPECT_TRUE (g.person->problems.isEmpty()) << g.person->problems.joinIntoString ("\n");
}

TEST (GeneratorPageRender, aSecondClickWithinTheDelayLeavesThePendingStart)
{
    GeneratorPage g;
    g.clickGenerate();
    // After the first click at one refresh interval and the second at two, advancing by the delay
    // minus one interval lands exactly on the first click's deadline. A render starting then shows
    // that the second click neither cancelled nor restarted the pending start.
    g.clickGenerate(); // reads STOP, but nothing runs yet
    EXPECT_EQ (g.page->generateButton.getButtonText(), "STOP");
    g.clock.advance (IRGenerator::requestDelayMs - IRGenerator::refreshIntervalMs);
    EXPECT_TRUE (renderStarted (*g.page, *g.changes));
    ASSERT_TRUE (g.finishRender());
    EXPECT_EQ (g.changes->deliver(), 1);
}

TEST (GeneratorPageRender, stopDuringTheLatePartKeepsTheFileAndAnnouncesNothing)
{
    TypedFile g;
    g.typeTarget();
    // A first, completed render fills the target, so the stopped render can be checked against
    // bytes that are already there.
    g.generate();
    ASSERT_EQ (g.changes->deliver(), 1);
    const auto before = contentOf (g.target);
    ASSERT_FALSE (before.isEmpty());

    makeRenderLong (g);
    g.clickGenerate();
    g.passRequestDelay();
    ASSERT_TRUE (reachLatePart (g));
    ASSERT_EQ (g.page->generateButton.getButtonText(), "STOP");
    // The second click, while the button reads STOP, stops the render.
    g.clickGenerate();

    ASSERT_TRUE (g.finishRender());
    EXPECT_EQ (g.changes->deliver(), 1);
    // The stopped render leaves the earlier file's bytes, adds no announcement and leaves no other
    // file in the folder.
    EXPECT_EQ (contentOf (g.target), before);
    EXPECT_EQ (g.page->outputFile, g.target);
    EXPECT_TRUE (g.person->problems.isEmpty());
    EXPECT_EQ (g.target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no partial file is left beside it";

    g.clock.advance (IRGenerator::refreshIntervalMs);
    EXPECT_EQ (g.page->generateButton.getButtonText(), "GENERATE");
}

TEST (GeneratorPageRender, aParameterChangeStopsTheRenderAndWithAutoGenerateStartsAnother)
{
    GeneratorPage g;
    makeRenderLong (g);
    g.clickGenerate();
    g.passRequestDelay();
    ASSERT_TRUE (reachLatePart (g));

    // AUTO GENERATE off: the change stops the render, and nothing new starts.
    g.turn (GeneratorSettings::erDensity, 0.25);
    ASSERT_TRUE (g.finishRender());
    g.passRequestDelay();
    EXPECT_FALSE (g.page->isRendering());
    EXPECT_EQ (g.changes->deliver(), 0);

    // AUTO GENERATE on: every change asks for a render 500 ms later.
    g.parameter (GeneratorSettings::tailLength).setValue (0.3f);
    GeneratorPage::click (g.page->autoGenerateToggle);
    g.turn (GeneratorSettings::tailGain, 0.5);
    // With AUTO GENERATE on, the pending request already shows STOP before any render runs.
    EXPECT_EQ (g.page->generateButton.getButtonText(), "STOP");
    g.passRequestDelay();
    EXPECT_TRUE (renderStarted (*g.page, *g.changes));
    ASSERT_TRUE (g.finishRender());
    ASSERT_EQ (g.changes->deliver(), 1);
    const auto first = g.page->outputFile;
    EXPECT_EQ (contentOf (first), expectedFile (g.page->getSettings()));

    // "Room EQ" is kept and saved, but changes no sample.
    g.page->roomBox.setSelectedId (4, juce::sendNotificationSync);
    g.passRequestDelay();
    ASSERT_TRUE (g.finishRender());
    ASSERT_EQ (g.changes->deliver(), 2);
    EXPECT_NE (g.page->outputFile, first);
    EXPECT_EQ (contentOf (g.page->outputFile), contentOf (first));

    // A seed edit renders anew too.
    GeneratorPage::type (g.page->seedEditor, "42");
    g.passRequestDelay();
    ASSERT_TRUE (g.finishRender());
    EXPECT_EQ (g.changes->deliver(), 3);
    EXPECT_NE (contentOf (g.page->outputFile), contentOf (first));
}

TEST (GeneratorPageRender, anExistingTypedFileIsReplacedOnlyOnceThePersonAgrees)
{
    TypedFile g;
    const juce::String kept ("not an IR of the page");
    ASSERT_TRUE (g.target.replaceWithText (kept));
    g.typeTarget();

    // The Cancel round goes first: no render starts, so finishRender returns at once and the kept
    // text survives. The OK round then adds a second question and renders over the file.
    for (const auto answer : { false, true })
    {
        SCOPED_TRACE (answer ? "OK" : "Cancel");
        g.clickGenerate();
        g.passRequestDelay();
        EXPECT_FALSE (g.page->isRendering()) << "nothing starts before the answer";
        ASSERT_EQ (g.person->questions.size(), answer ? 2u : 1u);
        const auto& question = g.person->questions.back();
        EXPECT_EQ (question.title, "Overwrite");
        EXPECT_TRUE (question.text.contains (g.target.getFullPathName()));
        EXPECT_EQ (g.target.loadFileAsString(), kept);

        // The render starts only from this answer, not from the request's delay.
        question.answer (answer);
        ASSERT_TRUE (g.finishRender());
    }

    EXPECT_EQ (g.changes->deliver(), 1);
    EXPECT_EQ (g.page->outputFile, g.target);
    EXPECT_EQ (contentOf (g.target), expectedFile (g.page->getSettings()));

    // The page's own render is replaced without asking again.
    g.turn (GeneratorSettings::tailGain, 0.2);
    g.generate();
    EXPECT_EQ (g.person->questions.size(), 2u);
    EXPECT_EQ (g.changes->deliver(), 2);
    EXPECT_EQ (contentOf (g.target), expectedFile (g.page->getSettings()));
}

TEST (GeneratorPageRender, aNewTypedFileOrAChosenOneNeedsNoQuestion)
{
    TypedFile g;
    g.typeTarget();
    g.generate();
    // A typed path to a file that does not yet exist renders without a question.
    EXPECT_TRUE (g.person->questions.empty());
    EXPECT_EQ (g.page->outputFile, g.target);
    EXPECT_EQ (g.page->outputDestination, RenderedIrFile::Destination::givenFile) << "the person's file is never deleted";
    EXPECT_EQ (contentOf (g.target), expectedFile (g.page->getSettings()));

    // The chooser asks before it returns an existing file.
    const auto chosen = g.folder.get().getChildFile ("chosen.wav");
    ASSERT_TRUE (chosen.replaceWithText ("old"));
    g.person->fileToChoose = chosen;
    GeneratorPage::click (g.page->browseButton);
    // The chooser opens in the presets folder from the global settings.
    ASSERT_EQ (g.person->chooserFolders.size(), 1);
    kestra::GlobalSettings store;
    EXPECT_EQ (g.person->chooserFolders[0], kestra::getPresetsFolder (store));
    EXPECT_EQ (g.page->outputPathEditor.getText(), chosen.getFullPathName());

    g.generate();
    // A file returned by the chooser is written without the page asking, even though it already
    // existed.
    EXPECT_TRUE (g.person->questions.empty());
    EXPECT_EQ (g.page->outputFile, chosen);
    EXPECT_EQ (contentOf (chosen), expectedFile (g.page->getSettings()));

    // A cancelled choice leaves the path alone.
    g.person->fileToChoose = juce::File();
    GeneratorPage::click (g.page->browseButton);
    EXPECT_EQ (g.page->outputPathEditor.getText(), chosen.getFullPathName());

    // An emptied path goes back to files of the page's own.
    GeneratorPage::type (g.page->outputPathEditor, "");
    g.generate();
    // With the path emptied, the page writes a new file of its own in the renders folder again.
    EXPECT_EQ (g.page->outputFile.getParentDirectory(), rendersFolder());
}

TEST (GeneratorPageRender, pathsThatCannotBeWrittenAreReported)
{
    TypedFile g;
    const auto cwdBefore = juce::File::getCurrentWorkingDirectory().findChildFiles (juce::File::findFiles, false).size();

    // A relative path is reported before any render starts, and nothing appears in the working
    // directory.
    GeneratorPage::type (g.page->outputPathEditor, "relative.wav");
    g.clickGenerate();
    g.passRequestDelay();
    EXPECT_FALSE (g.page->isRendering());
    ASSERT_EQ (g.person->problems.size(), 1);
    EXPECT_TRUE (g.person->problems[0].startsWith ("Problem generating IR: ")) << g.person->problems[0];
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().findChildFiles (juce::File::findFiles, false).size(), cwdBefore);

    // The parent folder does not exist; the render is reported, the folder is not created and
    // outputFile stays empty.
    const auto missingFolder = g.folder.get().getChildFile ("missing").getChildFile ("x.wav");
    GeneratorPage::type (g.page->outputPathEditor, missingFolder.getFullPathName());
    g.generate();
    EXPECT_EQ (g.person->problems.size(), 2);
    EXPECT_EQ (g.changes->deliver(), 0);
    EXPECT_EQ (g.page->outputFile, juce::File());
    EXPECT_FALSE (missingFolder.exists());
}

// A render whose work throws (memory running out, an error of the framework or of the standard
// library) ends in a message that gives the reason, with the page ready for the next render.
TEST (GeneratorPageRender, aRenderThatFailsSaysWhyAndThePageIsReadyAgain)
{
    GeneratorPage g;
    auto& page = *g.page;
    const auto filesBefore = rendersFolder().getNumberOfChildFiles (juce::File::findFiles);

    const auto render = [&g]
    {
        g.clickGenerate();
        g.passRequestDelay();
        ASSERT_TRUE (g.finishRender());
        g.clock.advance (IRGenerator::refreshIntervalMs);
        EXPECT_EQ (g.page->generateButton.getButtonText(), "GENERATE");
        EXPECT_EQ (g.page->progressBar.progress, 1.0);
    };

    for (const auto& c : thrownFailures())
    {
        SCOPED_TRACE (c.what);
        const auto told = g.person->problems.size();
        // Each case's fail hook throws as the render starts; the message must carry that case's
        // reason.
        page.getRenderJob().onRenderStarting = c.fail;
        render();

        ASSERT_EQ (g.person->problems.size(), told + 1);
        EXPECT_EQ (g.person->problems[told], juce::String ("Problem generating IR: The IR could not be rendered: ") + c.reason + ".");
    }

    // None of the failed renders announced anything or left a file in the renders folder.
    EXPECT_EQ (g.changes->deliver(), 0);
    EXPECT_EQ (page.outputFile, juce::File());
    EXPECT_EQ (rendersFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore);

    // With the hook cleared, the same page renders and announces normally, which shows that a
    // failure leaves it ready.
    page.getRenderJob().onRenderStarting = nullptr;
    render();
    EXPECT_EQ (g.changes->deliver(), 1);
    EXPECT_EQ (contentOf (page.outputFile), expectedFile (page.getSettings()));
}

// A drive that refuses the rendered file (full, or read-only), whether a typed file or the renders
// folder is on it: the message names the file, or the folder, and gives the system's reason in one
// sentence; nothing is announced and the page is ready again.
TEST (GeneratorPageRender, aDriveThatRefusesTheFileIsToldAndThePageIsReadyAgain)
{
    ScopedTempFolder folder;

    for (const auto& c : refusingDriveCases())
    {
        SCOPED_TRACE (c.describe());
        const RefusingDrive drive (c, folder.get());

        // GTEST_SKIP here skips the whole test, including any cases not yet run.
        if (! drive.isReady())
            GTEST_SKIP() << "no drive can be mounted here";

        const auto target = drive.fileNamed ("generated.wav");

        // A page made now: its render thread starts after the drive is there, and so sees it.
        GeneratorPage g;

        // Cases without a typed file render to the renders folder, which the drive case places on
        // the refusing drive.
        if (c.typedFile)
            GeneratorPage::type (g.page->outputPathEditor, target.getFullPathName());

        g.clickGenerate();
        g.passRequestDelay();
        ASSERT_TRUE (g.finishRender());

        ASSERT_EQ (g.person->problems.size(), 1);
        // The problem must name the file, or the folder, and give the system's reason as checked
        // by the drive case.
        drive.expectTold (g.person->problems[0], "Problem generating IR: ", target);
        drive.expectNothingLeft();

        g.clock.advance (IRGenerator::refreshIntervalMs);
        EXPECT_EQ (g.page->generateButton.getButtonText(), "GENERATE");
        EXPECT_EQ (g.changes->deliver(), 0);
        EXPECT_EQ (g.page->outputFile, juce::File());
    }
}

TEST (GeneratorPageRender, twoPagesRenderingAtOnceNeverShareAFile)
{
    GeneratorPage g;
    // The other page takes ownership of its person, so its questions and problems are not checked.
    auto otherPerson = std::make_unique<FakeGeneratorPerson>();
    IRGenerator other (std::move (otherPerson));
    other.setBounds (0, 0, IRGenerator::designWidth, IRGenerator::designHeight);
    ChangeCounter otherChanges (other);

    // A different seed gives the other page different settings, and so different expected bytes.
    GeneratorPage::type (other.seedEditor, "1");
    g.clickGenerate();
    GeneratorPage::click (other.generateButton);
    // This one pass of the request delay is expected to start both pages' renders.
    g.passRequestDelay();
    EXPECT_TRUE (renderStarted (*g.page, *g.changes));
    EXPECT_TRUE (renderStarted (other, otherChanges));
    ASSERT_TRUE (g.finishRender());
    // The other page has no fixture, so finishRender's wait and dispatch are done by hand.
    ASSERT_TRUE (pumpUntil ([&other] { return ! other.isRendering(); }, 30000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (g.changes->deliver(), 1);
    EXPECT_EQ (otherChanges.deliver(), 1);
    // The two renders ran at once, yet each wrote its own file, and each file matches its own
    // page's settings.
    EXPECT_NE (g.page->outputFile, other.outputFile);
    EXPECT_EQ (contentOf (g.page->outputFile), expectedFile (g.page->getSettings()));
    EXPECT_EQ (contentOf (other.outputFile), expectedFile (other.getSettings()));
}
