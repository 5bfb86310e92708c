#include "engine/AudioFileCheck.h"
#include "engine/ConvolverEngine.h"
#include "support/AudioFileBytes.h"
#include "support/FifoGuard.h"
#include "support/InterceptedReads.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk::test::AudioFileBytes;

namespace
{
/** A 16-bit mono FLAC written by the framework, its stream information then made to claim
    bitsPerSample. */
juce::MemoryBlock flacClaimingBits (int bitsPerSample)
{
    juce::MemoryBlock bytes;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                              48000.0, 1, 16, {}, 0));
        const auto noise = vesk::test::makeNoise (1, 4800, 3);
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }

    auto* streamInfo = static_cast<juce::uint8*> (bytes.getData()) + 8;
    const auto code = bitsPerSample - 1;
    streamInfo[12] = (juce::uint8) ((streamInfo[12] & 0xfe) | ((code >> 4) & 1));
    streamInfo[13] = (juce::uint8) ((streamInfo[13] & 0x0f) | ((code & 0x0f) << 4));
    return bytes;
}

template <size_t size>
juce::MemoryBlock bytesOf (const char (&text)[size])
{
    return { text, size - 1 }; // without the terminating zero, with any zero inside
}

/** An RF64 file of 64 16-bit mono samples; its 64-bit header gives the data's size as
    dataSize (the true one when negative). */
juce::MemoryBlock rf64 (juce::int64 dataSize)
{
    auto samples = int16Samples (1, 64, 12000);
    std::memset (static_cast<char*> (samples.getData()) + 4, 0xff, 4);

    juce::MemoryOutputStream sizes;
    sizes.writeInt64 (0);
    sizes.writeInt64 (dataSize < 0 ? 128 : dataSize);
    sizes.writeInt64 (64);
    sizes.writeInt (0);

    auto file = wave ({ chunk ("ds64", sizes.getMemoryBlock()), format (1, 1, 48000, 16), samples }, "RF64");
    const auto riffSize = (juce::int64) file.getSize() - 8;
    std::memcpy (static_cast<char*> (file.getData()) + 20, &riffSize, 8);
    return file;
}

/** The extension a file of these bytes would carry, as the framework's readers pick by it. */
juce::String extensionFor (const juce::MemoryBlock& bytes)
{
    const auto start = juce::String::createStringFromData (bytes.getData(), 4);
    return start == "FORM" ? ".aif" : start == "fLaC" ? ".flac" : ".wav";
}

struct HostileCase
{
    const char* name;
    juce::MemoryBlock bytes;
    const char* refusalSays; // null: the file loads
};

std::vector<HostileCase> hostileCases()
{
    const auto fmt16 = format (1, 1, 48000, 16);
    const auto samples = int16Samples (1, 64, 12000);
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    return {
        { "plain 16-bit WAV", plainWave (48000, 64), nullptr },
        { "bext chunk claiming 1 MiB", wave ({ fmt16, chunk ("bext", bytesOf ("lying"), 1u << 20), samples }),
          "damaged: a chunk runs past the end of the file." },
        { "data chunk claiming more than the file", wave ({ fmt16, chunk ("data", bytesOf ("\x01\x02\x03\x04"), 4800) }),
          "damaged: a chunk runs past the end of the file." },
        { "LIST sub-chunk past its list", wave ({ fmt16, chunk ("LIST", bytesOf ("adtlnote\xff\x00\x00\x00" "abcd")), samples }),
          "past the end of the list" },
        { "format chunk shorter than its fields", wave ({ chunk ("fmt ", bytesOf ("\x01\x00\x01\x00")), samples }),
          "format chunk is shorter" },
        { "RF64 without its size header", wave ({ fmt16, samples }, "RF64"), "64-bit size header is missing" },
        { "RF64 of 16 bits", rf64 (-1), nullptr },
        { "RF64 whose 64-bit data size is past the end", rf64 (std::numeric_limits<juce::int64>::max()),
          "damaged: a chunk runs past the end of the file." },
        { "extensible float of 16 bits", wave ({ format (0xfffe, 1, 48000, 16, 3), samples }), "16-bit floating-point" },
        { "float of 64 bits", wave ({ format (3, 1, 48000, 64), samples }), "64-bit floating-point" },
        { "integers of 12 bits", wave ({ format (1, 1, 48000, 12), samples }), "12-bit samples" },
        { "extensible integers of 24 bits", wave ({ format (0xfffe, 1, 48000, 24, 1), int16Samples (1, 96, 1) }), nullptr },
        { "float samples of 1e38", wave ({ format (3, 1, 48000, 32), float32Samples ({ 1.0e38f, -1.0e38f, 0.5f, 0.0f }) }),
          "far above what an impulse response can have" },
        { "float samples at +30 dBFS", wave ({ format (3, 1, 48000, 32), float32Samples ({ 31.6f, -2.0f, 0.5f, 0.0f }) }), nullptr },
        { "a NaN sample", wave ({ format (3, 1, 48000, 32), float32Samples ({ 0.5f, nan, 0.25f, 0.0f }) }), "not numbers" },
        { "an infinite sample", wave ({ format (3, 1, 48000, 32), float32Samples ({ 0.5f, -std::numeric_limits<float>::infinity() }) }),
          "not numbers" },
        { "240 frames at 1 Hz", plainWave (1, 240), "sample rate of 1 Hz is outside" },
        { "a rate of 1 MHz", plainWave (1000000, 64), "sample rate of 1000000 Hz is outside" },
        { "a rate of 8 kHz", plainWave (8000, 64), nullptr },
        { "a rate of 768 kHz", plainWave (768000, 64), nullptr },
        { "AIFF of 16 bits", aiff (16, 64), nullptr },
        { "AIFF-C float of 16 bits", aiff (16, 64, "fl32"), "16-bit floating-point" },
        { "AIFF-C float of 32 bits", aiff (32, 64, "fl32"), nullptr },
        { "FLAC of 16 bits", flacClaimingBits (16), nullptr },
        { "FLAC claiming 1 bit per sample", flacClaimingBits (1), "claims 1 bit per sample" },
        { "FLAC claiming 8 bits, its frames 16", flacClaimingBits (8), "claims 8 bits per sample but its frames hold 16" },
        // Last: the framework's readers took seconds and gigabytes over these, or never ended.
        { "cue chunk after the data claiming 2 GiB", wave ({ fmt16, samples, chunk ("cue ", bytesOf ("1234"), 0x7fffffffu) }),
          "damaged: a chunk runs past the end of the file." },
        { "AIFF claiming 64 KiB more than it holds", aiff (16, 64, nullptr, 65536), "damaged: a chunk runs past the end of the file." },
    };
}
} // namespace

