/*
 * Builds the test material the soak feeds a plug-in: WAV files of given or decaying-noise samples,
 * and host state blocks made of an 8-byte header followed by XML text. makeStateXml and
 * makeStateBlock together make a valid block. readStateAttributes goes the other way and pulls the
 * STATE element's attributes back out of a block. makeUndecodableState starts from a valid block
 * and damages either its header or its text. The little-endian helpers are the only code that lays
 * out the binary fields.
 */
#include "SoakMaterial.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vesk::soak
{
namespace
{
// Written first in every state block; readStateAttributes rejects any block that does not start
// with it.
constexpr uint32_t xmlMagic = 0x21324356;

void appendLittleEndian (std::vector<char>& bytes, uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}

void appendText (std::vector<char>& bytes, const char* text)
{
    bytes.insert (bytes.end(), text, text + std::strlen (text));
}

// Each byte goes through uint8_t before the shift so that a negative char is not sign-extended.
// The caller must leave at least four bytes from offset.
uint32_t readLittleEndian (const std::vector<char>& bytes, size_t offset)
{
    uint32_t value = 0;

    for (int i = 0; i < 4; ++i)
        value |= (uint32_t) (uint8_t) bytes[offset + (size_t) i] << (8 * i);

    return value;
}

void writeLittleEndian (std::vector<char>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

// Escapes only the four characters that would end or break a double-quoted attribute value. Single
// quotes stay as they are, because makeStateXml always quotes values with double quotes.
std::string escape (const std::string& text)
{
    std::string escaped;

    for (const auto c : text)
    {
        switch (c)
        {
            case '&':  escaped += "&amp;"; break;
            case '<':  escaped += "&lt;"; break;
            case '>':  escaped += "&gt;"; break;
            case '"':  escaped += "&quot;"; break;
            default:   escaped += c; break;
        }
    }

    return escaped;
}
} // namespace

// Every channel must have at least as many samples as the first one, since each frame is read from
// every channel.
bool writeWav (const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
               bool floatSamples)
{
    const auto numChannels = (uint32_t) channels.size();
    const auto frames = channels.empty() ? 0u : (uint32_t) channels.front().size();
    const auto bytesPerSample = floatSamples ? 4u : 2u;
    const auto dataSize = frames * numChannels * bytesPerSample;

    std::vector<char> bytes;
    appendText (bytes, "RIFF");
    // The RIFF size counts the 4 bytes of "WAVE", the 24-byte fmt chunk and the 8-byte data
    // header, which adds up to 36, plus the sample data.
    appendLittleEndian (bytes, 36 + dataSize, 4);
    appendText (bytes, "WAVEfmt ");
    appendLittleEndian (bytes, 16, 4);
    appendLittleEndian (bytes, floatSamples ? 3 : 1, 2);   // IEEE float or integer PCM
    appendLittleEndian (bytes, numChannels, 2);
    appendLittleEndian (bytes, (uint32_t) sampleRate, 4);
    // For stereo float at 48000 Hz, the byte rate is 48000 × 2 × 4 = 384000 and the block
    // alignment written next is 8.
    appendLittleEndian (bytes, (uint32_t) sampleRate * numChannels * bytesPerSample, 4);
    appendLittleEndian (bytes, numChannels * bytesPerSample, 2);
    appendLittleEndian (bytes, bytesPerSample * 8, 2);
    appendText (bytes, "data");
    appendLittleEndian (bytes, dataSize, 4);

    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        for (const auto& channel : channels)
        {
            const auto sample = channel[frame];

            if (floatSamples)
            {
                uint32_t bits = 0;
                std::memcpy (&bits, &sample, sizeof (bits));
                appendLittleEndian (bytes, bits, 4);
            }
            else
            {
                // The sample is scaled to 16 bits and the low two bytes of its two's complement
                // are kept, so -0.5 becomes -16384, written as the bytes 00 C0.
                appendLittleEndian (bytes, (uint32_t) (int32_t) std::lround (sample * 32767.0f), 2);
            }
        }
    }

    std::ofstream file (path, std::ios::binary);
    file.write (bytes.data(), (std::streamsize) bytes.size());
    return file.good();
}

bool writeDecayingNoiseWav (const std::string& path, int channels, int sampleRate, double seconds,
                            bool floatSamples, unsigned seed)
{
    // For example, 1 s at 48000 Hz gives 48000 frames.
    const auto frames = (size_t) std::lround (seconds * sampleRate);
    std::vector<std::vector<float>> samples ((size_t) channels, std::vector<float> (frames));

    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Over all the frames the gain falls by a factor of exp(-6.9), from 0.9 down to about 0.0009.
    const auto decayPerFrame = std::exp (-6.9 / (seconds * sampleRate));   // -60 dB at the end
    auto gain = 0.9;

    // One noise value is drawn per channel in each frame, so the channels differ. The same seed
    // gives the same file with the same standard library.
    for (size_t frame = 0; frame < frames; ++frame, gain *= decayPerFrame)
        for (auto& channel : samples)
            channel[frame] = (float) gain * noise (random);

    return writeWav (path, samples, sampleRate, floatSamples);
}

std::vector<char> makeStateBlock (const std::string& xml)
{
    std::vector<char> block;
    appendLittleEndian (block, xmlMagic, 4);
    // The length counts only the text. The trailing zero byte pushed below is not included.
    appendLittleEndian (block, (uint32_t) xml.size(), 4);
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

Attributes readStateAttributes (const std::vector<char>& block)
{
    if (block.size() <= 8 || readLittleEndian (block, 0) != xmlMagic)
        return {};

    // The length is clamped to the bytes that actually follow the header, so a header that
    // overstates the length only shortens what is read.
    const auto length = std::min<size_t> (readLittleEndian (block, 4), block.size() - 8);
    const std::string text (block.data() + 8, length);
    const auto start = text.find ("<STATE ");

    if (start == std::string::npos)
        return {};

    Attributes attributes;
    auto position = start + 7;

    for (;;)
    {
        const auto equals = text.find ("=\"", position);
        const auto end = text.find_first_of ("/>", position);

        // Parsing stops when no further `="` exists, or when a '/' or '>' ends the tag before it.
        // For `<STATE Dry="0.0" Mode="SINGLE"/>` this yields Dry=0.0 and then Mode=SINGLE.
        if (equals == std::string::npos || (end != std::string::npos && end < equals))
            return attributes;

        const auto close = text.find ('"', equals + 2);

        if (close == std::string::npos)
            return attributes;

        // Only leading spaces are trimmed from the name. Values come back unescaped, exactly as
        // they are stored.
        const auto nameStart = text.find_first_not_of (' ', position);
        attributes.emplace_back (text.substr (nameStart, equals - nameStart), text.substr (equals + 2, close - equals - 2));
        position = close + 1;
    }
}

// With no attributes this writes `<STATE/>`, which has no space after the name, so
// readStateAttributes returns an empty list for it as well.
std::string makeStateXml (const Attributes& attributes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskConvolver2_SETTINGS><STATE";

    for (const auto& [name, value] : attributes)
        xml += " " + name + "=\"" + escape (value) + "\"";

    return xml + "/></VeskConvolver2_SETTINGS>\n";
}

bool isNumber (const std::string& text)
{
    // Without this check, strtod would stop at the end of an empty string and the comparison below
    // would report true.
    if (text.empty())
        return false;

    char* end = nullptr;
    std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::vector<char> makeUndecodableState (const std::vector<char>& valid, std::mt19937& random)
{
    // count must be at least 1, or count - 1 wraps around. Case 0 ensures this with its lastClose
    // > 8 check.
    const auto pick = [&random] (size_t count) { return std::uniform_int_distribution<size_t> (0, count - 1) (random); };
    auto block = valid;

    switch (pick (5))
    {
        case 0:
        {
            // Cut before the last '>', so that the root element stays open.
            const auto lastClose = std::string (block.begin(), block.end()).rfind ('>');

            if (lastClose != std::string::npos && lastClose > 8)
                block.resize (8 + pick (lastClose - 8));

            break;
        }
        case 1:
            // Leaves 0 to 8 bytes, which readStateAttributes rejects as too short to hold a header
            // with text.
            block.resize (std::min<size_t> (block.size(), pick (9)));
            break;
        case 2:
            if (block.size() >= 4)
                block[pick (4)] ^= (char) (1 + pick (255));
            break;
        case 3:
            // Sets the top bit of the length and adds up to 2^20 - 1 on top, while the magic stays
            // valid.
            if (block.size() >= 8)
                writeLittleEndian (block, 4, 0x80000000u | (uint32_t) pick (1u << 20));
            break;
        default:
            // Random bytes with a length from 0 to 4095.
            block.resize (pick (4096));
            for (auto& byte : block)
                byte = (char) pick (256);
            break;
    }

    return block;
}
} // namespace vesk::soak
