#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The text functions of the processor's own parameters: what each value shows and what a typed
    text gives back. Every text shows what the audio path does with the value. The value
    functions return plain values, which the parameter snaps into its range; texts that are no
    number read as 0 and are then limited like any other value.

    Pure functions of their arguments; any thread; they allocate (text).
*/
namespace ParameterTexts
{
/** Pre-delay, 0 .. 500 ms over the travel. */
juce::String preDelayText (float normalised);
float preDelayValue (const juce::String& text);

/** Pitch of an IR slot as the rebuild applies it: 72 semitones per travel around the middle
    ("off"), reaching -36 at the bottom and held at +27 from 0.875 up. pitchUnit 0 shows the
    length factor of the pitched IR ("2.00x" is twice as long, an octave lower); any other unit
    shows semitones. */
juce::String pitchText (float normalised, int pitchUnit);
float pitchValue (const juce::String& text, int pitchUnit);

/** The length an engine reports before it has loaded an IR. */
constexpr double noIrLength = 42.42;

/** Trim start or end: startEndUnit 1 milliseconds, 2 samples, anything else percent. The
    length (seconds) and file rate are those of the slot's raw IR; without an IR (noIrLength)
    the millisecond and sample forms show 0 and read every text as 0. */
juce::String startEndText (float normalised, int startEndUnit, double irLengthSeconds, double irSampleRate);
float startEndValue (const juce::String& text, int startEndUnit, double irLengthSeconds, double irSampleRate);

/** LFO start phase, 0 .. 360 degrees. */
juce::String lfoPhaseText (float normalised);
float lfoPhaseValue (const juce::String& text);

/** The LFO rate range: 0.01 .. 2000 on a logarithmic travel. The LFO itself runs at
    0.01 * 5000^x Hz (0.01 .. 50 Hz) for the position x, and that is what the texts show. */
juce::NormalisableRange<float> lfoRateRange();

/** The 21 tempo divisions, "16 BARS" to "1/32"; position x selects entry int (20 x). */
const juce::StringArray& syncDivisions();
int syncDivisionIndex (float normalised);

/** The rate in Hz the LFO runs at for a rate position (not synced). */
double lfoRateHz (float normalised) noexcept;

juce::String lfoRateText (float normalised, bool synced);
/** Hz when not synced (limited to what the LFO runs at); a division (or "16", "8", "4", "3",
    "2", "1", "1/1" for bars; any other text means "1/8") when synced. Returns a plain value of
    lfoRateRange(). */
float lfoRateValue (const juce::String& text, bool synced);

/** Compressor threshold 0 .. -100 dB, ratio as n:1, attack 0 .. 300 ms and release
    10 .. 3000 ms on square-law travels. */
juce::String compressorThresholdText (float plain);
float compressorThresholdValue (const juce::String& text);
juce::String compressorRatioText (float plain);
float compressorRatioValue (const juce::String& text);
juce::String compressorAttackText (float plain);
float compressorAttackValue (const juce::String& text);
juce::String compressorReleaseText (float plain);
float compressorReleaseValue (const juce::String& text);
} // namespace ParameterTexts
