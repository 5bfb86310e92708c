#include <gtest/gtest.h>

#include "generator/GeneratorRenderJob.h"
#include "GeneratorTestSupport.h"
#include "generator/RenderThreads.h"
#include "support/RefusedCalls.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace
{
using namespace vesk::test;
using Settings = GeneratorSettings;

/** Pumps the message loop until done() holds; false after a time-out that only a hang reaches. */
bool pumpUntil (const std::function<bool()>& done)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** A job whose announcements are collected. */
struct AnnouncedJob
{
    AnnouncedJob()
    {
        job.onFinished = [this] (const GeneratorRenderJob::Result& result) { results.push_back (result); };
    }

    /** Waits for the job to become idle and for what it announced to arrive. */
    void finish()
    {
        ASSERT_TRUE (pumpUntil ([this] { return ! job.isBusy(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    GeneratorRenderJob job;
    std::vector<GeneratorRenderJob::Result> results;
};

} // namespace

TEST (GeneratorRenderJob, rendersEachTimeIntoANewFileOfThePrivateTemporaryFolder)
{
    AnnouncedJob a;
    const Settings defaults;

    a.job.start (defaults);
    // Busy from the start on; a loaded machine may have ended the render on its thread already.
    EXPECT_TRUE (a.job.isBusy() || pumpUntil ([&a] { return ! a.results.empty(); }));
    a.finish();
    a.job.start (defaults);
    a.finish();

    ASSERT_EQ (a.results.size(), 2u);
    const auto first = a.results[0].file, second = a.results[1].file;
    ASSERT_TRUE (a.results[0].succeeded()) << a.results[0].error;
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), rendersFolder());
    EXPECT_EQ (a.job.getStage(), 10.0f);

    // The same settings give the same bytes, and the later render leaves the earlier file alone.
    const auto expected = expectedFile (defaults);
    EXPECT_EQ (contentOf (first), expected);
    EXPECT_EQ (contentOf (second), expected);

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (first.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 61133);
    EXPECT_FALSE (reader->usesFloatingPointData);
}

TEST (GeneratorRenderJob, twoJobsAtOnceNeverShareAFile)
{
    AnnouncedJob one, other;
    Settings a, b;
    a.seed = 1;
    b.seed = 2;

    one.job.start (a);
    other.job.start (b);
    one.finish();
    other.finish();

    ASSERT_EQ (one.results.size(), 1u);
    ASSERT_EQ (other.results.size(), 1u);
    EXPECT_NE (one.results[0].file, other.results[0].file);
    EXPECT_EQ (contentOf (one.results[0].file), expectedFile (a));
    EXPECT_EQ (contentOf (other.results[0].file), expectedFile (b));
}

TEST (GeneratorRenderJob, aStopDuringTheLatePartKeepsTheOldFile)
{
    ScopedTempFolder folder;
    const auto target = folder.get().getChildFile ("Chosen.wav");
    target.replaceWithText ("the previous render");

    AnnouncedJob a;
    a.job.start (longRender(), target);

    // The late part is nearly all of this render's work. The stage reads 10 until the render
    // starts; it is read once per look, since two reads may fall on either side of that start.
    const auto giveUp = juce::Time::getMillisecondCounter() + 30000;
    auto stageAtStop = a.job.getStage();

    while ((stageAtStop < 2.0f || stageAtStop == 10.0f) && juce::Time::getMillisecondCounter() < giveUp)
    {
        std::this_thread::yield();
        stageAtStop = a.job.getStage();
    }

    a.job.stop();
    a.finish();

    EXPECT_GE (stageAtStop, 2.0f);
    EXPECT_LT (stageAtStop, 5.0f) << "the late part was over before the stop";
    EXPECT_TRUE (a.results.empty()) << "a stopped render announces nothing";
    EXPECT_EQ (target.loadFileAsString(), "the previous render");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing left behind";
    EXPECT_EQ (a.job.getStage(), 10.0f);

    // The job renders again after a stop, and then replaces the file it was given.
    a.job.start (Settings(), target);
    a.finish();
    ASSERT_EQ (a.results.size(), 1u);
    EXPECT_EQ (a.results[0].file, target);
    EXPECT_EQ (contentOf (target), expectedFile (Settings()));
}

TEST (GeneratorRenderJob, aFailedWriteIsAnnouncedAndKeepsWhatWasThere)
{
    ScopedTempFolder folder;
    const auto target = folder.get().getChildFile ("Taken.wav");
    target.createDirectory();
    target.getChildFile ("inside").replaceWithText ("kept");

    AnnouncedJob a;
    a.job.start (Settings(), target);
    a.finish();

    ASSERT_EQ (a.results.size(), 1u);
    EXPECT_FALSE (a.results[0].succeeded());
    EXPECT_EQ (a.results[0].file, target);
    EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (GeneratorRenderJob, aNewStartReplacesTheRunningRender)
{
    AnnouncedJob a;
    Settings latest;
    latest.seed = 99;

    a.job.start (longRender());
    a.job.start (latest);
    a.finish();

    ASSERT_EQ (a.results.size(), 1u);
    EXPECT_EQ (contentOf (a.results[0].file), expectedFile (latest));
}

TEST (GeneratorRenderJob, settingsWithoutSamplesWriteAndAnnounceNothing)
{
    Settings silent;
    silent.set (Settings::erLength, 0.0f);
    silent.set (Settings::tailLength, 0.0f);
    const auto filesBefore = rendersFolder().getNumberOfChildFiles (juce::File::findFiles);

    AnnouncedJob a;
    a.job.start (silent);
    a.finish();

    EXPECT_TRUE (a.results.empty());
    EXPECT_EQ (rendersFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore);
}

TEST (GeneratorRenderJob, destroyingTheJobEndsARunningRenderPromptly)
{
    const auto filesBefore = rendersFolder().getNumberOfChildFiles (juce::File::findFiles);
    const auto started = juce::Time::getMillisecondCounter();

    {
        AnnouncedJob a;
        a.job.start (longRender());
        ASSERT_TRUE (pumpUntil ([&a]
                                {
                                    const auto stage = a.job.getStage();
                                    return stage >= 2.0f && stage < 10.0f;
                                }));
    }

    // Far below the render's own length.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 4000u);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rendersFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore);
}

// A render for which the system gives no thread (a process at its limit of threads) is told, and
// the job is idle again instead of waiting for ever; once threads can be had, it renders.
TEST (GeneratorRenderJob, aRenderThatGetsNoThreadIsToldAndLeavesTheJobIdle)
{
    AnnouncedJob a;

    if (! vesk::test::runWithCallsRefused ({ SYS_clone, SYS_clone3 }, EAGAIN, [&a] { a.job.start (Settings()); }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    EXPECT_FALSE (a.job.isBusy());
    a.finish();
    ASSERT_EQ (a.results.size(), 1u);
    EXPECT_FALSE (a.results[0].succeeded());
    EXPECT_EQ (a.results[0].error, RenderThreads::threadNotStarted());
    EXPECT_EQ (a.results[0].file, juce::File());

    a.job.start (Settings());
    a.finish();
    ASSERT_EQ (a.results.size(), 2u);
    EXPECT_TRUE (a.results[1].succeeded()) << a.results[1].error;
}
