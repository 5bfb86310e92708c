/*
 * Carries one slot's impulse response from file to the audio path. Loads and unloads copy and
 * scale the raw IR and claim the engine through the rebuilding flag; they also bump a cancel
 * generation, which makes any older load or rebuild give up. Edits are stored with stamps. After a
 * countdown in processed samples, an edit starts a cycle that fades the output out, has the engine
 * thread rebuild, and fades back in. A rebuild trims, pitches, reverses, envelopes, resamples,
 * inverts, filters and scales the IR, then builds a convolver pair that pairExchange passes to
 * serveResetRequest. The relay delivers change messages and destroys the pairs that were handed
 * back.
 */
#include "engine/ConvolverEngine.h"

#include "engine/AudioFileCheck.h"
#include "engine/IrResampler.h"
#include "engine/RegularFileInputStream.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kestra
{
namespace
{
// Waits for a busy engine last at most 15 x 110 ms, looking every 10 ms.
constexpr int waitStepMs = 10;
// That is 15 x 110 / 10 = 165 looks, about 1.65 s in all.
constexpr int maximumWaitSteps = 15 * 110 / waitStepMs;

// Work buffer limit of a pair.
constexpr int maximumWorkBlock = 1 << 16;

// How often the message thread delivers change messages and destroys given-up pairs.
constexpr int relayIntervalMs = 20;

double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** A loader being stopped (its processor goes) abandons a file it is reading. */
bool loaderIsStopping()
{
    return juce::Thread::currentThreadShouldExit();
}

const juce::String readCancelled ("The impulse response was not read: its slot is going away.");

/** Every read and build of an IR runs with denormals flushed to zero, as the audio thread runs:
    a thread takes its float mode from the thread that started it (a host's, the audio thread
    when IRs load there), and an IR whose tail decays below the smallest normal float would
    otherwise come out in other bits on another thread. */
using BuildFloatMode = juce::ScopedNoDenormals;

// The stored set says -1 for "nothing stored yet"; the envelope then does nothing.
void setEnvelopeFrom (IrEnvelope& envelope, const IrEditParameters& p) noexcept
{
    // A value that is not finite falls back to a fade-in length of 0, curves of 0.5 and a fade-out
    // start of 1; a negative value, the stored -1 included, gets the same, and the fade-in length
    // is clamped at 0.
    const auto inLength = finiteOr (p.fadeInLength, 0.0f);
    const auto inCurve = finiteOr (p.fadeInCurve, 0.5f);
    const auto outStart = finiteOr (p.fadeOutStart, 1.0f);
    const auto outCurve = finiteOr (p.fadeOutCurve, 0.5f);

    envelope.set (std::max (0.0f, inLength), inCurve < 0.0f ? 0.5f : inCurve, outStart < 0.0f ? 1.0f : outStart,
                  outCurve < 0.0f ? 0.5f : outCurve, 80.0f);
}
} // namespace

ConvolverEngine::ConvolverEngine()
    : juce::Thread ("ConvolverEngineParameters"),
      processedIr (std::make_shared<const juce::AudioBuffer<float>>())
{
    AudioFileCheck::registerFormats (formatManager);

    // Registered so that signalThreadShouldExit wakes run() out of its wait, which the destructor
    // relies on.
    addListener (&exitWake);

    // The slot starts with two empty convolvers in use.
    activePair = new ConvolverPair (1);

    // Both callbacks run on the message thread: one delivers change messages, and each tick
    // destroys pairs the audio thread handed back.
    relay = std::make_unique<ChangeMessageRelay> ([this] { sendSynchronousChangeMessage(); },
                                                  [this] { pairExchange.destroyRetired(); },
                                                  relayIntervalMs);
}

ConvolverEngine::~ConvolverEngine()
{
    // The timer stops first, so timerCallback starts no edit cycle during teardown.
    stopTimer();

    // Bumping the generation makes any load or rebuild holding the engine abandon at its next
    // check; stopThreadRebuild does the same for one running on the engine thread.
    cancelGeneration.fetch_add (1, std::memory_order_acq_rel);
    stopThreadRebuild.store (true, std::memory_order_release);
    signalThreadShouldExit(); // wakes the thread through exitWake, after the flag is set

    // Every wait and long loop of the engine thread checks for exit within milliseconds. On a
    // machine too loaded to give the thread that time, the end waits longer rather than kill it:
    // a thread killed by force ends the host's process.
    stopThread (-1);
    removeListener (&exitWake);

    // Only now: a rebuild that was finishing may still have posted to the relay.
    relay.reset();
    delete activePair;
}

//==============================================================================
juce::Result ConvolverEngine::readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& destination,
                                                       double& fileSampleRate, double hostRate)
{
    const BuildFloatMode floatMode;
    AudioFileCheck::OpenedFile opened;

    // A file the check rejects returns its result; otherwise opened holds the reader and its
    // stream.
    if (const auto checked = AudioFileCheck::open (file, formatManager, hostRate, opened); checked.failed())
        return checked;

    const auto& reader = opened.reader;
    const auto numChannels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    try
    {
        // A file too long for memory fails here, before any reading.
        destination.setSize (numChannels, (int) length, false, true, false);
    }
    catch (const std::bad_alloc&)
    {
        destination.setSize (0, 0);
        return juce::Result::fail ("Not enough memory to read the impulse response.");
    }

    // In pieces, so that a loader asked to stop gives up within milliseconds, however long the file.
    auto readFailed = false;
    const auto whole = workInChunks ((int) length, loaderIsStopping, [&] (int start, int count)
    {
        // Once a chunk fails, readFailed stays true and the short-circuit skips the reads of later
        // chunks.
        readFailed = readFailed || ! reader->read (&destination, start, count, start, true, true);
    });

    if (! whole)
        return juce::Result::fail (readCancelled);

    if (readFailed)
        return juce::Result::fail ("The impulse response file could not be read.");

    // The reader pads with silence whatever a file cut short meanwhile no longer holds.
    if (const auto status = opened.stream->getStatus(); status.failed())
        return juce::Result::fail ("The impulse response file can't be read. " + status.getErrorMessage());

    // A file that reads but holds NaN, infinity or an extreme peak is refused here.
    if (const auto samples = checkImpulseResponseSamples (destination); samples.failed())
        return samples;

    fileSampleRate = reader->sampleRate;
    return juce::Result::ok();
}

