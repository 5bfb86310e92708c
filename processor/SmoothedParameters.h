#pragma once

#include "processor/KestraParameterBool.h"
#include "processor/KestraParameterFloat.h"

#include <vector>

/** The parameters whose ramps the signal path reads sample by sample: the gains and mixes
    (Output, Balance and Mix n, Wet, Dry, the wave shaper's Mix) and each slot's IR Bypass.

    A parameter's setValue, on whatever thread, only publishes its value. Once per block the audio
    thread has each of these take up what was published (followValue), so that it alone decides
    and runs their glides: a writer on another thread never meets a glide half set.

    Thread contract: add() while no block runs (it allocates); beginBlock() on the audio thread,
    once per processBlock call (which may be a slice of the host's block).
*/
class SmoothedParameters
{
public:
    /** The parameter must outlive this object. */
    void add (kestra::KestraParameterFloat& parameter);
    void add (kestra::KestraParameterBool& parameter);

    /** Every parameter takes up its value, seen at the block start now. */
    void beginBlock (const BlockStart& now) noexcept;

private:
    std::vector<kestra::KestraParameterFloat*> floats;
    std::vector<kestra::KestraParameterBool*> switches;
};
