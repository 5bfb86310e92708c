#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <juce_core/juce_core.h>

namespace vesk::clap
{
/** Moves a whole state through the host's streams, which may move fewer bytes per call than
    asked for. [main thread]
*/
class ClapStateStreams
{
public:
    /** Largest state accepted from a host: a stream that never ends must not exhaust memory. */
    static constexpr juce::int64 maximumStateBytes = 256 * 1024 * 1024;

    /** Writes every byte of data; false when the stream reports an error or stops taking bytes. */
    static bool writeAll (const clap_ostream_t& stream, const juce::MemoryBlock& data);

    /** Reads until the end of the stream into data; false on a stream error or an oversized state. */
    static bool readAll (const clap_istream_t& stream, juce::MemoryBlock& data);
};
} // namespace vesk::clap
