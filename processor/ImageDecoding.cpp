/*
 * Decodes PNG or JPEG bytes held in memory into a framework image, choosing the decoder by the
 * data's leading signature. Each library's error handler jumps back to a setjmp inside one small
 * step function (header, start, rows), so a fatal error becomes a false return and the caller
 * still destroys the library state. The caller's size check runs between reading the header and
 * starting the decode, so a refused size never gets a pixel buffer. JPEG rows go straight into an
 * RGB image, while PNG rows are first read whole into one 8-bit RGBA block and then copied into an
 * ARGB image.
 */
#include "processor/ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <png.h>

// The library calls that can fail run in small functions that hold only trivial locals, so a
// jump out of a library skips no destructor.

namespace
{
using Byte = juce::uint8;

/** Asks the caller about a size read from a header; sizes no image can have are refused. */
bool isAccepted (juce::uint32 width, juce::uint32 height, const ImageDecoding::SizeCheck& accept)
{
    // Both sides must fit an int, because they are cast to int for the check and for the image,
    // and zero sides are refused before the caller is asked; a header claiming a width of
    // 3,000,000,000 is refused without calling accept.
    constexpr auto largest = (juce::uint32) std::numeric_limits<int>::max();
    return width > 0 && height > 0 && width <= largest && height <= largest && accept ((int) width, (int) height);
}

//==============================================================================
struct JpegError
{
    // The manager must stay the first member: the library keeps only info->err, a pointer to it,
    // and leaveJpeg casts that pointer back to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Jumps to whichever step function last set error.jump, so the library's fatal error ends that
// step with a false return.
[[noreturn]] void leaveJpeg (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegError*> (info->err)->jump, 1);
}

// Drops the messages the library would otherwise write out.
void ignoreJpegMessage (j_common_ptr) {}

/** Reads the markers up to the first scan, so the output size is known. */
bool readJpegHeader (jpeg_decompress_struct& info, JpegError& error, const Byte* data, size_t size)
{
    // Each step sets its own jump point, since a jump buffer is only good while the function that
    // set it is still running.
    if (setjmp (error.jump) != 0)
        return false;

    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, data, (unsigned long) size);
    jpeg_read_header (&info, TRUE);
    // RGB output is asked for whatever the source's colour space; startJpeg then takes only output
    // with exactly three components, which the row buffer and the pixel loop rely on.
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions (&info);
    return true;
}

bool startJpeg (jpeg_decompress_struct& info, JpegError& error)
{
    if (setjmp (error.jump) != 0)
        return false;

    jpeg_start_decompress (&info);
    return info.output_components == 3;
}

bool readJpegRows (jpeg_decompress_struct& info, JpegError& error, const juce::Image::BitmapData& bitmap)
{
    if (setjmp (error.jump) != 0)
        return false;

    // One row of output_width * 3 bytes, taken from the decompressor's image pool and released
    // when the decompressor is destroyed.
    auto row = (*info.mem->alloc_sarray) ((j_common_ptr) &info, JPOOL_IMAGE, info.output_width * 3, 1);

    while (info.output_scanline < info.output_height)
    {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const auto y = (int) info.output_scanline;

        if (jpeg_read_scanlines (&info, row, 1) != 1)
            return false;

        const auto* rgb = row[0];

        for (int x = 0; x < bitmap.width; ++x, rgb += 3)
            bitmap.setPixelColour (x, y, juce::Colour (rgb[0], rgb[1], rgb[2]));
    }

    jpeg_finish_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const Byte* data, size_t size, const ImageDecoding::SizeCheck& accept)
{
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error (&error.manager);
    error.manager.error_exit = leaveJpeg;
    error.manager.output_message = ignoreJpegMessage;

    juce::Image image;

    if (readJpegHeader (info, error, data, size) && isAccepted (info.output_width, info.output_height, accept)
        && startJpeg (info, error))
    {
        juce::Image decoded (juce::Image::RGB, (int) info.output_width, (int) info.output_height, false);
        bool complete = false;

        {
            // The bitmap data lives in its own scope so its writes end before the image is handed
            // on; a failed row read leaves image invalid, so a partly decoded JPEG is dropped.
            const juce::Image::BitmapData bitmap (decoded, juce::Image::BitmapData::writeOnly);
            complete = readJpegRows (info, error, bitmap);
        }

        if (complete)
            image = decoded;
    }

    jpeg_destroy_decompress (&info);
    return image;
}

