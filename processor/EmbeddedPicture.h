#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Pictures that belong to an IR file: PNG and JPEG images embedded in a WAV file's chunks, and
    JPEG files lying next to it.

    Every size read from a file is untrusted: the walk and the scan never read past the data they
    were given, hold at most maxChunkBytes of a chunk and maxImageBytes of a candidate at a time,
    and advance on every step, so any input ends. Candidates are decoded one at a time, each only
    once its header's size has been accepted, and the search of a file stops at the first picture
    taken or when its ScanBudget is spent. This runs on the message thread (a state load among
    others), so whatever a file holds, its search stays short and small.
*/
namespace EmbeddedPicture
{
/** The most of one chunk that is read and scanned; a longer chunk's rest is skipped. */
constexpr juce::int64 maxChunkBytes = 32 * 1024 * 1024;

/** The most bytes from a signature that are handed to the image decoder. */
constexpr int maxImageBytes = 8 * 1024 * 1024;

/** Signature positions decoded per chunk, PNG and JPEG together. */
constexpr int maxHitsPerChunk = 16;

/** The largest embedded picture decoded, in pixels. Artwork and room photos are far smaller (the
    photo panel shows at most about 1100 x 700), while a PNG of a few kilobytes can claim
    8192 x 8192 pixels, a quarter of a gigabyte decoded: a header claiming more is refused
    before a pixel is decoded. */
constexpr juce::int64 maxPicturePixels = (juce::int64) 4096 * 4096;

/** What the search of one file may cost at most, whatever the file holds. Spent as the walk
    goes; once a part is used up the walk ends as if the file ended there. A well-formed file
    spends a few chunks, one decode and the chunk bytes before its picture. */
struct ScanBudget
{
    int chunks = 4096;                          // chunk and sub-chunk headers read
    int decodes = maxHitsPerChunk;              // decoder runs, each on a header already accepted
    juce::int64 pixels = 2 * maxPicturePixels;  // pixels those runs decode together
    juce::int64 bytes = 2 * maxChunkBytes;      // chunk data read to be scanned
};

/** The text every extracted picture's file name contains. Preset documents never store a path
    that contains it, since the picture is extracted again from the IR file. */
constexpr const char* extractedPictureName = "VeskExtractedImage.jpg";

/** Walks a RIFF/WAVE stream's chunks and hands every image found in them to onImage, in the
    order of the file, as each is decoded, until onImage returns true: "data" and "fmt " are
    skipped, every other chunk and every sub-chunk of a "LIST" is scanned. Reads the stream from
    its start; the stream must know its length and be able to seek. A stream that is no
    RIFF/WAVE file, or whose chunks stop making sense, ends the walk quietly, and so does a spent
    budget (what is left of it stays in budget). True when onImage accepted an image. */
bool findEmbeddedImages (juce::InputStream& stream, const std::function<bool (const juce::Image&)>& onImage,
                         ScanBudget& budget);

/** The same with a full budget. */
bool findEmbeddedImages (juce::InputStream& stream, const std::function<bool (const juce::Image&)>& onImage);

/** The most entries of a folder read when looking for any JPEG file in it: an IR may lie among
    hundreds of thousands of files. */
constexpr int maxPictureSearchEntries = 10000;

/** A picture file for the IR: the part of its name before the first blank plus ".jpg" in its
    folder (looked up by name), else any JPEG file among the first maxPictureSearchEntries
    entries of that folder, else one among the first of its "Photos" sub-folder; File() when
    there is none. Only regular files count. Which of several matches is returned follows the
    folder listing. */
juce::File findPictureNextTo (const juce::File& irFile);

/** Writes the image as a JPEG file into the folder under a name made of a digest of the JPEG's
    bytes, "_" and extractedPictureName, so that instances extracting different pictures never
    replace each other's file, while the same picture always lands in the same file. The file
    is replaced atomically, and not rewritten when it already holds those bytes. File() when
    the image is invalid or the file cannot be written. */
juce::File writeExtractedPicture (const juce::Image& image, const juce::File& folder);
} // namespace EmbeddedPicture

/** Reads the chunk data at the stream's position (chunkSize bytes, of which at most
    EmbeddedPicture::maxChunkBytes are held) and appends every PNG and JPEG image that decodes
    (through ImageDecoding, so malformed data is passed over) to candidates, trying at most
    EmbeddedPicture::maxHitsPerChunk signature positions, within a full ScanBudget. Leaves the
    stream at the end of the chunk's data, or at its own end when that comes first. */
void scanChunkForImages (juce::InputStream& stream, juce::uint32 chunkSize, juce::Array<juce::Image>& candidates);
