/*
 * Builds WAVE and AIFF file images in memory, byte by byte. chunk wraps riffChunk from
 * PictureFiles.h and can overwrite its little-endian size field with a false one. format,
 * int16Samples and float32Samples each yield one chunk, and wave strings chunks after "WAVE"
 * inside the outer chunk. aiff builds its own big-endian chunks and can make FORM claim more bytes
 * than it holds. writeTo saves any image to a file.
 */
#include "support/AudioFileBytes.h"

#include "support/PictureFiles.h"

#include <cstring>

namespace vesk::test::AudioFileBytes
{
namespace
{
    // Writes exactly four bytes with no terminator, so the id must have at least four characters.
    void id (juce::MemoryOutputStream& out, const char* fourCharacters)
    {
        out.write (fourCharacters, 4);
    }

    juce::MemoryBlock bytesOf (juce::MemoryOutputStream& out)
    {
        return { out.getData(), out.getDataSize() };
    }
} // namespace

juce::MemoryBlock chunk (const char* chunkId, const juce::MemoryBlock& data, std::optional<juce::uint32> declaredSize)
{
    auto bytes = riffChunk (chunkId, data);

    if (declaredSize.has_value())
    {
        // The size field sits after the four-byte id and is little-endian on any host; only this
        // field changes, while the data and pad byte still follow the true size.
        const auto size = juce::ByteOrder::swapIfBigEndian (*declaredSize);
        std::memcpy (static_cast<char*> (bytes.getData()) + 4, &size, 4);
    }

    return bytes;
}

juce::MemoryBlock wave (std::initializer_list<juce::MemoryBlock> chunks, const char* riffId)
{
    juce::MemoryBlock body ("WAVE", 4);

    for (const auto& c : chunks)
        body.append (c.getData(), c.getSize());

    // An RF64 file says -1 here and its size in a "ds64" chunk.
    auto file = chunk (riffId, body, juce::String (riffId) == "RF64" ? std::optional<juce::uint32> (0xffffffffu) : std::nullopt);
    // Trims the pad byte that chunk adds after an odd body, so the file is exactly id, size and
    // body: a 37-byte body gives 45 bytes, not 46.
    file.setSize (body.getSize() + 8); // no pad byte after the whole file
    return file;
}

juce::MemoryBlock format (int tag, int channels, juce::uint32 sampleRate, int bitsPerSample, int subFormat)
{
    juce::MemoryOutputStream out;
    // With 2 channels of 24 bits, blockAlign is 6 and the byte rate at 48000 Hz is 288000.
    const auto blockAlign = channels * bitsPerSample / 8;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bitsPerSample);

    // The extensible form appends an extension size of 22, the valid bits, a channel mask of 4 for
    // mono and 3 otherwise, then subFormat and a fixed 12-byte tail as the GUID.
    if (tag == 0xfffe)
    {
        constexpr juce::uint8 guidTail[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.writeShort (22);
        out.writeShort ((short) bitsPerSample);
        out.writeInt (channels == 1 ? 4 : 3);
        out.writeInt (subFormat);
        out.write (guidTail, sizeof (guidTail));
    }

    return chunk ("fmt ", bytesOf (out));
}

juce::MemoryBlock int16Samples (int channels, int frames, juce::int16 value)
{
    juce::MemoryOutputStream out;

    // Samples are interleaved, so i counts samples, not frames: the first frame holds value on
    // every channel and later samples shrink. For example, with 2 channels and a value of 100, the
    // samples are 100, 100, 25, 20.
    for (int i = 0; i < frames * channels; ++i)
        out.writeShort (i < channels ? value : (juce::int16) (value / (2 + i)));

    return chunk ("data", bytesOf (out));
}

juce::MemoryBlock float32Samples (std::initializer_list<float> values)
{
    juce::MemoryOutputStream out;

    for (auto v : values)
        out.writeFloat (v);

    return chunk ("data", bytesOf (out));
}

juce::MemoryBlock plainWave (juce::uint32 sampleRate, int frames)
{
    return wave ({ format (1, 1, sampleRate, 16), int16Samples (1, frames, 16000) });
}

juce::MemoryBlock aiff (int bitsPerSample, int frames, const char* compression, juce::uint32 formSizeExtra)
{
    // Only "fl32" writes float samples; "NONE" writes 16-bit integers under an AIFC header.
    // bitsPerSample is written as given, whatever the samples are.
    const auto isFloat = compression != nullptr && juce::String (compression) == "fl32";
    juce::MemoryOutputStream common;
    common.writeShortBigEndian (1);
    common.writeIntBigEndian (frames);
    common.writeShortBigEndian ((short) bitsPerSample);
    constexpr juce::uint8 rate48k[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    common.write (rate48k, sizeof (rate48k));

    if (compression != nullptr)
    {
        id (common, compression);
        common.writeByte (0); // an empty name, padded
        common.writeByte (0);
    }

    juce::MemoryOutputStream sound;
    sound.writeIntBigEndian (0); // offset
    sound.writeIntBigEndian (0); // block size

    for (int i = 0; i < frames; ++i)
    {
        // Integer frames are a pulse of 16000 followed by zeros.
        if (isFloat)
            sound.writeIntBigEndian (0x3e800000); // 0.25f
        else
            sound.writeShortBigEndian ((short) (i == 0 ? 16000 : 0));
    }

    const auto bigEndianChunk = [] (const char* chunkId, juce::MemoryOutputStream& data)
    {
        juce::MemoryOutputStream out;
        id (out, chunkId);
        out.writeIntBigEndian ((int) data.getDataSize());
        out.write (data.getData(), data.getDataSize());

        // The pad byte keeps the next chunk at an even offset, while the size field still records
        // the unpadded length.
        if ((data.getDataSize() & 1) != 0)
            out.writeByte (0);

        return bytesOf (out);
    };

    juce::MemoryOutputStream body;
    id (body, compression != nullptr ? "AIFC" : "AIFF");
    const auto commonChunk = bigEndianChunk ("COMM", common);
    const auto soundChunk = bigEndianChunk ("SSND", sound);
    body.write (commonChunk.getData(), commonChunk.getSize());
    body.write (soundChunk.getData(), soundChunk.getSize());

    juce::MemoryOutputStream out;
    id (out, "FORM");
    // Only the declared size grows: a 60-byte body with formSizeExtra 100 declares 160 but holds
    // 60.
    out.writeIntBigEndian ((int) (body.getDataSize() + formSizeExtra));
    out.write (body.getData(), body.getDataSize());
    return bytesOf (out);
}

bool writeTo (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // False when the file could not be replaced.
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace vesk::test::AudioFileBytes
