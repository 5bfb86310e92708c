/*
 * Checks how rendered impulse responses become WAV files: encodeWav24 writes 24-bit samples that
 * clip rather than wrap and returns nothing when told to stop; writeNewFile gives each concurrent
 * write a unique visible name and leaves no temporary file; replaceFile either swaps the target
 * whole or leaves it and its folder untouched, and keeps the target's permissions. decode reads
 * the bytes back through JUCE's WAV reader to compare raw integer samples.
 */
#include <gtest/gtest.h>

#include "GeneratorTestSupport.h"
#include "generator/RenderedIrFile.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

#include <sys/stat.h>

namespace
{
using namespace vesk::test;

// The 24-bit extremes; positive full scale is one step smaller in magnitude than negative.
constexpr int fullScalePositive = 0x7fffff;
constexpr int fullScaleNegative = -0x800000;

struct DecodedWav
{
    unsigned int bits = 0, channels = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<int>> samples; // 24-bit values per channel
};

DecodedWav decode (const juce::MemoryBlock& bytes)
{
    DecodedWav result;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr)
    {
        ADD_FAILURE() << "no WAV file";
        return result;
    }

    result.bits = reader->bitsPerSample;
    result.channels = reader->numChannels;
    result.sampleRate = reader->sampleRate;
    result.samples.assign (reader->numChannels, std::vector<int> ((size_t) reader->lengthInSamples));

    std::vector<int*> destinations;

    for (auto& channel : result.samples)
        destinations.push_back (channel.data());

    reader->read (destinations.data(), (int) reader->numChannels, 0, (int) reader->lengthInSamples, false);

    // The reader gives the samples left-aligned in 32 bits.
    for (auto& channel : result.samples)
        for (auto& sample : channel)
            sample >>= 8;

    return result;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The text's UTF-8 bytes without a terminating zero, so file contents compare byte for byte.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Hidden files too: the temporary files are hidden.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Case-sensitive sort, so two listings compare element by element.
    names.sort (false);
    return names;
}
} // namespace

TEST (RenderedIrFile, encodesTwentyFourBitsAndClipsInsteadOfWrapping)
{
    juce::AudioBuffer<float> audio (2, 10000);
    audio.clear();
    // 0.5 maps to 0x400000 and 0.25 to 0x200000; 1.0, 1.5 and 1e6 all clip to 0x7fffff, and −1.0
    // and below to −0x800000.
    const float hot[] { 0.5f, 1.5f, -3.0f, -1.0f, 1.0f, 0.25f, 1.0e6f, -1.0e6f };

    for (int i = 0; i < (int) std::size (hot); ++i)
    {
        audio.setSample (0, 5000 + i, hot[i]);
        audio.setSample (1, i, -hot[i]);
    }

    const auto decoded = decode (RenderedIrFile::encodeWav24 (audio, 44100.0));
    EXPECT_EQ (decoded.bits, 24u);
    EXPECT_EQ (decoded.channels, 2u);
    EXPECT_EQ (decoded.sampleRate, 44100.0);
    ASSERT_EQ (decoded.samples[0].size(), 10000u);

    const int expected[] { 0x400000, fullScalePositive, fullScaleNegative, fullScaleNegative,
                           fullScalePositive, 0x200000, fullScalePositive, fullScaleNegative };

    for (int i = 0; i < (int) std::size (hot); ++i)
    {
        SCOPED_TRACE (hot[i]);
        EXPECT_EQ (decoded.samples[0][(size_t) (5000 + i)], expected[i]);
        // The negated channel may differ by one step: −(−3.0) clips to 0x7fffff while the expected
        // −(−0x800000) is 0x800000.
        EXPECT_NEAR (decoded.samples[1][(size_t) i], -expected[i], 1) << "the other sign";
    }

    EXPECT_EQ (decoded.samples[0][4999], 0);
    EXPECT_EQ (decoded.samples[1][9999], 0);

    // A stop callback that returns true yields an empty block instead of a file image.
    EXPECT_TRUE (RenderedIrFile::encodeWav24 (audio, 44100.0, [] { return true; }).isEmpty()) << "stopped";
}

