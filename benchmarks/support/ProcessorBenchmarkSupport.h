#pragma once

#include "WallClock.h"

#include "processor/VeskConvolver2AudioProcessor.h"

#include <time.h>

#include <vector>

/** What the benchmarks that drive a whole processor share: CPU clocks, IR files, parameters by
    name and IRs loaded through the slots' own swaps (and the wall clock and median of WallClock.h). */
namespace vesk::benchmark
{
/** Seconds of CPU time on the clock (CLOCK_PROCESS_CPUTIME_ID or CLOCK_THREAD_CPUTIME_ID). */
double cpuSeconds (clockid_t clock);

/** Writes a stereo 32-bit float WAV file of decaying noise (-60 dB at its end), different per
    channel, and returns it. */
juce::File writeDecayingNoiseIr (const juce::File& folder, const juce::String& name, double seconds,
                                 double sampleRate, juce::int64 seed);

/** Sets the parameter of that display name to a normalised value; says so when there is none. */
void setParameter (juce::AudioProcessor& p, const juce::String& name, float normalised);

/** Asks for both IRs and runs silent blocks of the given size (loading on the audio thread)
    until both slots play them. Returns false when they never did. */
bool loadIrs (VeskConvolver2AudioProcessor& p, const juce::File& irA, const juce::File& irB, int blockSize);

/** The same for one IR in one slot (0 or 1); the other slot stays empty. */
bool loadIr (VeskConvolver2AudioProcessor& p, int slot, const juce::File& ir, int blockSize);
} // namespace vesk::benchmark
