#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/** Splits a signal into frequency bands with single second-order Butterworth sections.

    Band 0 is the low-pass at edge 0, the last band the high-pass at the last edge, and every
    band between the high-pass at its lower edge followed by the low-pass at its upper edge. The
    bands do not sum to a flat response. Filter state persists between calls until reset() or
    prepare(). Not thread-safe: one owner thread uses it at a time.
*/
class OctaveBandCrossover
{
public:
    /** Creates numBands - 1 edges, each initially an all-pass at 30 Hz for 44100 Hz. */
    explicit OctaveBandCrossover (int numBands);

    /** Stores the sample rate and clears every filter; the block size is not needed. */
    void prepare (int maximumBlockSize, double sampleRate);

    /** Clears every filter's state. */
    void reset();

    /** Makes edge i a Butterworth low-pass / high-pass pair at edgesHz[i] for the stored sample
        rate. The coefficients are copied into the existing sets, so the filters use them at once. */
    void setCrossoverFrequencies (const std::vector<float>& edgesHz);

    /** Runs band k's filters in place over channel 0 of the buffer. */
    void processBand (juce::AudioBuffer<float>& buffer, int band);

    /** Writes band k of the one-channel input into channel k of the output, for every band. The
        output needs numBands channels of at least the input's length. */
    void splitBands (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);

    int getNumBands() const noexcept { return numBands; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The coefficient sets of edge i, shared with its filters. */
    const juce::dsp::IIR::Coefficients<float>& getLowPassCoefficients (int edge) const { return *lowPassCoefficients[(size_t) edge]; }
    const juce::dsp::IIR::Coefficients<float>& getHighPassCoefficients (int edge) const { return *highPassCoefficients[(size_t) edge]; }

private:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Filter = juce::dsp::IIR::Filter<float>;

    static void runReplacing (Filter&, juce::dsp::AudioBlock<float>);
    static void runNonReplacing (Filter&, juce::dsp::AudioBlock<const float>, juce::dsp::AudioBlock<float>);

    int numBands;
    std::vector<Coefficients::Ptr> lowPassCoefficients, highPassCoefficients;
    std::vector<std::unique_ptr<Filter>> highPassFilters, lowPassFilters;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveBandCrossover)
};
