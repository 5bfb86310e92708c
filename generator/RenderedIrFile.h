#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>

/** Rendered impulse responses as WAV files that a slot can load.

    Written through the system's one atomic writer (kestra::AtomicFileWriter): a reader sees the
    old file or the whole new one, and a file replaced keeps its permission bits. A new file
    takes a name nothing else holds, so two renders at once, in one process or in several,
    never share one. Any thread; the calls block on the disk.
*/
namespace RenderedIrFile
{
/** The name every rendered file starts with. */
constexpr const char* baseName = "VeskTempIR";

/** What a page's empty output field says: each render then goes to a new file of its own. */
constexpr const char* newFilePerRenderText = "new file per render";

/** The bytes of a WAV file of the buffer: integer PCM, 24 bits, at the rate, no metadata.
    Samples are limited to -1..1 first: a hotter sample becomes full scale of its own sign and
    never wraps round. shouldStop, when given, is polled between blocks; an empty block when it
    said stop. */
juce::MemoryBlock encodeWav24 (const juce::AudioBuffer<float>& audio, double sampleRate,
                               const std::function<bool()>& shouldStop = {});

/** Where a render went: a new file of a name of its own, or a file it was given to replace. */
enum class Destination { newFile, givenFile };

struct Outcome
{
    /** The file written; after a failure the file that could not be (for a new file, the folder
        it was to go into), or none when the render failed before anything was written. */
    juce::File file;
    juce::String error;  // empty when the file is complete
    Destination destination = Destination::givenFile;

    bool succeeded() const noexcept { return error.isEmpty(); }
};

/** A failure as a page tells it, one sentence: what could not be rendered or written, where,
    and why. Empty for a success. */
juce::String describeFailure (const Outcome&);

/** Writes the bytes to a new file of a name of its own in the folder: baseName, "-", eight
    random hexadecimal digits, ".wav". No file is left behind on failure. */
Outcome writeNewFile (const juce::MemoryBlock& bytes, const juce::File& folder);

/** Replaces the target (or creates it) with the bytes (kestra::writeWholeFile: a link is
    written through, the replaced file keeps its permission bits); on failure the target stays
    as it was. The caller decides whether the target may be replaced. */
Outcome replaceFile (const juce::MemoryBlock& bytes, const juce::File& target);

/** The outcome of a write (to the target, or with none to a new file in the folder) that failed
    for the reason. */
Outcome writeFailed (const juce::File& folder, const juce::File& target, const juce::String& reason);

/** A render's file from its audio: encodes it (encodeWav24, polling shouldStop) and writes it,
    with no target into a new file in the folder (writeNewFile; a missing folder is made first,
    only its user may enter it, and one that can't be is the failure, with the system's reason),
    else in place of the target (replaceFile). Nothing (std::nullopt) when shouldStop said stop
    before the writing began: from then on the file is written whole or not at all, and
    beforeWriting, when given, is called then. Never throws: what the work throws (memory running
    out) is the outcome's error. */
std::optional<Outcome> write (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& folder,
                              const juce::File& target, const std::function<bool()>& shouldStop,
                              const std::function<void()>& beforeWriting = {});
} // namespace RenderedIrFile
