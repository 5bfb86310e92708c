#pragma once

#include <juce_core/juce_core.h>

namespace kestra
{
/** Checks of an audio file's headers, made on the opened stream before the framework's reader
    sees it.

    The framework's WAV and AIFF readers trust every chunk size: a chunk that claims 2 GB in a
    file of a few kilobytes makes them allocate and convert that much (a "bext" chunk becomes a
    2 GB text), and an AIFF container that claims more than the file holds makes its reader loop
    for ever at the end. Their sample decoders also misread some formats without saying so (a
    16-bit float WAV comes out as full-scale noise). These checks read only headers, a bounded
    number of them, so any file is judged in a few hundred small reads.
*/
namespace AudioFileCheck
{
/** The most chunk and sub-chunk headers a file may hold. Real files hold a dozen or two; the
    walk stays bounded whatever the file claims. */
constexpr int maximumChunks = 1024;

/** What the walk found about a file's container and sample format. */
struct Layout
{
    enum class Container { other, riff, rf64, aiff, flac };
    enum class Encoding { unknown, integer, floatingPoint };

    Container container = Container::other;
    Encoding encoding = Encoding::unknown;
    int bitsPerSample = 0;
    int frameBitsPerSample = 0; // FLAC: the first frame's width when it differs from bitsPerSample
};

/** Walks the chunk table of a RIFF/RF64 WAVE or AIFF/AIFF-C stream, and the metadata blocks and
    the first frame header of a FLAC stream: a chunk (a LIST sub-chunk, a metadata block) that
    runs past the end of the file or of its list, a container that claims more than the file
    holds where the framework's reader would not stop, a format header too short for its fields,
    or more than maximumChunks headers refuse the file as damaged. Any other stream passes
    unchanged (the framework decides). Reads only headers; leaves the stream at its start. The
    layout found goes to layout when given. */
juce::Result walkChunks (juce::InputStream& stream, Layout* layout = nullptr);

/** Refuses a sample format that the framework's readers do not decode faithfully: WAV or AIFF
    integer samples of other than 8, 16, 24 or 32 bits, floating-point samples of other than 32
    bits, a FLAC stream that claims fewer than 4 or more than 32 bits per sample or whose first
    frame holds samples of another width than it claims. */
juce::Result checkSampleFormat (const Layout& layout);

/** walkChunks, then checkSampleFormat: what every reader of an IR file asks before the
    framework's reader sees the stream. */
juce::Result check (juce::InputStream& stream);

/** check() on the file, opened through kestra::openRegularFile: for whoever takes an IR file
    without reading its samples (the bank import), so that it takes none the IR loader would
    refuse from its headers. A file that can't be opened is refused with the reason. */
juce::Result checkFile (const juce::File& file);
} // namespace AudioFileCheck
} // namespace kestra
