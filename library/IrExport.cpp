/*
 * Turns the IR slot's buffer into an audio file and writes it in one atomic step. run checks the
 * options, then renderAndWrite calls render, which copies the source and applies range, silence
 * trim, load-gain compensation, resampling, clip and normalise. render reports each stage to the
 * Monitor and gives up as soon as the Monitor asks to stop. encode then writes the result into
 * memory block by block, and only after a last stop check does writeWholeFile replace the target.
 * A stop, a refusal or any exception therefore leaves the target untouched and comes back as a
 * Result with a message.
 */
#include "library/IrExport.h"

#include "engine/IrResampler.h"
#include "processor/AtomicFileWriter.h"
#include "processor/CaughtFailures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vesk::library::IrExport
{
namespace
{
// The title of every problem Outcome this export returns.
constexpr const char* problemTitle = "Problem exporting IR";

// Frames encoded between two polls of the stop request.
constexpr int encodeBlockSize = 65536;

// The pad the silence trim keeps after the last loud sample.
constexpr double trimPadSeconds = 0.005;

/** The length of a file at another rate than the source's: the source's length times the ratio
    of the rates, rounded up. The small allowance keeps an exact product (96000 x 44100 / 48000)
    from rounding up. */
int lengthAtRate (int length, double fromRate, double toRate)
{
    const auto exact = (double) length * toRate / fromRate;
    // Capped at the int maximum so that a huge length cannot overflow the cast.
    return (int) std::min ((double) std::numeric_limits<int>::max(), std::ceil (exact - 1.0e-9));
}

Outcome problem (const juce::String& message)
{
    return Outcome::problem (problemTitle, message);
}

// Returns null for any unknown format code; check relies on this to reject the choice.
std::unique_ptr<juce::AudioFormat> makeFormat (int format)
{
    switch (format)
    {
        case wav:  return std::make_unique<juce::WavAudioFormat>();
        case aiff: return std::make_unique<juce::AiffAudioFormat>();
        case flac: return std::make_unique<juce::FlacAudioFormat>();
        default:   return {};
    }
}

bool hasSamples (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0;
}

Result failed (const juce::File& file, const Outcome& why)
{
    Result result;
    result.status = Result::Status::failed;
    result.file = file;
    result.problem = why;
    return result;
}

/** A rate as the page names it: whole hertz, or two decimals for a rate that isn't whole. */
juce::String hertz (double rate)
{
    // For example, 44100 gives "44100 Hz" and 44100.5 gives "44100.50 Hz".
    return juce::String (rate, rate == std::floor (rate) ? 0 : 2) + " Hz";
}

Result stopped (const juce::File& file)
{
    Result result;
    result.status = Result::Status::stopped;
    result.file = file;
    return result;
}
} // namespace

juce::String extensionFor (int format)
{
    // Any code other than aiff or flac gets ".wav". run applies this before check, so a failed
    // result still names a file.
    return format == aiff ? ".aiff" : format == flac ? ".flac" : ".wav";
}

juce::String Result::clippingNote() const
{
    // Empty when nothing was counted, so the caller shows no note; one sample switches the wording
    // to the singular.
    if (clippedSamples <= 0)
        return {};

    const auto one = clippedSamples == 1;
    return juce::String (clippedSamples) + (one ? " sample lay" : " samples lay") + " beyond full scale: the file holds integers, so "
           + (one ? "it was" : "they were") + " clipped. To keep every sample, turn on Normalize or export a 32-bit WAV "
           "(floating point). Clip \"Soft\" rounds off the peaks instead of cutting them, so it changes every sample.";
}

juce::File nextFreeName (const juce::File& file)
{
    // A free name is returned unchanged. Nothing is created, so the name is only free at the
    // moment of the check.
    if (! file.exists())
        return file;

    auto stem = file.getFileNameWithoutExtension();
    auto number = 1;

    // A stem that already ends in " (n)" continues counting from n. With "IR (3).wav" taken, the
    // next try is "IR (4).wav". With "IR.wav" taken, number starts at 1 and the first try is "IR
    // (2).wav".
    if (const auto open = stem.lastIndexOf (" ("); open > 0 && stem.endsWithChar (')'))
    {
        // Only digits count: "IR (v2)" stays the whole stem and becomes "IR (v2) (2)".
        if (const auto digits = stem.substring (open + 2, stem.length() - 1); digits.isNotEmpty() && digits.containsOnly ("0123456789"))
        {
            number = digits.getIntValue();
            stem = stem.substring (0, open);
        }
    }

    for (;;)
    {
        const auto candidate = file.getSiblingFile (stem + " (" + juce::String (++number) + ")" + file.getFileExtension());

        if (! candidate.exists())
            return candidate;
    }
}

int bitsWritten (int format, int bitDepth)
{
    // FLAC is held to 16–24 bits, so a 32-bit request is written at 24 bits.
    return format == flac ? juce::jlimit (16, 24, bitDepth) : bitDepth;
}

bool writesIntegers (int format, int bitDepth)
{
    // Only 32-bit WAV is written as floating point. Every other choice holds integers, FLAC
    // included, so its samples beyond full scale are clipped.
    return ! (format == wav && bitDepth == 32);
}

Outcome checkTargetPath (const juce::String& path)
{
    // The path need not exist yet; only relative paths and folder-like paths are refused.
    if (! juce::File::isAbsolutePath (path))
        return problem ("Type the full path of the file to export to.");

    if (path.endsWithChar (juce::File::getSeparatorChar()) || juce::File (path).isDirectory())
        return problem ("\"" + path + "\" is a folder. Add the name of the file to write at the end of the path.");

    return Outcome::done();
}

Outcome check (const Options& options)
{
    // The negated comparisons also reject a NaN rate. The first failing test decides the message.
    if (options.source == nullptr || ! hasSamples (*options.source) || ! (options.sourceSampleRate > 0.0))
        return problem ("The IR slot holds no impulse response to export.");

    if (makeFormat (options.format) == nullptr)
        return problem ("Choose a file format.");

    if (! (options.sampleRate >= 1.0))
        return problem ("Choose a sample rate.");

    if (options.bitDepth != 16 && options.bitDepth != 24 && options.bitDepth != 32)
        return problem ("Choose a bit depth.");

    if (options.format == aiff && options.bitDepth == 32)
        return problem ("AIFF files hold 16 or 24 bits. Choose one of those, or WAV for 32-bit floating point.");

    if (options.target == juce::File() || options.target.isDirectory())
        return problem ("Choose a file to export to.");

    return Outcome::done();
}

//==============================================================================
void applyRange (juce::AudioBuffer<float>& buffer, juce::int64 start, juce::int64 end)
{
    // Ends given in reverse order are swapped, then both are clamped to the buffer. For example,
    // start 100 and end 50 on 80 samples keep 50..80, which is 30 samples. Equal ends leave an
    // empty buffer, which renderAndWrite reports.
    if (end < start)
        std::swap (start, end);

    const auto length = (juce::int64) buffer.getNumSamples();
    start = juce::jlimit ((juce::int64) 0, length, start);
    end = juce::jlimit ((juce::int64) 0, length, end);

    juce::AudioBuffer<float> kept (buffer.getNumChannels(), (int) (end - start));

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        kept.copyFrom (channel, 0, buffer, channel, (int) start, (int) (end - start));

    buffer = std::move (kept);
}

void trimSilence (juce::AudioBuffer<float>& buffer, int padSamples)
{
    auto lastLoud = -1;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        // The scan stops at the last loud index found so far, since an earlier sample in a later
        // channel cannot move the end.
        for (int i = buffer.getNumSamples() - 1; i > lastLoud; --i)
        {
            if (std::abs (samples[i]) >= silenceThreshold)
            {
                lastLoud = i;
                break;
            }
        }
    }

    // Keeps the pad after the last loud sample, capped at the buffer's length; int64 keeps the sum
    // from overflowing. An all-quiet buffer becomes zero samples long.
    const auto kept = lastLoud < 0 ? 0 : (int) std::min ((juce::int64) buffer.getNumSamples(),
                                                         (juce::int64) lastLoud + 1 + (juce::int64) std::max (0, padSamples));
    buffer.setSize (buffer.getNumChannels(), kept, true, false, false);
}

