/*
 * Tests the IR export's two entry points: render returns the processed buffer or nothing, and run
 * writes a file and reports its status, problem, clip count and sample count. The tests cover
 * range and silence trimming, clipping, normalisation, load-gain compensation, formats and bit
 * depths, refusals, permissions, stopping, rate conversion and free-name numbering. ExportFixture
 * builds default options for each test: 48 kHz in and out, 32-bit WAV, no compensation, and a
 * target in a temporary folder. Each test changes only the fields it examines. RecordingMonitor
 * stands in for the export's monitor: it records every stage reached and answers stop polls, so
 * tests can check stage order and cancellation.
 */
#include "OptionsPageTestSupport.h"
#include "library/IrExport.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
namespace IrExport = vesk::library::IrExport;
using vesk::test::readAudioFile;

/** Counts the stages and asks to stop once a given stage is reached. */
struct RecordingMonitor : IrExport::Monitor
{
    // 0 turns off stopping by stage; any positive value stops at the first poll after that stage
    // or a later one has been recorded.
    int stopAtStage = 0;
    int stopAfterPolls = -1; // stop at this many polls, or never
    int polls = 0;
    std::vector<int> stages;

    // Counts the poll before comparing, so with stopAfterPolls = 8 the first eight polls return
    // false and the ninth returns true.
    bool shouldStop() override
    {
        ++polls;
        // The empty check keeps back() from being called before any stage has been reached.
        return (stopAtStage > 0 && ! stages.empty() && stages.back() >= stopAtStage)
               || (stopAfterPolls >= 0 && polls > stopAfterPolls);
    }

    // Stages are appended in the order the export reports them, which is what the stage-order test
    // compares against { 1 … 7 }.
    void reachedStage (int stage) override { stages.push_back (stage); }
};

// Builds a buffer as long as the list and writes the same values, in order, on every channel.
std::shared_ptr<const juce::AudioBuffer<float>> samplesOf (std::initializer_list<float> values, int numChannels = 1)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, (int) values.size());

    for (int c = 0; c < numChannels; ++c)
    {
        int i = 0;
        for (auto v : values)
            buffer->setSample (c, i++, v);
    }

    return buffer;
}

/** Samples 0, 1, 2, ... of length, divided by 1000, on every channel. */
std::shared_ptr<const juce::AudioBuffer<float>> ramp (int length, int numChannels = 2)
{
    // Each sample's value is its index / 1000, so a read-back value shows which source sample
    // landed there: in ramp (1000), sample 999 is 0.999.
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            buffer->setSample (c, i, (float) i / 1000.0f);

    return buffer;
}

struct ExportFixture : ::testing::Test
{
    vesk::test::ScopedTempFolder folder;
    RecordingMonitor monitor;

    // The in and out rates are equal, so range and clip tests can expect the source length
    // unchanged. Tests that need other rates, formats or depths overwrite the fields afterwards.
    IrExport::Options optionsFor (std::shared_ptr<const juce::AudioBuffer<float>> source, const juce::String& name = "out")
    {
        IrExport::Options options;
        options.source = std::move (source);
        options.sourceSampleRate = 48000.0;
        options.sampleRate = 48000.0;
        options.bitDepth = 32;
        options.format = IrExport::wav;
        options.compensateLoadGain = false;
        // The formats test still expects the written file's extension to follow the chosen format,
        // although this name always ends in .wav.
        options.target = folder.get().getChildFile (name + ".wav");
        return options;
    }

    // Flags a failed render as a test failure but returns an empty buffer, so the caller's size
    // checks fail instead of dereferencing an empty optional.
    juce::AudioBuffer<float> rendered (const IrExport::Options& options)
    {
        auto result = IrExport::render (options, monitor);
        EXPECT_TRUE (result.has_value());
        return result.has_value() ? *result : juce::AudioBuffer<float>();
    }

    /** An existing target with text in it, to see whether anything touched it. */
    juce::File existingTarget (const juce::String& fileName)
    {
        // The "keep me" text lets a test tell afterwards whether the export replaced, changed or
        // left the file.
        const auto file = folder.get().getChildFile (fileName);
        file.replaceWithText ("keep me");
        return file;
    }
};
} // namespace

