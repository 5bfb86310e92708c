#pragma once

#include "engine/ChorusEffect.h"
#include "engine/CompressorEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/Ramps.h"
#include "engine/Ringing.h"
#include "engine/SwitchCrossfade.h"

#include <juce_dsp/juce_dsp.h>

/** The effects and output stage that ends every processed block, in this order: compressor with
    make-up gain, chorus, phaser, wave shaper, wet/dry mix against the block's dry input, output
    clamp, soft clip, and the bypass crossfade.

    The compressor and the wave shaper are switched by crossfading their output with their input
    over 10 ms (SwitchFade): both act on the signal's level at once, so switched in one sample
    they would click. Switched on, each starts from the settings its controls show: its moves
    (10 ms glides) stand still while it is off and land at once when it is switched on. The
    compressor's envelope follows the input while it is off, so that it comes on at the gain it
    would have settled at. A chorus or phaser fades in and out over 50 ms when its mix leaves 0 or
    reaches it (EffectSwitch).

    A block longer than the prepared size runs in sub-blocks of at most that size, so no buffer
    of the effects is ever overrun. An effect whose output turns non-finite is reset and the
    offending samples become 0; the clamp maps NaN to 0 and infinities to the clamp level.

    Thread contract: audio thread, or while no block runs. prepare() allocates (the effects'
    delay lines); reset(), the setters and process() do not allocate, lock or block.
*/
class OutputStage
{
public:
    /** What the block's parameters say, gathered by the caller once per block. */
    struct Controls
    {
        bool compressorOn = false;
        bool waveshaperOn = false;
        LinearRamp* waveshaperMix = nullptr;        // per-sample 0..1
        LinearRamp* wet = nullptr;                  // per-sample linear gain
        LinearRamp* dry = nullptr;                  // per-sample linear gain
        bool softClip = false;
    };

    /** Limit of every output sample: +15 dB above full scale. */
    static constexpr float clampLevel = 5.6234130859375f;

    /** Prepares the three effects for two channels and blocks of up to maximumBlockSize, and
        gives the wave shaper ramps and the compressor's moves 10 ms at the rate, stopped at
        their targets; the first block after it takes its switches as they stand, with no fade.
        A rate or size that is not positive is ignored. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the state of the compressor, chorus and phaser, and ends every section's fade in
        or out. */
    void reset() noexcept;

    /** Ends the wave shaper's ramps, the compressor's move and every section's fade in or out at
        their targets. */
    void snapToTargets() noexcept;

    /** Runs the stage in place over numSamples of the two-channel block. dry holds the block's
        input and is used up (the crossfade scales it in place); crossfader is the one of the
        global bypass. Both buffers must hold numSamples. */
    void process (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry, int numSamples,
                  const Controls& controls, BypassCrossfader& crossfader) noexcept;

    /** Rate in Hz, depth, feedback and mix 0..1; values outside the effects' ranges are limited. */
    void setChorus (float rateHz, float depth, float feedback, float mix) noexcept;
    void setPhaser (float rateHz, float depth, float feedback, float mix) noexcept;

    /** The threshold (-100 .. 0 dB), the ratio and the make-up gain that follows the
        threshold move there over 10 ms (CompressorEffect); attack and release change at once. */
    void setCompressor (float thresholdDb, float ratio, float attackMs, float releaseMs) noexcept;

    /** Glide targets of the drive (0.1 .. 20.1) and the ceiling (0..1): each glides over 10 ms,
        or, for values seen at a known block start, as its GlideTiming decides, so that
        automation written once per block moves on through every block. */
    void setWaveshaper (float drive, float ceiling, const BlockStart& now = {}) noexcept;

    /** The make-up gain that follows the compressor: 1 + 14 t^2, for the threshold -100 t dB. */
    static float makeUpGain (float thresholdNormalised) noexcept;

    /** The wave shaper's curve for one sample at a drive, ceiling and mix. */
    static float shape (float x, float drive, float ceiling, float mix) noexcept;