bool applyClip (juce::AudioBuffer<float>& buffer, int clip, Monitor& monitor)
{
    // Any other clip value leaves the samples as they are. false only ever means that the Monitor
    // asked to stop, which is checked before each channel.
    if (clip != hardClip && clip != softClip)
        return true;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (monitor.shouldStop())
            return false;

        auto* samples = buffer.getWritePointer (channel);

        if (clip == hardClip)
            juce::FloatVectorOperations::clip (samples, samples, -1.0f, 1.0f, buffer.getNumSamples());
        else
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = std::tanh (samples[i]);
    }

    return true;
}

void normalise (juce::AudioBuffer<float>& buffer)
{
    auto peak = 0.0f;

    // The peak is taken over all channels together, so one gain keeps their balance. An all-zero
    // buffer is left as it is.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    if (peak > 0.0f)
        buffer.applyGain (normalisedPeak / peak);
}

juce::int64 countBeyondFullScale (const juce::AudioBuffer<float>& buffer)
{
    juce::int64 count = 0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        // Strictly beyond 1, so samples at exactly ±1.0 are not counted.
        count += std::count_if (samples, samples + buffer.getNumSamples(), [] (float sample) { return std::abs (sample) > 1.0f; });
    }

    return count;
}

//==============================================================================
std::optional<juce::AudioBuffer<float>> render (const Options& options, Monitor& monitor)
{
    // The stage is reported before the stop is checked, so the Monitor learns the last stage
    // reached even when the render ends there.
    const auto step = [&monitor] (int stage)
    {
        monitor.reachedStage (stage);
        return ! monitor.shouldStop();
    };

    if (options.source == nullptr || ! step (started))
        return std::nullopt;

    // A copy, so the slot's buffer is never changed.
    juce::AudioBuffer<float> buffer (*options.source);

    if (! step (sourceCopied))
        return std::nullopt;

    if (options.overrideRange)
        applyRange (buffer, options.rangeStart, options.rangeEnd);

    if (! step (rangeApplied))
        return std::nullopt;

    if (options.trimSilence && hasSamples (buffer))
        trimSilence (buffer, (int) std::round (trimPadSeconds * options.sourceSampleRate));

    if (options.compensateLoadGain && options.loadGain > 0.0)
        buffer.applyGain ((float) (1.0 / options.loadGain));

    if (! step (trimmedAndCompensated))
        return std::nullopt;

    if (hasSamples (buffer) && options.sourceSampleRate > 0.0 && options.sampleRate >= 1.0
        && options.sampleRate != options.sourceSampleRate)
    {
        // The engine's own resampler, so that the file, loaded back at the source's rate, sounds
        // as the slot did.
        juce::AudioBuffer<float> converted (buffer.getNumChannels(),
                                            lengthAtRate (buffer.getNumSamples(), options.sourceSampleRate, options.sampleRate));

        if (! kestra::resampleChannels (buffer, buffer.getNumSamples(), converted, converted.getNumSamples(),
                                        buffer.getNumChannels(), options.sourceSampleRate, options.sampleRate,
                                        [&monitor] { return monitor.shouldStop(); }))
            return std::nullopt;

        buffer = std::move (converted);
    }

    if (! step (resampled))
        return std::nullopt;

    // On the samples that are written: the rate change may have lifted them past full scale.
    if (! applyClip (buffer, options.clip, monitor) || ! step (clipped))
        return std::nullopt;

    if (options.normalise)
        normalise (buffer);

    if (! step (normalised))
        return std::nullopt;

    return buffer;
}