TEST_F (ExportFixture, rangeKeepsTheSamplesBetweenStartAndEnd)
{
    struct Case { juce::int64 start, end; int expectedFirst, expectedLength; };
    // The range is half-open, and swapped ends are put in order. For example, 100..50 becomes
    // 50..100, giving 50 samples from 0.050 to 0.099. With 900..5000, the end is limited to 1000,
    // giving 100 samples. With -20..10, the start becomes 0, giving 10 samples.
    const Case cases[] { { 100, 50, 50, 50 },       // swapped: samples 50-99
                         { 50, 100, 50, 50 },
                         { 900, 5000, 900, 100 },   // the end is limited to the IR
                         { -20, 10, 0, 10 },         // and the start to 0
                         { 0, 1000, 0, 1000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " .. " + juce::String (c.end));
        auto options = optionsFor (ramp (1000));
        options.overrideRange = true;
        options.rangeStart = c.start;
        options.rangeEnd = c.end;

        const auto out = rendered (options);
        ASSERT_EQ (out.getNumSamples(), c.expectedLength);
        // Checks channel 1 because ramp fills two channels, and the range must apply to the right
        // channel as well.
        EXPECT_FLOAT_EQ (out.getSample (1, 0), (float) c.expectedFirst / 1000.0f);
        EXPECT_FLOAT_EQ (out.getSample (1, c.expectedLength - 1), (float) (c.expectedFirst + c.expectedLength - 1) / 1000.0f);
    }
}

TEST_F (ExportFixture, silenceTrimKeepsEverySampleUpToTheLastAudibleOnePlusFiveMilliseconds)
{
    // 5 ms at 48 kHz = 240 samples of pad. The threshold is -81 dBFS on any channel.
    struct Case { int length, lastLoud, loudChannel, expected; };
    // The kept length is lastLoud + 1 + 240. For 5000 that is 5241. For 9900 it would be 10141,
    // which is cut to the 10000 samples there are. For 3 it is 244. With nothing loud, the result
    // is empty.
    const Case cases[] { { 10000, 5000, 0, 5241 },
                         { 10000, 5000, 1, 5241 },    // the right channel alone counts too
                         { 10000, 9900, 0, 10000 },   // the pad stops at the end
                         { 10000, 3, 0, 244 },        // a short IR is not emptied
                         { 10000, -1, 0, 0 } };       // nothing audible: nothing left

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("last loud sample " + juce::String (c.lastLoud) + " on channel " + juce::String (c.loudChannel));
        auto source = std::make_shared<juce::AudioBuffer<float>> (2, c.length);
        source->clear();

        // Fills the left channel just under the threshold so that every sample there counts as
        // silence; the right channel stays at zero.
        for (int i = 0; i < c.length; ++i)
            source->setSample (0, i, IrExport::silenceThreshold * 0.99f); // just below: silence

        if (c.lastLoud >= 0)
            source->setSample (c.loudChannel, c.lastLoud, -IrExport::silenceThreshold);

        auto options = optionsFor (source);
        options.trimSilence = true;
        EXPECT_EQ (rendered (options).getNumSamples(), c.expected);
    }
}

