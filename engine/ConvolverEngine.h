#pragma once

#include "engine/ChangeMessageRelay.h"
#include "engine/ConvolverPair.h"
#include "engine/ConvolverPairExchange.h"
#include "engine/IrEditParameterSlot.h"
#include "engine/IrEditParameters.h"
#include "engine/IrEnvelope.h"
#include "engine/IrRebuildSteps.h"
#include "engine/Ramps.h"
#include "engine/RelaxedAtomic.h"
#include "engine/Semaphore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kestra
{
/** Everything one IR slot needs to turn an impulse response into a pair of running convolvers:
    the raw IR, the processed IR, the IR-edit parameter set, the progress and readiness flags, and
    the slot's left and right convolvers.

    An IR arrives through loadImpulseResponse(), which prepares it and rebuilds on the calling
    thread. Edits arrive through setParameters(); after a short debounce the audio thread fades
    the slot out and has the engine thread ("ConvolverEngineParameters") rebuild, then fades back
    in (the rebuild cycle: countDownRebuild(), advanceRebuildCycle(), applyRebuildFade()). The
    engine thread runs from the first load until destruction and sleeps until the audio thread
    asks for a rebuild through a lock-free kestra::Semaphore, so starting or stopping a rebuild is
    a flag and a wake-up, never a thread start or a blocking stop on the audio thread, and an
    engine with nothing to rebuild costs no CPU.

    Hand-over of convolvers. Only the audio thread decides when it stops using a pair: a load or
    rebuild builds a complete new kestra::ConvolverPair and posts it; the audio thread adopts it at
    the start of a block (serveResetRequest()) and gives up its previous pair, which is destroyed
    off the audio thread (by the next load or rebuild, or by the message thread's relay). An
    unload posts an empty pair the same way. The audio thread never allocates, frees, locks or
    starts or stops a thread here, and waits only in the convolvers' own long-tail hand-over.

    One load, rebuild or unload at a time: they take an ownership flag by compare-and-swap, and
    whoever holds it alone touches the raw IR. A load or unload cancels any running one; a
    rebuild gives up when cancelled or when its thread is asked to exit. All waits are bounded
    (15 x 110 ms) and check for exit every 10 ms, so no thread stop ever reaches its time-out.

    The processed IR is published as an immutable snapshot: readers keep the buffer they got for
    as long as they like.

    Change messages (a successful rebuild, an unchanged parameter set after a change, a served
    unload) reach the listeners on the message thread through a relay, whatever thread caused them.
*/
class ConvolverEngine : public juce::Timer,
                        public juce::Thread,
                        public juce::ChangeBroadcaster
{
public:
    /** Idle and empty; the engine thread starts with the first load. [message thread] */
    ConvolverEngine();

    /** Cancels any work, stops the engine thread cooperatively and destroys every pair. Nothing
        may process or load meanwhile. [message thread] */
    ~ConvolverEngine() override;

    //==============================================================================
    /** The sample rates an IR file may have. Below 8 kHz nothing is an impulse response of a
        room or a device; resampling a 1 Hz file to the host rate would stretch a few hundred
        frames into hundreds of megabytes. Above 768 kHz no converter records. */
    static constexpr double minimumIrFileSampleRate = 8000.0;
    static constexpr double maximumIrFileSampleRate = 768000.0;

    /** The highest sample magnitude an IR file may hold: +40 dBFS. A recorded or rendered
        impulse response peaks near 0 dBFS, and floating-point files a few dB above at most;
        100 times full scale can only be a broken or hostile file, which would drive the output
        to its ceiling (normalisation is no defence: it is a setting, and its gain has a floor). */
    static constexpr float maximumIrPeak = 100.0f;

    /** Reads an IR file for loading. The file is opened once through kestra::openRegularFile
        (nothing but a regular file, without blocking), its headers are checked on that stream
        (kestra::AudioFileCheck: chunk sizes within the file, a faithfully decodable sample
        format), and the framework's reader then reads that same stream. Only one, two or four
        channels (checked before any sample is read), a sample rate from 8 kHz to 768 kHz, at
        least one sample, and no longer than maximumProcessedIrLength once resampled to the host
        rate (kestra::AudioFileCheck::open); after reading, the whole file read (one cut short
        meanwhile is refused), every sample finite and the peak at most maximumIrPeak. Each
        refusal says why in a sentence for the user. A failed allocation fails the read.
        [loader thread] */
    juce::Result readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& destination,
                                          double& fileSampleRate, double hostSampleRate);

    /** Takes the first two channels of the IR, applies the input gain (0 or less: normalise),
        stores the parameter set and rebuilds on the calling thread. A load cancels any running
        load or rebuild of this engine and waits for it to end (bounded).

        Returns the real outcome: a failure when the input is unusable (no channel, no sample,
        a rate that is not positive, longer than the cap), when the engine stayed busy, when a
        newer load or an unload cancelled this one, when the calling thread was asked to exit,
        or when memory ran out. The work buffer of the new convolvers is sized from the host
        block size given here.

        [loader thread, message thread, or the audio thread when IRs load there] */
    juce::Result loadImpulseResponse (const juce::AudioBuffer<float>& ir, bool reverse, bool invertPhase,
                                      double irFileSampleRate, double hostSampleRate, double hostBlockSize, float inputGain,
                                      float gain, float pitch, float start, float end, float fadeInLength, float fadeInCurve,
                                      float fadeOutStart, float fadeOutCurve, bool filterOn, int filterType,
                                      float filterCutoff, float filterResonance);

    /** The same with the parameter set as one record. */
    juce::Result loadImpulseResponse (const juce::AudioBuffer<float>& ir, double irFileSampleRate, double hostSampleRate,
                                      double hostBlockSize, float inputGain, const IrEditParameters& parameters);

    /** Takes the slot out of use: cancels any load or rebuild, forgets the raw IR, empties the
        processed IR and posts an empty pair with a reset request, which the audio thread serves
        at its next block. Does nothing when the engine holds no IR and is not busy.
        [loader thread, message thread, or the audio thread when IRs load there] */
    void unloadImpulseResponse();

    /** Stores the newest IR-edit parameter set, always, also while a load runs (the load then
        rebuilds again when the set it used differs). While ready: a changed set arms the rebuild
        countdown (16 ms when pitch is below 0.5, else 10 ms, plus 0.5 s while a rebuild runs);
        an unchanged set after a change posts one change message. Never allocates, locks or waits.
        [the parameter push: one caller at a time, the audio thread included] */
    void setParameters (bool reverse, bool invertPhase, bool filterOn, int filterType, float gain, float pitch,
                        float start, float end, float fadeInLength, float fadeInCurve, float fadeOutStart,
                        float fadeOutCurve, float filterCutoff, float filterResonance) noexcept;

    /** The same with the parameter set as one record. */
    void setParameters (const IrEditParameters& parameters) noexcept;

    /** Rebuilds the processed IR and the convolvers from the raw IR and the newest parameter set.
        Waits (bounded) while a load runs; gives up when cancelled. [engine thread, or any
        non-audio thread] */
    void rebuildImpulseResponse();

    /** Resamples the first two channels of the source (the second only when the raw IR has two)
        into the destination at the host rate; false when the work was abandoned. Throws what
        kestra::resampleChannels throws. [rebuilding thread] */
    bool resampleToHostRate (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                             double sourceRate, double destinationRate);

    //==============================================================================
    // The audio thread's side, one slot block at a time, in this order: serveResetRequest(); when
    // it returns false, advanceRebuildCycle(), convolve(), applyRebuildFade() and
    // countDownRebuild(). None of them allocates, frees or locks; the only system calls are the
    // lock-free wake-ups of the convolvers' background threads, once per tail period, and of the
    // engine thread, once per rebuild.

    /** Adopts a newly posted pair when the previous one can be handed back, serves a requested
        convolver reset, and serves an unload's reset request: returns true when it did (the
        slot then neither convolves nor advances its rebuild cycle in this block). [audio thread] */
    bool serveResetRequest() noexcept;

    /** At most one step of the rebuild cycle: 0 (due) -> 1 fading out -> 2 rebuilding (the engine
        thread is asked to rebuild) -> 3 fading in -> -1 idle. [audio thread] */
    void advanceRebuildCycle() noexcept;

    /** When ready and rebuilt with a pair that holds an IR: convolves left and right in place,
        scaled by the output gain ramp and blended with the input by irOnRamp (1 = fully
        convolved; null means 1). A silent IR (silent throughout, or at a gain of 0) convolves to
        silence. Any block length works. Returns false, leaving the samples untouched, otherwise:
        a slot without an IR passes its input on. [audio thread] */
    bool convolve (float* left, float* right, int numSamples, LinearRamp* irOnRamp) noexcept;

    /** Applies the rebuild fades: the fade-in in state 3, the fade-out (held at its floor once
        finished) in states 1 and 2. An empty block is a pause in the stream, where nothing can
        click: the fade in progress ends there, so that the cycle goes on while a host sends only
        empty blocks. [audio thread] */
    void applyRebuildFade (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Counts the debounce down while idle; on expiry starts the cycle, or, while a rebuild still
        runs, asks it to stop and re-arms for 1.5 s. [audio thread] */
    void countDownRebuild (int numSamples) noexcept;

    /** Clears the signal history of the pair in use and returns the rebuild cycle to idle (the
        IR swap's reset). [audio thread] */
    void resetConvolvers() noexcept;

    /** Asks the audio thread to clear the convolvers' signal history at its next block;
        isResetting() is true until then. [any thread] */
    void requestConvolverReset() noexcept;

    //==============================================================================
    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    bool isRebuilt() const noexcept { return rebuilt.load (std::memory_order_acquire); }
    /** A load, rebuild or unload holds the engine. */
    bool isBusy() const noexcept { return rebuilding.load (std::memory_order_acquire); }
    bool isResetting() const noexcept { return resetting.load (std::memory_order_acquire); }
    bool hasResetRequest() const noexcept { return resetRequest.load (std::memory_order_acquire) != 0; }
    int getEditState() const noexcept { return editState.load (std::memory_order_acquire); }
    int getRebuildCountdown() const noexcept { return rebuildCountdown.load (std::memory_order_acquire); }

    /** An edit's rebuild is on its way: the countdown runs, or ran out (it passes below zero in
        the block before the rebuild begins). */
    bool isRebuildDue() const noexcept { return getRebuildCountdown() != disarmed; }

    /** The engine's thread is rebuilding for an edit (asked by advanceRebuildCycle()); the pair it
        posts is adopted by the first block after it has ended. */
    bool isRebuildRunning() const noexcept { return threadRebuildRunning.load (std::memory_order_acquire); }

    /** 0.5 .. 10 while a load or rebuild runs; 10 when idle. */
    double getProgress() const noexcept { return progress.load(); }
    double getLastRebuildTimeMs() const noexcept { return lastRebuildTimeMs.load(); }
    double getAppliedInputGain() const noexcept { return appliedInputGain.load(); }
    double getRawLengthSeconds() const noexcept { return rawLengthSeconds.load(); }
    double getIrFileSampleRate() const noexcept { return irFileSampleRate.load(); }
    double getHostSampleRate() const noexcept { return hostSampleRate.load(); }
    double getProcessedLengthSeconds() const noexcept { return processedLengthSeconds.load(); }
    juce::int64 getProcessedLength() const noexcept { return processedLength.load(); }
    ConvolverBlockSizes getBlockSizes() const noexcept { return { headBlockSize.load(), tailBlockSize.load() }; }

    /** The newest parameter set stored by a load or setParameters(). [any thread that may wait] */
    IrEditParameters getStoredParameters() const noexcept;

    /** The processed IR of the last successful rebuild, at the host rate; never changes once
        handed out. [any non-audio thread] */
    std::shared_ptr<const juce::AudioBuffer<float>> getProcessedIr() const;

    /** The fades of the newest parameter set, for drawing. */
    const IrEnvelope& getEnvelope() const noexcept { return envelope; }

    //==============================================================================
    /** Lower bound of the tail block, applied at the next load (the settings page writes it). */
    RelaxedAtomic<int> minimumTailBlockSize { 8192 };

    /** 1 selects the semitone pitch mapping, 0 the length-factor one; the owner sets it. */
    RelaxedAtomic<int> pitchMode { 1 };

    /** Per-sample gain applied to the convolver output; its target stays 1. [audio thread steps it] */
    LinearRamp outputGainRamp { 44100.0, 1.0f, 1.0f, 0.0f, -1, 441 };

    //==============================================================================
    /** Change messages and the destruction of given-up pairs stop being looked for by the
        engine's own timer: the owner calls deliverChanges() from its timer instead.
        [message thread] */
    void deliverChangesFromOwnerTimer() noexcept { relay->stopOwnTimer(); }

    /** Delivers a pending change message and destroys a pair the audio thread gave up; returns
        whether there was either. [message thread] */
    bool deliverChanges();

    /** Counts ticks; from the third, an idle cycle becomes due. The engine never starts this
        timer itself. [message thread] */
    void timerCallback() override;

    /** Sleeps until the audio thread asks for a rebuild (or the engine asks it to exit) and runs it. */
    void run() override;

    /** Called on the engine thread as each rebuild the audio thread asked for begins; empty
        unless a test holds the rebuild there to see what happens meanwhile. Set while no rebuild
        runs. */
    std::function<void()> onRebuildStarting;

private:
    /** Refuses an IR holding a sample that is not finite or a peak above maximumIrPeak. */
    static juce::Result checkImpulseResponseSamples (const juce::AudioBuffer<float>& ir);

    static constexpr int disarmed = -9999999;

    struct StoredSet
    {
        IrEditParameters parameters;
        std::uint64_t stamp = 0;
    };

    bool acquireEngine (bool cancelOthers, bool onEngineThread, std::uint32_t& generation);
    void releaseEngine() noexcept;
    bool shouldAbandon (std::uint32_t generation, bool onEngineThread) const;
    juce::Result rebuildHoldingEngine (std::uint32_t generation, bool onEngineThread, StoredSet& used);
    void abandonRebuild (double startMs);
    void rearmIfNewerThan (const StoredSet& used) noexcept;
    void armCountdown (const IrEditParameters& parameters) noexcept;
    bool readNewest (StoredSet& newest, bool mayWait) const noexcept;
    void publishProcessedIr (std::shared_ptr<const juce::AudioBuffer<float>> buffer);

    // Flags shared with the audio thread and the loaders.
    std::atomic<int> resetRequest { 0 };           // set by an unload, served by the audio thread
    std::atomic<int> rebuildCountdown { disarmed }; // samples of debounce left
    std::atomic<int> editState { -1 };             // -1 idle, 0 due, 1 fading out, 2 rebuilding, 3 fading in
    std::atomic<bool> ready { false };             // the posted pair holds a valid IR
    std::atomic<bool> rebuilt { false };           // the last rebuild has finished, one way or the other
    std::atomic<bool> changePending { true };      // parameters changed since the last change message
    std::atomic<bool> rebuilding { false };        // the ownership flag of loads, rebuilds and unloads
    std::atomic<bool> resetting { false };         // a convolver reset is pending
    std::atomic<bool> convolverResetRequested { false };
    std::atomic<bool> threadRebuildRunning { false }; // set by the audio thread when it asks, cleared by the engine thread
    std::atomic<bool> threadRebuildRequested { false };
    Semaphore threadWakeSignal;                     // one count per rebuild asked for, and one to exit

    /** Wakes the engine thread when anyone asks it to exit (stopThread() included). */
    struct ExitWake : juce::Thread::Listener
    {
        explicit ExitWake (Semaphore& s) : signal (s) {}
        void exitSignalSent() override { signal.post(); }
        Semaphore& signal;
    };

    ExitWake exitWake { threadWakeSignal };
    std::atomic<bool> stopThreadRebuild { false };  // asks a running engine-thread rebuild to give up
    std::atomic<std::uint32_t> cancelGeneration { 0 }; // bumped to cancel every running load or rebuild
    std::atomic<std::uint64_t> nextStamp { 1 };
    std::atomic<int> timerTicks { 0 };

    // Values the editor and the parameter texts read.
    RelaxedAtomic<double> progress { 10.0 };
    RelaxedAtomic<double> lastRebuildTimeMs { 0.0 };
    RelaxedAtomic<double> rebuildStartMs { 0.0 };
    RelaxedAtomic<double> hostSampleRate { 44100.0 };
    RelaxedAtomic<double> irFileSampleRate { 44100.0 };
    RelaxedAtomic<int> hostBlockSize { 0 };
    RelaxedAtomic<int> headBlockSize { 256 };
    RelaxedAtomic<int> tailBlockSize { 512 };
    RelaxedAtomic<double> appliedInputGain { 1.0 };
    RelaxedAtomic<double> rawLengthSeconds { noIrLengthSeconds };
    RelaxedAtomic<double> processedLengthSeconds { noIrLengthSeconds };
    RelaxedAtomic<juce::int64> processedLength { 0 };
    RelaxedAtomic<float> fadeStepPerFrame { 1.0f / (0.025f * 44100.0f) };

    // Owned by whoever holds the ownership flag.
    juce::AudioBuffer<float> rawIr;
    int rawLength = 0;
    std::uint32_t workGeneration = 0; // cancellation generation of the running work
    bool workOnEngineThread = false;

    // The newest parameter set comes from two writers, each with its own slot; the higher stamp wins.
    IrEditParameterSlot pushedParameters; // written by setParameters()
    IrEditParameterSlot loadedParameters; // written by loads
    IrEnvelope envelope;

    // Audio thread only.
    ConvolverPair* activePair = nullptr;
    LinearFade fadeIn { 1.0f / 1102.5f, 1.0f, 0.0f, LinearFade::Direction::rising };
    LinearFade fadeOut { 1.0f / 1102.5f, 0.0f, 0.0f, LinearFade::Direction::falling };

    ConvolverPairExchange pairExchange;

    mutable juce::SpinLock processedIrLock; // held only to copy or swap the pointer
    std::shared_ptr<const juce::AudioBuffer<float>> processedIr;

    juce::AudioFormatManager formatManager;
    std::unique_ptr<ChangeMessageRelay> relay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolverEngine)
};
} // namespace kestra