TEST (RenderedIrFile, everyNewFileHasANameOfItsOwnAndAppearsWhole)
{
    ScopedTempFolder folder;
    // Thirty-two writes from eight threads at once into one folder.
    constexpr int threads = 8, filesPerThread = 4;
    std::vector<RenderedIrFile::Outcome> outcomes (threads * filesPerThread);
    std::vector<std::thread> writers;

    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&outcomes, &folder, t]
                              {
                                  for (int f = 0; f < filesPerThread; ++f)
                                      outcomes[(size_t) (t * filesPerThread + f)] =
                                          RenderedIrFile::writeNewFile (bytesOf ("render " + juce::String (t * filesPerThread + f)), folder.get());
                              });

    for (auto& writer : writers)
        writer.join();

    juce::StringArray names;

    for (int i = 0; i < threads * filesPerThread; ++i)
    {
        const auto& outcome = outcomes[(size_t) i];
        ASSERT_TRUE (outcome.succeeded()) << outcome.error;
        EXPECT_EQ (outcome.file.getParentDirectory(), folder.get());
        EXPECT_TRUE (outcome.file.getFileName().matchesWildcard ("VeskTempIR-????????.wav", false)) << outcome.file.getFileName();
        EXPECT_EQ (contentOf (outcome.file), bytesOf ("render " + juce::String (i)));
        names.add (outcome.file.getFileName());
    }

    names.sort (false);
    // The folder must hold exactly the names returned: any duplicate would fail the match and any
    // leftover temporary file would add a name.
    EXPECT_EQ (namesIn (folder.get()), names) << "no name twice, no temporary file left";
}

TEST (RenderedIrFile, replacingAFileSwapsItWholeOrLeavesItAlone)
{
    ScopedTempFolder folder;
    const auto target = folder.get().getChildFile ("Mine.wav");
    target.replaceWithText ("old");

    auto outcome = RenderedIrFile::replaceFile (bytesOf ("new"), target);
    EXPECT_TRUE (outcome.succeeded()) << outcome.error;
    EXPECT_EQ (outcome.file, target);
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ("Mine.wav"));

    // A target that cannot be replaced stays as it is, and nothing is left behind.
    const auto folderTarget = folder.get().getChildFile ("Taken.wav");
    // A non-empty folder at the target's path cannot be replaced by a file.
    folderTarget.createDirectory();
    folderTarget.getChildFile ("inside").replaceWithText ("kept");

    outcome = RenderedIrFile::replaceFile (bytesOf ("new"), folderTarget);
    EXPECT_FALSE (outcome.succeeded());
    EXPECT_TRUE (outcome.error.isNotEmpty());
    EXPECT_EQ (folderTarget.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ("Mine.wav", "Taken.wav"));

    const auto missingFolder = folder.get().getChildFile ("missing");
    EXPECT_FALSE (RenderedIrFile::replaceFile (bytesOf ("new"), missingFolder.getChildFile ("x.wav")).succeeded());
    EXPECT_FALSE (RenderedIrFile::writeNewFile (bytesOf ("new"), missingFolder).succeeded());
    // Neither call creates the missing folder.
    EXPECT_FALSE (missingFolder.exists());

    // Empty bytes are refused, and the folder listing stays the same.
    EXPECT_FALSE (RenderedIrFile::writeNewFile ({}, folder.get()).succeeded()) << "no bytes, no file";
    EXPECT_EQ (namesIn (folder.get()), juce::StringArray ("Mine.wav", "Taken.wav"));
}

// A render written over a chosen file keeps who may read it, as every replace of the system does.
TEST (RenderedIrFile, aReplacedFileKeepsItsPermissions)
{
    ScopedTempFolder folder;
    const auto target = folder.get().getChildFile ("Private.wav");
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Owner-only read and write, so any default mode used for the new file would show as a
    // difference.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    const auto outcome = RenderedIrFile::replaceFile (bytesOf ("new"), target);
    ASSERT_TRUE (outcome.succeeded()) << outcome.error;
    EXPECT_EQ (target.loadFileAsString(), "new");

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits too, so they must also match.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}