TEST_F (ExportFixture, clipModesAndNormalisationShapeTheSamples)
{
    struct Case { int clip; bool normalise; std::vector<float> expected; };
    // Soft clip is tanh of each sample (0.7615942 is tanh (1)). Normalisation scales the peak,
    // here the -3.0 sample, to 0.9885531, so every sample is multiplied by 0.9885531 / 3. A clip
    // value of 0 behaves like clipOff.
    const Case cases[] {
        { IrExport::clipOff, false, { 1.5f, -3.0f, 1.0f, 0.25f } },
        { IrExport::hardClip, false, { 1.0f, -1.0f, 1.0f, 0.25f } },
        { IrExport::softClip, false, { std::tanh (1.5f), std::tanh (-3.0f), 0.7615942f, std::tanh (0.25f) } },
        { 0, false, { 1.5f, -3.0f, 1.0f, 0.25f } }, // no clip chosen: nothing clipped
        { IrExport::clipOff, true, { 0.5f * 0.9885531f, -0.9885531f, 0.9885531f / 3.0f, 0.25f * 0.9885531f / 3.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("clip " + juce::String (c.clip) + (c.normalise ? ", normalised" : ""));
        auto options = optionsFor (samplesOf ({ 1.5f, -3.0f, 1.0f, 0.25f }));
        options.clip = c.clip;
        options.normalise = c.normalise;
        const auto out = rendered (options);

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (out.getSample (0, i), c.expected[(size_t) i], 1.0e-7f) << "sample " << i;
    }

    // A silent source, normalised, must come out with magnitude 0 rather than being scaled by a
    // peak of zero.
    auto silent = optionsFor (samplesOf ({ 0.0f, 0.0f }));
    silent.normalise = true;
    EXPECT_EQ (rendered (silent).getMagnitude (0, 2), 0.0f);
}

TEST_F (ExportFixture, samplesBeyondFullScaleAreCountedWhereTheFileHoldsIntegers)
{
    // Two samples beyond full scale; full scale itself is no clip.
    struct Case { int format, bits, clip; bool normalise; juce::int64 expected; };
    // The source has 1.5 and -3.0 beyond full scale, while exactly ±1.0 is not counted. 32-bit
    // float WAV keeps them, so the count is 0. FLAC at 32 bits is written as 24-bit integers, so
    // they count. Any clip mode or normalisation brings them in range first, so the count is 0.
    const Case cases[] { { IrExport::wav, 16, IrExport::clipOff, false, 2 },
                         { IrExport::wav, 24, IrExport::clipOff, false, 2 },
                         { IrExport::aiff, 24, IrExport::clipOff, false, 2 },
                         { IrExport::flac, 32, IrExport::clipOff, false, 2 }, // written as 24-bit integers
                         { IrExport::wav, 32, IrExport::clipOff, false, 0 },  // floating point keeps them
                         { IrExport::wav, 16, IrExport::hardClip, false, 0 },
                         { IrExport::wav, 16, IrExport::softClip, false, 0 },
                         { IrExport::wav, 16, IrExport::clipOff, true, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (IrExport::extensionFor (c.format) + " " + juce::String (c.bits) + " bits, clip " + juce::String (c.clip)
                      + (c.normalise ? ", normalised" : ""));
        auto options = optionsFor (samplesOf ({ 1.5f, -3.0f, 0.5f, 1.0f, -1.0f }), "beyond");
        options.format = c.format;
        options.bitDepth = c.bits;
        options.clip = c.clip;
        options.normalise = c.normalise;

        const auto result = IrExport::run (options, monitor);
        ASSERT_TRUE (result.wasWritten()) << result.problem.message;
        EXPECT_EQ (result.clippedSamples, c.expected);
        // The clipping note must mention the count exactly when samples were lost and say nothing
        // about it otherwise.
        EXPECT_EQ (result.clippingNote().contains ("2 samples lay beyond full scale"), c.expected == 2) << result.clippingNote();
    }
}

TEST_F (ExportFixture, gainCompensationUndoesTheLoadGain)
{
    // Compensation divides by the load gain: 0.5 / 0.25 = 2.0 and -0.25 / 0.25 = -1.0. Without
    // compensation, the samples pass through as they are.
    auto options = optionsFor (samplesOf ({ 0.5f, -0.25f }));
    options.loadGain = 0.25;
    options.compensateLoadGain = true;
    const auto out = rendered (options);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 2.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 1), -1.0f);

    options.compensateLoadGain = false;
    EXPECT_FLOAT_EQ (rendered (options).getSample (0, 0), 0.5f);
}

TEST_F (ExportFixture, formatsAndDepthsAreWrittenAsTheFileSays)
{
    struct Case { int format, bits; juce::String extension, formatName; int bitsInFile; bool floatingPoint; };
    // Only 32-bit WAV is written as floating point. A FLAC asked for 32 bits is read back as
    // 24-bit integers.
    const Case cases[] { { IrExport::wav, 16, ".wav", "WAV file", 16, false },
                         { IrExport::wav, 24, ".wav", "WAV file", 24, false },
                         { IrExport::wav, 32, ".wav", "WAV file", 32, true },
                         { IrExport::aiff, 16, ".aiff", "AIFF file", 16, false },
                         { IrExport::aiff, 24, ".aiff", "AIFF file", 24, false },
                         { IrExport::flac, 16, ".flac", "FLAC file", 16, false },
                         { IrExport::flac, 24, ".flac", "FLAC file", 24, false },
                         { IrExport::flac, 32, ".flac", "FLAC file", 24, false } }; // FLAC holds at most 24

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension + " " + juce::String (c.bits));
        auto options = optionsFor (ramp (500), "depth" + juce::String (c.bits));
        options.format = c.format;
        options.bitDepth = c.bits;
        options.sampleRate = 44100.0;

        const auto result = IrExport::run (options, monitor);
        ASSERT_TRUE (result.wasWritten()) << result.problem.message;
        EXPECT_EQ (result.file.getFileExtension(), c.extension);

        const auto read = readAudioFile (result.file);
        ASSERT_TRUE (read.opened);
        EXPECT_EQ (read.formatName, c.formatName);
        EXPECT_EQ (read.bitsPerSample, c.bitsInFile);
        EXPECT_EQ (read.floatingPoint, c.floatingPoint);
        EXPECT_EQ (read.sampleRate, 44100.0);
        EXPECT_EQ (read.audio.getNumChannels(), 2);
        EXPECT_EQ (read.audio.getNumSamples(), result.numSamples);
        // 500 × 44100 / 48000 = 459.375, rounded up to 460; the file read back must hold the same
        // count.
        EXPECT_EQ (result.numSamples, 460); // 500 x 44.1 / 48 = 459.4, rounded up
    }
}

