#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Measuring tones and impulses: what a rate change does to them (the tests of the resampler
    and the benchmark that prints its figures) and how a tone's level moves millisecond by
    millisecond (the tests of sections switched on). */
namespace vesk::test
{
/** A sine of that frequency and amplitude, lengthSamples long at the rate, on every channel. It
    rises and falls over its first and last 40 ms on a raised cosine, so that its start and stop
    hold nothing more than a few tens of hertz from the tone's own frequency (an abrupt start
    would be broadband, and would reach past any filter's transition band). */
juce::AudioBuffer<float> makeTone (double frequencyHz, double rate, int lengthSamples, int numChannels = 1,
                                   float amplitude = 1.0f);

/** The amplitude of the component at that frequency in the middle half of a channel: a DFT
    through a Kaiser window (beta 20, whose side lobes lie below -180 dB), scaled so that a sine
    of amplitude 1 gives 1. Measures a component well below -100 dB beside one at full level, a
    few hundred hertz away. */
double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, double frequencyHz, double rate);

/** The level in dB (relative to amplitude 1) of the tone at that frequency in each of the
    consecutive windows of windowSeconds from sample `from` on: a least-squares fit of a sine and
    a cosine over each window, so that a window as short as a period of the tone still reads the
    tone alone, and the level a listener hears can be followed millisecond by millisecond. */
std::vector<double> toneLevelsDb (const juce::AudioBuffer<float>& buffer, int channel, double frequencyHz, double rate,
                                  int from, int numWindows, double windowSeconds = 0.001);

/** Where a tone drops out: runs of consecutive windows (of toneLevelsDb) whose level lies more
    than marginDb below floorDb. How many, and how long the longest lasts. */
struct ToneGaps
{
    int count = 0;
    double longestSeconds = 0.0;
};

ToneGaps toneGaps (const std::vector<double>& levelsDb, double floorDb, double windowSeconds, double marginDb = 6.0);

/** The root mean square of a channel. */
double rms (const juce::AudioBuffer<float>& buffer, int channel);

/** The sum of squares of a channel. */
double energy (const juce::AudioBuffer<float>& buffer, int channel);

/** 20 log10 of a ratio of amplitudes (-400 for 0). */
double decibels (double amplitudeRatio);

/** The index of the channel's largest magnitude. */
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel);

/** The sample rates IRs come in. */
inline constexpr double commonRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

/** A frequency that lies above the lower of the two Nyquist frequencies and below the higher:
    halfway between them. Only for different rates. */
double betweenNyquistFrequencies (double rateA, double rateB);

/** Where a tone at that frequency lands once sampled at the rate: folded into 0 .. rate / 2. */
double foldedFrequency (double frequencyHz, double rate);
} // namespace vesk::test
