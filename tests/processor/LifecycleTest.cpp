#include "ProcessorTestHelpers.h"

#include "support/DesktopProbe.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace lifecycleTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** A slowly decaying stereo noise IR of the given length. */
juce::File writeLongIr (const juce::File& folder, const juce::String& name, double seconds)
{
    const auto length = (int) (seconds * rate);
    auto ir = vesk::test::makeNoise (2, length, 31);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::multiply (ir.getWritePointer (c), 0.2f, length);

    return vesk::test::writeWavFile (folder.getChildFile (name), ir, rate, 16);
}

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Destroys the processor and returns how long that took. The workers it waits for abort
    cooperatively, so a prompt end is a few hundredths of a second on an idle machine; what a
    test can tell from any load is an end that never comes (a worker that misses its exit
    check, a wake that is lost), which the watchdog names. On a machine shared by many test
    programs a prompt end has taken seconds: the figure is printed, not bounded. */
double timeDestruction (std::unique_ptr<Processor>& p, const char* during)
{
    const auto start = Clock::now();
    vesk::test::finishWithin (300.0, juce::String ("destroying a processor during ") + during, [&] { p.reset(); });
    return secondsSince (start);
}
} // namespace

TEST (ProcessorLifecycle, freshProcessorIsIdleWithEveryParameterAtItsDefault)
{
    Processor p;

    EXPECT_EQ (p.getParameters().size(), 121);
    EXPECT_EQ (p.convolutionModeCount, 6);

    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ (p.irHandOver.getState (s), IrHandOver::State::idle);
        EXPECT_TRUE (p.getIrPath (s).isEmpty());
        EXPECT_FALSE (p.previewActive[(size_t) s].load());
        EXPECT_FALSE (p.eqModulated[(size_t) s].load());
    }

    for (auto* parameter : p.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);

    // Unlinking before any link restores IR 2's own defaults.
    for (size_t i = 0; i < Processor::irLinkRows.size(); ++i)
        EXPECT_FLOAT_EQ (p.irLinkBackup[i], p.slotParameters[(size_t) Processor::irLinkRows[i]][1]->getDefaultValue())
            << p.slotParameters[(size_t) Processor::irLinkRows[i]][1]->getName (100);

    EXPECT_EQ (p.snapshots, juce::StringArray ({ "0", "0", "0", "0", "0", "0", "0", "0", "0", "0" }));
    EXPECT_EQ (p.currentSnapshot, -1);
    EXPECT_EQ (p.defaultGeneratorValues.size(), 26);
    EXPECT_EQ (p.currentPresetPath, "Default");
    EXPECT_FALSE (p.bypassRequested);
    EXPECT_EQ (p.irLinkEngaged, 0);
    ASSERT_NE (p.sharedData, nullptr);
    EXPECT_EQ (p.sharedData->backgroundImage().getWidth(), 2200);
    EXPECT_EQ (p.sharedData->backgroundImage().getHeight(), 1400);
}

TEST (ProcessorLifecycle, aProcessorStartsNoDesktopAndDecodesNoPicture)
{
    // A host scan or a validator pays for every instance it makes: what only the editor needs
    // waits for the editor. Checked in a process of its own, since other tests here may have
    // started the desktop or decoded a picture already.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            { const Processor p; }
            const Processor p;
            const auto desktop = vesk::test::desktopExists();
            const auto pictures = kestra::EmbeddedImages::numDecoded();
            std::fprintf (stderr, "desktop started: %d, pictures decoded: %d\n", desktop ? 1 : 0, pictures);
            vesk::test::exitFreshProcess (desktop || pictures > 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode (0), "desktop started: 0, pictures decoded: 0");
}

TEST (ProcessorLifecycle, processorsOfOneProcessShareOneBackgroundPicture)
{
    std::weak_ptr<SharedData> first;

    {
        Processor a;
        Processor b;
        EXPECT_EQ (a.sharedData, b.sharedData);
        first = a.sharedData;
    }

    EXPECT_TRUE (first.expired()) << "the picture dies with the last processor";

    Processor c;
    EXPECT_TRUE (c.sharedData->backgroundImage().isValid());
}

TEST (ProcessorLifecycle, sharedPictureSurvivesHoldersComingAndGoingOnManyThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> invalid { 0 };

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&invalid]
        {
            // Each round may be the one that lets the last holder go, or the one that decodes anew.
            for (int i = 0; i < 10; ++i)
            {
                const auto instance = SharedData::getInstance();

                if (instance == nullptr || ! instance->backgroundImage().isValid())
                    ++invalid;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (invalid.load(), 0);
}

//==============================================================================
// Each worker a processor owns is busy when the processor goes: the destruction asks each to
// stop, waits for it and only then frees what it uses.

TEST (ProcessorLifecycle, destructionDuringALargeIrLoadEndsPromptly)
{
    vesk::test::ScopedTempFolder folder;
    const auto path = writeLongIr (folder.get(), "long.wav", 20.0).getFullPathName();

    for (const auto waitMs : { 0, 5, 40 })
    {
        SCOPED_TRACE (waitMs);
        auto p = std::make_unique<Processor>();
        p->prepareToPlay (rate, blockSize);
        p->setIrPath (0, path);
        p->irLoaderThreads[0]->requestLoad();
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));

        const auto seconds = timeDestruction (p, "a large IR load");
        std::printf ("destroyed %d ms into a 20 s IR load in %.3f s\n", waitMs, seconds);
    }
}

