/*
 * Decides whether two parameter sets would give the same rebuilt IR, and builds a set from loose
 * values.
 */
#include "engine/IrEditParameters.h"

namespace kestra
{
bool IrEditParameters::producesSameIrAs (const IrEditParameters& other) const noexcept
{
    // Plain == on purpose: NaN != NaN makes a NaN value a change, as it must be.
    const auto floatsEqual = gain == other.gain && pitch == other.pitch && start == other.start && end == other.end
                             && fadeInLength == other.fadeInLength && fadeInCurve == other.fadeInCurve
                             && fadeOutStart == other.fadeOutStart && fadeOutCurve == other.fadeOutCurve;

    // With the filter off in both sets, differing type, cutoff or resonance still count as equal:
    // off with cutoff 1000 equals off with cutoff 20000.
    const auto filterEqual = (! filterOn && ! other.filterOn)
                             || (filterOn && other.filterOn && filterType == other.filterType
                                 && filterCutoff == other.filterCutoff && filterResonance == other.filterResonance);

    return floatsEqual && reverse == other.reverse && invertPhase == other.invertPhase && filterEqual;
}

IrEditParameters IrEditParameters::fromValues (bool reverse, bool invertPhase, bool filterOn, int filterType, float gain,
                                               float pitch, float start, float end, float fadeInLength, float fadeInCurve,
                                               float fadeOutStart, float fadeOutCurve, float filterCutoff,
                                               float filterResonance) noexcept
{
    // Aggregate initialisation fills the fields in declaration order, so this argument order must
    // match the field order in the header.
    return { reverse, invertPhase, filterOn, filterType, gain, pitch, start, end, fadeInLength, fadeInCurve,
             fadeOutStart, fadeOutCurve, filterCutoff, filterResonance };
}
} // namespace kestra
