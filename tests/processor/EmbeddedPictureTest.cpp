/*
 * Tests for finding a picture for an IR. findEmbeddedImages walks a RIFF/WAVE file's chunks and
 * offers each decoded image to a callback, spending a ScanBudget as it goes. scanChunkForImages
 * searches one chunk's bytes for PNG and JPEG data. ImageDecoding::decode decodes under a pixel
 * cap or a size callback, and the processor's extractEmbeddedPicture either writes embedded art as
 * a JPEG into the temporary folder or returns a picture file found beside the IR. The helpers at
 * the top build WAV files in memory from chunks and freshly encoded images, so each case states
 * exactly which bytes the search sees. The fixture shares one processor across the suite and
 * switches the photo search back on before every test.
 */
#include <gtest/gtest.h>

#include "processor/EmbeddedPicture.h"
#include "processor/ImageDecoding.h"
#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/FifoGuard.h"
#include "support/PictureFiles.h"
#include "support/TestHelpers.h"

#include <cstring>
#include <vector>

namespace
{
using vesk::test::joined;
using vesk::test::listChunk;
using vesk::test::riffChunk;
using vesk::test::wavFile;

// Fills the picture with one colour and draws a contrasting diagonal, so the image is not a single
// flat colour. Each Graphics is a temporary that draws into the same image before it is destroyed.
juce::MemoryBlock encode (juce::ImageFileFormat&& format, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    juce::Graphics (image).setColour (colour.contrasting());
    juce::Graphics (image).drawLine (0.0f, 0.0f, (float) width, (float) height);

    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpeg (int width, int height, juce::Colour colour = juce::Colours::orange)
{
    return encode (juce::JPEGImageFormat(), width, height, colour);
}

juce::MemoryBlock png (int width, int height, juce::Colour colour = juce::Colours::teal)
{
    return encode (juce::PNGImageFormat(), width, height, colour);
}

// Copies the characters without the terminating zero. strlen stops at the first zero byte, so data
// that holds zeros is built as a MemoryBlock directly, as in the LIST case below.
juce::MemoryBlock text (const char* characters)
{
    return { characters, std::strlen (characters) };
}

/** Mono 16-bit PCM at 44100 Hz. */
juce::MemoryBlock formatChunk()
{
    // Standard WAVE format fields in order: PCM tag 1, one channel, 44100 Hz, 88200 bytes per
    // second (44100 × 2), block align 2, 16 bits.
    juce::MemoryOutputStream out;
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    return riffChunk ("fmt ", out.getMemoryBlock());
}

// By default, 64 zero bytes of sample data.
juce::MemoryBlock dataChunk (const juce::MemoryBlock& samples = juce::MemoryBlock (64, true))
{
    return riffChunk ("data", samples);
}

/** Sizes of the images the walk finds, in order. */
std::vector<std::pair<int, int>> sizesFoundIn (const juce::MemoryBlock& file)
{
    // The callback refuses every image, so the walk goes on and reports all it finds.
    std::vector<std::pair<int, int>> sizes;
    juce::MemoryInputStream stream (file, false);
    EmbeddedPicture::findEmbeddedImages (stream, [&] (const juce::Image& image)
    {
        sizes.emplace_back (image.getWidth(), image.getHeight());
        return false;
    });
    return sizes;
}

std::vector<std::pair<int, int>> sizesScannedIn (const juce::MemoryBlock& data)
{
    juce::Array<juce::Image> images;
    juce::MemoryInputStream stream (data, false);
    // The whole block is passed as the chunk, so its size bounds the scan.
    scanChunkForImages (stream, (juce::uint32) data.getSize(), images);

    std::vector<std::pair<int, int>> sizes;
    for (const auto& image : images)
        sizes.emplace_back (image.getWidth(), image.getHeight());
    return sizes;
}

using Sizes = std::vector<std::pair<int, int>>;

/** A JPEG whose first application segment carries another, smaller JPEG. */
juce::MemoryBlock jpegWithThumbnail (const juce::MemoryBlock& outer, const juce::MemoryBlock& thumbnail)
{
    // Copies the outer image's first two bytes, inserts an application segment holding the
    // thumbnail, then copies the rest. The big-endian length counts its own two bytes, so a
    // 600-byte thumbnail gives 602.
    juce::MemoryOutputStream out;
    out.write (outer.getData(), 2); // start of image
    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xe1);
    out.writeShortBigEndian ((short) (thumbnail.getSize() + 2));
    out << thumbnail;
    out.write (static_cast<const char*> (outer.getData()) + 2, outer.getSize() - 2);
    return out.getMemoryBlock();
}

void write (const juce::File& file, const juce::MemoryBlock& data)
{
    // Creates the parent folder first, so paths such as "Photos/Cover.jpg" can be written. The
    // ASSERT returns only from this helper, not from the calling test.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize())) << file.getFullPathName();
}

juce::Image loadImage (const juce::String& path)
{
    return juce::ImageFileFormat::loadFrom (juce::File (path));
}
} // namespace

