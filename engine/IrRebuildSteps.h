#pragma once

#include "engine/Cancellation.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The arithmetic of the steps that turn a raw impulse response into a processed one, kept apart
    from kestra::ConvolverEngine so that each can be checked on its own. Every function runs on
    the thread that loads or rebuilds; the buffer functions allocate.
*/
namespace kestra
{
/** Longest processed IR the engine builds, in samples: 60 s at 192 kHz. */
constexpr int maximumProcessedIrLength = 60 * 192000;

/** Sentinel of an unknown or absent IR length in seconds (shown as "no IR" by the texts). */
constexpr double noIrLengthSeconds = 42.42;

struct ConvolverBlockSizes
{
    int head = 256; // the head block: the smallest power of two not below the host block
    int tail = 512; // the tail block: the larger of the minimum tail block and twice the head
};

/** Head and tail block of the convolvers for a host block size (truncated to an integer and
    limited to 2^20; a negative or non-finite one counts as 128, 0 and 1 give a head block of 1). */
ConvolverBlockSizes computeConvolverBlockSizes (double hostBlockSize, int minimumTailBlockSize) noexcept;

/** The normalisation gain of an IR: over channel 0 (and channel 1 when there are two or more),
    the smallest 1 / sqrt (sum of squares), limited to [0.005, 2]. When shouldAbandon abandons,
    the value means nothing and the caller gives up. */
float computeNormalisationGain (const juce::AudioBuffer<float>& ir, const ShouldAbandon& shouldAbandon = nullptr);

/** The same over the first numChannels channels (at most the buffer's): one gain for a set of
    responses that are heard together, such as the four channels of a true-stereo file, so that
    the balance between them stays. */
float computeNormalisationGain (const juce::AudioBuffer<float>& ir, int numChannels,
                                const ShouldAbandon& shouldAbandon = nullptr);

struct TrimWindow
{
    int start = 0;  // first raw sample used
    int length = 1; // samples used, at least 1; start + length never exceeds the raw length
};

/** The used part of a raw IR of rawLength (>= 1) samples for the start and end fractions. A
    negative or non-finite start means 0, a negative or non-finite end means 1; an end not after
    the start is moved just past it; an empty window becomes 64 samples (1 when the IR is that
    short), cut back where it would pass the end of the IR. */
TrimWindow computeTrimWindow (float start, float end, int rawLength) noexcept;

/** The factor by which the pitch step lengthens the IR: 1 for a pitch of 0.5. With pitch mode 1
    the IR moves by 72 (0.5 - pitch) semitones, limited to -27 .. +36; with pitch mode 0 the factor
    is 1.5 - pitch above 0.5 and 1 + 14 (0.5 - pitch) below it. A non-finite pitch means 0.5. */
double computePitchLengthFactor (float pitch, int pitchMode) noexcept;

/** Filters an IR in place with one or two state-variable stages, sample by sample and without
    smoothing: types 0..7 are low-pass, high-pass, unit-gain band-pass and notch, each as two poles
    (even types) or four (odd types, two stages in series). A type outside 0..7 uses a fresh stage's
    own low-pass output. right may be null for a mono IR. Returns false when abandoned. */
bool applyIrFilter (float* left, float* right, int length, double sampleRate, int filterType, float cutoffHz,
                    float resonance, const ShouldAbandon& shouldAbandon = nullptr);

/** Resamples the source from one rate to another into the destination (resized to the source's
    channels times ceil (length x to / from), at most maximumProcessedIrLength samples) through
    kestra::resampleChannels; equal rates copy it. Channel 1 is resampled only when
    numChannelsUsed is 2, and is silent otherwise. Returns false when abandoned; throws what
    kestra::resampleChannels throws. */
bool resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int numChannelsUsed,
                     double fromRate, double toRate, const ShouldAbandon& shouldAbandon);
} // namespace kestra
