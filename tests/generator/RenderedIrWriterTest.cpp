/*
 * Checks RenderedIrWriter, which encodes and writes a rendered response on its own thread and
 * reports the result through onFinished from the message loop. writeAndWait starts one write and
 * pumps that loop until the result arrives; the tests cover new files at each rate and channel
 * count, replacing a chosen target whole or not at all, a writer destroyed mid-encode that reports
 * nothing, and a write whose thread could not be started.
 */
#include <gtest/gtest.h>

#include "generator/RenderThreads.h"
#include "generator/RenderedIrWriter.h"
#include "support/RefusedCalls.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

// Writing rendered impulse responses off the message thread: the rate and channels written,
// the file's place, and what a failed or abandoned write leaves.

namespace
{
using vesk::test::ScopedTempFolder;

struct WavFacts
{
    unsigned int channels = 0, bits = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
};

std::optional<WavFacts> readWav (const juce::File& file)
{
    // The reader takes ownership of the released stream.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return std::nullopt;

    return WavFacts { reader->numChannels, reader->bitsPerSample, reader->sampleRate, reader->lengthInSamples };
}

/** Starts one write and pumps the message loop until its announcement. */
std::optional<RenderedIrWriter::Result> writeAndWait (RenderedIrWriter& writer, const juce::AudioBuffer<float>& audio, double rate,
                                                      const juce::File& folder, const juce::File& target)
{
    std::optional<RenderedIrWriter::Result> result;
    // Each call rebinds onFinished to its own local result, so a reused writer reports to the
    // current call.
    writer.onFinished = [&result] (const RenderedIrWriter::Result& r) { result = r; };
    writer.start (audio, rate, folder, target);

    // Up to 2000 rounds of 5 ms, about ten seconds, ending as soon as the result arrives.
    for (int i = 0; i < 2000 && ! result.has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return result;
}
} // namespace

TEST (RenderedIrWriter, writesTheRateAndChannelsItIsGivenToANewFileEachTime)
{
    struct Case
    {
        int channels;
        double rate;
    };

    const Case cases[] { { 1, 44100.0 }, { 2, 48000.0 }, { 2, 96000.0 }, { 1, 22050.0 } };
    ScopedTempFolder folder;
    RenderedIrWriter writer;
    juce::Array<juce::File> written;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.rate));
        const auto audio = vesk::test::makeNoise (c.channels, 3000, c.channels);
        const auto result = writeAndWait (writer, audio, c.rate, folder.get(), {});

        ASSERT_TRUE (result.has_value());
        ASSERT_TRUE (result->succeeded()) << result->error;
        EXPECT_EQ (result->file.getParentDirectory(), folder.get());
        EXPECT_TRUE (result->file.getFileName().startsWith ("VeskTempIR-"));
        // Each write must land in a file of its own, never reusing an earlier name.
        EXPECT_FALSE (written.contains (result->file));
        written.add (result->file);

        const auto facts = readWav (result->file);
        ASSERT_TRUE (facts.has_value());
        EXPECT_EQ (facts->channels, (unsigned int) c.channels);
        EXPECT_EQ (facts->sampleRate, c.rate);
        EXPECT_EQ (facts->bits, 24u);
        EXPECT_EQ (facts->length, 3000);
    }

    // Earlier files stay as they were written.
    for (const auto& file : written)
        EXPECT_TRUE (readWav (file).has_value());
}

TEST (RenderedIrWriter, aTargetIsReplacedWholeOrLeftAlone)
{
    ScopedTempFolder folder;
    RenderedIrWriter writer;
    const auto target = folder.get().getChildFile ("room.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous file"));

    const auto replaced = writeAndWait (writer, vesk::test::makeNoise (2, 500, 7), 44100.0, folder.get(), target);
    ASSERT_TRUE (replaced.has_value());
    EXPECT_TRUE (replaced->succeeded()) << replaced->error;
    EXPECT_EQ (replaced->file, target);
    ASSERT_TRUE (readWav (target).has_value());
    // 500 frames shows the target now holds the new audio, not the previous text.
    EXPECT_EQ (readWav (target)->length, 500);

    // A target the writer cannot create is reported, and nothing is left behind.
    const auto unreachable = folder.get().getChildFile ("missing").getChildFile ("room.wav");
    const auto failed = writeAndWait (writer, vesk::test::makeNoise (2, 500, 7), 44100.0, folder.get(), unreachable);
    ASSERT_TRUE (failed.has_value());
    EXPECT_FALSE (failed->succeeded());
    EXPECT_EQ (failed->file, unreachable);
    EXPECT_FALSE (unreachable.getParentDirectory().exists());
    // Only room.wav is visible; hidden files are not counted.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);
}

TEST (RenderedIrWriter, aWriterClosedWhileEncodingAnnouncesNothing)
{
    ScopedTempFolder folder;
    auto announced = false;

    // Four million silent frames keep the encode running while the writer goes out of scope;
    // finishWithin limits how long its destruction may take.
    vesk::test::finishWithin (20.0, "closing a writer", [&]
    {
        juce::AudioBuffer<float> longSilence (2, 4 * 1024 * 1024);
        longSilence.clear();

        RenderedIrWriter writer;
        writer.onFinished = [&announced] (const RenderedIrWriter::Result&) { announced = true; };
        writer.start (std::move (longSilence), 44100.0, folder.get(), {});
    });

    // Gives any announcement already queued on the message loop a chance to run before checking.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_FALSE (announced);
}

// A write for which the system gives no thread is told like any failed write, naming where it
// was to go; the next write goes through.
TEST (RenderedIrWriter, aWriteThatGetsNoThreadIsTold)
{
    ScopedTempFolder folder;
    RenderedIrWriter writer;
    std::optional<RenderedIrWriter::Result> result;
    writer.onFinished = [&result] (const RenderedIrWriter::Result& r) { result = r; };

    // Thread creation fails with EAGAIN while start runs; if the kernel won't install the filter,
    // the test is skipped.
    if (! vesk::test::runWithCallsRefused ({ SYS_clone, SYS_clone3 }, EAGAIN,
                                           [&] { writer.start (vesk::test::makeNoise (2, 500, 7), 44100.0, folder.get(), {}); }))
        GTEST_SKIP() << "the kernel refuses seccomp filters";

    EXPECT_FALSE (writer.isBusy());

    for (int i = 0; i < 2000 && ! result.has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->succeeded());
    EXPECT_EQ (result->error, RenderThreads::threadNotStarted());
    // With no target, the reported file is the folder the new file was meant to go to.
    EXPECT_EQ (result->file, folder.get());
    EXPECT_EQ (result->destination, RenderedIrFile::Destination::newFile);

    // Once calls are allowed again, the same writer starts and finishes a write normally.
    const auto next = writeAndWait (writer, vesk::test::makeNoise (2, 500, 7), 44100.0, folder.get(), {});
    ASSERT_TRUE (next.has_value());
    EXPECT_TRUE (next->succeeded()) << next->error;
}