TEST (ProcessorLifecycle, destructionDuringARebuildAndARoomRenderEndsPromptly)
{
    vesk::test::ScopedTempFolder folder;
    auto p = std::make_unique<Processor>();
    p->loadIrInAudioThread = true;
    p->prepareToPlay (rate, blockSize);
    p->setIrPath (0, writeLongIr (folder.get(), "long.wav", 10.0).getFullPathName());
    ASSERT_TRUE (p->loadIR (0, true).wasOk());

    // A pitch change rebuilds the whole IR on the engine's thread.
    vesk::test::setNormalised (*p, "Pitch 1", 0.8f);
    p->updateDSPParameters();
    p->applyDSPParameters();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // The blocks count the edit down and fade the old IR out; then only the engine's thread moves
    // the rebuild on, which a loaded machine may start late: wait for it, within a generous bound.
    const auto giveUpAt = Clock::now() + std::chrono::seconds (30);

    while (! p->engines[0]->isBusy() && Clock::now() < giveUpAt)
    {
        if (p->engines[0]->getEditState() == 2)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }

        block.clear();
        p->processBlock (block, midi);
    }

    EXPECT_TRUE (p->engines[0]->isBusy()) << "the rebuild did not start";

    p->roomSimulator->startThread();
    ASSERT_TRUE (p->roomSimulator->isThreadRunning());

    const auto seconds = timeDestruction (p, "a rebuild and a room render");
    std::printf ("destroyed during a rebuild and a room render in %.3f s\n", seconds);
}

TEST (ProcessorLifecycle, startUpPresetRequestsBothSlotsAndBecomesTheDefaults)
{
    vesk::test::ScopedTempFolder folder;
    const auto irA = writeLongIr (folder.get(), "a.wav", 0.1).getFullPathName();
    const auto irB = writeLongIr (folder.get(), "b.wav", 0.2).getFullPathName();

    juce::File startUpFile;

    {
        Processor source;
        vesk::test::setNormalised (source, "Gain 1", 0.3f);
        vesk::test::setChoice (source, "Convolution Mode", "MID/SIDE");
        source.setIrPath (0, irA);
        source.setIrPath (1, irB);
        startUpFile = source.getDefaultPresetFile();
        ASSERT_TRUE (source.getPresetXML (false)->writeTo (startUpFile));
    }

    // Every later processor of this test program would start from it too.
    const juce::ScopeGuard removeStartUpPreset { [&startUpFile] { startUpFile.deleteFile(); } };

    Processor p;

    for (int s = 0; s < 2; ++s)
        EXPECT_EQ (p.irHandOver.getState (s), IrHandOver::State::requested);

    EXPECT_EQ (p.getIrPath (0), irA);
    EXPECT_EQ (p.getIrPath (1), irB);
    EXPECT_EQ (p.currentPresetPath, startUpFile.getFullPathName());

    const auto* gain = vesk::test::parameterNamed (p, "Gain 1");
    EXPECT_NEAR (gain->getValue(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (gain->getDefaultValue(), 0.3f, 1.0e-6f);
    EXPECT_EQ (p.convolutionModeParameter->getCurrentValueAsText(), "MID/SIDE");
    EXPECT_EQ (p.convolutionModeParameter->getDefaultValue(), p.convolutionModeParameter->getValue());
    EXPECT_EQ (p.requestedSnapshot.load(), -1);
}

TEST (ProcessorLifecycle, theNotifierAndTheSpectroscopeFeedsWaitForAnEditor)
{
    vesk::test::ScopedTempFolder data;
    const vesk::test::ScopedEnvironment dataHome ("XDG_DATA_HOME", data.get().getFullPathName());

    Processor p;
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    // Nothing starts a check: no request, no notices, not even the news folder.
    EXPECT_FALSE (p.notifier.isFetching());
    EXPECT_EQ (p.notifier.getNumNotifications(), 0);
    EXPECT_EQ (p.notifier.getNumUnread(), 0);
    EXPECT_FALSE (data.get().getChildFile ("Merrowvale/Temp/News").exists());

    // The feeds collect only for a running display, at the rate the host prepared.
    for (auto& feed : p.spectroscopeFeeds)
    {
        EXPECT_FALSE (feed.isDisplayRunning());
        EXPECT_EQ (feed.getSampleRate(), rate);
    }
}
} // namespace lifecycleTests