juce::Result ConvolverEngine::checkImpulseResponseSamples (const juce::AudioBuffer<float>& ir)
{
    auto peak = 0.0f;
    auto finite = true;

    // Both the channel loop and the inner loop stop at the first sample that is not finite.
    for (int c = 0; c < ir.getNumChannels() && finite; ++c)
    {
        const auto* samples = ir.getReadPointer (c);

        const auto checked = workInChunks (ir.getNumSamples(), loaderIsStopping, [&] (int start, int count)
        {
            for (int i = start; i < start + count && finite; ++i)
            {
                finite = std::isfinite (samples[i]);
                peak = std::max (peak, std::abs (samples[i]));
            }
        });

        if (! checked)
            return juce::Result::fail (readCancelled);
    }

    if (! finite)
        return juce::Result::fail ("The impulse response file holds samples that are not numbers (NaN or infinite).");

    if (peak > maximumIrPeak)
        return juce::Result::fail ("The impulse response's peak of " + juce::String (juce::Decibels::gainToDecibels (peak), 1)
                                   + " dBFS is far above what an impulse response can have (at most +40 dBFS).");

    return juce::Result::ok();
}

juce::Result ConvolverEngine::loadImpulseResponse (const juce::AudioBuffer<float>& ir, bool reverse, bool invertPhase,
                                                   double irFileRate, double hostRate, double hostBlock, float inputGain,
                                                   float gain, float pitch, float start, float end, float fadeInLength,
                                                   float fadeInCurve, float fadeOutStart, float fadeOutCurve, bool filterOn,
                                                   int filterType, float filterCutoff, float filterResonance)
{
    return loadImpulseResponse (ir, irFileRate, hostRate, hostBlock, inputGain,
                                IrEditParameters::fromValues (reverse, invertPhase, filterOn, filterType, gain, pitch,
                                                              start, end, fadeInLength, fadeInCurve, fadeOutStart,
                                                              fadeOutCurve, filterCutoff, filterResonance));
}

