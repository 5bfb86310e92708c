/*
 * Drives the IR export page against a real processor, with a FakeInteraction that records the
 * message boxes, questions, file choices and folders shown. Each test loads an IR into a slot and
 * sets the page's boxes and toggles, either through choose or through the toggles' own
 * notifications. It then starts an export with exportClicked and pumps the message loop until the
 * page's worker thread has ended and lastResult is set. The written file is read back and checked
 * for length, rate, depth and samples; for a refused, failed or stopped export, the test checks
 * what the interaction was told and what was left on disk. The frequency-response and convolution
 * helpers compare an exported IR, once reloaded, with the slot it came from. Setting stagePauseMs
 * high keeps the thread at a stage so a test can change things or press STOP mid-export, and
 * notify lets it go on.
 */
#include "OptionsPageTestSupport.h"
#include "library/Export.h"
#include "support/FailingConversions.h"
#include "support/FakeOpener.h"
#include "support/HeldThreads.h"
#include "toolkit/ShownText.h"

#include <gtest/gtest.h>

#include <complex>
#include <map>

namespace
{
namespace IrExport = vesk::library::IrExport;
using vesk::test::FakeInteraction;
using vesk::test::readAudioFile;
using Processor = VeskConvolver2AudioProcessor;

bool pumpUntil (const std::function<bool()>& condition)
{
    // At most 2000 rounds of 5 ms, so about ten seconds, before giving up; the condition is
    // checked once more so a late success still counts.
    for (int i = 0; i < 2000 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return condition();
}

struct ExportPageFixture : ::testing::Test, vesk::test::ProcessorFixture
{
    // Shared with the page in makePage, so every message, question and choice the page makes is
    // seen here.
    std::shared_ptr<FakeInteraction> interaction = std::make_shared<FakeInteraction>();
    std::unique_ptr<Export> page;
    // Lies inside the fixture's temporary folder, so files written here go away with it.
    juce::File exportFolder = folder.get().getChildFile ("Exports");

    ExportPageFixture()
    {
        // The export settings are placed on the processor before makePage builds the page.
        exportFolder.createDirectory();
        processor->exportFile = exportFolder.getChildFile ("Exported.wav");
        processor->exportSampleRate = rate;
        // 32 bits means floating point, per the page's own clipping message, so samples beyond 1
        // survive unless a test picks fewer bits.
        processor->exportBitRate = 32;
        processor->exportAutoGain = false;
        makePage();
    }

    // Destroys the page in the body, before any member or base is destroyed, so its end runs while
    // the processor it was made with and the interaction still exist.
    ~ExportPageFixture() override { page = nullptr; }

    void makePage()
    {
        page = std::make_unique<Export> (*processor);
        page->interaction = interaction;
        // No pause between stages unless a test raises it; tests set 60000 to hold the thread and
        // then notify it.
        page->stagePauseMs = 0;
        // Fixed bounds so the colour test can probe known points, such as (1000, 240) and (1015,
        // 103), inside the page.
        page->setBounds (0, 0, 1079, 254);
    }

    void choose (kestra::KestraBox& box, int id)
    {
        // The box is set silently and the handler is called directly, so the page reacts once and
        // synchronously before the test goes on.
        box.setSelectedId (id, juce::dontSendNotification);
        page->comboBoxChanged (&box);
    }

    /** EXPORT, then waits until the export has ended and been reported. */
    IrExport::Result exportNow()
    {
        // Cleared first so the wait below can't be satisfied by the previous export's result.
        page->lastResult.reset();
        page->exportClicked();
        // Needs both conditions: a result posted while the thread is still winding down would not
        // yet count as ended.
        EXPECT_TRUE (pumpUntil ([this] { return ! page->isThreadRunning() && page->lastResult.has_value(); }));
        // On a timeout a default Result comes back, so the caller's wasWritten assertion fails
        // rather than the test touching an empty optional.
        return page->lastResult.value_or (IrExport::Result {});
    }

    juce::File existing (const juce::String& name)
    {
        const auto file = exportFolder.getChildFile (name);
        // The known content lets tests prove a refused or failed export left the file untouched.
        file.replaceWithText ("keep me");
        return file;
    }

    // Counts files only, not folders; for example, a leftover temporary file would raise it from 1
    // to 2.
    int filesInExportFolder() const { return exportFolder.getNumberOfChildFiles (juce::File::findFiles, "*"); }
};

/** The response's value at a frequency, H(f) = sum h[n] e^(-j 2 pi f n / rate), channel 0. */
std::complex<double> responseAt (const juce::AudioBuffer<float>& ir, double frequency, double sampleRate)
{
    // Worked example: at frequency = sampleRate / 4, step is -pi/2, so sample n is rotated by -90
    // degrees times n before being summed.
    std::complex<double> sum;
    const auto step = -juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int n = 0; n < ir.getNumSamples(); ++n)
        sum += (double) ir.getSample (0, n) * std::polar (1.0, step * (double) n);

    return sum;
}

/** The slot's output for the same noise, block by block, both channels one after the other. */
std::vector<float> convolveNoise (kestra::ConvolverEngine& engine, int numBlocks, int blockSize)
{
    // Seed 9 gives the same noise on every call, so outputs from two slots can be compared sample
    // by sample.
    const auto noise = vesk::test::makeNoise (2, numBlocks * blockSize, 9);
    // Reused for each block; with a blockSize of 64, block b copies samples 64b to 64b + 63 of
    // each channel.
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> out;

    engine.serveResetRequest();

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, noise, c, b * blockSize, blockSize);