    /** The output clamp, NaN-safe. */
    static float clampSample (float x) noexcept;

    /** How the chorus rings at a rate with the settings of setChorus() (the rate aside): its
        longest delay, the decay of its feedback loop, and its largest gain, dry and wet blended
        by the mix. With a mix of 0 only the dry signal leaves it. */
    static kestra::Ringing chorusRinging (double sampleRate, float depth, float feedback, float mix) noexcept;

    /** How the phaser rings at a rate with the settings of setPhaser() (the rate aside): a
        bound on the slowest pole of its feedback loop at the lowest frequency its sweep reaches,
        and its largest gain, dry and wet blended by the mix. */
    static kestra::Ringing phaserRinging (double sampleRate, float depth, float feedback, float mix) noexcept;

    /** The most the wave shaper amplifies at a drive, ceiling and mix: its slope at 0. */
    static double waveshaperGain (float drive, float ceiling, float mix) noexcept;

    CompressorEffect compressor;
    ChorusEffect chorus;
    PhaserEffect phaser;
    LinearRamp waveshaperDrive;   // target set by the parameter push
    LinearRamp waveshaperCeiling; // target set by the parameter push

private:
    /** 1 / tanh (drive), the factor that makes the curve reach the ceiling (1 when undefined). */
    static float normalisationFor (float drive) noexcept;
    static float shapeNormalised (float x, float drive, float ceiling, float inverse, float mix) noexcept;

    /** Ends the drive's and the ceiling's glides at their targets, and the mix's (a parameter's
        ramp, advanced only by this stage) when given. */
    void snapWaveshaperToTargets (LinearRamp* mix) noexcept;

    /** The radius of the slowest pole of the phaser's loop: six all-passes with pole p and the
        output fed back, negated, at fb (0 < fb < 1). */
    static double phaserLoopRadius (double p, double fb) noexcept;

    void processSubBlock (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& dry, int numSamples,
                          const Controls& controls, BypassCrossfader& crossfader) noexcept;
    void compress (juce::AudioBuffer<float>& block, int numSamples) noexcept;
    void shapeWaves (float* left, float* right, int numSamples, const Controls& controls) noexcept;

    /** How a chorus or phaser comes into the signal and leaves it. A mix that reaches 0 (its
        switch off, or its Mix at 0) fades the effect out along a 50 ms smooth step instead of
        its own linear mix glide, whose corners a low tone hears as clicks; its mix stays where it
        was meanwhile. Once silent, the effect is not run. A mix above 0 fades it in again, its
        state cleared and its glides landed, taking in its input over the same 50 ms
        (SwitchBlend): an effect cleared and fed the playing signal at once starts with a jump.
        50 ms is as long as its own glides, and long enough that the chorus, whose delays take up
        to 17 ms to fill, is missed only at the very start of its fade in. */
    static constexpr double effectFadeSeconds = 0.05;

    struct EffectSwitch
    {
        SwitchFade fade { false };
        SwitchBlend blend;

        bool isResting() const noexcept { return ! fade.isHeard(); }
    };

    void prepareEffectSwitch (EffectSwitch&, double sampleRate) noexcept;
    void landSwitches() noexcept;
    void setEffectMix (modulationEffect::Effect&, EffectSwitch&, float mix) noexcept;
    void runEffect (modulationEffect::Effect&, EffectSwitch&, juce::AudioBuffer<float>& block, int numSamples) noexcept;

    EffectSwitch chorusSwitch, phaserSwitch;
    juce::AudioBuffer<float> effectInput;       // a fading effect's input, kept for the blend
    juce::HeapBlock<float> effectInputWeights, effectOutputWeights;
    GlideTiming driveTiming, ceilingTiming;
    SwitchFade compressorFade { false }, waveshaperFade { false };
    bool switchesJump = true; // the next sub-block takes the switches as they stand
    int preparedBlockSize = 0;
};
