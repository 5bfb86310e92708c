#include "processor/ParameterRampPacing.h"

void ParameterRampPacing::add (LinearRamp& ramp)
{
    ramps.push_back ({ &ramp, ramp.target.load(), {} });
}

void ParameterRampPacing::prepare (double sampleRate) noexcept
{
    longestSteps = WritePace::longestStepsAt (sampleRate);

    for (auto& r : ramps)
        r.seenTarget = r.ramp->target.load();
}

void ParameterRampPacing::beginBlock (int numSamples) noexcept
{
    for (auto& r : ramps)
    {
        auto& ramp = *r.ramp;
        const auto target = ramp.target.load();

        if (target == r.seenTarget)
            continue;

        r.seenTarget = target;
        const auto steps = r.pace.stepsFor (clock, ramp.steps.load(), longestSteps);

        // A glide that has already landed (written early in the last block) has nothing left
        // to stretch.
        if (steps > ramp.steps.load() && ramp.isSmoothing())
            ramp.stretchGlide (target, steps);
    }

    clock += numSamples;
}