        // The process is in place: the block's two write pointers are both input and output.
        EXPECT_TRUE (engine.convolve (block.getWritePointer (0), block.getWritePointer (1), blockSize, nullptr));

        // The layout is per block, channel 0's samples then channel 1's; with blockSize 64,
        // out[0..63] is block 0 left and out[64..127] is block 0 right.
        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);
    }

    return out;
}

/** Samples a file holds at full scale: at the largest or smallest integer its depth holds (read
    back as 1 - 2^(1 - bits) and -1); for floating-point files, samples beyond 1. */
int samplesAtFullScale (const vesk::test::ReadFile& file)
{
    // Worked example: 16 bits gives 1 - 2^-15 = 32767/32768, the largest positive 16-bit value
    // read back, so both that and -1 count. For float files, only magnitudes strictly above 1
    // count.
    const auto largest = file.floatingPoint ? 1.0f : 1.0f - std::ldexp (1.0f, 1 - file.bitsPerSample);
    auto count = 0;

    for (int c = 0; c < file.audio.getNumChannels(); ++c)
        for (int i = 0; i < file.audio.getNumSamples(); ++i)
            count += (file.floatingPoint ? std::abs (file.audio.getSample (c, i)) > largest
                                         : std::abs (file.audio.getSample (c, i)) >= largest) ? 1 : 0;

    return count;
}

double relativeRmsDifference (const std::vector<float>& reference, const std::vector<float>& other)
{
    double difference = 0.0, energy = 0.0;

    for (size_t i = 0; i < reference.size(); ++i)
    {
        difference += std::pow ((double) reference[i] - (double) other[i], 2.0);
        energy += (double) reference[i] * (double) reference[i];
    }

    return std::sqrt (difference / energy);
}
} // namespace

