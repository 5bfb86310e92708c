#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Stateless helpers over the first one or two channels of caller-owned buffers.

    The stereo forms need two channels in every buffer, the mono forms use channel 0. The count
    must not exceed any buffer's length; a count of 0 or less does nothing. Real-time safe.
*/
namespace kestra
{
/** destination[c][i] += source[c][i], c = 0, 1 */
void addStereoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples) noexcept;

/** destination[c][i] = destination[c][i] * destinationGain + source[c][i] * sourceGain, c = 0, 1 */
void mixStereoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples,
                      float destinationGain, float sourceGain) noexcept;

/** As mixStereoBuffer, channel 0 only. */
void mixMonoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples,
                    float destinationGain, float sourceGain) noexcept;

/** destination[c][i] = first[c][i] + second[c][i], c = 0, 1 */
void sumStereoBuffers (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& first,
                       const juce::AudioBuffer<float>& second, int numSamples) noexcept;

/** Bit-exact copy of channels 0 and 1. */
void copyStereoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples) noexcept;

/** Bit-exact copy of channel 0. */
void copyMonoBuffer (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int numSamples) noexcept;

/** Replaces every NaN or infinite sample of channels 0 and 1 (those the buffer has) by 0;
    returns how many it found. */
int zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

/** Returns a trimmed copy of the source with a fade-in and a fade-out (allocates).

    The fractions are of the source length; a curve of 0.5 is linear, above 0.5 starts slowly
    and ends steeply, below 0.5 starts steeply and ends slowly. The source must hold at least
    two samples. Channels beyond the first two are left silent.
*/
juce::AudioBuffer<float> makeTrimmedFadedCopy (const juce::AudioBuffer<float>& source, float startFraction, float endFraction,
                                               float fadeInFraction, float fadeInCurve, float fadeOutFraction, float fadeOutCurve);
} // namespace kestra
