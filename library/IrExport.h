#pragma once

#include "library/Outcome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace vesk::library
{
/** Turning a slot's processed impulse response into an audio file: the sample range, silence
    trim, load-gain compensation, resampling, clipping and normalisation of the EXPORT page, and
    the writing. Headless; the page's thread runs it on a snapshot of its options.

    The rate change comes before the clip: it scales the samples by the ratio of the rates (so
    that the file, loaded back, sounds as the slot did), which can lift them past full scale, and
    the clip acts on the samples that are written. Samples that an integer file would still clip
    (Clip "Off", no normalisation) are counted and reported with the written file. */
namespace IrExport
{
/** The file formats, numbered as the page's format box and the "ExportFormat" key. */
enum Format { noFormat = 0, wav = 1, aiff = 2, flac = 3 };

/** The clip modes, numbered as the page's clip box and the "ExportClip" key. */
enum Clip { clipOff = 1, hardClip = 2, softClip = 3 };

/** Everything one export reads, taken whole when it starts. */
struct Options
{
    std::shared_ptr<const juce::AudioBuffer<float>> source; // the slot's processed IR (immutable)
    double sourceSampleRate = 0.0;  // the host rate the source is at
    double loadGain = 1.0;          // the gain the engine applied when it loaded the IR
    double sampleRate = 0.0;        // of the file; 0 when none is chosen
    int bitDepth = 24;              // 16, 24 or 32 (FLAC writes 32 as 24)
    int format = wav;
    int clip = clipOff;             // another value clips nothing
    bool compensateLoadGain = true; // "Auto Gain (compensation)"
    bool normalise = false;
    bool overrideRange = false;     // "Override Start and End"
    juce::int64 rangeStart = 0, rangeEnd = 0;
    bool trimSilence = false;
    juce::File target;              // written with the format's extension
};

/** Stages an export passes, which the page shows as stage / 9. */
enum Stage { started = 1, sourceCopied, rangeApplied, trimmedAndCompensated, resampled, clipped, normalised,
             finished = 9 };

/** What an export obeys and reports while it runs. */
class Monitor
{
public:
    virtual ~Monitor() = default;
    /** Polled between steps and within long ones; true ends the export with nothing written. */
    virtual bool shouldStop() { return false; }
    /** After each step, with the stage it reached. */
    virtual void reachedStage (int) {}
};

/** How an export ended. */
struct Result
{
    enum class Status { written, stopped, failed };

    Status status = Status::failed;
    juce::File file;           // the file written (or meant)
    int numSamples = 0;        // per channel, in the file
    juce::int64 clippedSamples = 0; // beyond full scale in an integer file, so clipped in it
    Outcome problem;           // the message for the person when it failed

    bool wasWritten() const noexcept { return status == Status::written; }

    /** For a file written with clipped samples: how many, and how to keep them. */
    juce::String clippingNote() const;
};

/** ".wav", ".aiff" or ".flac"; ".wav" for anything else, as the page names its target. */
juce::String extensionFor (int format);

/** The file itself when nothing is there, else the first free name beside it with a number in
    brackets before the extension: "name (2).wav", "name (3).wav", ... A name that already ends
    in such a number counts on from it. */
juce::File nextFreeName (const juce::File&);

/** The bits a format writes for a chosen depth: FLAC holds at most 24. */
int bitsWritten (int format, int bitDepth);

/** Why a typed or stored path cannot name the file to export to: it is empty or not a full
    path, or it names a folder (it ends in a separator, or a folder of that name exists); done
    when it can. Checked before the format's extension is put on the name, which would turn a
    folder's name into a file beside it. */
Outcome checkTargetPath (const juce::String& path);

/** Why options cannot be exported (no IR, no format, rate or depth chosen, a depth the format
    cannot write, a target that is no file); done when they can. Nothing is touched. */
Outcome check (const Options&);

/** The samples of the file before encoding: the range, the silence trim, the load-gain
    compensation, the resampling, the clip and the normalisation, in that order. Empty
    (nullopt) when the monitor asked to stop. Throws what kestra::resampleChannels throws. */
std::optional<juce::AudioBuffer<float>> render (const Options&, Monitor&);

/** The complete file of the samples in the options' format, rate and depth; an empty block
    when the format makes no writer or the monitor asked to stop. */
juce::MemoryBlock encode (const juce::AudioBuffer<float>& audio, const Options&, Monitor&);

/** check(), render(), encode() and the writing: the target is replaced only by a complete,
    closed file, and stays untouched by anything that fails or stops earlier. Every failure is a
    failed result that says why: an export that would leave no samples, a rate conversion the
    library refused (its words), memory that ran out, a writer or a write that failed. */
Result run (const Options&, Monitor&);

//==============================================================================
// Steps of render(), each on the buffer in place.

/** Keeps samples start .. end - 1 (the two swapped when end < start, both limited to the
    buffer). */
void applyRange (juce::AudioBuffer<float>&, juce::int64 start, juce::int64 end);

/** Keeps every sample up to the last one of any channel at -81 dBFS or louder, plus padSamples
    (not beyond the end); nothing when no sample is that loud. */
void trimSilence (juce::AudioBuffer<float>&, int padSamples);

/** "Hard" limits to -1 .. 1, "Soft" takes tanh; anything else changes nothing. False when the
    monitor asked to stop (checked before each channel). */
bool applyClip (juce::AudioBuffer<float>&, int clip, Monitor&);

/** Scales so the largest magnitude is 0.9885531 (-0.1 dBFS); silence stays silence. */
void normalise (juce::AudioBuffer<float>&);

/** The samples whose magnitude is beyond full scale (1), which a file of integers clips. */
juce::int64 countBeyondFullScale (const juce::AudioBuffer<float>&);

/** Whether the format writes the depth as integers (all but 32-bit WAV, which is floating point). */
bool writesIntegers (int format, int bitDepth);

/** The silence-trim threshold: -81 dBFS. */
constexpr float silenceThreshold = 8.912505e-5f;
/** The normalised peak: -0.1 dBFS. */
constexpr float normalisedPeak = 0.9885531f;
} // namespace IrExport
} // namespace vesk::library