juce::Result ConvolverEngine::loadImpulseResponse (const juce::AudioBuffer<float>& ir, double irFileRate, double hostRate,
                                                   double hostBlock, float inputGain, const IrEditParameters& parameters)
{
    const BuildFloatMode floatMode;
    // Only the first two channels are used.
    const auto numChannels = std::min (2, ir.getNumChannels());
    const auto length = ir.getNumSamples();

    // Checked before the engine is touched: an unusable IR leaves the current one playing.
    if (numChannels < 1 || length < 1)
        return juce::Result::fail ("The impulse response holds no samples.");

    if (! (std::isfinite (irFileRate) && irFileRate > 0.0 && std::isfinite (hostRate) && hostRate > 0.0))
        return juce::Result::fail ("The sample rates must be positive.");

    // This is the length at the host rate: from 48 kHz into 96 kHz a file of n samples counts as
    // 2n, while downsampling still counts as n.
    if ((double) length * std::max (1.0, hostRate / irFileRate) > (double) maximumProcessedIrLength)
        return juce::Result::fail ("The impulse response is too long (at most 60 seconds at 192 kHz).");

    // The set is as new as this call: an edit made while the load waits or runs is newer and wins.
    const auto stamp = nextStamp.fetch_add (1, std::memory_order_acq_rel);

    // The engine thread starts with the first load; advanceRebuildCycle takes a stopped thread to
    // mean that nothing was ever loaded.
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::highest);

    std::uint32_t generation = 0;

    // This bumps the generation, so a load or rebuild in progress abandons, and then waits up to
    // 165 x 10 ms for it to let go.
    if (! acquireEngine (true, false, generation))
        return juce::Result::fail ("The slot is still busy with another load or rebuild.");

    // A load supersedes an unload the audio thread has not served yet.
    resetRequest.store (0, std::memory_order_release);
    // From here convolve returns false until a rebuild publishes.
    ready.store (false, std::memory_order_release);
    rawLength = 0;
    // progress climbs to 10.0, the value that every return after acquiring the engine sets.
    progress = 0.5;

    outputGainRamp.reset (hostRate);

    const auto sizes = computeConvolverBlockSizes (hostBlock, minimumTailBlockSize.load());
    headBlockSize = sizes.head;
    tailBlockSize = sizes.tail;
    // A host block that is not finite gives 0; any other is clamped to 0 .. 1e9.
    hostBlockSize = std::isfinite (hostBlock) ? (int) juce::jlimit (0.0, 1.0e9, hostBlock) : 0;

    // This is a 25 ms fade: at 48 kHz each frame moves it by 1/1200.
    fadeStepPerFrame = (float) (1.0 / (0.025 * hostRate));
    hostSampleRate = hostRate;
    irFileSampleRate = irFileRate;
    progress = 2.0;

    try
    {
        // A failed allocation leaves the slot not ready, with no raw IR, and releases the engine.
        rawIr.setSize (numChannels, length, false, false, true);
    }
    catch (const std::bad_alloc&)
    {
        rawIr.setSize (0, 0);
        progress = 10.0;
        releaseEngine();
        return juce::Result::fail ("Not enough memory to load the impulse response.");
    }

    progress = 3.0;

    // Long IRs are copied and scaled in pieces: a newer load, an unload or a loader asked to stop
    // abandons this one within milliseconds.
    const ShouldAbandon abandon = [this, generation] { return shouldAbandon (generation, false); };
    // A gain of exactly 1 skips the pass; any other gain is applied in chunks like the copy, and
    // an abandoned pass returns false.
    const auto scale = [this, &abandon] (float g)
    {
        return g == 1.0f || workInChunks (rawIr.getNumSamples(), abandon, [this, g] (int start, int count)
                                          { rawIr.applyGain (start, count, g); });
    };

    auto whole = workInChunks (length, abandon, [this, &ir, numChannels] (int start, int count)
    {
        for (int c = 0; c < numChannels; ++c)
            rawIr.copyFrom (c, start, ir, c, start, count);
    });

    progress = 4.0;

    if (whole)
    {
        // A positive, finite input gain is used as given; anything else, 0 included, scales the IR
        // by a measured normalisation gain instead.
        if (std::isfinite (inputGain) && inputGain > 0.0f)
        {
            whole = scale (inputGain);
            appliedInputGain = (double) inputGain;
        }
        else
        {
            const auto normalisation = computeNormalisationGain (rawIr, abandon);
            // abandon() is asked before scaling, so a cancel during the measurement skips the
            // pass.
            whole = ! abandon() && scale (normalisation);
            appliedInputGain = (double) normalisation;
        }
    }

    if (! whole)
    {
        progress = 10.0;
        releaseEngine();
        return juce::Result::fail ("The load was cancelled.");
    }

    rawLength = length;
    rawLengthSeconds = (double) length / irFileRate;
    progress = 5.0;

    // The set is stored with the stamp taken at entry, so a setParameters call during the load has
    // a later stamp and is the set that the rebuild or the re-arm uses.
    loadedParameters.write (parameters, stamp);

    StoredSet used;
    // Runs on the loading thread with onEngineThread false, so stopThreadRebuild does not cancel
    // it.
    const auto result = rebuildHoldingEngine (generation, false, used);
    releaseEngine();

    // Only a successful rebuild re-arms; a newer set then starts another rebuild after the
    // countdown.
    if (result.wasOk())
        rearmIfNewerThan (used);

    return result;
}

void ConvolverEngine::unloadImpulseResponse()
{
    // With no IR ready and no load or rebuild holding the engine, there is nothing to undo.
    if (! ready.load (std::memory_order_acquire) && ! rebuilding.load (std::memory_order_acquire))
        return;

    // Cleared before the wait for the engine, so convolve returns false at once, even while the
    // wait below runs.
    ready.store (false, std::memory_order_release);

    std::uint32_t generation = 0;

    // A failed wait leaves the old pair in place, but not ready.
    if (! acquireEngine (true, false, generation))
        return;

    rawLength = 0;
    rawLengthSeconds = noIrLengthSeconds;
    // Disarmed, so an edit made before the unload does not start a rebuild cycle.
    rebuildCountdown.store (disarmed, std::memory_order_release);

    try
    {
        // Readers of getProcessedIr then see two channels of one silent sample.
        auto emptyIr = std::make_shared<juce::AudioBuffer<float>> (2, 1);
        emptyIr->clear();
        publishProcessedIr (std::move (emptyIr));
        processedLength = 0;
        processedLengthSeconds = noIrLengthSeconds;

        // The audio thread swaps the empty pair in and hands its own back.
        resetRequest.store (1, std::memory_order_release);
        // serveResetRequest adopts this pair at its next call and returns true once for the
        // request stored above.
        pairExchange.post (std::make_unique<ConvolverPair> (1));
    }
    catch (const std::bad_alloc&)
    {
        // Not ready any more, so the slot is silent anyway; the old pair stays until the next load.
    }

    progress = 10.0;
    releaseEngine();
}