// Every refusal happens before the framework's reader trusts a size, or after reading when the
// samples are no impulse response; the message says why in a sentence of its own.
TEST (HostileIrFile, damagedOrGarbageFilesAreRefusedWithTheReason)
{
    const vesk::test::ScopedTempFolder folder;
    kestra::ConvolverEngine engine;

    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.get().getChildFile (juce::String (c.name).replaceCharacter (' ', '-') + extensionFor (c.bytes));
        ASSERT_TRUE (writeTo (file, c.bytes));

        juce::AudioBuffer<float> destination (1, 7);
        double rate = 0.0;
        auto result = juce::Result::ok();

        // An AIFF container longer than its file once held the framework's reader for ever.
        vesk::test::finishWithin (20.0, c.name, [&] { result = engine.readImpulseResponseFile (file, destination, rate, 48000.0); });

        if (c.refusalSays == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_GT (destination.getNumSamples(), 0);
            EXPECT_GE (rate, 8000.0);
            continue;
        }

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.refusalSays)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().startsWith ("The ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (".")) << result.getErrorMessage();
        EXPECT_EQ (rate, 0.0);
    }
}

// The walk reads headers only and leaves the stream where a reader expects it.
TEST (HostileIrFile, theChunkWalkLeavesTheStreamAtItsStartAndReportsTheLayout)
{
    const auto bytes = wave ({ format (0xfffe, 2, 44100, 24, 1), int16Samples (2, 30, 5) });
    juce::MemoryInputStream stream (bytes, false);
    stream.setPosition (17);

    kestra::AudioFileCheck::Layout layout;
    EXPECT_TRUE (kestra::AudioFileCheck::walkChunks (stream, &layout).wasOk());
    EXPECT_EQ (stream.getPosition(), 0);
    EXPECT_EQ (layout.container, kestra::AudioFileCheck::Layout::Container::riff);
    EXPECT_EQ (layout.encoding, kestra::AudioFileCheck::Layout::Encoding::integer);
    EXPECT_EQ (layout.bitsPerSample, 24);

    // A table of more headers than any real file holds ends the walk.
    juce::MemoryOutputStream many;
    many.write ("RIFF\0\0\0\0WAVE", 12);

    for (int i = 0; i <= kestra::AudioFileCheck::maximumChunks; ++i)
        many.write ("JUNK\0\0\0\0", 8);

    juce::MemoryBlock manyBytes (many.getData(), many.getDataSize());
    auto* size = static_cast<juce::uint8*> (manyBytes.getData()) + 4;
    const auto riffSize = (juce::uint32) manyBytes.getSize() - 8;
    std::memcpy (size, &riffSize, 4);

    juce::MemoryInputStream manyStream (manyBytes, false);
    const auto walked = kestra::AudioFileCheck::walkChunks (manyStream);
    EXPECT_TRUE (walked.failed());
    EXPECT_TRUE (walked.getErrorMessage().contains ("more than 1024 chunks")) << walked.getErrorMessage();

    // Something that is no WAV, AIFF or FLAC is left to the framework.
    juce::MemoryInputStream text ("just some text, long enough", 27, false);
    EXPECT_TRUE (kestra::AudioFileCheck::check (text).wasOk());
}

