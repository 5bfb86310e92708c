#pragma once

namespace kestra
{
/** The values that shape a slot's processed impulse response: what the processor hands to its
    kestra::ConvolverEngine, in the order of kestra::ConvolverEngine::setParameters.

    A plain, trivially copyable record. The defaults are the "nothing stored yet" values: every
    float except cutoff and resonance -1 (which the rebuild reads as its neutral value), flags
    off, filter type -1.
*/
struct IrEditParameters
{
    bool reverse = false;          // play the IR backwards
    bool invertPhase = false;      // multiply the IR by -1
    bool filterOn = false;         // filter the IR itself
    int filterType = -1;           // 0..7: low-pass, high-pass, band-pass, notch; odd types 4-pole
    float gain = -1.0f;            // linear gain after resampling; negative means 1
    float pitch = -1.0f;           // 0..1, 0.5 leaves the IR unchanged
    float start = -1.0f;           // start of the used part, fraction of the raw IR
    float end = -1.0f;             // end of the used part; negative means 1
    float fadeInLength = -1.0f;    // IrEnvelope fade-in length, 0..1
    float fadeInCurve = -1.0f;     // IrEnvelope fade-in curve, 0..1
    float fadeOutStart = -1.0f;    // IrEnvelope fade-out start, 0..1
    float fadeOutCurve = -1.0f;    // IrEnvelope fade-out curve, 0..1
    float filterCutoff = 20000.0f; // Hz
    float filterResonance = 0.707f; // 0..1

    /** True when a rebuild from the other set would give the same result as one from this:
        the eight floats equal (a NaN never equals anything, so it always counts as a change),
        reverse and invert equal, and the filter either off in both or on in both with the same
        type, cutoff and resonance.
    */
    bool producesSameIrAs (const IrEditParameters& other) const noexcept;

    /** The set from its fourteen values, in the order of the fields. */
    static IrEditParameters fromValues (bool reverse, bool invertPhase, bool filterOn, int filterType, float gain,
                                        float pitch, float start, float end, float fadeInLength, float fadeInCurve,
                                        float fadeOutStart, float fadeOutCurve, float filterCutoff,
                                        float filterResonance) noexcept;
};
} // namespace kestra