void ConvolverEngine::setParameters (bool reverse, bool invertPhase, bool filterOn, int filterType, float gain, float pitch,
                                     float start, float end, float fadeInLength, float fadeInCurve, float fadeOutStart,
                                     float fadeOutCurve, float filterCutoff, float filterResonance) noexcept
{
    setParameters (IrEditParameters::fromValues (reverse, invertPhase, filterOn, filterType, gain, pitch, start, end,
                                                 fadeInLength, fadeInCurve, fadeOutStart, fadeOutCurve, filterCutoff,
                                                 filterResonance));
}

void ConvolverEngine::setParameters (const IrEditParameters& parameters) noexcept
{
    // A set that cannot be read right now (a load is storing its own) counts as different.
    StoredSet newest;
    // tryRead does not wait; false means a load is writing its set, and the new set is then
    // treated as different.
    const auto known = readNewest (newest, false);
    const auto same = known && parameters.producesSameIrAs (newest.parameters);

    // Stored even while not ready, so that a load running now rebuilds again with it.
    if (! same)
    {
        // Each differing set takes a fresh stamp, newer than that of any load that started before
        // it.
        pushedParameters.write (parameters, nextStamp.fetch_add (1, std::memory_order_acq_rel));
        // The live envelope follows the edit at once, ahead of any rebuild.
        setEnvelopeFrom (envelope, parameters);
    }

    if (! ready.load (std::memory_order_acquire))
        return;

    if (same)
    {
        // A set that matches the stored one needs no rebuild; a change message left pending by an
        // earlier edit is posted once here.
        if (changePending.exchange (false, std::memory_order_acq_rel))
            relay->post();

        return;
    }

    changePending.store (true, std::memory_order_release);
    // Every differing set restarts the countdown, so a run of edits leads to one rebuild, 10 or 16
    // ms after the last edit.
    armCountdown (parameters);
}

//==============================================================================
void ConvolverEngine::rebuildImpulseResponse()
{
    const BuildFloatMode floatMode;
    // Only the engine thread answers to stopThreadRebuild.
    const auto onEngineThread = juce::Thread::getCurrentThreadId() == getThreadId();
    std::uint32_t generation = 0;

    // No other work is cancelled: a rebuild waits for a load or another rebuild, and if it is
    // still refused it marks itself done so that the edit cycle can fade back in.
    if (! acquireEngine (false, onEngineThread, generation))
    {
        abandonRebuild (nowMs());
        return;
    }

    StoredSet used;
    const auto result = rebuildHoldingEngine (generation, onEngineThread, used);
    releaseEngine();

    if (result.wasOk())
        rearmIfNewerThan (used);
}

