#include "processor/IrFilterSwitching.h"

#include <utility>

void IrFilterSwitching::prepare (double sampleRate) noexcept
{
    for (auto* fade : { &onOffFade, &placeFade, &secondStage, &leavingFade })
        fade->prepare (sampleRate);

    for (auto* blend : { &blends[0], &blends[1], &leavingBlends[0], &leavingBlends[1] })
        blend->prepare (sampleRate);

    jumpToControls = true;
}

void IrFilterSwitching::beginBlock (Stages& stages, bool switchedOn, Place wanted, bool fourPole, bool chainRuns) noexcept
{
    if (jumpToControls || ! chainRuns)
        onOffFade.jumpTo (switchedOn);
    else
        onOffFade.set (switchedOn);

    // Nothing of the filter heard: it takes the place and the stages its controls ask for at once.
    if (std::exchange (jumpToControls, false) || ! chainRuns || ! onOffFade.isHeard())
    {
        place = wanted;
        placeFade.jumpTo (wanted != Place::none);
        secondStage.jumpTo (fourPole);
        leavingFade.jumpTo (false);
    }
    else
    {
        if (place != wanted)
        {
            // Silent where it stood, it simply goes. Heard, it moves across the IR as a copy that
            // fades out while it fades in; into the IR, or while a copy still fades, it fades out
            // where it stands and goes once silent.
            if (! placeFade.isHeard())
                place = wanted;
            else if (wanted != Place::none && place != Place::none && ! leavingFade.isHeard())
                moveTo (stages, wanted);
        }

        placeFade.set (place == wanted && wanted != Place::none);
        secondStage.set (fourPole);
    }

    // A stage silent so far starts this block from its settled state; one heard at all in this
    // block runs.
    const bool silent[] { ! (chainRuns && onOffFade.getWeight() > 0.0f && place != Place::none && placeFade.getWeight() > 0.0f),
                          secondStage.getWeight() <= 0.0f };
    runs[0] = chainRuns && onOffFade.isHeard() && place != Place::none && placeFade.isHeard();
    runs[1] = runs[0] && secondStage.isHeard();

    for (size_t k = 0; k < stages.size(); ++k)
    {
        if (silent[0] || silent[k])
        {
            stages[k].settle();
            blends[k].rest();
        }
    }
}

void IrFilterSwitching::moveTo (Stages& stages, Place wanted) noexcept
{
    // The copy fades out from where the place's fade stands, at the speed it has.
    leaving = stages;
    leavingBlends = blends;
    leavingPlace = place;
    leavingWeights = { onOffFade.getWeight(), onOffFade.getWeight() * secondStage.getWeight() };
    leavingSecondStage = secondStage.isHeard();
    leavingFade = placeFade;
    leavingFade.set (false);

    // The stages themselves start afresh where they go.
    place = wanted;
    placeFade.jumpTo (false);
}

void IrFilterSwitching::fadeOutLeaving (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto fade = leavingFade.next();
        blendStage (leaving[0], leavingBlends[0], leavingWeights[0] * fade, left[i], right[i]);

        if (leavingSecondStage)
            blendStage (leaving[1], leavingBlends[1], leavingWeights[1] * fade, left[i], right[i]);
    }
}
