#pragma once

#include "engine/IrEditParameters.h"

namespace vesk::test
{
/** The IR-edit set that leaves an IR as it is: gain 1, no pitch, the whole IR, no fades, no
    filter. */
inline kestra::IrEditParameters unchangedIrEdit()
{
    kestra::IrEditParameters parameters;
    parameters.gain = 1.0f;
    parameters.pitch = 0.5f;
    parameters.start = 0.0f;
    parameters.end = 1.0f;
    parameters.fadeInLength = 0.0f;
    parameters.fadeInCurve = 0.5f;
    parameters.fadeOutStart = 1.0f;
    parameters.fadeOutCurve = 0.5f;
    return parameters;
}
} // namespace vesk::test