juce::Result ConvolverEngine::rebuildHoldingEngine (std::uint32_t generation, bool onEngineThread, StoredSet& used)
{
    const auto startMs = nowMs();
    rebuildStartMs = startMs;
    progress = 0.5;

    const ShouldAbandon abandon = [this, generation, onEngineThread] { return shouldAbandon (generation, onEngineThread); };
    // Every failure goes through abandonRebuild, which marks the rebuild done without setting
    // ready, so the cycle resumes with the pair it had.
    const auto giveUp = [this, startMs] (const juce::String& reason)
    {
        abandonRebuild (startMs);
        return juce::Result::fail (reason);
    };

    if (abandon())
        return giveUp ("The rebuild was cancelled.");

    // Waits for the stored sets; used goes back to the caller for the re-arm check.
    readNewest (used, true);
    setEnvelopeFrom (envelope, used.parameters);
    // rebuilt stays false until the new pair is posted, so convolve returns false meanwhile.
    rebuilt.store (false, std::memory_order_release);

    const auto& p = used.parameters;
    // A gain that is negative or not finite counts as 1.
    const auto gain = std::isfinite (p.gain) && p.gain >= 0.0f ? p.gain : 1.0f;
    const auto lengthFactor = computePitchLengthFactor (p.pitch, pitchMode.load());
    const auto n = rawLength;

    // rawLength is 0 after an unload or a failed load, and an edit then rebuilds nothing.
    if (n <= 0)
        return giveUp ("There is no impulse response to rebuild.");

    const auto numChannels = rawIr.getNumChannels();
    const auto fileRate = irFileSampleRate.load();
    const auto hostRate = hostSampleRate.load();

    // Stored for resampleToHostRate, which takes no abandon callback of its own.
    workGeneration = generation;
    workOnEngineThread = onEngineThread;

    try
    {
        const auto window = computeTrimWindow (p.start, p.end, n);
        juce::AudioBuffer<float> trimmed (numChannels, window.length);

        const auto copied = workInChunks (window.length, abandon, [this, &trimmed, &window, numChannels] (int start, int count)
        {
            for (int c = 0; c < numChannels; ++c)
                trimmed.copyFrom (c, start, rawIr, c, window.start + start, count);
        });

        progress = 1.0;

        if (! copied || abandon())
            return giveUp ("The rebuild was cancelled.");

        juce::AudioBuffer<float> pitched;

        if (lengthFactor == 1.0)
        {
            pitched = std::move (trimmed);
        }
        else
        {
            // speedRatio is 1 / lengthFactor, so the pitched length is the window times
            // lengthFactor: at a factor of 2, 48000 samples give 96000.
            const auto speedRatio = fileRate / (lengthFactor * fileRate);

            // Lengthened no further than the processed IR may be after resampling.
            const auto limit = std::floor ((double) maximumProcessedIrLength * std::min (1.0, fileRate / hostRate));
            // From 48 kHz into 96 kHz the limit is half the processed maximum, because the host
            // conversion doubles the length again; the result is never below 1 sample.
            const auto pitchedLength = (int) std::max (1.0, std::min (limit, std::ceil ((double) window.length / speedRatio)));

            // Not cleared: the conversion writes every sample.
            pitched.setSize (numChannels, pitchedLength, false, false, false);

            // Pitching is a rate change: the IR read at the speed ratio is the IR at the file rate
            // converted to lengthFactor times that rate.
            if (! resampleChannels (trimmed, window.length, pitched, pitchedLength, numChannels, fileRate,
                                    lengthFactor * fileRate, abandon))
                return giveUp ("The rebuild was cancelled.");
        }

        progress = 2.0;

        if (abandon())
            return giveUp ("The rebuild was cancelled.");

        const auto pitchedLength = pitched.getNumSamples();

        // Reversed before the envelope, so the fades shape the IR in the order it plays.
        if (p.reverse)
            pitched.reverse (0, pitchedLength);

        progress = 3.0;

        IrEnvelope usedEnvelope;
        setEnvelopeFrom (usedEnvelope, p);
        // This envelope is built from the set being used, apart from the live one that
        // setParameters changes.
        usedEnvelope.applyToBuffer (pitched, pitchedLength);

        if (abandon())
            return giveUp ("The rebuild was cancelled.");

        progress = 4.0;

        auto processed = std::make_shared<juce::AudioBuffer<float>>();

        // A false return means the shared abandon check fired during the conversion.
        if (! resampleToHostRate (pitched, *processed, fileRate, hostRate))
            return giveUp ("The rebuild was cancelled.");

        progress = 5.0;

        if (p.invertPhase)
            processed->applyGain (-1.0f);

        progress = 6.0;

        if (abandon())
            return giveUp ("The rebuild was cancelled.");

        const auto length = processed->getNumSamples();
        auto* left = processed->getWritePointer (0);
        // In a mono IR, right aliases left, and the filter then gets no second channel.
        auto* right = numChannels >= 2 ? processed->getWritePointer (1) : left;

        if (p.filterOn && ! applyIrFilter (left, right != left ? right : nullptr, length, hostRate, p.filterType,
                                           finiteOr (p.filterCutoff, 20000.0f), finiteOr (p.filterResonance, 0.707f), abandon))
            return giveUp ("The rebuild was cancelled.");

        progress = 7.0;

        // What is convolved is judged on the IR at its own level, before the slot's gain: an IR
        // turned down is quieter, not shorter, and one turned to 0 is silent.
        const auto keptLength = [gain, length] (const float* channel)
        {
            // Trailing silence is measured before the gain is applied: a gain of 0 keeps no
            // samples, and any other gain keeps the same count.
            return gain > 0.0f ? details::lengthWithoutTrailingSilence (channel, length) : 0;
        };

        const auto leftKept = keptLength (left);
        const auto rightKept = right != left ? keptLength (right) : leftKept;

        if (gain != 1.0f)
            processed->applyGain (gain);

        progress = 8.0;

        if (abandon())
            return giveUp ("The rebuild was cancelled.");

        // Longer host blocks are convolved in pieces of this size.
        auto pair = std::make_unique<ConvolverPair> (std::min (hostBlockSize.load(), maximumWorkBlock));

        // abandon() is asked again after a build that completed, so a set superseded during the
        // build is never posted.
        if (! pair->build (headBlockSize.load(), tailBlockSize.load(), left, leftKept, right, rightKept, abandon) || abandon())
            return giveUp ("The rebuild was cancelled.");

        processedLength = (juce::int64) length;
        processedLengthSeconds = (double) length / hostRate;
        publishProcessedIr (std::move (processed));
        // The audio thread adopts this pair in serveResetRequest; the pair it gives back is
        // destroyed by the relay's tick.
        pairExchange.post (std::move (pair));
    }
    catch (const std::bad_alloc&)
    {
        return giveUp ("Not enough memory to prepare the impulse response.");
    }
    catch (const ResamplingError& error)
    {
        return giveUp ("The impulse response could not be converted to another sample rate: " + juce::String (error.what()));
    }

    progress = 9.0;
    // ready is set before rebuilt, then the change message is sent; convolve needs both flags.
    ready.store (true, std::memory_order_release);
    rebuilt.store (true, std::memory_order_release);
    relay->post();
    progress = 10.0;
    lastRebuildTimeMs = nowMs() - startMs;
    return juce::Result::ok();
}

