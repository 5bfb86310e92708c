#pragma once

#include "BrowserTestSupport.h"
#include "processor/ProcessorTestHelpers.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/SettingsWorker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::test
{
/** Decaying sinusoids below 8 kHz with their own phase on each channel: an IR with nothing near
    any Nyquist frequency, so resampling keeps all of it. */
inline juce::AudioBuffer<float> bandLimitedIr (int numChannels, int length, double sampleRate)
{
    juce::AudioBuffer<float> ir (numChannels, length);
    const double frequencies[] { 180.0, 730.0, 2300.0, 5100.0, 7600.0 };

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = ir.getWritePointer (c);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / sampleRate;
            double sum = 0.0;

            for (size_t k = 0; k < std::size (frequencies); ++k)
                sum += std::sin (juce::MathConstants<double>::twoPi * frequencies[k] * t + 0.7 * (double) (k + 3 * (size_t) c));

            samples[i] = (float) (0.15 * sum * std::exp (-4.0 * (double) i / (double) length));
        }
    }

    return ir;
}

/** A processor at 48 kHz with a block of 256, without automatic gain, and a folder for files. */
struct ProcessorFixture
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    // Every test starts from no settings file: the tests of a program share one user folder. What
    // the settings worker still writes for the test before goes in first.
    const bool settingsRemoved = settingsWorkerIdle() && juce::File (kestra::getProductSettingsFile (kestra::GlobalSettings())).deleteFile();
    ScopedTempFolder folder;
    std::unique_ptr<VeskConvolver2AudioProcessor> processor = std::make_unique<VeskConvolver2AudioProcessor>();

    ProcessorFixture()
    {
        processor->autoGain = false;
        setChoice (*processor, "Convolution Mode", "PARALLEL"); // the audio thread runs both slots
        processor->prepareToPlay (rate, blockSize);

        for (int slot = 0; slot < IrHandOver::numSlots; ++slot)
            processor->irHandOver.forgetRequest (slot);
    }

    /** Writes the IR as a 32-bit float WAV file and loads it into the slot at once; the swap
        machine is left idle. */
    juce::File loadIr (int slot, const juce::AudioBuffer<float>& ir, const juce::String& name, double fileRate = rate)
    {
        const auto file = writeWavFile (folder.get().getChildFile (name + ".wav"), ir, fileRate);
        return loadFile (slot, file);
    }

    juce::File loadFile (int slot, const juce::File& file)
    {
        processor->setIrPath (slot, file.getFullPathName());
        processor->setLoadedIrPath (slot, {});
        const auto loaded = processor->loadIR (slot, true);
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        processor->irHandOver.forgetRequest (slot);
        return file;
    }

    kestra::ConvolverEngine& engine (int slot) { return *processor->engines[(size_t) slot]; }

    /** The settings file as it is on disk once the settings worker has written what it was given. */
    std::unique_ptr<juce::XmlElement> settingsFile() const
    {
        EXPECT_TRUE (settingsWorkerIdle());
        return juce::parseXML (juce::File (kestra::getProductSettingsFile (processor->globalSettings)));
    }

    /** A key of the settings file on disk; "<missing>" when the file or the key is not there. */
    juce::String storedSetting (const juce::String& key) const
    {
        const auto file = settingsFile();
        return file != nullptr && file->hasAttribute (key) ? file->getStringAttribute (key) : juce::String ("<missing>");
    }

    /** Both slots asked to read their file again, as a reload leaves them. */
    bool bothSlotsReload() const
    {
        for (int slot = 0; slot < 2; ++slot)
            if (processor->irHandOver.getState (slot) != IrHandOver::State::requested || processor->getLoadedIrPath (slot).isNotEmpty())
                return false;

        return true;
    }

    bool noSlotReloads() const
    {
        return processor->irHandOver.isIdle (0) && processor->irHandOver.isIdle (1);
    }
};

/** Reads a whole audio file; the reader's details come along. */
struct ReadFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::String formatName;
    bool opened = false;
};

inline ReadFile readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ReadFile result;

    if (std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file)); reader != nullptr)
    {
        result.opened = true;
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = (int) reader->bitsPerSample;
        result.floatingPoint = reader->usesFloatingPointData;
        result.formatName = reader->getFormatName();
        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    return result;
}
} // namespace vesk::test

namespace vesk::test
{
/** Whether the page, drawn as the framework draws it, shows the colour at the point (within 2
    per channel, for anti-aliasing). */
inline ::testing::AssertionResult showsColourAt (juce::Component& page, juce::Point<int> point, juce::Colour expected)
{
    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto seen = image.getPixelAt (point.x, point.y);
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };

    if (close (seen.getRed(), expected.getRed()) && close (seen.getGreen(), expected.getGreen())
        && close (seen.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "at " << point.toString() << " the page shows " << seen.toDisplayString (false)
                                         << ", not " << expected.toDisplayString (false);
}
} // namespace vesk::test
