#pragma once

#include "engine/IrEditParameters.h"
#include "engine/LatestValueMailbox.h"
#include "processor/EqSection.h"

#include <array>

class VeskConvolver2AudioProcessor;

/** Carries the parameter values into the DSP objects of the signal path: the slots' engines
    (their IR-edit parameter sets), IR bypass crossfaders, EQs and IR filters, the effects, the
    wave shaper targets, the LFOs and the global bypass.

    The values are read into one plain record (read(), on any thread) and posted; the audio
    thread adopts the newest record at the start of a block (applyPending()). Only the audio
    thread, or preparation while no block runs, ever writes the DSP objects, so a push from the
    message thread can never leave them half-updated in the middle of a block. That includes
    the engines: their setParameters() is wait-free and allocates nothing, and storing the set
    from this one place keeps it the engine's single parameter writer.

    Thread contract: post() on any thread, wait-free; applyPending() on the audio thread, or
    while no audio block runs.
*/
class DspParameterPush
{
public:
    struct SlotTargets
    {
        kestra::IrEditParameters irEdit {};                         // for the slot's engine
        bool irBypassed = false;
        EqSection::Settings eq {};                                  // setParameters() order
        std::array<float, EqSection::numParameters> eqNormalised {}; // same order
        int filterOutput = 0;                                       // a StateVariableFilter::Output
        bool filterFourPole = false;
        bool cutoffFromParameter = true;                            // false while an LFO drives it
        float filterCutoffHz = 20000.0f;
        bool resonanceFromParameter = true;
        float filterResonance = 0.0f;
        float preDelaySamples = 0.0f;                               // at the host rate
    };

    struct LfoTargets
    {
        bool freeRate = true; // false while synced to the tempo, which sets the rate itself
        double rateHz = 1.0;
        int shape = 0;
        float level = 0.0f;
    };

    struct Targets
    {
        std::array<SlotTargets, 2> slots {};
        float chorusRateHz = 1.0f, chorusDepth = 0.0f, chorusFeedback = 0.0f, chorusMix = 0.0f;
        float phaserRateHz = 1.0f, phaserDepth = 0.0f, phaserFeedback = 0.0f, phaserMix = 0.0f;
        float compressorThresholdDb = 0.0f, compressorRatio = 1.0f, compressorAttackMs = 0.0f, compressorReleaseMs = 10.0f;
        float waveshaperDrive = 0.1f, waveshaperCeiling = 1.0f;
        std::array<LfoTargets, 4> lfos {};
        bool bypassed = false;
    };

    /** The targets the current parameter values ask for. [any thread] */
    static Targets read (const VeskConvolver2AudioProcessor&) noexcept;

    /** Hands the targets to the audio thread. Returns false when another thread was posting at
        that moment; the caller then asks for another push. [any thread] */
    bool post (const Targets& targets) noexcept { return mailbox.post (targets); }

    /** Applies the newest posted targets, if any arrived since the last call, as seen at the
        block start now. Returns whether it applied any. [audio thread, or while no block runs] */
    bool applyPending (VeskConvolver2AudioProcessor&, const BlockStart& now = {}) noexcept;

    /** Writes the targets into the processor's DSP objects. Their glides are timed by the block
        start now (an unknown one makes every change a step). [audio thread, or while no block
        runs] */
    static void apply (const Targets&, VeskConvolver2AudioProcessor&, const BlockStart& now = {}) noexcept;

    /** The free LFO rate for a normalised rate position: 0.01 x 5000^x Hz, at least 0.01 Hz. */
    static double lfoRateForPosition (float normalised) noexcept;

    /** The state-variable filter output of a "Filter Type" entry (0..7). */
    static int filterOutputForType (int type) noexcept;

private:
    LatestValueMailbox<Targets> mailbox;
};