// The read opens the path once, without blocking: a FIFO or a device is refused at once.
TEST (HostileIrFile, aPipeOrADeviceIsRefusedWithoutWaiting)
{
    const vesk::test::ScopedTempFolder folder;
    const auto fifo = folder.get().getChildFile ("pipe.wav");
    ASSERT_TRUE (vesk::test::makeFifo (fifo.getFullPathName().toStdString()));
    const auto linkToFifo = folder.get().getChildFile ("link.wav");
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    kestra::ConvolverEngine engine;

    for (const auto& file : { fifo, linkToFifo, juce::File ("/dev/zero"), folder.get() })
    {
        SCOPED_TRACE (file.getFullPathName());
        juce::AudioBuffer<float> destination;
        double rate = 0.0;
        auto result = juce::Result::ok();

        EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifo.getFullPathName().toStdString(), [&]
                                                           { result = engine.readImpulseResponseFile (file, destination, rate, 48000.0); }));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("no regular file")) << result.getErrorMessage();
    }
}

// Too long: the refusal names the file's length and what fits.
TEST (HostileIrFile, aTooLongFileSaysHowLongItIsAndWhatFits)
{
    const vesk::test::ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("long.wav");
    ASSERT_TRUE (writeTo (file, plainWave (8000, 120001)));

    kestra::ConvolverEngine engine;
    juce::AudioBuffer<float> destination;
    double rate = 0.0;
    const auto result = engine.readImpulseResponseFile (file, destination, rate, 768000.0);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "The impulse response is too long: 15.0 seconds, where at most 15.0 seconds fit at this "
                                         "sample rate (60 seconds at 192 kHz).");
}

// An IR cut short while its samples are read is refused with the reason, not loaded with a
// silent end (the framework's reader pads whatever a stream does not give).
TEST (HostileIrFile, aFileCutShortWhileItIsReadIsRefusedWithTheReason)
{
    const vesk::test::ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("shrinking.wav");
    const auto bytes = plainWave (48000, 48000);
    constexpr off_t keptBytes = 44 + 4096; // the headers and a little of the samples

    kestra::ConvolverEngine engine;
    juce::AudioBuffer<float> destination;
    double rate = 0.0;
    auto result = juce::Result::ok();

    struct Case { const char* what; bool cut; };

    for (const auto& c : { Case { "read whole", false }, Case { "cut short while its samples are read", true } })
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (writeTo (file, bytes));
        auto cutDone = false;

        const auto intercepted = vesk::test::runWithReadsIntercepted (
            [&] { result = engine.readImpulseResponseFile (file, destination, rate, 48000.0); },
            [&] (off_t offset, size_t)
            {
                if (c.cut && offset >= keptBytes && ! cutDone)
                    cutDone = truncate (file.getFullPathName().toRawUTF8(), keptBytes) == 0;
            });

        if (! intercepted)
            GTEST_SKIP() << "the kernel refuses seccomp user notifications";

        EXPECT_EQ (cutDone, c.cut);
        EXPECT_EQ (result.wasOk(), ! c.cut) << result.getErrorMessage();

        if (c.cut)
        {
            EXPECT_EQ (result.getErrorMessage(), "The impulse response file can't be read. The file became shorter while it was "
                                                 "read (it was changed or cut short meanwhile).");
        }
    }
}

// A file larger than any IR the loader takes is refused from its size, before a byte of it is
// read: a few kilobytes of IR followed by a hole of 2 GiB (which takes no room on the disk).
TEST (HostileIrFile, aFileLargerThanAnyIrIsRefusedFromItsSize)
{
    const vesk::test::ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("holey.wav");
    ASSERT_TRUE (writeTo (file, plainWave (48000, 9600)));
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);

    kestra::ConvolverEngine engine;
    juce::AudioBuffer<float> destination;
    double rate = 0.0;

    for (const auto& result : { engine.readImpulseResponseFile (file, destination, rate, 48000.0), kestra::AudioFileCheck::checkFile (file) })
    {
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith ("The impulse response file is too large: 2.0 GB, where an impulse response "
                                                          "takes at most ")) << result.getErrorMessage();
    }
}