TEST_F (ExportPageFixture, aTwoSecondIrOfA48kHzHostExportsAtEveryRate)
{
    // 96000 samples make two seconds at the 48 kHz host rate the test name gives; the processed
    // length must match before any export.
    loadIr (0, vesk::test::makeNoise (2, 96000, 1), "two seconds");
    ASSERT_EQ (engine (0).getProcessedLength(), 96000);

    struct Case { int rate, expectedSamples; };
    // The expected length is two seconds at each export rate, for example 2 × 44100 = 88200, so
    // the rate change keeps the IR's duration.
    const Case cases[] { { 44100, 88200 }, { 48000, 96000 }, { 88200, 176400 }, { 96000, 192000 }, { 192000, 384000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        choose (page->sampleRateBox, c.rate);
        const auto result = exportNow();
        // The assertion stops at the first rate that fails to write, and the problem message is
        // printed for that rate.
        ASSERT_TRUE (result.wasWritten()) << result.problem.message;

        const auto read = readAudioFile (result.file);
        EXPECT_EQ (read.sampleRate, (double) c.rate);
        EXPECT_EQ (read.audio.getNumChannels(), 2);
        EXPECT_EQ (read.audio.getNumSamples(), c.expectedSamples);
        // After each export the page is back at its finished stage, ready for the next rate.
        EXPECT_EQ (page->getStage(), IrExport::finished);
    }

    // None of the five exports raised a message box.
    EXPECT_TRUE (interaction->messages.empty());
}

TEST_F (ExportPageFixture, anExportedIrLoadedBackIntoASlotNullsAgainstTheSlot)
{
    // The slot's own processing includes its edits: a later start, a shorter fade-out, reverse.
    vesk::test::setNormalised (*processor, "Start 1", 0.05f);
    // Together with Start and Reverse, these edits alter the slot's processed IR, so a plain copy
    // of the loaded file would not null against it.
    vesk::test::setNormalised (*processor, "Fade Out 1", 0.7f);
    vesk::test::setNormalised (*processor, "Reverse 1", 1.0f);
    loadIr (0, vesk::test::bandLimitedIr (2, 48000, rate), "edited");
    processor->autoGain = true; // the export undoes the load gain, the reload applies its own
    processor->exportAutoGain = true;
    page->resized();

    struct Case { int format, bits; double tolerance; };
    // The 24-bit WAV and FLAC cases get a looser bound than the 32-bit float case, since their
    // samples are rounded to integers.
    const Case cases[] { { IrExport::wav, 32, 1.0e-6 }, { IrExport::wav, 24, 2.0e-5 }, { IrExport::flac, 24, 2.0e-5 } };
    // Computed once from slot 0, before any export, over 400 blocks; each reloaded copy in slot 1
    // is measured against this.
    const auto reference = convolveNoise (engine (0), 400, blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (IrExport::extensionFor (c.format) + " " + juce::String (c.bits));
        choose (page->formatBox, c.format);
        choose (page->bitDepthBox, c.bits);
        const auto result = exportNow();
        ASSERT_TRUE (result.wasWritten()) << result.problem.message;

        processor->autoGain = false;
        loadFile (1, result.file);
        processor->autoGain = true;
        // Both outputs come from the same seeded noise, so a small relative RMS difference means
        // the reloaded file convolves as the slot does.
        EXPECT_LT (relativeRmsDifference (reference, convolveNoise (engine (1), 400, blockSize)), c.tolerance);
    }
}

TEST_F (ExportPageFixture, anIrExportedAtAnotherRateRespondsAsTheSlotDoes)
{
    // Loaded into a slot of a host at the file's own rate, the export has the slot's response:
    // the same gain and phase (no delay) at every frequency the IR holds.
    loadIr (0, vesk::test::bandLimitedIr (2, 24000, rate), "source");
    // The slot's processed IR at the fixture's rate: the reference response for every export rate
    // below.
    const auto slotResponse = engine (0).getProcessedIr();
    ASSERT_NE (slotResponse, nullptr);

    for (const auto exportRate : { 44100, 96000, 192000 })
    {
        SCOPED_TRACE (exportRate);
        choose (page->sampleRateBox, exportRate);
        const auto result = exportNow();
        ASSERT_TRUE (result.wasWritten()) << result.problem.message;

        // A fresh processor per export, prepared at the file's own rate, so the reload involves no
        // further rate change.
        Processor host;
        host.autoGain = false;
        host.prepareToPlay (exportRate, blockSize);
        host.setIrPath (0, result.file.getFullPathName());
        ASSERT_TRUE (host.loadIR (0, true).wasOk());
        const auto reloaded = host.engines[0]->getProcessedIr();

        // The scale for the tolerance is the slot's largest response over the listed frequencies;
        // 12000 Hz is then checked but does not widen the bound.
        auto largest = 0.0;
        for (const auto frequency : { 100.0, 180.0, 730.0, 1500.0, 2300.0, 5100.0, 7600.0 })
            largest = std::max (largest, std::abs (responseAt (*slotResponse, frequency, rate)));

        for (const auto frequency : { 100.0, 180.0, 730.0, 1500.0, 2300.0, 5100.0, 7600.0, 12000.0 })
        {
            SCOPED_TRACE (frequency);
            const auto expected = responseAt (*slotResponse, frequency, rate);
            // The response is compared as a complex number, so a gain error, a phase error or any
            // delay (which rotates the phase with frequency) all count.
            EXPECT_LT (std::abs (responseAt (*reloaded, frequency, exportRate) - expected), 1.0e-3 * largest);
        }
    }
}

// A 96 kHz IR peaking at -4.4 dBFS, exported at 44.1 kHz: the rate change scales its samples by
// 96 / 44.1 (so that the file, loaded back, sounds as the slot did), which lifts dozens of them
// past full scale. No file holds a sample at full scale that the page did not tell of, with how
// many; the clip the person chooses acts on the samples written.
TEST_F (ExportPageFixture, aLoudIrExportedAtALowerRateHoldsNoClippedSampleThePageDidNotTell)
{
    // The host runs at 96 kHz here, so exporting at 44.1 kHz lowers the rate.
    constexpr double hostRate = 96000.0;
    processor->prepareToPlay (hostRate, blockSize);

    auto ir = vesk::test::bandLimitedIr (2, 48000, hostRate);
    // Scales the IR so its peak is at -4.4 dBFS: decibelsToGain(-4.4) is about 0.603, divided by
    // the current peak.
    ir.applyGain (juce::Decibels::decibelsToGain (-4.4f) / ir.getMagnitude (0, ir.getNumSamples()));
    loadIr (0, ir, "loud", hostRate);
    choose (page->sampleRateBox, 44100);

    struct Case
    {
        int bits, clip;
        bool normalise;
    };

    // Order matters: the clipOff cases for 16 and 24 bits run before the hardClip cases, which
    // read their counts from clippedWithClipOff.
    const Case cases[] { { 16, IrExport::clipOff, false }, { 24, IrExport::clipOff, false }, { 16, IrExport::softClip, false },
                         { 24, IrExport::softClip, false }, { 16, IrExport::hardClip, false }, { 24, IrExport::hardClip, false },
                         { 24, IrExport::clipOff, true }, { 32, IrExport::clipOff, false } };
    // Maps bit depth to the count of full-scale samples found with clipping off and no
    // normalising.
    std::map<int, int> clippedWithClipOff;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, clip " + juce::String (c.clip) + (c.normalise ? ", normalised" : ""));
        choose (page->bitDepthBox, c.bits);
        choose (page->clipBox, c.clip);
        // Sent synchronously so the toggle's handler has run before this case's export.
        page->normalizeToggle.setToggleState (c.normalise, juce::sendNotificationSync);
        // Cleared each round so the checks below see only this export's messages.
        interaction->messages.clear();

        const auto result = exportNow();
        ASSERT_TRUE (result.wasWritten()) << result.problem.message;
        const auto read = readAudioFile (result.file);
        ASSERT_TRUE (read.opened);
        const auto atFullScale = samplesAtFullScale (read);

        if (c.clip == IrExport::hardClip)
        {
            // Clipped as chosen, at the file's rate: the very samples beyond full scale there.
            EXPECT_EQ (atFullScale, clippedWithClipOff[c.bits]);
            // Hard clip is the person's own choice, so the page tells them nothing about it.
            EXPECT_TRUE (interaction->messages.empty());
            continue;
        }

        if (c.clip == IrExport::clipOff && ! c.normalise)
        {
            // Recorded for the hardClip case at the same depth that comes later.
            clippedWithClipOff[c.bits] = atFullScale;

            // A 32-bit file holds floats, so the samples beyond 1 are kept rather than clipped.
            if (c.bits == 32)
                EXPECT_GT (read.audio.getMagnitude (0, read.audio.getNumSamples()), 1.0f) << "floating point keeps them";
            else
                EXPECT_GT (atFullScale, 10) << "the IR is loud enough to clip";
        }

        // No warning is expected when no sample reached full scale or the file is floating point.
        if (atFullScale == 0 || c.bits == 32)
        {
            EXPECT_TRUE (interaction->messages.empty());
            continue;
        }

        // Otherwise exactly one warning, carrying the count of clipped samples as read back from
        // the file.
        ASSERT_EQ (interaction->messages.size(), 1u) << atFullScale << " samples at full scale, untold";
        const auto& told = interaction->messages[0];
        EXPECT_EQ (told.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (told.text.contains (juce::String (atFullScale) + " samples")) << told.text;
        EXPECT_TRUE (told.text.contains ("Normalize")) << "how to keep them: " << told.text;
        // The same count appears on the result label, and the show-in-folder link is visible
        // because a file was written.
        EXPECT_TRUE (page->resultLabel.getText().contains (juce::String (atFullScale) + " samples clipped")) << page->resultLabel.getText();
        EXPECT_TRUE (page->showInFolderButton.isVisible());
    }
}

// Told of clipped samples, the person is offered only what keeps every sample; of Clip "Soft"
// they learn what it does: it rounds the peaks off, and so changes every sample as well.
TEST_F (ExportPageFixture, theClippingMessageOffersOnlyWhatKeepsEverySample)
{
    // Auto gain is off so the samples reach the file at the values set here.
    processor->autoGain = false;
    juce::AudioBuffer<float> ir (1, 256);
    ir.clear();
    // Of the three non-zero samples, 1.5 and -3.0 lie beyond full scale and 0.5 does not, so the
    // message must say 2 samples.
    ir.setSample (0, 0, 1.5f);
    ir.setSample (0, 10, -3.0f);
    ir.setSample (0, 20, 0.5f);
    loadIr (0, ir, "beyond");
    // At 16 bits with clipping off and no normalising, the samples beyond 1 can only be clipped,
    // which forces the message.
    choose (page->bitDepthBox, 16);
    choose (page->clipBox, IrExport::clipOff);
    page->normalizeToggle.setToggleState (false, juce::sendNotificationSync);

    const auto result = exportNow();
    ASSERT_TRUE (result.wasWritten()) << result.problem.message;
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "IR exported with clipping");
    EXPECT_EQ (interaction->messages[0].text,
               "\"" + result.file.getFileName()
                   + "\" was written. 2 samples lay beyond full scale: the file holds integers, so they were clipped. To keep every "
                     "sample, turn on Normalize or export a 32-bit WAV (floating point). Clip \"Soft\" rounds off the peaks instead of "
                     "cutting them, so it changes every sample.");
}

