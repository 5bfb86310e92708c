#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>

/** Audio files written byte by byte, so that tests can make them lie: chunks that claim more
    than they hold, sample formats that no writer of the framework would produce, rates nobody
    records at. All little-endian RIFF/WAVE unless the name says AIFF. Built on the chunks of
    PictureFiles.h.
*/
namespace vesk::test::AudioFileBytes
{
/** One chunk: id, size (the true one unless declaredSize is given), data, pad byte when odd. */
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& data, std::optional<juce::uint32> declaredSize = {});

/** "RIFF" (or riffId), the size of what follows, "WAVE", then the chunks. */
juce::MemoryBlock wave (std::initializer_list<juce::MemoryBlock> chunks, const char* riffId = "RIFF");

/** A "fmt " chunk: tag 1 integer, 3 float, 0xfffe extensible with subFormat 1 or 3. */
juce::MemoryBlock format (int tag, int channels, juce::uint32 sampleRate, int bitsPerSample, int subFormat = 0);

/** A "data" chunk of 16-bit samples, each frame the same value on every channel. */
juce::MemoryBlock int16Samples (int channels, int frames, juce::int16 value);

/** A "data" chunk of 32-bit float samples: the values given, in order, for one channel. */
juce::MemoryBlock float32Samples (std::initializer_list<float> values);

/** A mono 16-bit WAV at the rate, frames of a small pulse. */
juce::MemoryBlock plainWave (juce::uint32 sampleRate, int frames);

/** "FORM" (claiming formSizeExtra bytes more than it holds), "AIFF" or "AIFC", a "COMM" chunk
    and an "SSND" chunk of frames 16-bit (or, with fl32, 32-bit float) mono samples;
    compression "NONE" or "fl32" for AIFF-C. */
juce::MemoryBlock aiff (int bitsPerSample, int frames, const char* compression = nullptr, juce::uint32 formSizeExtra = 0);

bool writeTo (const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace vesk::test::AudioFileBytes
