#include "generator/RenderedIrFile.h"

#include "processor/CaughtFailures.h"
#include "processor/AtomicFileWriter.h"
#include "processor/FolderMaking.h"
#include "processor/TextLimits.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <random>

#include <sys/stat.h>

namespace RenderedIrFile
{
namespace
{
constexpr int bitsPerSample = 24;

// Frames encoded between two polls of the stop request.
constexpr int encodeBlockSize = 4096;

// Enough tries to get past any number of names that happen to be taken.
constexpr int maximumNameAttempts = 64;

// The encoder gives no bytes only for audio it can't take (no channel at all).
constexpr const char* nothingEncoded = "the audio could not be encoded as WAV";

Outcome failure (const juce::File& file, const juce::String& reason, Destination destination = Destination::givenFile)
{
    return { file, reason.isNotEmpty() ? reason : juce::String ("unknown error"), destination };
}

Outcome newFileFailure (const juce::File& folder, const juce::String& reason)
{
    return failure (folder, reason, Destination::newFile);
}
} // namespace

juce::String describeFailure (const Outcome& outcome)
{
    if (outcome.succeeded())
        return {};

    const auto where = TextLimits::shortened (outcome.file.getFullPathName());
    const auto what = outcome.file == juce::File() ? juce::String ("The IR could not be rendered")
                      : outcome.destination == Destination::newFile ? "The rendered IR could not be written into the folder \"" + where + "\""
                                                                    : "The rendered IR could not be written to \"" + where + "\"";

    // The system's reasons often end a sentence of their own.
    return what + ": " + outcome.error + (outcome.error.endsWithChar ('.') ? "" : ".");
}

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
        return failure (target, nothingEncoded);

    if (const auto written = kestra::writeWholeFile (target, bytes); written.failed())
        return failure (target, written.getErrorMessage());

    return { target, {} };
}

Outcome writeNewFile (const juce::MemoryBlock& bytes, const juce::File& folder)
{
    if (bytes.isEmpty())
        return newFileFailure (folder, nothingEncoded);

    kestra::AtomicFileWriter writer (folder);

    if (! writer.isOpen() || ! writer.write (bytes.getData(), bytes.getSize()))
        return newFileFailure (folder, writer.failureReason());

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
            return newFileFailure (folder, committed.getErrorMessage());
    }

    return newFileFailure (folder, "every name tried is taken");
}

std::optional<Outcome> write (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& folder,
                              const juce::File& target, const std::function<bool()>& shouldStop,
                              const std::function<void()>& beforeWriting)
{
    std::optional<Outcome> outcome;

    const auto failed = CaughtFailures::whyWorkFailed ([&]
    {
        const auto bytes = encodeWav24 (audio, sampleRate, shouldStop);

        if (shouldStop != nullptr && shouldStop())
            return;

        if (beforeWriting != nullptr)
            beforeWriting();

        if (target != juce::File())
        {
            outcome = replaceFile (bytes, target);
            return;
        }

        // The renders folder should be there already; when it could not be made, why is told
        // here, since the look-up that tried to make it keeps no reason.
        if (! folder.isDirectory())
        {
            if (const auto made = kestra::makeFolders (folder, S_IRWXU); ! made.succeeded())
            {
                outcome = newFileFailure (folder, made.describeFailure());
                return;
            }
        }

        outcome = writeNewFile (bytes, folder);
    });

    if (failed.isNotEmpty())
        return writeFailed (folder, target, failed);

    return outcome;
}

Outcome writeFailed (const juce::File& folder, const juce::File& target, const juce::String& reason)
{
    return target == juce::File() ? newFileFailure (folder, reason) : failure (target, reason);
}
} // namespace RenderedIrFile