// A conversion that fails says why nothing was written, leaves the file that was there as it
// was, and the page is ready for the next export.
TEST_F (ExportPageFixture, aConversionThatFailsSaysWhyAndLeavesTheFileThatWasThere)
{
    loadIr (0, vesk::test::makeNoise (2, 4800, 1), "short");
    // Auto-increment is off, so the export targets the existing Exported.wav itself, the file that
    // must survive.
    page->autoIncrementToggle.setToggleState (false, juce::sendNotificationSync);
    choose (page->sampleRateBox, 44100);
    const auto target = existing ("Exported.wav");

    struct Case
    {
        vesk::test::FailingConversions::How how;
        const char* reason;
    };

    const Case cases[] { { vesk::test::FailingConversions::How::libraryError, vesk::test::FailingConversions::libraryWords },
                         { vesk::test::FailingConversions::How::outOfMemory, "not enough memory" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reason);
        interaction->messages.clear();
        IrExport::Result result;

        {
            // Conversions fail only while this object lives; the braces end it before the checks
            // and before the final export.
            const vesk::test::FailingConversions failing (c.how);
            result = exportNow();
        }

        EXPECT_EQ (result.status, IrExport::Result::Status::failed);
        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem exporting IR");
        EXPECT_TRUE (interaction->messages[0].text.contains (c.reason)) << interaction->messages[0].text;
        // The rate appears in the message only for the library error case; the out-of-memory case
        // need not mention it.
        EXPECT_TRUE (interaction->messages[0].text.contains ("44100 Hz") || c.how != vesk::test::FailingConversions::How::libraryError);
        // The label shows the same text as the message, brought onto one line.
        EXPECT_EQ (page->resultLabel.getText(), kestra::ShownText::oneLine (interaction->messages[0].text));

        page->refreshShownState();
        EXPECT_EQ (page->exportButton.getButtonText(), "EXPORT");
        EXPECT_EQ (page->getStage(), IrExport::finished);
        // The old content is still there and the folder holds just that one file, so no partial
        // output remains.
        EXPECT_EQ (target.loadFileAsString(), "keep me");
        EXPECT_EQ (filesInExportFolder(), 1);
    }

    // Ready again: the next export writes.
    const auto written = exportNow();
    // Worked example: 4800 samples at the 48 kHz host rate exported at 44.1 kHz gives 4800 × 44100
    // / 48000 = 4410.
    ASSERT_TRUE (written.wasWritten()) << written.problem.message;
    EXPECT_EQ (readAudioFile (target).audio.getNumSamples(), 4410);
}

