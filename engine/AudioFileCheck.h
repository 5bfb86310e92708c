#pragma once

#include "engine/IrRebuildSteps.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kestra
{
class RegularFileInputStream;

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

/** Room an IR file may hold beyond its samples, for its headers and metadata (text chunks,
    markers, a picture): real files carry a few kilobytes; 16 MiB leaves room for a large
    embedded picture. */
constexpr juce::int64 maximumMetadataBytes = (juce::int64) 16 << 20;

/** The largest IR file the loader takes: the longest IR it builds (maximumProcessedIrLength
    frames) in four channels of 32-bit samples, the widest it reads, plus maximumMetadataBytes;
    about 192 MiB. A larger file holds something other than an impulse response (a hole, a
    chunk of junk), and nothing copies one. */
constexpr juce::int64 maximumFileBytes = (juce::int64) maximumProcessedIrLength * 4 * 4 + maximumMetadataBytes;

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

/** Registers the formats an IR file may have: WAV (the default), AIFF and FLAC. */
void registerFormats (juce::AudioFormatManager& formats);

/** What the framework's reader says of the file, checked as the IR loader needs it: one, two or
    four channels, a sample rate from 8 kHz to 768 kHz, at least one sample, and no longer than
    maximumProcessedIrLength once resampled to the host rate (0: the file's own rate, as when
    no host rate is known). Each refusal says why in a sentence for the user. */
juce::Result checkReader (const juce::AudioFormatReader& reader, double hostSampleRate);

/** An IR file opened for reading its samples. */
struct OpenedFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;  // owns the stream
    const RegularFileInputStream* stream = nullptr;   // the reader's stream: getStatus() tells of a short read
};

/** Opens an IR file as the loader reads it: once, through kestra::openRegularFile (a regular
    file only, without blocking), refused when larger than maximumFileBytes, its headers checked
    on that stream (check()), a reader made by the formats, and what the reader found checked
    (checkReader). On success opened holds the reader of that same stream; whoever then reads
    the samples asks opened.stream->getStatus() afterwards, as the reader pads what a file cut
    short meanwhile no longer holds. Each refusal says why. [any thread but audio] */
juce::Result open (const juce::File& file, juce::AudioFormatManager& formats, double hostSampleRate, OpenedFile& opened);

/** open() with the IR formats, without reading the samples: for whoever takes an IR file
    without loading it (the bank import, which copies it), so that it takes none the loader
    would refuse from its headers, its size or its format. */
juce::Result checkFile (const juce::File& file);
} // namespace AudioFileCheck
} // namespace kestra
