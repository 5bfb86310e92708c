#include "engine/AudioFileCheck.h"

#include "engine/ConvolverEngine.h"
#include "engine/RegularFile.h"

#include <cmath>
#include <cstring>

namespace kestra::AudioFileCheck
{
namespace
{
const juce::String damaged ("The impulse response file is damaged: ");

juce::Result runsPastTheEnd()
{
    return juce::Result::fail (damaged + "a chunk runs past the end of the file.");
}

juce::Result runsPastItsList()
{
    return juce::Result::fail (damaged + "a chunk runs past the end of the list that holds it.");
}

juce::Result tooManyChunks()
{
    return juce::Result::fail (damaged + "it holds more than " + juce::String (maximumChunks) + " chunks.");
}

juce::Result headerTooShort (const char* what)
{
    return juce::Result::fail (damaged + "its " + juce::String (what) + " is shorter than its fields.");
}

/** Reads exactly size bytes at position; false when the file holds fewer. */
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int size)
{
    return stream.setPosition (position) && stream.read (destination, size) == size;
}

bool is (const juce::uint8* bytes, const char* id) noexcept
{
    return std::memcmp (bytes, id, 4) == 0;
}

juce::uint32 littleEndian32 (const juce::uint8* b) noexcept { return juce::ByteOrder::littleEndianInt (b); }
juce::uint16 littleEndian16 (const juce::uint8* b) noexcept { return juce::ByteOrder::littleEndianShort (b); }
juce::uint32 bigEndian32 (const juce::uint8* b) noexcept    { return juce::ByteOrder::bigEndianInt (b); }
juce::uint16 bigEndian16 (const juce::uint8* b) noexcept    { return juce::ByteOrder::bigEndianShort (b); }

/** The sample encoding of a WAVE "fmt " chunk; the extensible form names it by a GUID: the
    standard one, or the ambisonic one that the framework's reader takes for integers too. */
Layout::Encoding waveEncoding (const juce::uint8* format, juce::uint32 size)
{
    constexpr juce::uint8 standardTail[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr juce::uint8 ambisonicTail[] { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    auto tag = (juce::uint32) littleEndian16 (format);

    if (tag == 0xfffe && size >= 40)
    {
        const auto* tail = format + 28;
        tag = littleEndian32 (format + 24);

        if (std::memcmp (tail, standardTail, sizeof (standardTail)) != 0
            && ! (tag == 1 && std::memcmp (tail, ambisonicTail, sizeof (ambisonicTail)) == 0))
            tag = 0;
    }

    return tag == 1 ? Layout::Encoding::integer : tag == 3 ? Layout::Encoding::floatingPoint : Layout::Encoding::unknown;
}

juce::Result walkWave (juce::InputStream& stream, const juce::uint8* header, Layout& layout)
{
    const auto fileLength = stream.getTotalLength();
    const auto isRf64 = is (header, "RF64");
    layout.container = isRf64 ? Layout::Container::rf64 : Layout::Container::riff;

    // The walk ends where the RIFF chunk says it does, or at the end of the file when that
    // comes first (a file cut short still has its chunks checked against what it holds).
    auto end = (juce::int64) littleEndian32 (header + 4) + 8;
    juce::int64 rf64DataSize = 0;
    juce::int64 position = 12;

    if (isRf64)
    {
        juce::uint8 ds64[36];

        if (! readAt (stream, 12, ds64, 8) || ! is (ds64, "ds64"))
            return juce::Result::fail (damaged + "its 64-bit size header is missing.");

        if (littleEndian32 (ds64 + 4) < 28 || ! readAt (stream, 20, ds64 + 8, 28))
            return headerTooShort ("64-bit size header");

        const auto riffSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);

        if (riffSize < 0 || rf64DataSize < 0)
            return runsPastTheEnd();

        end = juce::jmin (riffSize, fileLength) + 8; // never beyond what an int64 holds
    }

    end = juce::jmin (end, fileLength);
    auto chunks = 0;

    while (position + 8 <= end)
    {
        if (++chunks > maximumChunks)
            return tooManyChunks();

        juce::uint8 chunk[8];

        if (! readAt (stream, position, chunk, 8))
            break;

        auto size = (juce::int64) littleEndian32 (chunk + 4);

        // The framework's reader takes an RF64 data chunk's size from the 64-bit header.
        if (isRf64 && is (chunk, "data") && rf64DataSize > 0)
            size = rf64DataSize;

        const auto dataStart = position + 8;

        if (size > fileLength - dataStart) // written so that a 64-bit size can't overflow
            return runsPastTheEnd();

        if (is (chunk, "fmt "))
        {
            juce::uint8 format[40] {};

            if (size < 16)
                return headerTooShort ("format chunk");

            if (! readAt (stream, dataStart, format, (int) juce::jmin ((juce::int64) 40, size)))
                return runsPastTheEnd();

            if (littleEndian16 (format) == 0xfffe && size < 40)
                return headerTooShort ("format chunk");

            layout.encoding = waveEncoding (format, (juce::uint32) size);
            layout.bitsPerSample = littleEndian16 (format + 14);
        }
        else if (is (chunk, "LIST") && size >= 4)
        {
            const auto listEnd = dataStart + size;

            for (auto sub = dataStart + 4; sub + 8 <= listEnd;)
            {
                if (++chunks > maximumChunks)
                    return tooManyChunks();

                juce::uint8 subChunk[8];

                if (! readAt (stream, sub, subChunk, 8))
                    return runsPastTheEnd();

                const auto subSize = (juce::int64) littleEndian32 (subChunk + 4);

                if (sub + 8 + subSize > listEnd)
                    return runsPastItsList();

                sub += 8 + subSize + (subSize & 1);
            }
        }

        position = dataStart + size + (size & 1);
    }

    return juce::Result::ok();
}

juce::Result walkAiff (juce::InputStream& stream, const juce::uint8* header, Layout& layout)
{
    const auto fileLength = stream.getTotalLength();
    layout.container = Layout::Container::aiff;

    // The framework's reader walks until its position reaches the container's end, without
    // looking for the end of the file: a container longer than the file would hold it there for
    // ever. Only a missing last pad byte is allowed for.
    const auto end = (juce::int64) bigEndian32 (header + 4) + 8;

    if (end > fileLength + (fileLength & 1))
        return runsPastTheEnd();

    auto chunks = 0;

    for (juce::int64 position = 12; position + 8 <= fileLength && position < end;)
    {
        if (++chunks > maximumChunks)
            return tooManyChunks();

        juce::uint8 chunk[8];

        if (! readAt (stream, position, chunk, 8))
            break;

        const auto size = (juce::int64) bigEndian32 (chunk + 4);
        const auto dataStart = position + 8;

        if (dataStart + size > fileLength)
            return runsPastTheEnd();

        if (is (chunk, "COMM"))
        {
            // channels, frames, bits, an 80-bit rate, then (AIFF-C) the compression type
            juce::uint8 common[22] {};

            if (size < 18 || (size > 18 && size < 22))
                return headerTooShort ("common chunk");

            if (! readAt (stream, dataStart, common, size > 18 ? 22 : 18))
                return runsPastTheEnd();

            layout.bitsPerSample = bigEndian16 (common + 6);
            layout.encoding = Layout::Encoding::unknown;

            if (size == 18 || is (common + 18, "NONE") || is (common + 18, "twos") || is (common + 18, "sowt"))
                layout.encoding = Layout::Encoding::integer;
            else if (is (common + 18, "fl32") || is (common + 18, "FL32"))
                layout.encoding = Layout::Encoding::floatingPoint;
        }

        // Chunks start at even positions of the file.
        position = dataStart + size;
        position += position & 1;
    }

    return juce::Result::ok();
}

juce::Result walkFlac (juce::InputStream& stream, Layout& layout)
{
    const auto fileLength = stream.getTotalLength();
    layout.container = Layout::Container::flac;

    // The first metadata block is the stream information: its header, then 34 bytes.
    juce::uint8 info[4 + 34];

    if (! readAt (stream, 4, info, (int) sizeof (info)) || (info[0] & 0x7f) != 0)
        return juce::Result::ok(); // the framework's reader refuses it itself

    if ((((juce::uint32) info[1] << 16) | ((juce::uint32) info[2] << 8) | info[3]) < 34)
        return headerTooShort ("stream information");

    const auto* streamInfo = info + 4;
    layout.encoding = Layout::Encoding::integer;
    layout.bitsPerSample = (((streamInfo[12] & 0x01) << 4) | (streamInfo[13] >> 4)) + 1;

    // The metadata blocks up to the first frame: each within the file.
    auto position = (juce::int64) 4;
    auto blocks = 0;

    for (auto last = false; ! last;)
    {
        if (++blocks > maximumChunks)
            return tooManyChunks();

        juce::uint8 header[4];

        if (! readAt (stream, position, header, 4))
            return runsPastTheEnd();

        last = (header[0] & 0x80) != 0;
        position += 4 + (juce::int64) (((juce::uint32) header[1] << 16) | ((juce::uint32) header[2] << 8) | header[3]);

        if (position > fileLength)
            return runsPastTheEnd();
    }

    // The framework's reader scales every sample by the width of the stream information; the
    // frames name their own, and libFLAC decodes by theirs. A first frame of another width than
    // the header claims is refused (code 0: "as the stream information says").
    constexpr int frameWidths[] { 0, 8, 12, 0, 16, 20, 24, 32 };
    juce::uint8 frame[4];

    if (readAt (stream, position, frame, 4) && frame[0] == 0xff && (frame[1] & 0xfe) == 0xf8)
        if (const auto code = (frame[3] >> 1) & 0x07; code != 0 && frameWidths[code] != layout.bitsPerSample)
            layout.frameBitsPerSample = frameWidths[code];

    return juce::Result::ok();
}
} // namespace

juce::Result walkChunks (juce::InputStream& stream, Layout* layoutFound)
{
    Layout layout;
    juce::uint8 header[12];
    auto result = juce::Result::ok();

    if (readAt (stream, 0, header, 12))
    {
        if ((is (header, "RIFF") || is (header, "RF64")) && is (header + 8, "WAVE"))
            result = walkWave (stream, header, layout);
        else if (is (header, "FORM") && (is (header + 8, "AIFF") || is (header + 8, "AIFC")))
            result = walkAiff (stream, header, layout);
        else if (is (header, "fLaC"))
            result = walkFlac (stream, layout);
    }

    stream.setPosition (0);

    if (layoutFound != nullptr)
        *layoutFound = layout;

    return result;
}

juce::Result checkSampleFormat (const Layout& layout)
{
    const auto bits = layout.bitsPerSample;

    switch (layout.container)
    {
        case Layout::Container::other:
            return juce::Result::ok();

        case Layout::Container::flac:
            // FLAC itself has 4 to 32; the framework's reader shifts every decoded sample by
            // 32 minus the claimed width, so a false small width turns any signal into a
            // full-scale square wave, and frames wider than the claim wrap around.
            if (layout.encoding == Layout::Encoding::integer && (bits < 4 || bits > 32))
                return juce::Result::fail ("The FLAC file claims " + juce::String (bits) + " bit" + (bits == 1 ? "" : "s")
                                           + " per sample, which can't be read faithfully.");

            if (layout.frameBitsPerSample != 0)
                return juce::Result::fail ("The FLAC file claims " + juce::String (bits) + " bits per sample but its frames hold "
                                           + juce::String (layout.frameBitsPerSample) + ", which can't be read faithfully.");

            return juce::Result::ok();

        case Layout::Container::riff:
        case Layout::Container::rf64:
        case Layout::Container::aiff:
            break;
    }

    // The framework's WAV and AIFF readers decode 8, 16, 24 and 32-bit integers and 32-bit
    // floats; other widths are read as one of those, or not at all, and give noise or nothing.
    if (layout.encoding == Layout::Encoding::floatingPoint && bits != 32)
        return juce::Result::fail ("The impulse response file holds " + juce::String (bits)
                                   + "-bit floating-point samples, which can't be read faithfully (only 32-bit ones can).");

    if (layout.encoding == Layout::Encoding::integer && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::Result::fail ("The impulse response file holds " + juce::String (bits)
                                   + "-bit samples, which can't be read faithfully (only 8, 16, 24 or 32-bit ones can).");

    return juce::Result::ok();
}

juce::Result check (juce::InputStream& stream)
{
    Layout layout;
    const auto walked = walkChunks (stream, &layout);
    return walked.failed() ? walked : checkSampleFormat (layout);
}
void registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
}

juce::Result checkReader (const juce::AudioFormatReader& reader, double hostRate)
{
    const auto numChannels = (int) reader.numChannels;

    if (numChannels != 1 && numChannels != 2 && numChannels != 4)
        return juce::Result::fail ("An impulse response must have one, two or four channels, not "
                                   + juce::String (numChannels) + ".");

    const auto rate = reader.sampleRate;

    if (! std::isfinite (rate) || rate <= 0.0)
        return juce::Result::fail ("The impulse response file has no valid sample rate.");

    if (rate < ConvolverEngine::minimumIrFileSampleRate || rate > ConvolverEngine::maximumIrFileSampleRate)
        return juce::Result::fail ("The impulse response file's sample rate of " + (rate == std::floor (rate) && rate < 1.0e15 ? juce::String ((juce::int64) rate) : juce::String (rate, 2)) + " Hz is outside "
                                   + "the 8 kHz to 768 kHz that an impulse response can have.");

    const auto length = reader.lengthInSamples;

    if (length <= 0)
        return juce::Result::fail ("The impulse response file holds no samples.");

    const auto stretch = std::isfinite (hostRate) && hostRate > rate ? hostRate / rate : 1.0;

    if ((double) length * stretch > (double) maximumProcessedIrLength)
        return juce::Result::fail ("The impulse response is too long: " + juce::String ((double) length / rate, 1)
                                   + " seconds, where at most " + juce::String ((double) maximumProcessedIrLength / (rate * stretch), 1)
                                   + " seconds fit at this sample rate (60 seconds at 192 kHz).");

    return juce::Result::ok();
}

juce::Result open (const juce::File& file, juce::AudioFormatManager& formats, double hostRate, OpenedFile& opened)
{
    opened = {};

    juce::String whyNot;
    auto stream = openRegularFile (file, &whyNot);

    if (stream == nullptr)
        return juce::Result::fail ("The impulse response file can't be read. " + whyNot);

    if (const auto size = stream->getTotalLength(); size > maximumFileBytes)
        return juce::Result::fail ("The impulse response file is too large: " + juce::File::descriptionOfSizeInBytes (size)
                                   + ", where an impulse response takes at most " + juce::File::descriptionOfSizeInBytes (maximumFileBytes)
                                   + " (60 seconds at 192 kHz in four 32-bit channels, with its headers).");

    const auto* source = stream.get();
    const auto unreadable = [source] (const juce::Result& otherwise)
    {
        const auto status = source->getStatus();
        return status.failed() ? juce::Result::fail ("The impulse response file can't be read. " + status.getErrorMessage()) : otherwise;
    };

    // Judged on the opened stream, before the framework's reader trusts any of its sizes.
    if (const auto checked = check (*stream); checked.failed() || source->getStatus().failed())
        return unreadable (checked);

    // Each format tries the stream in turn, as the manager would; kept here, the stream outlives
    // a failure so that its status can still tell of a failed read.
    std::unique_ptr<juce::AudioFormatReader> reader;

    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        stream->setPosition (0);
        reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.get(), false));
    }

    if (reader == nullptr)
        return unreadable (juce::Result::fail ("The impulse response file is not a readable audio file."));

    stream.release(); // the reader owns it now

    if (const auto checked = checkReader (*reader, hostRate); checked.failed() || source->getStatus().failed())
        return unreadable (checked);

    opened.reader = std::move (reader);
    opened.stream = source;
    return juce::Result::ok();
}

juce::Result checkFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    registerFormats (formats);

    OpenedFile opened;
    return open (file, formats, 0.0, opened);
}
} // namespace kestra::AudioFileCheck
