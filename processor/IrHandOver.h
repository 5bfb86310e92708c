#pragma once

#include "engine/Ramps.h"
#include "engine/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

/** How a new impulse response takes over an IR slot, for both slots: the swap machine that the
    audio thread steps once per block and slot, and the builds made while audio stands still,
    which hand their IR straight to the first blocks. Every decision about what waits, what fades
    and what an offline render waits for is made here; the processor reads what the slot's threads
    are doing into a SlotActivity, calls step() and carries out the Action it returns.

    A swap runs requested -> fadingOut (to silence, then the slot's convolvers are reset) ->
    pausing (only with "PresetLoadBuffering") -> startingLoad -> awaitingLoad -> fadingIn -> idle.
    Asking again at any point starts it over from requested; the fade-out of a slot that is
    silent already starts at its end.

    A silent build (a restore, a preset or preparation while audio stands still, or the periodic
    re-check) is counted from before it is asked of the slot's loader until it has ended. When it
    served a swap no block has begun, that swap is done with, so the first block plays the new IR
    whole. A block that arrives in real time before the build has ended holds the slot silent until
    it has, then fades the IR in. An offline render never plays around work that is late: its
    block waits for the work instead (waitsForLateWork()), so that it sounds as it would had every
    build already landed.

    Thread contract: request(), forgetRequest(), the silent-build calls and the queries from any
    thread; prepare() while no block runs; beginBlock(), step() and applyFade() on the audio
    thread only.
*/
class IrHandOver
{
public:
    static constexpr int numSlots = 2;

    enum class State
    {
        idle,          // nothing asked for
        requested,     // a new IR was asked for; the swap begins once nothing else holds the slot
        fadingOut,     // the slot fades to silence, then its convolvers are reset
        pausing,       // "PresetLoadBuffering": ten blocks of silence before the load
        startingLoad,  // the next step has the slot's IR loaded
        awaitingLoad,  // silent until that load has ended
        fadingIn       // the new IR fades in
    };

    /** What the threads around a slot are doing, read just before its step. */
    struct SlotActivity
    {
        bool loaderBusy = false;       // the slot's loader has a load to do
        bool engineBusy = false;       // a load, rebuild or unload holds the slot's engine
        bool engineResetting = false;  // a convolver reset waits for the slot's next block
        bool engineReady = false;      // the slot's engine holds an IR
        bool silentBuild = false;      // a silent build will change what the slot plays
        bool awaitsOtherSlot = false;  // IR 2 waits for its half of IR 1's four-channel file
    };

    /** What a step asks of the processor. */
    enum class Action
    {
        none,
        resetConvolvers,  // clear the slot's convolvers, which are silent now
        loadIr            // have the slot's IR path loaded (on its loader, or in place)
    };

    IrHandOver();

    //==============================================================================
    /** Asks for a swap of the slot's current path. The request is counted before the state
        changes, so whoever sees the state at requested sees the request counted. [any thread] */
    void request (int slot) noexcept;

    /** As request(), except that a swap still on its way to its load (requested, fading out,
        pausing or about to load) goes on as it is: it loads the slot's path as it is by then, and
        starting it over would fade the slot out a second time. [any thread] */
    void requestUnlessLoadIsAhead (int slot) noexcept;

    /** Drops whatever swap the slot had: it goes back to idle. [while no block runs] */
    void forgetRequest (int slot) noexcept;

    State getState (int slot) const noexcept { return slots[(size_t) slot].state.load(); }
    bool isIdle (int slot) const noexcept { return getState (slot) == State::idle; }

    /** How long the slot's last completed swap took, in milliseconds; 0 before the first. */
    double getLastSwapDurationMs (int slot) const noexcept { return slots[(size_t) slot].durationMs.load(); }

    //==============================================================================
    /** Counts a silent build of the slot; call it before asking the slot's loader. [any thread] */
    void silentBuildAsked (int slot) noexcept;

    /** A silent build of the slot has ended, one way or the other. [the slot's loader] */
    void silentBuildEnded (int slot) noexcept;

    /** Silent builds of the slot asked for and not ended. */
    int silentBuildsOf (int slot) const noexcept { return slots[(size_t) slot].silentBuilds.load(); }

