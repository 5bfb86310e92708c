/*
 * Convolves stereo audio with an IR through a kestra::ConvolverPair and nothing else, on top of a
 * minimal stereo processor. The constructor initialises each channel's convolver from the IR, and
 * processBlock convolves the buffer in chunks through the pair's scratch buffer.
 */
#include "plugin/ReferenceProcessors.h"

#include <algorithm>

namespace vesk::benchmark
{
BareProcessor::BareProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                              .withOutput ("Out", juce::AudioChannelSet::stereo()))
{
}

EngineAlone::EngineAlone (const juce::AudioBuffer<float>& ir, int headBlockSize, int tailBlockSize, int maximumBlockSize)
    : pair (std::make_unique<kestra::ConvolverPair> (maximumBlockSize))
{
    pair->left.init (headBlockSize, tailBlockSize, ir.getReadPointer (0), ir.getNumSamples());
    // A one-channel IR gives min(1, 0) = 0, so the right convolver reuses channel 0.
    pair->right.init (headBlockSize, tailBlockSize, ir.getReadPointer (std::min (1, ir.getNumChannels() - 1)),
                      ir.getNumSamples());
}

void EngineAlone::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& scratch = pair->scratch;

    for (int done = 0; done < buffer.getNumSamples();)
    {
        // Chunks never exceed the scratch length: with scratch 512 and a 1200-sample buffer,
        // counts are 512, 512, 176.
        const auto count = std::min (scratch.getNumSamples(), buffer.getNumSamples() - done);
        pair->left.process (buffer.getReadPointer (0, done), scratch.getWritePointer (0), count);
        pair->right.process (buffer.getReadPointer (1, done), scratch.getWritePointer (1), count);

        // Results go to scratch first, so input is read before being overwritten.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, done, scratch, c, 0, count);

        done += count;
    }
}
} // namespace vesk::benchmark