TEST_F (ExportFixture, refusalsAndFailuresLeaveAnExistingTargetAlone)
{
    struct Case
    {
        juce::String name;
        std::function<void (IrExport::Options&)> change;
        juce::String messagePart;
    };

    // The base options (24-bit AIFF, a 100-sample ramp) would export fine, so each case's single
    // change is what triggers the refusal or failure.
    const Case cases[] {
        { "AIFF at 32 bits", [] (auto& o) { o.format = IrExport::aiff; o.bitDepth = 32; }, "AIFF files hold 16 or 24 bits" },
        { "no sample rate", [] (auto& o) { o.sampleRate = 0.0; }, "Choose a sample rate" },
        { "no format", [] (auto& o) { o.format = IrExport::noFormat; }, "Choose a file format" },
        { "no bit depth", [] (auto& o) { o.bitDepth = 0; }, "Choose a bit depth" },
        { "no IR", [] (auto& o) { o.source = nullptr; }, "no impulse response" },
        { "an empty range", [] (auto& o) { o.overrideRange = true; o.rangeStart = o.rangeEnd = 7; }, "leaves no samples" },
        { "an IR that is all silence, trimmed", [] (auto& o) { o.source = samplesOf ({ 0.0f, 0.0f }); o.trimSilence = true; },
          "leaves no samples" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = existingTarget (c.name + ".aiff");
        auto options = optionsFor (ramp (100));
        options.target = target;
        options.format = IrExport::aiff;
        options.bitDepth = 24;
        c.change (options);

        const auto result = IrExport::run (options, monitor);
        EXPECT_EQ (result.status, IrExport::Result::Status::failed);
        EXPECT_EQ (result.problem.title, "Problem exporting IR");
        EXPECT_TRUE (result.problem.message.contains (c.messagePart)) << result.problem.message;
        EXPECT_EQ (target.loadFileAsString(), "keep me");
        // One file in the folder means the target alone: no temporary or partial file is left
        // beside it after a failure.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no file left beside it";
        target.deleteFile();
    }
}

TEST_F (ExportFixture, aTargetThatCannotBeWrittenIsReportedAndNoPartFileStays)
{
    auto options = optionsFor (ramp (100));
    // The parent folder does not exist; the export must fail and must not create it.
    options.target = folder.get().getChildFile ("missing folder").getChildFile ("out.wav");
    const auto result = IrExport::run (options, monitor);

    EXPECT_EQ (result.status, IrExport::Result::Status::failed);
    // The message names the target's path, at least its last two parts.
    EXPECT_TRUE (result.problem.message.contains ("missing folder/out.wav")) << result.problem.message;
    EXPECT_FALSE (folder.get().getChildFile ("missing folder").exists());
}

TEST_F (ExportFixture, anExistingTargetIsReplacedWholeNeverAppendedTo)
{
    const auto target = existingTarget ("out.wav");
    auto options = optionsFor (ramp (300));
    options.target = target;

    // The 300-sample ramp replaces the text completely: its last sample reads back as 0.299, and
    // no second file appears.
    ASSERT_TRUE (IrExport::run (options, monitor).wasWritten());
    const auto read = readAudioFile (target);
    ASSERT_TRUE (read.opened);
    EXPECT_EQ (read.audio.getNumSamples(), 300);
    EXPECT_FLOAT_EQ (read.audio.getSample (0, 299), 0.299f);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

// Exporting over a file keeps who may read it: a private file stays private.
TEST_F (ExportFixture, anExportOverAPrivateFileLeavesItPrivate)
{
    const auto target = existingTarget ("private.wav");
    // POSIX mode 0600 gives owner read and write only; the export must carry this mode over to the
    // replaced file.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    auto options = optionsFor (ramp (300));
    options.target = target;

    ASSERT_TRUE (IrExport::run (options, monitor).wasWritten());
    EXPECT_TRUE (readAudioFile (target).opened);

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The 07777 mask keeps the permission bits plus setuid, setgid and sticky, dropping the
    // file-type bits.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}

TEST_F (ExportFixture, stagesRiseInOrderAndAStopAtAnyStepWritesNothing)
{
    auto options = optionsFor (ramp (5000));
    options.sampleRate = 44100.0;
    ASSERT_TRUE (IrExport::run (options, monitor).wasWritten());
    // A full export at another rate reports all seven stages in rising order.
    EXPECT_EQ (monitor.stages, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7 }));

    // For each stage, the monitor asks to stop at the first poll after that stage. The run must
    // end as stopped, write no target, and report no stage beyond the one the stop was asked at.
    for (int stopAt = IrExport::started; stopAt <= IrExport::normalised; ++stopAt)
    {
        SCOPED_TRACE ("stop at stage " + juce::String (stopAt));
        RecordingMonitor stopping;
        stopping.stopAtStage = stopAt;
        options.target = folder.get().getChildFile ("stopped" + juce::String (stopAt) + ".wav");

        EXPECT_EQ (IrExport::run (options, stopping).status, IrExport::Result::Status::stopped);
        EXPECT_FALSE (options.target.exists());
        EXPECT_EQ (stopping.stages.back(), stopAt);
    }
}

TEST_F (ExportFixture, anotherRateIsBandLimitedKeepsTimesAndFollowsTheLevelRule)
{
    using namespace vesk::test;
    // Wraps a buffer in a shared pointer to const, the type the options' source takes.
    const auto share = [] (juce::AudioBuffer<float> buffer) { return std::make_shared<const juce::AudioBuffer<float>> (std::move (buffer)); };

    const auto convert = [&] (std::shared_ptr<const juce::AudioBuffer<float>> source, double from, double to)
    {
        auto options = optionsFor (std::move (source));
        options.sourceSampleRate = from;
        options.sampleRate = to;
        return rendered (options);
    };

    // Lengths: the source's times the ratio of the rates, rounded up.
    struct Length { int length; double from, to; int expected; };

    // 96000 × 44100 / 48000 = 88200. 96000 × 4 = 384000. 100 × 44100 / 96000 = 45.94, rounded up
    // to 46. A single sample stays one sample.
    for (const auto& c : { Length { 96000, 48000.0, 44100.0, 88200 }, Length { 96000, 48000.0, 192000.0, 384000 },
                           Length { 100, 96000.0, 44100.0, 46 }, Length { 1, 48000.0, 44100.0, 1 } })
    {
        juce::AudioBuffer<float> silence (2, c.length);
        silence.clear();
        const auto out = convert (share (silence), c.from, c.to);
        EXPECT_EQ (out.getNumSamples(), c.expected) << c.length << " at " << c.from << " -> " << c.to;
        EXPECT_EQ (out.getNumChannels(), 2);
    }

    // A tone above the new Nyquist frequency is removed, not folded back (30 kHz at 96 kHz would
    // land on 14.1 kHz at 44.1 kHz, 23.2 kHz on 20.9 kHz); one in the band keeps its level, scaled
    // by 96 / 44.1 as the engine scales a file of another rate.
    const auto inBand = convert (share (makeTone (10000.0, 96000.0, 48000)), 96000.0, 44100.0);
    // The in-band tone's amplitude, divided by the 96000 / 44100 scale, must come out at 0 dB
    // within 0.01.
    EXPECT_NEAR (decibels (toneAmplitude (inBand, 0, 10000.0, 44100.0) / (96000.0 / 44100.0)), 0.0, 0.01);

    for (const auto toneHz : { 30000.0, 23200.0 })
    {
        const auto above = convert (share (makeTone (toneHz, 96000.0, 48000)), 96000.0, 44100.0);
        // Anything left of a tone above 22.05 kHz must be at least 100 dB below the in-band tone's
        // RMS.
        EXPECT_LE (decibels (rms (above, 0) / rms (inBand, 0)), -100.0) << toneHz;
    }

    // Upsampled, a 20 kHz tone at 44.1 kHz leaves no image at 24.1 kHz.
    const auto upsampled = convert (share (makeTone (20000.0, 44100.0, 22050)), 44100.0, 96000.0);
    EXPECT_LE (decibels (toneAmplitude (upsampled, 0, 24100.0, 96000.0) / toneAmplitude (upsampled, 0, 20000.0, 96000.0)), -100.0);

    // Times stay: a unit impulse at sample 0 peaks at sample 0, and an impulse at 20 ms at 20 ms,
    // where its response sums to what the source's did (the level at low frequencies).
    for (const auto to : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (to);
        juce::AudioBuffer<float> impulses (1, 48000);
        impulses.clear();
        impulses.setSample (0, 0, 1.0f);
        impulses.setSample (0, 960, 0.5f);
        const auto out = convert (share (impulses), 48000.0, to);
        EXPECT_EQ (peakIndex (out, 0), 0);

        // 20 ms is 882 samples at 44.1 kHz, 1920 at 96 kHz and 3840 at 192 kHz.
        const auto at20ms = (int) (0.02 * to);
        // The search starts halfway to the 20 ms point so that the stronger impulse at sample 0
        // cannot be taken as the peak.
        juce::AudioBuffer<float> later (1, out.getNumSamples() - at20ms / 2);
        later.copyFrom (0, 0, out, 0, at20ms / 2, later.getNumSamples());
        EXPECT_EQ (peakIndex (later, 0) + at20ms / 2, at20ms);

        double sum = 0.0;
        // Summing from halfway onward collects only the second impulse's response, whose sum must
        // stay 0.5 at every target rate.
        for (int i = at20ms / 2; i < out.getNumSamples(); ++i)
            sum += out.getSample (0, i);

        EXPECT_NEAR (sum, 0.5, 1.0e-4);
    }

    // A stop request ends a long conversion.
    RecordingMonitor stopping;
    // Nine polls end the run, and 30 s at 192 kHz is 5,760,000 samples. render must poll during
    // the conversion and return nothing. Fewer than 50 polls shows that it stops soon after being
    // asked.
    stopping.stopAfterPolls = 8;
    auto options = optionsFor (share (makeTone (1000.0, 192000.0, 192000 * 30)));
    options.sourceSampleRate = 192000.0;
    options.sampleRate = 44100.0;
    EXPECT_FALSE (IrExport::render (options, stopping).has_value());
    EXPECT_LT (stopping.polls, 50);
}

TEST_F (ExportFixture, aFreeNameCountsOnInBrackets)
{
    const auto& dir = folder.get();

    // These existing files fix which numbered names are taken, so the cases below show how the
    // next free number is found.
    for (const auto* name : { "Hall.wav", "Hall (2).wav", "Hall (4).wav", "Room (7).flac", "Plate (x).wav", "Plate (x) (2).wav" })
        dir.getChildFile (name).create();

    struct Case { const char* name; const char* expected; };
    // Hall.wav is taken and so is (2), so the result is (3). An existing number counts on from
    // itself: (4) gives (5). "(x)" is not a number, so the whole name is the stem, and since "(2)"
    // is taken the result is "(3)". A free name is returned unchanged.
    const Case cases[] { { "Hall.wav", "Hall (3).wav" },          // (2) is taken
                         { "Hall (2).wav", "Hall (3).wav" },
                         { "Hall (4).wav", "Hall (5).wav" },
                         { "Room (7).flac", "Room (8).flac" },
                         { "Plate (x).wav", "Plate (x) (3).wav" }, // not a number: the whole name is the stem
                         { "Spring.wav", "Spring.wav" } };         // free: the name itself

    for (const auto& c : cases)
        EXPECT_EQ (IrExport::nextFreeName (dir.getChildFile (c.name)).getFileName(), c.expected) << c.name;
}
