/*
 * Keeps pointers to the registered parameters and, at each block start, has every float parameter
 * and then every switch take up its published value.
 */
#include "processor/SmoothedParameters.h"

void SmoothedParameters::add (kestra::KestraParameterFloat& parameter)
{
    floats.push_back (&parameter);
}

void SmoothedParameters::add (kestra::KestraParameterBool& parameter)
{
    switches.push_back (&parameter);
}

void SmoothedParameters::beginBlock (const BlockStart& now) noexcept
{
    for (auto* parameter : floats)
        parameter->followValue (now);

    for (auto* parameter : switches)
        parameter->followValue (now);
}
