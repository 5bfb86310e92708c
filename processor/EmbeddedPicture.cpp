#include "processor/EmbeddedPicture.h"

#include "engine/RegularFile.h"
#include "library/FolderWalker.h"
#include "processor/AtomicFileWriter.h"
#include "processor/ImageDecoding.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstring>

namespace
{
using Byte = juce::uint8;

constexpr Byte pngSignature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
constexpr Byte pngHeaderChunk[] { 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R' };               // IHDR's length and name
constexpr Byte pngEndChunk[] { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 }; // IEND with its CRC
constexpr Byte jpegStart[] { 0xff, 0xd8, 0xff };
constexpr Byte jpegEnd[] { 0xff, 0xd9 };

/** The endings of picture files searched next to an IR (exactly these, as the file system
    tells names apart by case). */
bool isPictureFileName (const juce::String& name)
{
    for (const auto* ending : { ".jpg", ".jpeg", ".JPG", ".JPEG" })
        if (name.endsWith (ending))
            return true;

    return false;
}

/** A PNG shorter than this holds no image. */
constexpr int minPngSpan = 33;

/** Where the pattern first starts in data[from, to), or -1. */
template <size_t n>
int find (const Byte* data, int from, int to, const Byte (&pattern)[n])
{
    if (to - from < (int) n)
        return -1;

    const auto* hit = std::search (data + from, data + to, pattern, pattern + n);
    return hit == data + to ? -1 : (int) (hit - data);
}

/** The PNG starting at png: up to the end of its IEND chunk, else the whole span. */
int pngLength (const Byte* png, int span)
{
    if (span < minPngSpan)
        return 0;

    // The smallest end looked for lies 24 bytes in, past the signature and IHDR's name.
    const auto endChunk = find (png, 24 - (int) sizeof (pngEndChunk), span, pngEndChunk);
    return endChunk < 0 ? span : endChunk + (int) sizeof (pngEndChunk);
}

/** The JPEG starting at jpeg: up to the first end marker past its start marker, else the
    whole span. An embedded thumbnail's end marker ends it early; should that not decode, the
    scan moves on and finds the thumbnail itself. */
int jpegLength (const Byte* jpeg, int span)
{
    const auto end = find (jpeg, 2, span, jpegEnd);
    return end < 0 ? span : end + (int) sizeof (jpegEnd);
}

/** The search of one file: candidates go to onImage one at a time, in file order, until one is
    taken or the budget is spent. */
struct Search
{
    const std::function<bool (const juce::Image&)>& onImage;
    EmbeddedPicture::ScanBudget& budget;
    bool taken = false;

    bool isOver() const noexcept
    {
        return taken || budget.decodes <= 0 || budget.pixels <= 0 || budget.bytes <= 0;
    }

    /** Decodes the candidate when the size its header claims fits what is left, and offers the
        image. True when it decoded. */
    bool offer (const Byte* data, int length)
    {
        const auto image = ImageDecoding::decode (data, (size_t) length, [this] (int width, int height)
        {
            const auto pixels = (juce::int64) width * height;

            if (pixels > EmbeddedPicture::maxPicturePixels || pixels > budget.pixels)
                return false;

            --budget.decodes;
            budget.pixels -= pixels;
            return true;
        });

        if (! image.isValid())
            return false;

        taken = onImage (image);
        return true;
    }

    /** Takes one chunk or sub-chunk header from the budget; false when none was left. */
    bool countChunk() noexcept
    {
        if (budget.chunks <= 0)
            return false;

        --budget.chunks;
        return true;
    }
};

/** Scans a chunk's bytes for PNG, then JPEG images, counting signature hits over both. */
void scanBytes (const Byte* data, int size, Search& search)
{
    int hits = 0;

    for (int from = 0; size - from >= (int) sizeof (pngSignature);)
    {
        const auto hit = find (data, from, size, pngSignature);

        if (hit < 0)
            break;

        const auto length = pngLength (data + hit, juce::jmin (EmbeddedPicture::maxImageBytes, size - hit));
        const auto hasHeader = length > 15 && std::equal (std::begin (pngHeaderChunk), std::end (pngHeaderChunk), data + hit + 8);
        from = hasHeader && search.offer (data + hit, length) ? hit + length : hit + 1;

        if (++hits == EmbeddedPicture::maxHitsPerChunk || search.isOver())
            return;
    }

    for (int from = 0; size - from > 2;)
    {
        const auto hit = find (data, from, size, jpegStart);

        if (hit < 0)
            break;

        const auto length = jpegLength (data + hit, juce::jmin (EmbeddedPicture::maxImageBytes, size - hit));
        from = search.offer (data + hit, length) ? hit + length : hit + 1;

        if (++hits == EmbeddedPicture::maxHitsPerChunk || search.isOver())
            return;
    }
}

/** Scans the chunk data at the stream's position (chunkSize bytes, of which at most
    maxChunkBytes and what is left of the budget are read) and leaves the stream at its end. */
void scanChunk (juce::InputStream& stream, juce::int64 chunkSize, Search& search)
{
    const auto start = stream.getPosition();
    auto chunkEnd = start + chunkSize;
    auto toRead = juce::jmin (chunkSize, EmbeddedPicture::maxChunkBytes, search.budget.bytes);

    // A size field may claim far more than the stream holds: never reserve more than is there.
    if (const auto remaining = stream.getNumBytesRemaining(); remaining >= 0)
    {
        chunkEnd = juce::jmin (chunkEnd, start + remaining);
        toRead = juce::jmin (toRead, remaining);
    }

    if (toRead > 2)
    {
        juce::HeapBlock<Byte> bytes ((size_t) toRead);
        const auto numRead = stream.read (bytes.get(), (int) toRead);
        search.budget.bytes -= juce::jmax (0, numRead);

        if (numRead > 2)
            scanBytes (bytes.get(), numRead, search);
    }

    stream.setPosition (chunkEnd);
}

bool hasId (const char* header, const char* id)
{
    return std::memcmp (header, id, 4) == 0;
}

/** Reads an 8-byte chunk header: its id stays in header, its size is returned; -1 when fewer
    than 8 bytes arrive or the budget has no chunk left. */
juce::int64 readChunkHeader (juce::InputStream& stream, char (&header)[8], Search& search)
{
    if (! search.countChunk() || stream.read (header, 8) != 8)
        return -1;

    return (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
}

/** Scans the sub-chunks of a LIST chunk whose data (listSize bytes) starts at the stream's
    position. Every step consumes at least a sub-chunk header from what is left of the list. */
void scanList (juce::InputStream& stream, juce::int64 listSize, Search& search)
{
    char listType[4];

    if (listSize < 4 || stream.read (listType, 4) != 4)
        return;

    auto left = listSize - 4;
    auto position = stream.getPosition();
    char header[8];

    while (left > 7 && ! search.isOver())
    {
        const auto size = readChunkHeader (stream, header, search);

        if (size < 0)
            break;

        left -= 8;

        if (size > left)
            break;

        if (size <= EmbeddedPicture::maxChunkBytes)
            scanChunk (stream, size, search);

        position += 8 + size;
        left -= size;

        if ((size & 1) != 0)
        {
            if (left == 0)
                break;

            ++position;
            --left;
        }

        if (! stream.setPosition (position))
            break;
    }
}
} // namespace

void scanChunkForImages (juce::InputStream& stream, juce::uint32 chunkSize, juce::Array<juce::Image>& candidates)
{
    EmbeddedPicture::ScanBudget budget;
    const std::function<bool (const juce::Image&)> collect = [&candidates] (const juce::Image& image)
    {
        candidates.add (image);
        return false;
    };
    Search search { collect, budget };
    scanChunk (stream, (juce::int64) chunkSize, search);
}

namespace EmbeddedPicture
{
bool findEmbeddedImages (juce::InputStream& stream, const std::function<bool (const juce::Image&)>& onImage, ScanBudget& budget)
{
    const auto length = stream.getTotalLength();
    char riff[12];

    if (length < 12 || ! stream.setPosition (0) || stream.read (riff, 12) != 12
        || ! hasId (riff, "RIFF") || ! hasId (riff + 8, "WAVE"))
        return false;

    // Some writers put a RIFF size that falls short of the chunks they wrote: allow some slack.
    const auto riffSize = (juce::int64) juce::ByteOrder::littleEndianInt (riff + 4);
    const auto end = riffSize > 3 ? juce::jmin (length, riffSize + 20) : length;

    Search search { onImage, budget };
    auto position = stream.getPosition();
    char header[8];

    // Every step moves past at least a chunk header, so the walk ends on any input.
    while (position + 7 < end && ! stream.isExhausted() && ! search.isOver())
    {
        const auto size = readChunkHeader (stream, header, search);
        const auto dataStart = position + 8;

        if (size < 0 || size > end - dataStart)
            break;

        if (hasId (header, "LIST"))
            scanList (stream, size, search);
        else if (! hasId (header, "data") && ! hasId (header, "fmt "))
            scanChunk (stream, size, search);

        position = dataStart + size;

        if ((size & 1) != 0 && position < end)
            ++position;

        if (! stream.setPosition (position))
            break;
    }

    return search.taken;
}

bool findEmbeddedImages (juce::InputStream& stream, const std::function<bool (const juce::Image&)>& onImage)
{
    ScanBudget budget;
    return findEmbeddedImages (stream, onImage, budget);
}

juce::File findPictureNextTo (const juce::File& irFile)
{
    const auto folder = irFile.getParentDirectory();
    const auto namedAfterIr = folder.getChildFile (irFile.getFileNameWithoutExtension().upToFirstOccurrenceOf (" ", false, false) + ".jpg");

    if (kestra::isRegularFile (namedAfterIr))
        return namedAfterIr;

    // A state load runs this: a folder of hundreds of thousands of IRs is read only so far.
    juce::File found;
    vesk::library::FolderWalker walker;
    walker.recursive = false;
    walker.limits.maxEntries = maxPictureSearchEntries;
    walker.shouldStop = [&found] { return found != juce::File(); };
    walker.onFile = [&found] (const vesk::library::FolderWalker::Entry& entry)
    {
        if (found == juce::File() && isPictureFileName (entry.name) && kestra::isRegularFile (juce::File (entry.path)))
            found = juce::File (entry.path);
    };

    for (const auto& place : { folder, folder.getChildFile ("Photos") })
    {
        walker.walk (place);

        if (found != juce::File())
            return found;
    }

    return {};
}

juce::File writeExtractedPicture (const juce::Image& image, const juce::File& folder)
{
    juce::MemoryOutputStream jpeg;

    if (! image.isValid() || ! juce::JPEGImageFormat().writeImageToStream (image, jpeg))
        return {};

    const auto digest = juce::MD5 (jpeg.getData(), jpeg.getDataSize()).toHexString();
    const auto target = folder.getChildFile (digest + "_" + extractedPictureName);

    juce::MemoryBlock existing;

    if (kestra::readRegularFile (target, (juce::int64) jpeg.getDataSize(), existing) && existing == jpeg.getMemoryBlock())
        return target;

    // Replaced whole, so a reader never sees half a picture.
    return kestra::writeWholeFile (target, jpeg.getData(), jpeg.getDataSize()).wasOk() ? target : juce::File();
}
} // namespace EmbeddedPicture
