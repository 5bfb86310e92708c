#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

/** What the soak tests feed a plug-in besides audio: impulse response files and host states.
    Plain C++, so that both test hosts share it, the one without the framework included.
*/
namespace vesk::soak
{
/** Writes the channels (all of one length) as a RIFF/WAVE file of 16-bit integer or 32-bit float
    PCM. Returns false when the file could not be written. */
bool writeWav (const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
               bool floatSamples);

/** Writes a RIFF/WAVE file of exponentially decaying noise, as 16-bit integer or 32-bit float
    PCM. Returns false when the file could not be written. */
bool writeDecayingNoiseWav (const std::string& path, int channels, int sampleRate, double seconds,
                            bool floatSamples, unsigned seed);

/** A host state in the framework's binary XML form: the magic number, the text's length (both
    32-bit little-endian), the UTF-8 text and a zero byte. */
std::vector<char> makeStateBlock (const std::string& xml);

using Attributes = std::vector<std::pair<std::string, std::string>>;

/** The attributes of the "STATE" element inside a state block, in order; empty when the block
    holds no such element. Entities are not decoded: the soak only reads names and tells numbers
    from texts. */
Attributes readStateAttributes (const std::vector<char>& block);

/** A state document with a "STATE" element of the given attributes (values are escaped). */
std::string makeStateXml (const Attributes& attributes);

/** Whether the whole text reads as a decimal number. */
bool isNumber (const std::string& text);

/** A block a host may hand over by mistake, made from a valid one: truncated inside its text,
    shorter than its header, with a wrong magic number, with a negative length, or random bytes.
    None of them decodes to a document. */
std::vector<char> makeUndecodableState (const std::vector<char>& valid, std::mt19937& random);
} // namespace vesk::soak
