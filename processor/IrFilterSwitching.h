#pragma once

#include "engine/StateVariableFilter.h"
#include "engine/SwitchCrossfade.h"

#include <array>

/** How an IR slot's filter stages come into the slot's signal and leave it: by the filter's
    switch, by its place in the chain (before or after the IR, or inside the IR, where the engine
    applies it instead), by the second stage of the 4-pole types, and by the slot's bypass.

    A stage nobody hears lands on its controls and clears its state (StateVariableFilter::settle),
    so that when it is heard again it plays what its controls show from its first sample, and
    nothing of what it played before. Every way in or out crossfades over 10 ms without a click
    (SwitchFade: the switch, the place, the second stage), and a stage that starts from its
    cleared state takes in its input over 10 ms (SwitchBlend). A filter moved to the other side
    of the IR fades out where it was, as a copy that keeps its state, while it fades in where it
    goes.

    Thread contract: audio thread, or while no block runs; nothing allocates, locks or blocks.
*/
class IrFilterSwitching
{
public:
    enum class Place { none, beforeIr, afterIr };
    using Stages = std::array<StateVariableFilter, 2>;

    /** Takes the rate for the fades. The next block takes the place and the stages its controls
        ask for at once. */
    void prepare (double sampleRate) noexcept;

    /** At a block's start: whether the filter is switched on, where the controls put it, whether
        they ask for its second stage, and whether the slot's chain runs it at all (its bypass
        not settled, no preview). Settles the stages nobody hears. */
    void beginBlock (Stages& stages, bool switchedOn, Place wanted, bool fourPole, bool chainRuns) noexcept;

    /** Whether anything of the filter runs at the place in this block. */
    bool runsAt (Place p) const noexcept
    {
        return p != Place::none && ((p == place && runs[0]) || (p == leavingPlace && leavingFade.isHeard()));
    }

    /** Filters numSamples frames in place at the place. While modulated, beforeFrame (i) runs
        before each frame i: the LFOs move the stages' cutoff and resonance there. */
    template <typename BeforeFrame>
    void process (Place where, Stages& stages, float* left, float* right, int numSamples, bool modulated,
                  BeforeFrame&& beforeFrame) noexcept
    {
        if (where == leavingPlace && leavingFade.isHeard())
            fadeOutLeaving (left, right, numSamples);

        if (where != place || ! runs[0])
            return;

        if (! modulated && ! onOffFade.isMoving() && ! placeFade.isMoving() && ! secondStage.isMoving()
            && blends[0].isAwake() && (! runs[1] || blends[1].isAwake()))
        {
            stages[0].processStereo (left, right, numSamples);

            if (runs[1])
                stages[1].processStereo (left, right, numSamples);

            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if (modulated)
                beforeFrame (i);

            const auto w = onOffFade.next() * placeFade.next();
            blendStage (stages[0], blends[0], w, left[i], right[i]);

            if (runs[1])
                blendStage (stages[1], blends[1], w * secondStage.next(), left[i], right[i]);
        }
    }

private:
    static void blendStage (StateVariableFilter& stage, SwitchBlend& blend, float w, float& left, float& right) noexcept
    {
        const auto weights = blend.next (w);

        if (weights.input >= 1.0f && weights.output >= 1.0f)
        {
            left = stage.processSampleSmoothed (left, 0);
            right = stage.processSampleSmoothed (right, 1);
            return;
        }

        const auto heardLeft = weights.input * left, heardRight = weights.input * right;
        left += weights.output * (stage.processSampleSmoothed (heardLeft, 0) - heardLeft);
        right += weights.output * (stage.processSampleSmoothed (heardRight, 1) - heardRight);
    }

    /** Hands the stages to the leaving copy, which fades out where they stood, and starts them
        afresh at the wanted place. */
    void moveTo (Stages& stages, Place wanted) noexcept;

    /** The leaving copy over numSamples frames, weighted by its fade. */
    void fadeOutLeaving (float* left, float* right, int numSamples) noexcept;

    Place place = Place::none;
    SwitchFade onOffFade, placeFade, secondStage;
    std::array<SwitchBlend, 2> blends;
    std::array<bool, 2> runs {}; // in this block

    Stages leaving;                                // the stages as they were when they moved away
    Place leavingPlace = Place::none;
    SwitchFade leavingFade { false };
    std::array<SwitchBlend, 2> leavingBlends;
    std::array<float, 2> leavingWeights { 1.0f, 1.0f }; // of each stage's other switches when it moved
    bool leavingSecondStage = false;

    bool jumpToControls = true; // after preparation
};