bool ConvolverEngine::resampleToHostRate (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                          double sourceRate, double destinationRate)
{
    const auto generation = workGeneration;
    const auto onEngineThread = workOnEngineThread;

    return resampleBuffer (source, destination, std::min (2, rawIr.getNumChannels()), sourceRate, destinationRate,
                           [this, generation, onEngineThread] { return shouldAbandon (generation, onEngineThread); });
}

void ConvolverEngine::abandonRebuild (double startMs)
{
    // rebuilt is set even on failure, so state 2 of the edit cycle does not wait forever.
    rebuilt.store (true, std::memory_order_release);
    progress = 10.0;
    lastRebuildTimeMs = nowMs() - startMs;
}

//==============================================================================
bool ConvolverEngine::acquireEngine (bool cancelOthers, bool onEngineThread, std::uint32_t& generation)
{
    // When cancelling, the incremented value becomes this caller's generation and every older one
    // stops matching; otherwise the caller joins the current value.
    generation = cancelOthers ? cancelGeneration.fetch_add (1, std::memory_order_acq_rel) + 1
                              : cancelGeneration.load (std::memory_order_acquire);

    for (int step = 0;; ++step)
    {
        auto expected = false;

        // The caller that swaps rebuilding from false to true holds the raw IR and the work fields
        // until releaseEngine.
        if (rebuilding.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            return true;

        // Gives up after 165 looks, about 1.65 s, or sooner if this caller is itself cancelled.
        if (step >= maximumWaitSteps || shouldAbandon (generation, onEngineThread))
            return false;

        juce::Thread::sleep (waitStepMs);
    }
}

void ConvolverEngine::releaseEngine() noexcept
{
    rebuilding.store (false, std::memory_order_release);
}

bool ConvolverEngine::shouldAbandon (std::uint32_t generation, bool onEngineThread) const
{
    if (cancelGeneration.load (std::memory_order_acquire) != generation)
        return true;

    if (onEngineThread && stopThreadRebuild.load (std::memory_order_acquire))
        return true;

    // A loader thread being stopped, or this engine's own thread.
    return juce::Thread::currentThreadShouldExit();
}

bool ConvolverEngine::readNewest (StoredSet& newest, bool mayWait) const noexcept
{
    StoredSet pushed, loaded;

    if (mayWait)
    {
        pushedParameters.read (pushed.parameters, pushed.stamp);
        loadedParameters.read (loaded.parameters, loaded.stamp);
    }
    else if (! pushedParameters.tryRead (pushed.parameters, pushed.stamp)
             || ! loadedParameters.tryRead (loaded.parameters, loaded.stamp))
    {
        return false;
    }

    // The larger stamp wins; on a tie the pushed set is taken.
    newest = pushed.stamp >= loaded.stamp ? pushed : loaded;
    return true;
}

IrEditParameters ConvolverEngine::getStoredParameters() const noexcept
{
    StoredSet newest;
    readNewest (newest, true);
    return newest.parameters;
}

void ConvolverEngine::rearmIfNewerThan (const StoredSet& used) noexcept
{
    StoredSet newest;
    readNewest (newest, true);

    // There is nothing to do when the newest set is the one used or would build the same IR.
    if (newest.stamp == used.stamp || newest.parameters.producesSameIrAs (used.parameters))
        return;

    // An unload since then leaves the countdown disarmed.
    if (ready.load (std::memory_order_acquire))
    {
        changePending.store (true, std::memory_order_release);
        armCountdown (newest.parameters);
    }
}

void ConvolverEngine::armCountdown (const IrEditParameters& parameters) noexcept
{
    const auto rate = hostSampleRate.load();
    // At 48 kHz the countdown is 768 samples when pitch is below 0.5 and 480 otherwise, plus 24000
    // while an engine-thread rebuild still runs.
    auto samples = parameters.pitch < 0.5f ? (int) (0.016 * rate) : (int) (0.01 * rate);

    if (threadRebuildRunning.load (std::memory_order_acquire))
        samples += (int) (0.5 * rate);

    rebuildCountdown.store (samples, std::memory_order_release);
}

//==============================================================================
void ConvolverEngine::publishProcessedIr (std::shared_ptr<const juce::AudioBuffer<float>> buffer)
{
    {
        const juce::SpinLock::ScopedLockType lock (processedIrLock);
        // Only the pointer swap happens under the spin lock; the old snapshot is released after
        // it, so freeing a buffer never holds the lock.
        std::swap (processedIr, buffer);
    }

    // The previous snapshot goes here, outside the lock, unless a reader still holds it.
    buffer.reset();
}

std::shared_ptr<const juce::AudioBuffer<float>> ConvolverEngine::getProcessedIr() const
{
    const juce::SpinLock::ScopedLockType lock (processedIrLock);
    // The copy keeps the snapshot alive for the caller after a later publish.
    return processedIr;
}

//==============================================================================
bool ConvolverEngine::serveResetRequest() noexcept
{
    // Takes any posted pair into activePair; the pair it replaces goes back to pairExchange, and
    // the relay's tick destroys retired pairs.
    pairExchange.adopt (activePair);

    // The relaxed load skips the read-modify-write in the usual block, where nothing is requested.
    if (convolverResetRequested.load (std::memory_order_relaxed)
        && convolverResetRequested.exchange (false, std::memory_order_acq_rel))
    {
        if (activePair != nullptr)
            activePair->reset();

        // resetting is cleared only after the reset is done.
        resetting.store (false, std::memory_order_release);
    }

    // Returns true once per unload, with a change message posted.
    if (resetRequest.load (std::memory_order_relaxed) != 0 && resetRequest.exchange (0, std::memory_order_acq_rel) != 0)
    {
        relay->post();
        return true;
    }

    return false;
}

void ConvolverEngine::advanceRebuildCycle() noexcept
{
    // editState takes these values: -1 idle, 0 start fading out, 1 fading out or waiting for a
    // thread rebuild to stop, 2 rebuilding, 3 fading in; each call moves at most one state.
    switch (editState.load (std::memory_order_acquire))
    {
        case 0:
            // An engine-thread rebuild that is already running is asked to stop, so the new
            // rebuild starts from the newest set.
            if (threadRebuildRunning.load (std::memory_order_acquire))
                stopThreadRebuild.store (true, std::memory_order_release);

            fadeOut.step = fadeStepPerFrame.load();
            fadeOut.restart();
            editState.store (1, std::memory_order_release);
            break;

        case 1:
            if (fadeOut.isFinished() && ! threadRebuildRunning.load (std::memory_order_acquire))
            {
                // The pair is reset while the output is faded out.
                if (ready.load (std::memory_order_acquire) && activePair != nullptr)
                    activePair->reset();

                // Restarts the three-tick count of timerCallback.
                timerTicks.store (0, std::memory_order_relaxed);

                if (isThreadRunning())
                {
                    rebuilt.store (false, std::memory_order_release);
                    stopThreadRebuild.store (false, std::memory_order_release);
                    threadRebuildRunning.store (true, std::memory_order_release);
                    threadRebuildRequested.store (true, std::memory_order_release);
                    // The flags are set before the post, so run() sees the request when it wakes.
                    threadWakeSignal.post();
                }
                else
                {
                    // Nothing was ever loaded, so there is nothing to rebuild.
                    rebuilt.store (true, std::memory_order_release);
                }

                editState.store (2, std::memory_order_release);
            }
            break;

        case 2:
            // Waits for the rebuild to finish or give up before fading in.
            if (rebuilt.load (std::memory_order_acquire) && ! threadRebuildRunning.load (std::memory_order_acquire))
            {
                fadeIn.step = fadeStepPerFrame.load();
                fadeIn.restart();
                editState.store (3, std::memory_order_release);
            }
            break;

        case 3:
            if (fadeIn.isFinished())
                editState.store (-1, std::memory_order_release);
            break;

        default:
            break;
    }
}

bool ConvolverEngine::convolve (float* left, float* right, int numSamples, LinearRamp* irOnRamp) noexcept
{
    // A pair that holds an IR convolves, a silent one to silence; only a slot without an IR
    // passes its input on.
    if (! ready.load (std::memory_order_acquire) || ! rebuilt.load (std::memory_order_acquire) || activePair == nullptr
        || ! activePair->holdsIr())
        return false;

    auto& scratch = activePair->scratch;
    // Each piece fits the pair's scratch, where process leaves the convolved samples that are read
    // below.
    const auto chunkLimit = scratch.getNumSamples();
    const auto* convolvedLeft = scratch.getReadPointer (0);
    const auto* convolvedRight = scratch.getReadPointer (1);

    // Blocks longer than the work buffer run in pieces, so no host block can overrun it.
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (chunkLimit, numSamples - done);
        auto* l = left + done;
        auto* r = right + done;

        activePair->process (l, r, count);

        // At rest the output gain and the IR's on-ramp are their targets for the whole piece:
        // read once, not per sample.
        const auto gainMoves = outputGainRamp.isSmoothing();
        const auto restingGain = outputGainRamp.target.load();

        if (! gainMoves && (irOnRamp == nullptr || ! irOnRamp->isSmoothing()))
        {
            const auto g = irOnRamp != nullptr ? irOnRamp->target.load() : 1.0f;

            // Fully on, the output is the convolution alone: the blend below would leave the
            // input's rounding in it, loud against a quiet IR.
            if (g == 1.0f)
            {
                juce::FloatVectorOperations::multiply (l, convolvedLeft, restingGain, count);
                juce::FloatVectorOperations::multiply (r, convolvedRight, restingGain, count);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    // Blends by the on-ramp: with g at 0.5, an input of 1 and a
                    // convolved-times-gain of 0.2, the output is 1 + 0.5 x (0.2 - 1) = 0.6.
                    l[i] += g * (convolvedLeft[i] * restingGain - l[i]);
                    r[i] += g * (convolvedRight[i] * restingGain - r[i]);
                }
            }

            done += count;
            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            // While either ramp moves, both are read per sample, so each advances once per frame.
            const auto g = irOnRamp != nullptr ? irOnRamp->getNextValue() : 1.0f;
            const auto v = gainMoves ? outputGainRamp.getNextValue() : restingGain;
            l[i] += g * (convolvedLeft[i] * v - l[i]);
            r[i] += g * (convolvedRight[i] * v - r[i]);
        }

        done += count;
    }

    return true;
}