TEST_F (ExportPageFixture, anExportWorksOnWhatWasThereWhenItStarted)
{
    // Kept so that the samples read back can be compared with what was loaded when the export
    // began.
    const auto first = vesk::test::makeNoise (2, 4800, 1);
    loadIr (0, first, "first");
    page->stagePauseMs = 60000; // held at its first stage until notified
    choose (page->bitDepthBox, 32);

    // Clicked with a 32-bit WAV at the host rate and the settings of that moment; everything after
    // this is meant to have no effect on this export.
    page->exportClicked();
    ASSERT_TRUE (page->isThreadRunning());
    // Captured before pathEditor moves the processor's path elsewhere.
    const auto target = processor->exportFile;

    // Everything changes while it runs: the slot's IR, the format, the rate, the options, the path.
    loadIr (0, vesk::test::makeNoise (2, 9600, 2), "second");
    choose (page->formatBox, IrExport::flac);
    choose (page->sampleRateBox, 44100);
    page->normalizeToggle.setToggleState (true, juce::dontSendNotification);
    // Called by hand because the toggle was set without notification.
    page->normalizeToggle.onClick();
    page->trimSilenceToggle.setToggleState (true, juce::dontSendNotification);
    page->overrideToggle.setToggleState (true, juce::dontSendNotification);
    page->pathEditor.setText (exportFolder.getChildFile ("elsewhere.wav").getFullPathName(), true);

    page->stagePauseMs = 0;
    // Releases the held thread with no further pauses.
    page->notify();
    ASSERT_TRUE (pumpUntil ([this] { return page->lastResult.has_value(); }));
    ASSERT_TRUE (page->lastResult->wasWritten());
    EXPECT_EQ (page->lastResult->file, target);

    const auto read = readAudioFile (target);
    // The file has the first IR's length, the host rate and WAV format, not the later FLAC at 44.1
    // kHz.
    ASSERT_EQ (read.audio.getNumSamples(), 4800);
    EXPECT_EQ (read.sampleRate, rate);
    EXPECT_EQ (read.formatName, "WAV file");
    // With 32-bit float output and no rate change, every 97th sample of channel 1 must equal the
    // first IR exactly.
    for (int i = 0; i < 4800; i += 97)
        EXPECT_EQ (read.audio.getSample (1, i), first.getSample (1, i));

    // Nothing was written to elsewhere.wav.
    EXPECT_EQ (filesInExportFolder(), 1);
}

TEST_F (ExportPageFixture, autoIncrementPicksTheNextFreeNumberedName)
{
    loadIr (0, vesk::test::makeNoise (1, 480, 1), "short");
    // The name is taken, so the first export must number its file.
    existing ("Exported.wav");

    // Each export moves the path to the file it wrote, so the next one looks past it: (2) and then
    // (3).
    for (const auto* expected : { "Exported (2).wav", "Exported (3).wav" })
    {
        const auto result = exportNow();
        ASSERT_TRUE (result.wasWritten());
        EXPECT_EQ (result.file.getFileName(), expected);
        EXPECT_EQ (page->pathEditor.getText(), result.file.getFullPathName());
        EXPECT_EQ (processor->exportFile, result.file);
    }

    EXPECT_EQ (exportFolder.getChildFile ("Exported.wav").loadFileAsString(), "keep me");
    // Auto-increment never asks about overwriting.
    EXPECT_TRUE (interaction->questions.empty());
}