    /** Waits until no silent build runs any more, at most timeoutMs; true when none runs.
        [not the audio thread, not a loader] */
    bool awaitSilentBuilds (int timeoutMs);

    /** What a load run while audio stands still sees before it reads the slot's path. */
    struct LoadStart
    {
        std::uint32_t requestCount = 0;
        bool swapRequested = false;
    };

    LoadStart noteLoadStarting (int slot) const noexcept;

    /** After such a load: a swap that was asked for before it began and that no block has begun
        since is done with (the slot now holds what the swap would have loaded), unless the load
        failed other than for a missing file (the swap then retries it). A request made meanwhile
        keeps its swap, whenever it came. [the loading thread] */
    void finishLoadWhileSilent (int slot, const LoadStart& start, bool settled) noexcept;

    //==============================================================================
    /** Sets both slots' fades for the rate and "PresetLoadBuffering" and finishes them (a
        fade-out at its floor, a fade-in at full level), so that nothing fades until a swap
        starts. [while no block runs] */
    void prepare (double sampleRate, int maximumBlockSize, bool buffered) noexcept;

    /** The block about to run is the first since audio stood still: a slot with an IR in place then
        starts with it. [audio thread, once per block before the steps] */
    void beginBlock (bool followsStandstill) noexcept { blockFollowsStandstill = followsStandstill; }

    /** Whether the block running is the first since audio stood still. [audio thread] */
    bool followsStandstill() const noexcept { return blockFollowsStandstill; }

    /** Whether the slot's next step would wait for work of its other threads (a load, a silent
        build, the engine held): rendering offline, the block waits for that work to end before
        the step, and after a step that asked for a load. [audio thread] */
    bool waitsForLateWork (int slot, const SlotActivity& activity, bool buffered) const noexcept;

    /** One step of the slot's swap: at most one transition. buffered is "PresetLoadBuffering",
        read for every step. [audio thread, once per block and slot] */
    Action step (int slot, const SlotActivity& activity, bool buffered) noexcept;

    /** Applies the slot's swap fade to a block: the fade-out (held at its floor once finished)
        from the fade-out until the fade-in, and for a new request while the slot is silent; the
        fade-in after the load. An empty block is a pause in the stream, where nothing can click:
        the fade in progress ends there, so that a swap completes while a host sends only empty
        blocks. [audio thread] */
    void applyFade (int slot, float* const* channels, int numChannels, int numSamples) noexcept;

    const LinearFade& getFadeOut (int slot) const noexcept { return slots[(size_t) slot].fadeOut; }
    const LinearFade& getFadeIn (int slot) const noexcept { return slots[(size_t) slot].fadeIn; }

private:
    struct Slot
    {
        std::atomic<State> state { State::idle };       // set to requested by any thread, stepped by the audio thread
        std::atomic<std::uint32_t> requests { 0 };      // counts the requests
        std::atomic<int> silentBuilds { 0 };            // asked for and not ended
        LinearFade fadeOut = makeFade(), fadeIn = makeFade();
        bool silenced = false;                          // the fade-out finished and no fade-in began [audio thread]
        double startMs = 0.0;                           // start of the running swap [audio thread]
        RelaxedAtomic<double> durationMs { 0.0 };       // of the last completed swap
    };

    static LinearFade makeFade() noexcept { return { 0.01f, 1.0f, 0.0f, LinearFade::Direction::rising }; }

    /** 25 ms both ways, or 100 ms out and 90 ms in with "PresetLoadBuffering". */
    void setFadeLengths (Slot& slot, bool buffered) noexcept;

    std::array<Slot, numSlots> slots;
    juce::WaitableEvent silentBuildEndedSignal;          // signalled as each silent build ends
    double sampleRate = 44100.0;                         // [while no block runs]
    int blockSize = 256;                                 // [while no block runs]
    int pauseSamples = 100;                              // the buffered pause, shared by both slots [audio thread]
    bool blockFollowsStandstill = false;                 // [audio thread]

    JUCE_DECLARE_NON_COPYABLE (IrHandOver)
};