//==============================================================================
struct PngSource
{
    const Byte* data;
    size_t size, position;
};

void readPngData (png_structp png, png_bytep destination, size_t length)
{
    auto& source = *static_cast<PngSource*> (png_get_io_ptr (png));

    // Comparing with the bytes left, rather than adding length to position, keeps a huge length
    // from wrapping around; png_error then reaches leavePng.
    if (length > source.size - source.position)
        png_error (png, "truncated");

    std::memcpy (destination, source.data + source.position, length);
    source.position += length;
}

[[noreturn]] void leavePng (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignorePngWarning (png_structp, png_const_charp) {}

/** Reads the chunks up to the image data, so the size is known. */
bool readPngHeader (png_structp png, png_infop info)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);
    return true;
}

/** Sets the output to 8-bit RGBA. */
bool startPng (png_structp png, png_infop info)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    // The 16-bit samples become 8-bit, palette, low-bit grey and transparency are expanded, grey
    // becomes RGB, and an opaque alpha is added where none exists. The row-size check confirms 4
    // bytes per pixel, so a width of 100 needs exactly 400 bytes a row.
    png_set_strip_16 (png);
    png_set_expand (png);
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);
    return png_get_rowbytes (png, info) == (size_t) png_get_image_width (png, info) * 4;
}

bool readPngRows (png_structp png, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_image (png, rows);
    png_read_end (png, nullptr);
    return true;
}

juce::Image decodePng (const Byte* data, size_t size, const ImageDecoding::SizeCheck& accept)
{
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, leavePng, ignorePngWarning);

    if (png == nullptr)
        return {};

    auto info = png_create_info_struct (png);
    PngSource source { data, size, 0 };
    juce::Image image;

    if (info != nullptr)
    {
        png_set_read_fn (png, &source, readPngData);

        if (readPngHeader (png, info) && isAccepted (png_get_image_width (png, info), png_get_image_height (png, info), accept)
            && startPng (png, info))
        {
            const auto width = (int) png_get_image_width (png, info);
            const auto height = (int) png_get_image_height (png, info);
            // The product is formed in size_t, since two accepted int sides can multiply past 32
            // bits.
            juce::HeapBlock<Byte> pixels ((size_t) width * (size_t) height * 4);
            juce::HeapBlock<png_bytep> rows ((size_t) height);

            // Every row pointer aims into the one pixel block, width * 4 bytes apart, as
            // png_read_image expects.
            for (int y = 0; y < height; ++y)
                rows[y] = pixels + (size_t) y * (size_t) width * 4;

            if (readPngRows (png, rows))
            {
                image = juce::Image (juce::Image::ARGB, width, height, false);
                const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        const auto* rgba = rows[y] + x * 4;
                        bitmap.setPixelColour (x, y, juce::Colour (rgba[0], rgba[1], rgba[2], rgba[3]));
                    }
            }
        }
    }

    // The info pointer is passed only when it was created.
    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return image;
}
} // namespace

namespace ImageDecoding
{
juce::Image decode (const void* data, size_t size, const SizeCheck& accept)
{
    const auto* bytes = static_cast<const Byte*> (data);

    // The 8-byte PNG signature is checked first, then the 3-byte JPEG start marker; any other data
    // gives an invalid image.
    if (size >= 8 && png_sig_cmp (bytes, 0, 8) == 0)
        return decodePng (bytes, size, accept);

    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return decodeJpeg (bytes, size, accept);

    return {};
}

juce::Image decode (const void* data, size_t size, juce::int64 maxPixels)
{
    // The product is formed in 64 bits, so 50000 × 50000 = 2,500,000,000 compares correctly
    // instead of overflowing an int.
    return decode (data, size, [maxPixels] (int width, int height) { return (juce::int64) width * height <= maxPixels; });
}
} // namespace ImageDecoding
