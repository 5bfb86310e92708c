#pragma once

#include "generator/RoomTables.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** Sixteen delay lines with a Hadamard-type feedback matrix, run separately in each of eight
    octave bands, for the late reverberation of a simulated room.

    Line i of band k is memory channel 16 k + i. Each block the caller fills the input buffer
    (band k's signal into the sixteen channels of that band), calls process() and reads the
    sixteen output lines. The network always works in blocks of 512 samples. One render owns it
    on one thread.
*/
class FeedbackDelayNetwork
{
public:
    static constexpr int numLines = 16;
    static constexpr int numBands = RoomTables::numBands;
    static constexpr int numChannels = numLines * numBands;
    static constexpr int blockSize = 512;

    /** The line delays in samples: the squares of the primes 23 to 89, whatever the rate. */
    static constexpr std::array<int, numLines> lineDelays { 529, 841, 961, 1369, 1681, 1849, 2209, 2809,
                                                            3481, 3721, 4489, 5041, 5329, 6241, 6889, 7921 };

    /** The delay memory each line needs: its longest delay plus one block, so that a block's reads
        never touch the samples written for that block. */
    static constexpr int memoryLength = lineDelays.back() + blockSize;

    /** Allocates the memories and buffers (throws std::bad_alloc when memory runs out) and derives
        each line's gain per band from the band's reverberation time (seconds, above 0). */
    FeedbackDelayNetwork (const std::array<float, numBands>& reverbTimesSeconds, double sampleRate);

    /** The 128-channel input of the next block; process() consumes and clears it. */
    juce::AudioBuffer<float>& getInputBuffer() noexcept { return inputBuffer; }

    /** Runs one block of 512 samples and writes the sixteen output lines. */
    void process();

    const juce::AudioBuffer<float>& getOutputBuffer() const noexcept { return outputBuffer; }

    /** Gain of line i in band k: 10^(-3 D_i / (rate x RT_k)), a decay of 60 dB per RT_k. */
    float getLineGain (int band, int line) const noexcept { return lineGains[(size_t) band][(size_t) line]; }

    /** Entry (i, j) of the orthogonal, symmetric feedback matrix: the Kronecker square of the 4 x 4
        matrix with +0.5 on its diagonal and -0.5 elsewhere. */
    static float feedbackMatrix (int i, int j) noexcept;

private:
    void writeWrapped (int channel, int start, const float* source, float gain, bool accumulate) noexcept;
    void readWrapped (int channel, int start, float* destination) const noexcept;

    std::array<float, numBands> reverbTimes {};
    int writePosition = 0;
    juce::AudioBuffer<float> delayMemory { numChannels, memoryLength };
    std::array<std::array<float, numLines>, numBands> lineGains {};
    juce::AudioBuffer<float> inputBuffer { numChannels, blockSize };
    juce::AudioBuffer<float> outputBuffer { numLines, blockSize };
    double sampleRate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackDelayNetwork)
};
