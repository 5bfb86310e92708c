#include "generator/RenderedIrFile.h"

#include "processor/AtomicFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <random>

namespace RenderedIrFile
{
namespace
{
constexpr int bitsPerSample = 24;

// Frames encoded between two polls of the stop request.
constexpr int encodeBlockSize = 4096;

// Enough tries to get past any number of names that happen to be taken.
constexpr int maximumNameAttempts = 64;

Outcome failure (const juce::File& file, const juce::String& reason)
{
    return { file, reason.isNotEmpty() ? reason : juce::String ("unknown error") };
}
} // namespace

juce::MemoryBlock encodeWav24 (const juce::AudioBuffer<float>& audio, double sampleRate,
                               const std::function<bool()>& shouldStop)
{
    const auto channels = audio.getNumChannels();
    const auto length = audio.getNumSamples();

    juce::MemoryBlock bytes;
    bytes.ensureSize ((size_t) channels * (size_t) length * (bitsPerSample / 8) + 1024);

    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> block (channels, encodeBlockSize);

    for (int start = 0; start < length; start += encodeBlockSize)
    {
        if (shouldStop != nullptr && shouldStop())
            return {};

        const auto count = juce::jmin (encodeBlockSize, length - start);

        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::clip (block.getWritePointer (channel), audio.getReadPointer (channel, start),
                                               -1.0f, 1.0f, count);

        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return {};
    }

    writer.reset(); // completes the header and trims the block to the bytes written
    return bytes;
}

Outcome replaceFile (const juce::MemoryBlock& bytes, const juce::File& target)
{
    if (bytes.isEmpty())
        return failure (target, "nothing to write");

    if (const auto written = kestra::writeWholeFile (target, bytes); written.failed())
        return failure (target, written.getErrorMessage());

    return { target, {} };
}

Outcome writeNewFile (const juce::MemoryBlock& bytes, const juce::File& folder)
{
    const auto fallbackName = folder.getChildFile (juce::String (baseName) + ".wav");

    if (bytes.isEmpty())
        return failure (fallbackName, "nothing to write");

    kestra::AtomicFileWriter writer (folder);

    // A writer that could not open already names the folder in its reason.
    if (! writer.isOpen() || ! writer.write (bytes.getData(), bytes.getSize()))
        return failure (fallbackName, writer.failureReason());

    // A name of its own: the complete file takes a fresh name that nothing else holds, so two
    // renders at once, in one process or in several, never share one.
    std::random_device random;

    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt)
    {
        const auto digits = juce::String::toHexString ((juce::uint32) random()).paddedLeft ('0', 8);
        const auto file = folder.getChildFile (juce::String (baseName) + "-" + digits + ".wav");
        auto error = 0;
        const auto committed = writer.commit (file, kestra::ExistingFile::keep, &error);

        if (committed.wasOk())
            return { file, {}, Destination::newFile };

        if (error != EEXIST)
            return failure (file, committed.getErrorMessage());
    }

    return failure (fallbackName, "every name tried is taken");
}
} // namespace RenderedIrFile