void ConvolverEngine::applyRebuildFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto state = editState.load (std::memory_order_acquire);

    // fadeOut serves both state 1 and state 2, the rebuild; fadeIn serves state 3; idle and state
    // 0 leave the samples alone.
    if (state == 3)
        fadeIn.applyOrFinish (channels, numChannels, numSamples);
    else if (state == 1 || state == 2)
        fadeOut.applyOrFinish (channels, numChannels, numSamples);
}

void ConvolverEngine::countDownRebuild (int numSamples) noexcept
{
    auto remaining = rebuildCountdown.load (std::memory_order_acquire);

    // The countdown pauses while an edit cycle runs.
    if (editState.load (std::memory_order_acquire) != -1)
        return;

    if (remaining >= 1)
    {
        // The count may drop to 0 or below; the next block then fires it.
        rebuildCountdown.fetch_sub (numSamples, std::memory_order_acq_rel);
        return;
    }

    // The exchange to disarmed lets only one caller fire a given countdown.
    if (remaining == disarmed
        || ! rebuildCountdown.compare_exchange_strong (remaining, disarmed, std::memory_order_acq_rel))
        return;

    if (threadRebuildRunning.load (std::memory_order_acquire))
    {
        // The edit came while a rebuild ran: let it stop by itself and try again later.
        stopThreadRebuild.store (true, std::memory_order_release);
        // Retries 1.5 s later, which is 72000 samples at 48 kHz.
        rebuildCountdown.store ((int) (1.5 * hostSampleRate.load()), std::memory_order_release);
        return;
    }

    // State 0 starts the cycle at the next call of advanceRebuildCycle.
    editState.store (0, std::memory_order_release);
}

