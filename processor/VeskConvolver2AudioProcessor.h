#pragma once

#include "processor/KestraProcessor.h"

/** The host-facing processor of the product. */
class VeskConvolver2AudioProcessor : public KestraProcessor
{
public:
    VeskConvolver2AudioProcessor();
    ~VeskConvolver2AudioProcessor() override;

    bool hasEditor() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Keeps buffers and convolvers until the next prepareToPlay or destruction. */
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskConvolver2AudioProcessor)
};