//==============================================================================
TEST (EmbeddedPictureWalk, findsImagesInOwnAndListChunksButNotInSamples)
{
    struct Case { const char* name; juce::MemoryBlock file; Sizes expected; };
    // A WAV's own chunks and LIST sub-chunks are searched. Sample and format chunks are not, and
    // damaged LIST entries are passed over so later chunks are still reached. Files that are not
    // RIFF/WAVE, or that are too short for a header, give nothing.
    const Case cases[] {
        { "JPEG in its own chunk", wavFile ({ formatChunk(), riffChunk ("PICT", jpeg (40, 30)), dataChunk() }), { { 40, 30 } } },
        { "PNG in a LIST sub-chunk", wavFile ({ formatChunk(), listChunk ("INFO", { riffChunk ("INAM", text ("Hall")), riffChunk ("IMG ", png (24, 12)) }), dataChunk() }), { { 24, 12 } } },
        { "image after junk and an odd chunk", wavFile ({ formatChunk(), riffChunk ("odd ", text ("xyz")), riffChunk ("PICT", joined ({ text ("junk"), jpeg (9, 7), text ("tail") })), dataChunk() }), { { 9, 7 } } },
        { "two chunks in file order", wavFile ({ riffChunk ("PIC1", png (5, 6)), formatChunk(), dataChunk(), riffChunk ("PIC2", jpeg (7, 8)) }), { { 5, 6 }, { 7, 8 } } },
        { "sample data and format are not scanned", wavFile ({ formatChunk(), dataChunk (jpeg (16, 16)) }), {} },
        { "LIST shorter than its type", wavFile ({ riffChunk ("LIST", text ("IN")), riffChunk ("PICT", jpeg (11, 13)) }), { { 11, 13 } } },
        { "LIST whose sub-chunk claims too much", wavFile ({ riffChunk ("LIST", joined ({ text ("INFO"), text ("IMG "), juce::MemoryBlock ("\x00\x00\xf0\x00", 4), png (8, 8) })), riffChunk ("PICT", jpeg (3, 3)) }), { { 3, 3 } } },
        { "RIFF of another kind", joined ({ text ("RIFF"), juce::MemoryBlock (4, true), text ("AVI "), riffChunk ("PICT", jpeg (8, 8)) }), {} },
        { "AIFF", joined ({ text ("FORM"), juce::MemoryBlock (4, true), text ("AIFF"), riffChunk ("PICT", jpeg (8, 8)) }), {} },
        { "too short for a header", text ("RIFF\x04"), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sizesFoundIn (c.file), c.expected) << c.name;
}

TEST (EmbeddedPictureWalk, stopsAtTheFirstImageAccepted)
{
    // Two chunks that each hold a picture. The callback accepts the first, so the second must
    // never be offered.
    const auto file = wavFile ({ riffChunk ("PIC1", jpeg (4, 4)), riffChunk ("PIC2", jpeg (6, 6)) });
    juce::MemoryInputStream stream (file, false);
    int offered = 0;

    // The walk returns true because an image was accepted, and offered stays at 1.
    EXPECT_TRUE (EmbeddedPicture::findEmbeddedImages (stream, [&] (const juce::Image&) { return ++offered == 1; }));
    EXPECT_EQ (offered, 1);
}

// Whatever a file holds, its search decodes one candidate at a time, refuses a picture above the
// cap from its header alone, and spends no more than its budget.
TEST (EmbeddedPictureWalk, staysWithinItsBudgetWhateverTheFileHolds)
{
    using vesk::test::wavWithListedPictures;
    // These are built with the blankPng helper rather than drawn, so an 8192 × 8192 picture stays
    // small on disk.
    const auto oversized = vesk::test::blankPng (8192, 8192);
    const auto justAboveCap = vesk::test::blankPng (4097, 4096);
    const auto small = png (24, 12);
    const auto cover = riffChunk ("PICT", jpeg (40, 30));

    juce::MemoryBlock manyChunks;
    // 5000 chunks of only an 8-byte header each, so the chunk allowance runs out before the cover
    // that follows.
    for (int i = 0; i < 5000; ++i)
        manyChunks.append (riffChunk ("pad ", {}).getData(), 8);

    const EmbeddedPicture::ScanBudget full;
    auto fewPixels = full;
    // 2 × 288 + 100 = 676 pixels: two 24 × 12 decodes spend 576, and a third would need 864.
    fewPixels.pixels = 2 * 24 * 12 + 100;
    auto fewBytes = full;
    // 1000 bytes is less than the 2000-byte junk chunk, so the walk stops before the cover.
    fewBytes.bytes = 1000;

    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        bool takeFirst;
        EmbeddedPicture::ScanBudget budget;
        Sizes offered;
        int decodes;
        juce::int64 pixels;
    };

    // The decodes and pixels columns are what the budget must lose. The cover is 40 × 30 = 1200
    // pixels and each small PNG 24 × 12 = 288, and oversized pictures cost nothing because they
    // are refused from their header.
    const Case cases[] {
        { "a dozen 8192 x 8192 PNGs", wavWithListedPictures (oversized, 12), true, full, {}, 0, 0 },
        { "a dozen 8192 x 8192 PNGs, then a cover", wavWithListedPictures (oversized, 12, cover), true, full, { { 40, 30 } }, 1, 1200 },
        { "a PNG just above the cap, then a cover", wavWithListedPictures (justAboveCap, 1, cover), true, full, { { 40, 30 } }, 1, 1200 },
        { "a dozen small PNGs: the first is taken, no other decoded", wavWithListedPictures (small, 12), true, full, { { 24, 12 } }, 1, 288 },
        { "none taken: decoding ends with the budget", wavWithListedPictures (small, 20), false, full, Sizes (16, { 24, 12 }), 16, 16 * 288 },
        { "none taken: the pixels run out", wavWithListedPictures (small, 5), false, fewPixels, Sizes (2, { 24, 12 }), 2, 2 * 288 },
        { "the bytes run out before the cover", wavFile ({ riffChunk ("junk", juce::MemoryBlock (2000, true)), cover }), true, fewBytes, {}, 0, 0 },
        { "the chunks run out before the cover", wavFile ({ manyChunks, cover }), true, full, {}, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The walk spends a copy, so the spend is the case's budget minus what is left.
        auto budget = c.budget;
        Sizes offered;
        juce::MemoryInputStream stream (c.file, false);

        const auto taken = EmbeddedPicture::findEmbeddedImages (stream, [&] (const juce::Image& image)
        {
            offered.emplace_back (image.getWidth(), image.getHeight());
            return c.takeFirst;
        }, budget);

        EXPECT_EQ (offered, c.offered);
        // Reports success only when the callback accepted something, which needs takeFirst and at
        // least one offer.
        EXPECT_EQ (taken, c.takeFirst && ! c.offered.empty());
        EXPECT_EQ (c.budget.decodes - budget.decodes, c.decodes) << "decoder runs";
        EXPECT_EQ (c.budget.pixels - budget.pixels, c.pixels) << "pixels decoded";
    }
}

TEST (EmbeddedPictureScan, candidatesAndHitLimit)
{
    const auto small = jpeg (6, 5);
    const auto pic = png (7, 3);
    juce::MemoryBlock seventeenJpegs, sixteenPngsThenJpeg;
    for (int i = 0; i < 17; ++i)
        seventeenJpegs.append (small.getData(), small.getSize());
    for (int i = 0; i < 16; ++i)
        sixteenPngsThenJpeg.append (pic.getData(), pic.getSize());
    sixteenPngsThenJpeg.append (small.getData(), small.getSize());

    // A PNG that has lost its header chunk still counts as a hit but is not decoded.
    auto headless = pic;
    // Byte 12 is the first letter of the PNG's first chunk type, so this breaks the header chunk's
    // name while keeping the signature.
    headless[12] = 'X';

    struct Case { const char* name; juce::MemoryBlock data; Sizes expected; };
    // PNG hits come out before JPEG hits whatever their order in the data. The cap is sixteen
    // hits, and sixteen PNG hits use it all, so the trailing JPEG is never scanned.
    const Case cases[] {
        { "PNG before JPEG whatever their order", joined ({ small, pic }), { { 7, 3 }, { 6, 5 } } },
        { "sixteen hits at the most", seventeenJpegs, Sizes (16, { 6, 5 }) },
        { "sixteen PNG hits leave no JPEG scan", sixteenPngsThenJpeg, Sizes (16, { 7, 3 }) },
        { "PNG without IHDR", headless, {} },
        { "thumbnail found when the cut-short outer image fails", jpegWithThumbnail (jpeg (64, 48), jpeg (8, 6)), { { 8, 6 } } },
        { "signatures alone", text ("\x89PNG\r\n\x1a\n\xff\xd8\xff\xd9"), {} },
        { "two bytes", text ("\xff\xd8"), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sizesScannedIn (c.data), c.expected) << c.name;
}

TEST (EmbeddedPictureScan, holdsAtMost32MiBAndEndsAtTheChunkEnd)
{
    const auto early = jpeg (10, 10), late = jpeg (12, 12);
    // A zero block just over maxChunkBytes. One JPEG sits early, one past the limit, and four
    // bytes after the chunk stand for the next chunk.
    juce::MemoryBlock data (EmbeddedPicture::maxChunkBytes + 4096, true);
    data.copyFrom (early.getData(), 1000, early.getSize());
    data.copyFrom (late.getData(), EmbeddedPicture::maxChunkBytes + 100, late.getSize());
    data.append ("next", 4);

    juce::MemoryInputStream stream (data, false);
    juce::Array<juce::Image> images;
    const auto chunkSize = (juce::uint32) data.getSize() - 4;
    // The chunk size leaves out the four trailing bytes, so the scan must stop in front of them.
    scanChunkForImages (stream, chunkSize, images);

    ASSERT_EQ (images.size(), 1);
    EXPECT_EQ (images[0].getWidth(), 10);
    // Only the early image is found, yet the stream ends exactly at the chunk's end. The caller
    // can then read the next chunk from there.
    EXPECT_EQ (stream.getPosition(), (juce::int64) chunkSize);

    // A size far beyond the data reads what is there and stops at the stream's end.
    juce::MemoryInputStream shortStream (early, false);
    images.clear();
    // A claimed size of 0xffffffff on a stream holding one JPEG: the image is still found and the
    // stream is read to its end.
    scanChunkForImages (shortStream, 0xffffffffu, images);
    EXPECT_EQ (images.size(), 1);
    EXPECT_TRUE (shortStream.isExhausted());
}

TEST (EmbeddedPictureWalk, endsOnMalformedInput)
{
    // Remembers where each size field of the valid file sits.
    std::vector<size_t> sizeFields { 4 };
    juce::MemoryBlock body;
    const auto add = [&] (const juce::MemoryBlock& c)
    {
        // Each chunk starts 12 bytes in, after the RIFF header, plus the chunks already added. Its
        // size follows its 4-byte id.
        sizeFields.push_back (12 + body.getSize() + 4);
        body.append (c.getData(), c.getSize());
    };
    add (formatChunk());
    add (riffChunk ("PICT", jpeg (16, 16)));
    const auto listStart = 12 + body.getSize();
    add (listChunk ("INFO", { riffChunk ("INAM", text ("Plate")), riffChunk ("IMG ", png (16, 16)) }));
    sizeFields.push_back (listStart + 16);            // first sub-chunk
    // For example, INAM's 8-byte header plus "Plate" padded from 5 to 6 bytes is 14. After the
    // 12-byte LIST header and the next id, the second sub-chunk's size sits at listStart + 30.
    sizeFields.push_back (listStart + 12 + 14 + 4); // after "INAM" and its padded data
    add (dataChunk());
    const auto valid = wavFile ({ body });
    ASSERT_EQ (sizesFoundIn (valid), (Sizes { { 16, 16 }, { 16, 16 } }));

    // Boundary sizes: small values around chunk header lengths and values near the signed and
    // unsigned 32-bit limits.
    const juce::uint32 specialSizes[] { 0, 1, 2, 3, 4, 7, 8, 9, 13, 0x7fffffffu, 0x80000000u, 0xfffffff7u, 0xfffffffeu, 0xffffffffu };
    // A fixed seed, so a failing input number repeats from run to run.
    juce::Random random (20261213);

    for (int i = 0; i < 20000; ++i)
    {
        auto input = valid;

        // Rotates through four damage kinds, 5000 inputs each.
        switch (i % 4)
        {
            case 0: // random bytes, half of them behind a RIFF/WAVE header
            {
                // A random length from 0 to 599 bytes.
                input.setSize ((size_t) random.nextInt (600), true);
                random.fillBitsRandomly (input.getData(), input.getSize());
                if (random.nextBool() && input.getSize() >= 12)
                {
                    input.copyFrom ("RIFF", 0, 4);
                    input.copyFrom ("WAVE", 8, 4);
                }
                break;
            }
            case 1: // bit flips
                for (int flips = 1 + random.nextInt (16); --flips >= 0;)
                    input[random.nextInt ((int) input.getSize())] ^= (char) (1 << random.nextInt (8));
                break;
            case 2: // broken size fields
                for (int fields = 1 + random.nextInt (3); --fields >= 0;)
                {
                    const auto offset = sizeFields[(size_t) random.nextInt ((int) sizeFields.size())];
                    const auto size = random.nextBool() ? specialSizes[random.nextInt ((int) std::size (specialSizes))]
                                                        : (juce::uint32) random.nextInt() | 1u;
                    const auto le = juce::ByteOrder::swapIfBigEndian (size);
                    input.copyFrom (&le, (int) offset, 4);
                }
                break;
            default: // truncation, sometimes of a file that also claims too much
                input.setSize ((size_t) random.nextInt ((int) valid.getSize()));
                if (random.nextBool() && input.getSize() >= 8)
                    input.copyFrom ("\xff\xff\xff\xff", 4, 4);
                break;
        }

        juce::MemoryInputStream stream (input, false);
        // The walk must finish on every input, and any image it does offer must be valid.
        EmbeddedPicture::findEmbeddedImages (stream, [i] (const juce::Image& image)
        {
            EXPECT_TRUE (image.isValid()) << "input " << i;
            return false;
        });
    }
}

TEST (ImageDecoding, decodesPicturesAndRefusesMalformedOnes)
{
    // A 6 × 4 transparent image whose left half is filled with the default colour, black.
    juce::Image transparent (juce::Image::ARGB, 6, 4, true);
    juce::Graphics (transparent).fillRect (0, 0, 3, 4);
    juce::MemoryOutputStream withAlpha;
    juce::PNGImageFormat().writeImageToStream (transparent, withAlpha);

    constexpr auto cap = EmbeddedPicture::maxPicturePixels;
    const auto decoded = ImageDecoding::decode (withAlpha.getData(), withAlpha.getDataSize(), cap);
    ASSERT_TRUE (decoded.isValid());
    // The right half must keep its zero alpha and the left half come out opaque black, so the
    // decoder keeps transparency.
    EXPECT_EQ (decoded.getPixelAt (5, 2).getAlpha(), 0);
    EXPECT_EQ (decoded.getPixelAt (1, 2), juce::Colours::black);

    const auto redJpeg = jpeg (16, 16, juce::Colours::red);
    const auto red = ImageDecoding::decode (redJpeg.getData(), redJpeg.getSize(), cap);
    ASSERT_TRUE (red.isValid());
    EXPECT_GT (red.getPixelAt (12, 3).getRed(), 200);
    EXPECT_LT (red.getPixelAt (12, 3).getBlue(), 60);

    auto damagedPng = png (16, 16);
    damagedPng[damagedPng.getSize() - 20] ^= 0x10; // inside the compressed data: its CRC no longer matches
    auto truncatedPng = png (16, 16);
    truncatedPng.setSize (truncatedPng.getSize() - 16);

    // A header alone may claim an image of gigabytes.
    auto hugeJpeg = jpeg (16, 16);
    // Searches for the frame marker and puts two big-endian 65000 values five bytes after it, past
    // the marker, length and precision bytes. The height and width fields then claim 65000 ×
    // 65000.
    const auto* start = static_cast<const juce::uint8*> (hugeJpeg.getData());
    const juce::uint8 frameMarker[] { 0xff, 0xc0 };
    const auto frame = std::search (start, start + hugeJpeg.getSize(), std::begin (frameMarker), std::end (frameMarker)) - start;
    ASSERT_LT ((size_t) frame, hugeJpeg.getSize());
    hugeJpeg.copyFrom ("\xfd\xe8\xfd\xe8", (int) frame + 5, 4); // 65000 x 65000

    struct Case { const char* name; juce::MemoryBlock data; };
    const Case cases[] { { "PNG with damaged data", damagedPng },
                         { "PNG cut short", truncatedPng },
                         { "JPEG claiming 65000 x 65000 pixels", hugeJpeg },
                         { "PNG signature only", text ("\x89PNG\r\n\x1a\n") },
                         { "JPEG start only", text ("\xff\xd8\xff") },
                         { "neither", text ("GIF89a") } };

    for (const auto& c : cases)
        EXPECT_FALSE (ImageDecoding::decode (c.data.getData(), c.data.getSize(), cap).isValid()) << c.name;
}

// The caller hears of the size a header claims before a pixel is decoded, and a refusal ends
// the decoding there.
TEST (ImageDecoding, asksForTheSizeBeforeDecoding)
{
    struct Case { const char* name; juce::MemoryBlock data; int width, height; };
    const Case cases[] { { "PNG", png (7, 3), 7, 3 },
                         { "JPEG", jpeg (6, 5), 6, 5 },
                         { "one-bit PNG of 8192 x 8192 in a few kilobytes", vesk::test::blankPng (8192, 8192), 8192, 8192 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<int, int>> asked;
        // The callback records the size it is asked about and refuses it, so decoding must stop
        // there.
        const auto refused = ImageDecoding::decode (c.data.getData(), c.data.getSize(), [&] (int width, int height)
        {
            asked.emplace_back (width, height);
            return false;
        });

        EXPECT_FALSE (refused.isValid());
        EXPECT_EQ (asked, (Sizes { { c.width, c.height } }));

        // Multiplied as 64-bit, so 8192 × 8192 = 67108864 is computed without overflow.
        const auto pixels = (juce::int64) c.width * c.height;
        // A cap one pixel below the picture's size refuses it.
        EXPECT_FALSE (ImageDecoding::decode (c.data.getData(), c.data.getSize(), pixels - 1).isValid());

        // Decoding the large one would take a quarter of a gigabyte: only the small ones are.
        if (pixels <= 100)
        {
            // A cap exactly equal to the size accepts it: a 7 × 3 PNG under a cap of 21 decodes at
            // width 7.
            EXPECT_EQ (ImageDecoding::decode (c.data.getData(), c.data.getSize(), pixels).getWidth(), c.width);
        }
    }
}

//==============================================================================
class ExtractEmbeddedPicture : public ::testing::Test
{
protected:
    // One processor serves the whole suite and is destroyed after the last test.
    static void SetUpTestSuite() { processor = std::make_unique<VeskConvolver2AudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    // One test switches the search off, so each test switches it back on first.
    void SetUp() override { processor->searchForPhotos = true; }

    // Extracted pictures must land in the temporary folder named by the processor's global
    // settings.
    juce::File tempFolder() const { return kestra::getTempFolder (processor->globalSettings); }

    static std::unique_ptr<VeskConvolver2AudioProcessor> processor;
    // Each test gets its own folder for IRs and neighbouring pictures.
    vesk::test::ScopedTempFolder folder;
};

std::unique_ptr<VeskConvolver2AudioProcessor> ExtractEmbeddedPicture::processor;

TEST_F (ExtractEmbeddedPicture, writesEmbeddedArtAsJpegIntoTheTemporaryFolder)
{
    struct Case { const char* name; juce::MemoryBlock file; int width, height; };
    const Case cases[] {
        { "JPEG cover", wavFile ({ formatChunk(), riffChunk ("PICT", jpeg (40, 30)), dataChunk() }), 40, 30 },
        { "PNG in a LIST", wavFile ({ formatChunk(), listChunk ("INFO", { riffChunk ("IMG ", png (24, 12)) }), dataChunk() }), 24, 12 },
    };

    for (const auto& c : cases)
    {
        const auto ir = folder.get().getChildFile ("Hall.wav");
        write (ir, c.file);
        // A picture named after the IR sits beside it, yet the result must be the extracted art.
        write (folder.get().getChildFile ("Hall.jpg"), jpeg (2, 2)); // embedded art comes first

        const juce::File result (processor->extractEmbeddedPicture (ir, true));

        EXPECT_TRUE (result.isAChildOf (tempFolder())) << c.name;
        EXPECT_TRUE (result.getFileName().contains (EmbeddedPicture::extractedPictureName)) << c.name;
        juce::FileInputStream stream (result);
        // The written file must be a JPEG even when the embedded art was a PNG.
        EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (stream)) << c.name;
        const auto image = loadImage (result.getFullPathName());
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
    }
}

TEST_F (ExtractEmbeddedPicture, findsPicturesNextToTheIr)
{
    struct Case { const char* name; const char* ir; std::vector<const char*> files; const char* expected; };
    // A name matches up to the first blank, so "Hall A left.wav" finds "Hall.jpg". Failing that,
    // any .jpg or .jpeg in the folder or in "Photos" counts, in either letter case. Other formats,
    // other sub-folders and folders named like pictures do not.
    const Case cases[] {
        { "named after the IR up to the first blank", "Hall A left.wav", { "Hall.jpg", "Another.jpg" }, "Hall.jpg" },
        { "any JPEG in the folder", "Hall A left.wav", { "Room.JPEG", "notes.txt" }, "Room.JPEG" },
        { "any .jpeg in the folder", "Plate.wav", { "cover.jpeg" }, "cover.jpeg" },
        { "Photos sub-folder", "Hall.wav", { "Photos/Cover.jpg", "notes.txt" }, "Photos/Cover.jpg" },
        { "other sub-folders and formats are not searched", "Hall.wav", { "Sub/deep.jpg", "Hall.png", "Photos/info.txt" }, "" },
        { "a folder named like a picture is no picture", "Hall.wav", { "Folder.jpg/inside.txt" }, "" },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh folder, so files from earlier cases cannot match.
        const vesk::test::ScopedTempFolder caseFolder;
        const auto ir = caseFolder.get().getChildFile (c.ir);
        write (ir, wavFile ({ formatChunk(), dataChunk() }));
        for (const auto* name : c.files)
            write (caseFolder.get().getChildFile (name), jpeg (4, 4));

        // An empty expected name means no picture, shown as an empty string.
        const auto expected = *c.expected == 0 ? juce::String() : caseFolder.get().getChildFile (c.expected).getFullPathName();
        EXPECT_EQ (processor->extractEmbeddedPicture (ir, true), expected) << c.name;
    }
}

// Only regular files are opened or offered as pictures: a FIFO would block whoever opens it.
TEST_F (ExtractEmbeddedPicture, onlyRegularFilesAreOpenedOrFound)
{
    const auto ir = folder.get().getChildFile ("Hall.wav");
    write (ir, wavFile ({ formatChunk(), dataChunk() }));
    // A FIFO named like the IR's picture must be passed over, so the search falls through to
    // Photos/Cover.jpg.
    ASSERT_TRUE (vesk::test::makeFifo (folder.get().getChildFile ("Hall.jpg").getFullPathName().toStdString()));
    const auto cover = folder.get().getChildFile ("Photos/Cover.jpg");
    write (cover, jpeg (4, 4));

    EXPECT_EQ (processor->extractEmbeddedPicture (ir, true), cover.getFullPathName());

    const auto fifoIr = folder.get().getChildFile ("Room.wav");
    ASSERT_TRUE (vesk::test::makeFifo (fifoIr.getFullPathName().toStdString()));
    juce::String found { "not called" };
    // The IR itself is a FIFO. The call must return without blocking and give an empty result.
    EXPECT_TRUE (vesk::test::returnsWithoutBlockingOn (fifoIr.getFullPathName().toStdString(),
                                                       [&] { found = processor->extractEmbeddedPicture (fifoIr, true); }));
    EXPECT_EQ (found, "");
}

// The search walks the chunk table as the IR loader does: a file it refuses as damaged is not
// searched inside, even when a picture sits before the lie; the picture beside it still counts.
TEST_F (ExtractEmbeddedPicture, aDamagedChunkTableEndsTheInsideSearch)
{
    auto lyingTail = riffChunk ("bext", juce::MemoryBlock ("lie", 3));
    const juce::uint32 claimed = 1u << 20;
    // Offset 4 is the chunk's size field, which now claims 1 MiB although only three bytes follow.
    std::memcpy (static_cast<char*> (lyingTail.getData()) + 4, &claimed, 4);

    const auto ir = folder.get().getChildFile ("Lying.wav");
    write (ir, wavFile ({ formatChunk(), riffChunk ("PICT", jpeg (40, 30)), dataChunk(), lyingTail }));
    // The JPEG chunk comes before the bad chunk, yet nothing is extracted.
    EXPECT_EQ (processor->extractEmbeddedPicture (ir, true), "");

    const auto beside = folder.get().getChildFile ("Lying.jpg");
    write (beside, jpeg (4, 4));
    EXPECT_EQ (processor->extractEmbeddedPicture (ir, true), beside.getFullPathName());
}

// A host's state load runs the search on its main thread: an IR full of oversized pictures
// costs no decoding there, and the picture beside it is found.
TEST_F (ExtractEmbeddedPicture, aStateLoadPassesOverOversizedPictures)
{
    const auto ir = folder.get().getChildFile ("Bomb.wav");
    write (ir, vesk::test::wavWithListedPictures (vesk::test::blankPng (8192, 8192), 12));
    const auto beside = folder.get().getChildFile ("Bomb.jpg");
    write (beside, jpeg (4, 4));

    // The IR path travels through a saved state, so the search runs inside setStateInformation, as
    // a host's load does.
    VeskConvolver2AudioProcessor saved;
    saved.setIrPath (0, ir.getFullPathName());
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    VeskConvolver2AudioProcessor restored;
    ASSERT_TRUE (restored.searchForPhotos);
    // Twelve oversized pictures must not hold up the load: it has to finish within 30 seconds.
    vesk::test::finishWithin (30.0, "a state load with a dozen oversized pictures",
                              [&] { restored.setStateInformation (state.getData(), (int) state.getSize()); });
    // Having passed over the oversized pictures, the load finds the picture beside the IR.
    EXPECT_EQ (restored.photoFile, beside.getFullPathName());
}

TEST_F (ExtractEmbeddedPicture, emptyWhenSwitchedOffOrNotSearchingInside)
{
    const auto ir = folder.get().getChildFile ("Hall.wav");
    write (ir, wavFile ({ formatChunk(), riffChunk ("PICT", jpeg (8, 8)), dataChunk() }));

    // With the second argument false the embedded art is not looked for, and nothing lies beside
    // the IR. A missing file also gives an empty result.
    EXPECT_EQ (processor->extractEmbeddedPicture (ir, false), "");
    EXPECT_EQ (processor->extractEmbeddedPicture (folder.get().getChildFile ("Missing.wav"), true), "");

    write (folder.get().getChildFile ("Hall.jpg"), jpeg (4, 4));
    // With the search switched off, even a matching picture beside the IR is not returned.
    processor->searchForPhotos = false;
    EXPECT_EQ (processor->extractEmbeddedPicture (ir, true), "");
}

TEST_F (ExtractEmbeddedPicture, otherFormatsStillFindPicturesNextToThem)
{
    const auto noise = vesk::test::makeNoise (1, 512, 7);
    const auto writeAudio = [&] (juce::AudioFormat&& format, const juce::File& file)
    {
        // One channel, 16 bits at 44100 Hz, with the noise written before the writer is destroyed.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    };

    const auto aiff = folder.get().getChildFile ("Spring.aif");
    const auto flac = folder.get().getChildFile ("Spring.flac");
    const auto garbage = folder.get().getChildFile ("Spring.wav");
    writeAudio (juce::AiffAudioFormat(), aiff);
    writeAudio (juce::FlacAudioFormat(), flac);
    // A WAV whose RIFF and LIST sizes are all ones, followed by a JPEG. As in the damaged-table
    // case, the picture beside it is what counts.
    write (garbage, joined ({ text ("RIFF\xff\xff\xff\xffWAVELIST\xff\xff\xff\xff"), jpeg (8, 8) }));
    const auto picture = folder.get().getChildFile ("Spring.jpg");
    write (picture, jpeg (4, 4));

    for (const auto& ir : { aiff, flac, garbage })
        EXPECT_EQ (processor->extractEmbeddedPicture (ir, true), picture.getFullPathName()) << ir.getFileName();
}

TEST_F (ExtractEmbeddedPicture, instancesKeepTheirOwnPictures)
{
    const auto irA = folder.get().getChildFile ("A/Hall.wav");
    const auto irB = folder.get().getChildFile ("B/Hall.wav");
    // Same file name in two folders, with different sizes and colours, so the extracted files can
    // be told apart.
    write (irA, wavFile ({ riffChunk ("PICT", jpeg (20, 10, juce::Colours::red)) }));
    write (irB, wavFile ({ riffChunk ("PICT", jpeg (30, 15, juce::Colours::blue)) }));

    VeskConvolver2AudioProcessor other;
    const juce::File pictureA (processor->extractEmbeddedPicture (irA, true));
    const juce::File pictureB (other.extractEmbeddedPicture (irB, true));
    // Two instances extracting from same-named IRs must not share a file.
    ASSERT_NE (pictureA, pictureB);
    juce::MemoryBlock contentsB;
    ASSERT_TRUE (pictureB.loadFileAsData (contentsB));

    // Extracting again (as a preset reload does) gives the same file and touches no other.
    EXPECT_EQ (processor->extractEmbeddedPicture (irA, true), pictureA.getFullPathName());
    EXPECT_EQ (loadImage (pictureA.getFullPathName()).getWidth(), 20);
    EXPECT_EQ (loadImage (pictureB.getFullPathName()).getWidth(), 30);
    juce::MemoryBlock contentsBAfter;
    ASSERT_TRUE (pictureB.loadFileAsData (contentsBAfter));
    EXPECT_EQ (contentsBAfter, contentsB);
}

// An extracted picture is no part of any document (it comes out of the IR file again), so once
// no instance of the process holds it any more, its file goes; one that another instance still
// shows stays.
TEST_F (ExtractEmbeddedPicture, aPictureNoInstanceHoldsAnyMoreIsDeleted)
{
    const auto irA = folder.get().getChildFile ("A/Hall.wav");
    const auto irB = folder.get().getChildFile ("B/Hall.wav");
    write (irA, wavFile ({ riffChunk ("PICT", jpeg (22, 11, juce::Colours::green)) }));
    write (irB, wavFile ({ riffChunk ("PICT", jpeg (33, 17, juce::Colours::purple)) }));

    auto first = std::make_unique<VeskConvolver2AudioProcessor>();
    auto second = std::make_unique<VeskConvolver2AudioProcessor>();

    const juce::File pictureA (first->extractEmbeddedPicture (irA, true));
    const juce::File pictureB (first->extractEmbeddedPicture (irB, true));
    ASSERT_TRUE (pictureB.existsAsFile());
    // Extracting a second IR on the same instance removes its first picture, since nothing holds
    // it any more.
    EXPECT_FALSE (pictureA.exists()) << "the first picture is no longer shown anywhere";

    // The second instance now shows B too, and the first goes back to A, so both files exist.
    EXPECT_EQ (second->extractEmbeddedPicture (irB, true), pictureB.getFullPathName());
    EXPECT_EQ (first->extractEmbeddedPicture (irA, true), pictureA.getFullPathName());
    EXPECT_TRUE (pictureA.existsAsFile());
    EXPECT_TRUE (pictureB.existsAsFile()) << "the second instance still shows it";

    second.reset();
    // Destroying the second instance removes B, which the first no longer holds, and leaves A.
    EXPECT_FALSE (pictureB.exists());
    EXPECT_TRUE (pictureA.existsAsFile());

    first.reset();
    // Destroying the first instance removes A as well.
    EXPECT_FALSE (pictureA.exists());
}
