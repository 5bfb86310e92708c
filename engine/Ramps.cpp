/*
 * LinearFade::apply runs the per-frame gain. BypassCrossfader decides which fades run. setBypass()
 * restarts one fade pair, and process() fades both buffers and sums them until both fades finish.
 * Once it is resting in bypass, process() copies dry over processed and marks the crossfader
 * settled. prepare() sets the fade lengths and should run before any fade.
 */
#include "engine/Ramps.h"

#include "engine/StereoBufferHelpers.h"

void LinearFade::apply (float* const* channels, int numChannels, int numFrames) noexcept
{
    // Float steps accumulate rounding error; snap to the end value once within half a step,
    // so a fade of N frames is finished after exactly N frames.
    const auto halfStep = step * 0.5f;

    if (isFalling())
    {
        for (int i = 0; i < numFrames; ++i)
        {
            // Clamping before the multiply keeps an overshooting step from pushing the gain below
            // the floor.
            if (gain < floorGain)
                gain = floorGain;

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= gain;

            gain -= step;

            // Example: with a step of 0.1 and a floor of 0, a gain of 0.04 is within 0.05 of the
            // floor and becomes 0.
            if (gain - floorGain < halfStep)
                gain = juce::jmin (gain, floorGain);
        }
        return;
    }

    // Once the gain reaches 1, the remaining frames are left as they are, which equals a gain of
    // 1.
    for (int i = 0; i < numFrames && gain < 1.0f; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;

        gain += step;

        if (1.0f - gain < halfStep)
            gain = juce::jmax (gain, 1.0f);
    }
}

void BypassCrossfader::setBypass (bool engage) noexcept
{
    if (engage == bypassed)
        return;

    bypassed = engage;
    // Clearing settled stops holders from short-cutting until the new fade completes.
    settled = false;

    if (engage)
    {
        processedOut.restart();
        dryIn.restart();
    }
    else
    {
        processedIn.restart();
        dryOut.restart();
    }
}

void BypassCrossfader::prepare (double sampleRate) noexcept
{
    for (auto* fade : { &processedIn, &dryIn, &processedOut, &dryOut })
        fade->setLength (fadeSeconds, sampleRate);

    // Each fade ends in its finished state here, so isFading() is false and no fade runs until
    // setBypass() changes the state.
    processedIn.gain = 1.0f;
    dryIn.gain = 1.0f;
    processedOut.gain = processedOut.floorGain;
    dryOut.gain = dryOut.floorGain;
}

void BypassCrossfader::jumpTo (bool engage) noexcept
{
    bypassed = engage;
    // Jumping into bypass is settled at once, because no fade is pending.
    settled = engage;
    processedIn.gain = 1.0f;
    dryIn.gain = 1.0f;
    processedOut.gain = processedOut.floorGain;
    dryOut.gain = dryOut.floorGain;
}

void BypassCrossfader::process (juce::AudioBuffer<float>& processed, juce::AudioBuffer<float>& dry, int numSamples) noexcept
{
    auto& processedFade = bypassed ? processedOut : processedIn;
    auto& dryFade = bypassed ? dryIn : dryOut;

    if (! processedFade.isFinished() || ! dryFade.isFinished())
    {
        processedFade.apply (processed, numSamples);
        dryFade.apply (dry, numSamples);
        kestra::addStereoBuffer (processed, dry, numSamples);
        return;
    }

    // When not bypassed and both fades are done, the processed signal passes untouched and dry is
    // ignored.
    if (bypassed)
    {
        kestra::copyStereoBuffer (processed, dry, numSamples);
        settled = true;
    }
}