TEST_F (ExportPageFixture, anExistingTargetIsOnlyReplacedAfterOk)
{
    loadIr (0, vesk::test::makeNoise (1, 480, 1), "short");
    page->autoIncrementToggle.setToggleState (false, juce::sendNotificationSync);
    // Both toggles are off, so an existing target must raise a question before anything is
    // written.
    page->dontAskToggle.setToggleState (false, juce::sendNotificationSync);
    const auto target = existing ("Exported.wav");

    page->exportClicked();
    ASSERT_EQ (interaction->questions.size(), 1u);
    EXPECT_EQ (interaction->questions[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (interaction->questions[0].title, "File already exists");
    EXPECT_EQ (interaction->questions[0].text, "The file \"Exported.wav\" already exists. Do you want to overwrite it?");

    // Answering no leaves the thread unstarted and the file unchanged.
    interaction->answer (false);
    EXPECT_FALSE (page->isThreadRunning());
    page->refreshShownState();
    EXPECT_EQ (page->exportButton.getButtonText(), "EXPORT");
    EXPECT_EQ (target.loadFileAsString(), "keep me");

    page->exportClicked();
    // Answering yes starts the export, which replaces the file with the 480-sample IR.
    interaction->answer (true);
    ASSERT_TRUE (pumpUntil ([this] { return page->lastResult.has_value(); }));
    EXPECT_TRUE (page->lastResult->wasWritten());
    EXPECT_EQ (readAudioFile (target).audio.getNumSamples(), 480);
}

TEST_F (ExportPageFixture, refusedAndFailedExportsAreReportedAndTouchNothing)
{
    loadIr (0, vesk::test::makeNoise (1, 480, 1), "short");
    page->autoIncrementToggle.setToggleState (false, juce::sendNotificationSync);

    // AIFF holds no 32-bit samples: refused before anything starts.
    const auto aiff = existing ("Exported.aiff");
    // The refusal comes from the format and depth chosen, before the worker thread starts.
    choose (page->formatBox, IrExport::aiff);
    choose (page->bitDepthBox, 32);
    page->exportClicked();
    EXPECT_FALSE (page->isThreadRunning());
    ASSERT_EQ (interaction->messages.size(), 1u);
    EXPECT_EQ (interaction->messages[0].title, "Problem exporting IR");
    EXPECT_TRUE (interaction->messages[0].text.contains ("AIFF files hold 16 or 24 bits"));
    EXPECT_EQ (aiff.loadFileAsString(), "keep me");

    // A folder that is not there: the thread reports the failure as one.
    choose (page->formatBox, IrExport::wav);
    page->pathEditor.setText (folder.get().getChildFile ("gone").getChildFile ("x.wav").getFullPathName(), true);
    // The path reaches the processor's exportFile asynchronously, so this waits for it before
    // exporting.
    ASSERT_TRUE (pumpUntil ([this] { return processor->exportFile.getFileName() == "x.wav"; }));
    const auto result = exportNow();
    EXPECT_EQ (result.status, IrExport::Result::Status::failed);
    // The count here includes the AIFF refusal before it.
    ASSERT_EQ (interaction->messages.size(), 2u);
    EXPECT_TRUE (interaction->messages[1].text.contains ("gone/x.wav"));

    // A slot without an IR has nothing to export.
    processor->currentIrSlot = 1;
    // The current slot now holds nothing, so EXPORT is refused with a third message.
    processor->engines[1]->unloadImpulseResponse();
    page->exportClicked();
    ASSERT_EQ (interaction->messages.size(), 3u);
    EXPECT_TRUE (interaction->messages[2].text.contains ("no impulse response"));
}

TEST_F (ExportPageFixture, thePageShowsWhatTheLastExportWroteOrWhyItWroteNothing)
{
    loadIr (0, vesk::test::makeNoise (1, 480, 1), "short");
    // Before any export the label is empty and the link is hidden.
    EXPECT_TRUE (page->resultLabel.getText().isEmpty());
    EXPECT_FALSE (page->showInFolderButton.isVisible());

    const auto written = exportNow();
    ASSERT_TRUE (written.wasWritten());
    // A written file is shown by its name alone.
    EXPECT_EQ (page->resultLabel.getText(), "Exported Exported.wav");
    ASSERT_TRUE (page->showInFolderButton.isVisible());

    // The link shows the written file in its folder, even once the path has moved on.
    page->pathEditor.setText (exportFolder.getChildFile ("next.wav").getFullPathName(), true);
    // The link acts on the file last written, not on the path now in the editor.
    page->showInFolderButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return ! interaction->shownInFolder.isEmpty(); }));
    EXPECT_EQ (interaction->shownInFolder, juce::Array<juce::File> { written.file });

    // A failure replaces it with the reason, and the link goes.
    page->pathEditor.setText (folder.get().getChildFile ("gone").getChildFile ("x.wav").getFullPathName(), true);
    // The waits and the failure mirror the missing-folder case above.
    ASSERT_TRUE (pumpUntil ([this] { return processor->exportFile.getFileName() == "x.wav"; }));
    EXPECT_EQ (exportNow().status, IrExport::Result::Status::failed);
    EXPECT_TRUE (page->resultLabel.getText().contains ("gone/x.wav"));
    // With no file written, the link is hidden.
    EXPECT_FALSE (page->showInFolderButton.isVisible());
}

