/*
 * Moves a whole state through the host's CLAP streams, which may move fewer bytes per call than
 * asked for. writeAll offers the unwritten remainder again until every byte is taken. readAll
 * appends 64 KiB chunks until the stream ends, refusing states over maximumStateBytes.
 */
#include "plugin/clap/ClapStateStreams.h"

namespace vesk::clap
{
bool ClapStateStreams::writeAll (const clap_ostream_t& stream, const juce::MemoryBlock& data)
{
    if (stream.write == nullptr)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    const auto total = static_cast<juce::uint64> (data.getSize());
    juce::uint64 written = 0;

    while (written < total)
    {
        const auto result = stream.write (&stream, bytes + written, total - written);

        // Zero bytes taken would loop for ever; more than offered is a broken stream.
        if (result <= 0 || static_cast<juce::uint64> (result) > total - written)
            return false;

        written += static_cast<juce::uint64> (result);
    }

    return true;
}

bool ClapStateStreams::readAll (const clap_istream_t& stream, juce::MemoryBlock& data)
{
    // Emptied first, so bytes from before this call never mix into what is read.
    data.reset();

    if (stream.read == nullptr)
        return false;

    constexpr size_t chunkBytes = 64 * 1024;
    char chunk[chunkBytes];

    for (;;)
    {
        const auto result = stream.read (&stream, chunk, chunkBytes);

        // Zero bytes is the stream's end, so an empty stream yields an empty state and succeeds.
        if (result == 0)
            return true;

        if (result < 0 || static_cast<juce::uint64> (result) > chunkBytes)
            return false;

        // Checked before appending, so data never grows past maximumStateBytes, even by part of a
        // chunk.
        if (static_cast<juce::int64> (data.getSize()) + result > maximumStateBytes)
            return false;

        data.append (chunk, static_cast<size_t> (result));
    }
}
} // namespace vesk::clap
