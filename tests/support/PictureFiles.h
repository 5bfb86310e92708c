#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

/** Small files that carry pictures, made in memory: RIFF chunks and WAV files around them, and
    PNGs that are tiny on disk but large decoded. Used by the tests and by the picture-scan
    benchmark, so both look at the same files.
*/
namespace vesk::test
{
/** The parts one after another. */
juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts);

/** A chunk: id, little-endian size, the data and the pad byte of an odd size. */
juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& data);

/** A "LIST" chunk of that list type holding the sub-chunks. */
juce::MemoryBlock listChunk (const char* type, std::initializer_list<juce::MemoryBlock> subChunks);

/** A RIFF/WAVE file of the chunks, its RIFF size matching them. */
juce::MemoryBlock wavFile (std::initializer_list<juce::MemoryBlock> chunks);

/** A black PNG of that size with one bit per pixel: 8192 x 8192 takes about 8 kB and decodes to
    256 MB. */
juce::MemoryBlock blankPng (int width, int height);

/** A mono 16-bit WAV of a few silent samples whose LIST/INFO chunk holds the picture count
    times, each in a sub-chunk of its own, and then the extra chunk when it is not empty. */
juce::MemoryBlock wavWithListedPictures (const juce::MemoryBlock& picture, int count, const juce::MemoryBlock& extraChunk = {});
} // namespace vesk::test