juce::MemoryBlock encode (const juce::AudioBuffer<float>& audio, const Options& options, Monitor& monitor)
{
    const auto format = makeFormat (options.format);

    if (format == nullptr)
        return {};

    juce::MemoryBlock bytes;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    // If no writer is made, stream still owns the output stream and deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), options.sampleRate, (unsigned int) audio.getNumChannels(), bitsWritten (options.format, options.bitDepth),
        {}, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    // Blocks of 65536 frames: 200000 frames are written as 65536, 65536, 65536 and 3392.
    for (int start = 0; start < audio.getNumSamples(); start += encodeBlockSize)
    {
        if (monitor.shouldStop())
            return {};

        if (! writer->writeFromAudioSampleBuffer (audio, start, std::min (encodeBlockSize, audio.getNumSamples() - start)))
            return {};
    }

    writer.reset(); // completes the header and trims the block to the bytes written
    return bytes;
}

namespace
{
Result renderAndWrite (const Options& options, Monitor& monitor, const juce::File& file)
{
    const auto audio = render (options, monitor);

    // render gives nothing only when it stopped.
    if (! audio.has_value())
        return stopped (file);

    if (! hasSamples (*audio))
        return failed (file, problem ("Nothing was exported: the sample range or the silence trim leaves no samples. "
                                      + file.getFileName() + " was not written."));

    const auto bytes = encode (*audio, options, monitor);

    // The last chance to stop: from here on the file is written whole or not at all.
    if (monitor.shouldStop())
        return stopped (file);

    // After the stop check, empty bytes can only mean that the writer was not made or refused a
    // block.
    if (bytes.isEmpty())
        return failed (file, problem ("The " + extensionFor (options.format).substring (1).toUpperCase()
                                      + " writer refused " + juce::String (options.sampleRate, 0) + " Hz at "
                                      + juce::String (bitsWritten (options.format, options.bitDepth)) + " bits."));

    // The one atomic writer: the target is replaced whole, and keeps who may read it.
    if (const auto written = kestra::writeWholeFile (file, bytes); written.failed())
        return failed (file, problem ("Could not write " + file.getFullPathName() + ": " + written.getErrorMessage()));

    Result result;
    result.status = Result::Status::written;
    result.file = file;
    result.numSamples = audio->getNumSamples();
    // Counted on the samples written. Floating-point WAV keeps values beyond 1, so nothing is
    // reported for it.
    result.clippedSamples = writesIntegers (options.format, options.bitDepth) ? countBeyondFullScale (*audio) : 0;
    return result;
}
} // namespace

Result run (const Options& options, Monitor& monitor)
{
    // The target's own extension is replaced by the format's, so "ir.wav" exported as FLAC becomes
    // "ir.flac".
    const auto file = options.target.withFileExtension (extensionFor (options.format));

    if (const auto why = check (options); why.isProblem())
        return failed (file, why);

    const auto notWritten = " " + file.getFileName() + " was not written.";

    // Whatever ends the work early is told, with the reason; the target is untouched.
    try
    {
        return renderAndWrite (options, monitor, file);
    }
    catch (const kestra::ResamplingError& error)
    {
        return failed (file, problem ("The IR could not be converted from " + hertz (options.sourceSampleRate) + " to "
                                      + hertz (options.sampleRate) + ": " + juce::String (error.what()) + "." + notWritten));
    }
    catch (const std::bad_alloc&)
    {
        return failed (file, problem ("There was not enough memory to export the IR." + notWritten));
    }
    catch (...)
    {
        return failed (file, problem ("The export failed: " + CaughtFailures::describeCurrentException() + "." + notWritten));
    }
}
} // namespace vesk::library::IrExport
