#pragma once

#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterFloat.h"

/** Small readers of the processor's parameter tables, shared by the files of the signal path.
    Rows of mixed kinds hold the common base; these read the stored value or reach the ramps of
    the row's real class. */
namespace ProcessorAccess
{
/** "Convolution Mode" choices. */
enum ConvolutionMode
{
    singleMode = 0,
    serialMode,
    parallelMode,
    parallelMixMode,
    trueStereoMode,
    midSideMode
};

/** "LFO Destination" choices beyond the thirteen EQ settings (0 .. 12, in EqSection::Parameter
    order); higher indexes aim nowhere. */
namespace LfoDestination
{
    constexpr int lastEq = 12, filterCutoff = 13, filterResonance = 14, balance = 15, mix = 16, output = 17;
}

/** "Filter Mode IRn" choices. */
namespace FilterMode
{
    constexpr int beforeIr = 0, insideIr = 1, afterIr = 2;
}

inline int indexOf (const kestra::KestraParameter* parameter) noexcept
{
    return juce::roundToInt (parameter->value.load());
}

inline bool isOn (const kestra::KestraParameter* parameter) noexcept
{
    return parameter->value.load() >= 0.5f;
}

inline LinearRamp& boolRamp (kestra::KestraParameter* parameter) noexcept
{
    return static_cast<kestra::KestraParameterBool*> (parameter)->ramp;
}

inline kestra::KestraParameterFloat& floatParameter (kestra::KestraParameter* parameter) noexcept
{
    return *static_cast<kestra::KestraParameterFloat*> (parameter);
}
} // namespace ProcessorAccess
