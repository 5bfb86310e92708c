#include "generator/RenderedIrFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>

namespace RenderedIrFile
{
namespace
{
constexpr int bitsPerSample = 24;

// Frames encoded between two polls of the stop request.
constexpr int encodeBlockSize = 4096;

// Enough tries to get past any number of names that happen to be taken.
constexpr int maximumNameAttempts = 64;

juce::String describe (int error)
{
    return juce::String (std::generic_category().message (error));
}

Outcome failure (const juce::File& file, const juce::String& reason)
{
    return { file, reason.isNotEmpty() ? reason : juce::String ("unknown error") };
}

/** Opens a file of a fresh name (prefix, random digits, suffix) in the folder that did not
    exist before, for writing; the descriptor, or -1 with errno set. */
int createExclusive (const juce::File& folder, const juce::String& prefix, const juce::String& suffix, juce::File& created)
{
    std::random_device random;

    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt)
    {
        const auto digits = juce::String::toHexString ((juce::uint32) random()).paddedLeft ('0', 8);
        const auto file = folder.getChildFile (prefix + digits + suffix);
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0)
        {
            created = file;
            return descriptor;
        }

        if (errno != EEXIST)
            return -1;
    }

    errno = EEXIST;
    return -1;
}

/** Writes every byte, flushes them to the disk and closes; 0, or the error number. */
int writeAllAndClose (int descriptor, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();
    int error = 0;

    while (remaining > 0 && error == 0)
    {
        const auto written = ::write (descriptor, data, remaining);

        if (written > 0)
        {
            data += written;
            remaining -= (size_t) written;
        }
        else if (written < 0 && errno != EINTR)
        {
            error = errno;
        }
    }

    if (error == 0 && ::fsync (descriptor) != 0)
        error = errno;

    // A failed close can mean lost data on some file systems: it counts as a failed write.
    if (::close (descriptor) != 0 && error == 0)
        error = errno;

    return error;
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

    // Hidden, beside the target: the move onto the target's name stays within one file system.
    juce::File temporary;
    const auto descriptor = createExclusive (target.getParentDirectory(), "." + target.getFileName() + "-", ".part", temporary);

    if (descriptor < 0)
        return failure (target, describe (errno));

    if (const auto error = writeAllAndClose (descriptor, bytes); error != 0)
    {
        temporary.deleteFile();
        return failure (target, describe (error));
    }

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        temporary.deleteFile();
        return failure (target, describe (error));
    }

    return { target, {} };
}

Outcome writeNewFile (const juce::MemoryBlock& bytes, const juce::File& folder)
{
    // The name is taken first, empty, so that no other writer can pick it; the complete file
    // then replaces that placeholder.
    juce::File reserved;
    const auto descriptor = createExclusive (folder, juce::String (baseName) + "-", ".wav", reserved);

    if (descriptor < 0)
        return failure (folder.getChildFile (juce::String (baseName) + ".wav"), describe (errno));

    ::close (descriptor);
    auto outcome = replaceFile (bytes, reserved);
    outcome.destination = Destination::newFile;

    if (! outcome.succeeded())
        reserved.deleteFile();

    return outcome;
}
} // namespace RenderedIrFile