void ConvolverEngine::resetConvolvers() noexcept
{
    if (! ready.load (std::memory_order_acquire))
        return;

    if (activePair != nullptr)
        activePair->reset();

    // Back to idle, which drops any edit cycle in progress.
    editState.store (-1, std::memory_order_release);
}

void ConvolverEngine::requestConvolverReset() noexcept
{
    // resetting is raised before the request, so it is already true when serveResetRequest clears
    // it.
    resetting.store (true, std::memory_order_release);
    convolverResetRequested.store (true, std::memory_order_release);
}

//==============================================================================
bool ConvolverEngine::deliverChanges()
{
    const auto changed = relay->isPending();
    // Both steps run on every call, and the pending flag is read before tick delivers it; the
    // result is true when a change was due or a retired pair was destroyed.
    const auto destroyed = pairExchange.destroyRetired();
    relay->tick();
    return changed || destroyed;
}

void ConvolverEngine::timerCallback()
{
    // Nothing happens before the third tick since timerTicks was last cleared.
    if (timerTicks.fetch_add (1, std::memory_order_acq_rel) + 1 < 3)
        return;

    auto idle = -1;

    // An edit cycle starts only from idle, and the timer stops once one has started.
    if (editState.compare_exchange_strong (idle, 0, std::memory_order_acq_rel))
        stopTimer();
}

void ConvolverEngine::run()
{
    for (;;)
    {
        // There is one count per requested rebuild, and one from exitWake on exit.
        threadWakeSignal.wait();

        if (threadShouldExit())
            break;

        // The exchange takes each request once, so a wake without a request does nothing.
        if (threadRebuildRequested.exchange (false, std::memory_order_acq_rel))
        {
            if (onRebuildStarting)
                onRebuildStarting();

            rebuildImpulseResponse();
            // Cleared after the rebuild returns, whether it succeeded or not; states 1 and 2 of
            // the cycle wait on it.
            threadRebuildRunning.store (false, std::memory_order_release);
        }
    }

    // Cleared on exit too, so nothing waits on a thread that has ended.
    threadRebuildRunning.store (false, std::memory_order_release);
}
} // namespace kestra
