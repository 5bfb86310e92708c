/*
 * Builds small test files as byte blocks in memory. riffChunk frames data as one RIFF chunk;
 * listChunk and wavFile wrap chunks in a LIST or RIFF/WAVE header; wavWithListedPictures puts them
 * together into a mono WAV with repeated picture sub-chunks. blankPng encodes an all-black one-bit
 * grayscale image through libpng, writing it straight into a memory stream. Sizes go out through
 * juce's writeInt, which writes little-endian as RIFF needs.
 */
#include "support/PictureFiles.h"

#include <png.h>

#include <vector>

namespace vesk::test
{
juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;

    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());

    return all;
}

juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) data.getSize());
    out << data;

    // RIFF pads odd-sized data to an even length while the size field keeps the unpadded count, so
    // 5 bytes of data give a chunk of 4 + 4 + 5 + 1 = 14 bytes.
    if (data.getSize() % 2 != 0)
        out.writeByte (0);

    return out.getMemoryBlock();
}

juce::MemoryBlock listChunk (const char* type, std::initializer_list<juce::MemoryBlock> subChunks)
{
    juce::MemoryBlock data (type, 4);

    for (const auto& subChunk : subChunks)
        data.append (subChunk.getData(), subChunk.getSize());

    return riffChunk ("LIST", data);
}

juce::MemoryBlock wavFile (std::initializer_list<juce::MemoryBlock> chunks)
{
    const auto body = joined (chunks);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts everything after the size field: the 4 bytes of "WAVE" plus the chunks.
    out.writeInt ((int) body.getSize() + 4);
    out.write ("WAVE", 4);
    out << body;
    return out.getMemoryBlock();
}

juce::MemoryBlock blankPng (int width, int height)
{
    juce::MemoryOutputStream out;
    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);

    // libpng passes each piece of encoded output to this callback, which appends it to out; no
    // flush callback is needed because out is in memory.
    png_set_write_fn (png, &out,
                      [] (png_structp writer, png_bytep data, size_t length)
                      {
                          static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (writer))->write (data, length);
                      },
                      nullptr);
    png_set_compression_level (png, 9);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    // At one bit per pixel, a row packs 8 pixels per byte, rounded up, so a width of 10 gives 2
    // bytes; all-zero bits are black.
    std::vector<png_byte> row ((size_t) (width + 7) / 8, 0);

    for (int y = 0; y < height; ++y)
        png_write_row (png, row.data());

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

juce::MemoryBlock wavWithListedPictures (const juce::MemoryBlock& picture, int count, const juce::MemoryBlock& extraChunk)
{
    juce::MemoryBlock info ("INFO", 4);
    const auto subChunk = riffChunk ("IMG ", picture);

    for (int i = 0; i < count; ++i)
        info.append (subChunk.getData(), subChunk.getSize());

    juce::MemoryOutputStream format;
    format.writeShort (1);        // PCM
    format.writeShort (1);        // mono
    format.writeInt (44100);
    // Byte rate: 44100 samples a second times 2 bytes for each mono 16-bit sample, which is also
    // the block align written next.
    format.writeInt (88200);
    format.writeShort (2);
    format.writeShort (16);

    // 64 zeroed bytes of data are 32 silent samples; an empty extraChunk adds no bytes through
    // joined.
    return wavFile ({ riffChunk ("fmt ", format.getMemoryBlock()), riffChunk ("LIST", info), extraChunk,
                      riffChunk ("data", juce::MemoryBlock (64, true)) });
}
} // namespace vesk::test