TEST_F (ExportPageFixture, aPathNamingAFolderIsRefusedAndNothingIsWritten)
{
    loadIr (0, vesk::test::makeNoise (1, 480, 1), "short");
    const auto myExports = exportFolder.getChildFile ("MyExports");
    ASSERT_TRUE (myExports.createDirectory());

    // Each path names a folder or is relative, and each must be refused before the thread starts.
    struct Case { const char* what; juce::String path; };
    const Case cases[] {
        { "an existing folder", myExports.getFullPathName() },
        { "an existing folder with a separator", myExports.getFullPathName() + "/" },
        { "a folder that is not there, with a separator", exportFolder.getChildFile ("Later").getFullPathName() + "/" },
        { "a relative path", "MyExports/take.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        interaction->messages.clear();
        // Set silently and then notified by hand, so the path handler runs once, synchronously.
        page->pathEditor.setText (c.path, false);
        page->pathEditor.onTextChange();

        // The format box keeps a folder's name as it is.
        choose (page->formatBox, IrExport::flac);
        // Switching format away and back must leave a folder path without an added extension.
        choose (page->formatBox, IrExport::wav);
        EXPECT_EQ (page->pathEditor.getText(), c.path);

        page->exportClicked();
        EXPECT_FALSE (page->isThreadRunning());
        ASSERT_EQ (interaction->messages.size(), 1u);
        EXPECT_EQ (interaction->messages[0].title, "Problem exporting IR");
        EXPECT_EQ (page->resultLabel.getText(), interaction->messages[0].text);

        const auto files = folder.get().findChildFiles (juce::File::findFiles, true, "*.wav;*.flac");
        // The only audio file under the fixture folder is the loaded IR itself.
        EXPECT_EQ (files.size(), 1) << "only the loaded IR is there: " << files.getLast().getFullPathName();
        EXPECT_EQ (myExports.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // The refusal creates no folder, not even one named by a path ending in a separator.
        EXPECT_FALSE (exportFolder.getChildFile ("Later").exists());
    }
}

TEST_F (ExportPageFixture, flacAt32BitsWrites24)
{
    loadIr (0, vesk::test::makeNoise (2, 480, 1), "short");
    choose (page->formatBox, IrExport::flac);
    choose (page->bitDepthBox, 32);

    const auto result = exportNow();
    ASSERT_TRUE (result.wasWritten()) << result.problem.message;
    EXPECT_EQ (result.file.getFileName(), "Exported.flac");
    // FLAC is written at 24 bits even when 32 is chosen, and the file keeps the .flac name.
    EXPECT_EQ (readAudioFile (result.file).bitsPerSample, 24);
}

TEST_F (ExportPageFixture, stopEndsTheExportWithoutAFile)
{
    loadIr (0, vesk::test::makeNoise (2, 4800, 1), "short");
    page->stagePauseMs = 60000;

    // Held at its first stage, so the button still shows STOP.
    page->exportClicked();
    page->refreshShownState();
    EXPECT_EQ (page->exportButton.getButtonText(), "STOP");

    // A second click while running stops the export.
    page->exportClicked(); // STOP
    ASSERT_TRUE (pumpUntil ([this] { return page->lastResult.has_value(); }));
    EXPECT_EQ (page->lastResult->status, IrExport::Result::Status::stopped);
    // A stopped export leaves no file and raises no message.
    EXPECT_EQ (filesInExportFolder(), 0);
    EXPECT_TRUE (interaction->messages.empty());

    page->refreshShownState();
    EXPECT_EQ (page->exportButton.getButtonText(), "EXPORT");
    EXPECT_EQ (page->getStage(), IrExport::finished);
}

// On a machine so loaded that the export's thread gets no time for longer than the five seconds
// the page's end once waited before it killed the thread, the end waits: a thread killed by force
// ends the host's process.
TEST_F (ExportPageFixture, closingThePageWaitsForItsExportHoweverLongTheMachineHoldsIt)
{
    loadIr (0, vesk::test::makeNoise (2, 4800, 1), "short");
    page->stagePauseMs = 60000;

    const auto before = vesk::test::threadsOfThisProcess();
    page->exportClicked();
    ASSERT_TRUE (page->isThreadRunning());

    // A pause of 5.5 s, just longer than the five seconds named above.
    constexpr auto pause = std::chrono::milliseconds (5500);
    // Holds every thread started since `before`, which includes the export's thread; it returns no
    // value where threads can't be held.
    const auto heldUp = vesk::test::holdThreadsNewSince (before, pause);

    if (! heldUp.has_value())
        GTEST_SKIP() << "a thread of this process can't be held here (tracing is not allowed)";

    ASSERT_FALSE (heldUp->empty()) << "the export's thread";
    // Destroying the page must block until the held threads have run again and ended.
    vesk::test::expectTheEndWaitsForTheThreads ([this] { page.reset(); }, pause, *heldUp);
    EXPECT_EQ (filesInExportFolder(), 0);
}

TEST_F (ExportPageFixture, optionsAreFieldsSavedAtOnce)
{
    // The field is held by reference, so each case reads the processor's live value.
    struct Case { juce::ToggleButton& toggle; const char* text; const char* key; bool& field; };
    auto& p = *processor;
    const Case cases[] { { page->autoIncrementToggle, "Auto Increment Filename", "ExportAutoIncrement", p.exportAutoIncrement },
                         { page->dontAskToggle, "Don't ask before overwriting", "ExportOverwrite", p.exportOverwrite },
                         { page->autoGainToggle, "Auto Gain (compensation)", "ExportAutoGain", p.exportAutoGain },
                         { page->normalizeToggle, "Normalize", "ExportNormalize", p.exportNormalize },
                         { page->overrideToggle, "Override Start and End", "ExportOverrideStartEnd", p.exportOverrideStartEnd },
                         { page->trimSilenceToggle, "Trim Silence", "ExportTrimSilence", p.exportTrimSilence } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.toggle.getButtonText(), c.text);
        EXPECT_EQ (c.toggle.getToggleState(), c.field);
        // Flipping the toggle must flip the field along with it and store the setting at once, as
        // "1" or "0".
        c.toggle.setToggleState (! c.field, juce::sendNotificationSync);
        EXPECT_EQ (c.toggle.getToggleState(), c.field);
        EXPECT_EQ (storedSetting (c.key), c.field ? "1" : "0");
    }

    // The format box renames the target and saves; a path without extension gets one.
    processor->exportFile = exportFolder.getChildFile ("plain");
    choose (page->formatBox, IrExport::flac);
    // A path without an extension gets the chosen format's extension, and the new path is both
    // shown and stored.
    EXPECT_EQ (processor->exportFile.getFileName(), "plain.flac");
    EXPECT_EQ (page->pathEditor.getText(), processor->exportFile.getFullPathName());
    EXPECT_EQ (storedSetting ("ExportPath"), processor->exportFile.getFullPathName());
    // The stored format is the id given to choose, here IrExport::flac.
    EXPECT_EQ (storedSetting ("ExportFormat"), "3");

    choose (page->sampleRateBox, 96000);
    choose (page->clipBox, IrExport::softClip);
    // The rate is stored as a double's text; the clip is stored as the id of softClip.
    EXPECT_EQ (storedSetting ("ExportSampleRate"), "96000.0");
    EXPECT_EQ (storedSetting ("ExportClip"), "3");
}

TEST_F (ExportPageFixture, startAndEndFollowTheSlotUnlessOverridden)
{
    loadIr (0, vesk::test::makeNoise (1, 10000, 1), "ten thousand");
    // On a 10000-sample IR, a start of 0.25 and an end of 0.5 become sample 2500 and sample 5000.
    vesk::test::setNormalised (*processor, "Start 1", 0.25f);
    vesk::test::setNormalised (*processor, "End 1", 0.5f);

    page->clampStartEnd();
    EXPECT_EQ (page->startEditor.getText(), "2500");
    EXPECT_EQ (page->endEditor.getText(), "5000");

    page->overrideToggle.setToggleState (true, juce::sendNotificationSync);
    page->startEditor.setText ("-40", false);
    page->endEditor.setText ("123456", false);
    // With override on, the start entered is kept as typed, while the end is clamped to the IR's
    // 10000 samples.
    page->clampStartEnd();
    EXPECT_EQ (page->startEditor.getText(), "-40");
    EXPECT_EQ (page->endEditor.getText(), "10000");

    page->endEditor.setText ("12ab", true);
    // The non-digits are removed asynchronously, leaving "12".
    ASSERT_TRUE (pumpUntil ([this] { return page->endEditor.getText() == "12"; }));

    // The reset buttons put the end back to the slot's 5000 and the start to 0.
    page->endResetButton.onClick();
    EXPECT_EQ (page->endEditor.getText(), "5000");
    page->startResetButton.onClick();
    EXPECT_EQ (page->startEditor.getText(), "0");
}

TEST_F (ExportPageFixture, theWindowTickKeepsTitleButtonAndProgressInStep)
{
    // The title numbers slots from 1; currentIrSlot counts from 0.
    EXPECT_EQ (page->titleLabel->getText(), "IMPULSE RESPONSE EXPORT - IR 1");
    processor->currentIrSlot = 1;
    page->refreshShownState();
    EXPECT_EQ (page->titleLabel->getText(), "IMPULSE RESPONSE EXPORT - IR 2");
    EXPECT_EQ (page->shownSlot, 1);
    // Idle, the progress is full.
    EXPECT_EQ (page->progressBar.progress, 1.0) << "hidden while idle";

    loadIr (1, vesk::test::makeNoise (1, 480, 1), "short");
    page->stagePauseMs = 60000;
    page->exportClicked();
    ASSERT_TRUE (pumpUntil ([this] { return page->getStage() == IrExport::started; }));
    page->refreshShownState();
    // Held at its first stage, the bar shows stage 1 at a progress of 1/9.
    EXPECT_NEAR (page->progressBar.progress, 1.0 / 9.0, 1.0e-9);
    EXPECT_EQ (page->progressBar.stage, 1.0);

    page->stagePauseMs = 0;
    page->notify();
    // Lets the held export finish before the test ends.
    ASSERT_TRUE (pumpUntil ([this] { return page->lastResult.has_value(); }));
}

TEST_F (ExportPageFixture, theChooserAndOpenFolderGoThroughTheInteraction)
{
    page->browseButton.onClick();
    ASSERT_EQ (interaction->choices.size(), 1u);
    EXPECT_EQ (interaction->choices[0].title, "Select the output IR file");
    EXPECT_EQ (interaction->choices[0].pattern, "*.wav");
    // The chooser opens in the folder of the current export path.
    EXPECT_EQ (interaction->choices[0].startFolder, exportFolder) << "the chooser opens where the path points";

    const auto chosen = exportFolder.getChildFile ("Chosen.wav");
    // The chosen file reaches the processor asynchronously, and is stored as ExportPath.
    interaction->chooseFile (chosen);
    ASSERT_TRUE (pumpUntil ([&] { return processor->exportFile == chosen; }));
    EXPECT_EQ (storedSetting ("ExportPath"), chosen.getFullPathName());

    // OPEN FOLDER: the file when it is there, else its folder, else nothing.
    page->openFolderButton.onClick();
    chosen.create();
    page->openFolderButton.onClick();
    processor->exportFile = folder.get().getChildFile ("nowhere").getChildFile ("x.wav");
    page->openFolderButton.onClick();
    // Three clicks give two entries: the folder when the file was missing, then the file itself,
    // then nothing for the path with no folder.
    EXPECT_EQ (interaction->shownInFolder, (juce::Array<juce::File> { exportFolder, chosen }));

    // The chooser for a path into folders that are not there yet opens in the nearest one that is.
    processor->exportFile = exportFolder.getChildFile ("new").getChildFile ("newer").getChildFile ("x.wav");
    // Only the chooser from this click is counted; the earlier one has gone.
    page->browseButton.onClick();
    ASSERT_EQ (interaction->choices.size(), 1u);
    EXPECT_EQ (interaction->choices[0].startFolder, exportFolder);
}

TEST_F (ExportPageFixture, openFolderStartsTheSafeOpenerWithTheFolderAsOneArgument)
{
    // Records the arguments the opener is started with.
    vesk::test::FakeXdgOpen opener { folder.get() };
    // The folder name holds shell syntax; the test passes only if the name reaches the opener as
    // one literal argument and no command in it runs.
    const auto odd = folder.get().getChildFile ("odd $(touch pwned) `name`");
    ASSERT_TRUE (odd.createDirectory());
    processor->exportFile = odd.getChildFile ("Exported.wav");
    // Uses the interaction that starts the system opener, not the FakeInteraction.
    page->interaction = std::make_shared<vesk::library::SystemBrowserInteraction>();

    page->openFolderButton.onClick();
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("1", odd.getFullPathName()));
    EXPECT_FALSE (folder.get().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (ExportPageFixture, panelAndFieldsShowTheirColours)
{
    using vesk::test::showsColourAt;
    // The panel and field colours the page must paint.
    const juce::Colour panel (0xff202c39), field (0xff18191a);

    EXPECT_TRUE (showsColourAt (*page, { 1000, 240 }, panel));
    EXPECT_TRUE (showsColourAt (*page, { 1015, 103 }, field));  // the path entry, at its right end
    EXPECT_TRUE (showsColourAt (*page, { 510, 103 }, field));   // "Sample Start:", left of its number
    // The page shows four section labels.
    EXPECT_EQ (page->sectionLabels.size(), 4);
}
