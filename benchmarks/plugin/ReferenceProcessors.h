#pragma once

#include "engine/ConvolverPair.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesk::benchmark
{
/** A stereo processor with nothing but processBlock() to give: what the instance benchmark's
    reference cases are built on. */
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor();

    using juce::AudioProcessor::processBlock;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** Leaves every block as it came: what the host loop costs by itself. */
class PassThrough final : public BareProcessor
{
public:
    using BareProcessor::processBlock;
    const juce::String getName() const override { return "pass-through"; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

/** The project's convolver alone: one kestra::Convolver per channel, partitioned as a slot's
    engine partitions it, convolving the block in place (through the pair's work buffer, as the
    engine does) with nothing of the processor around it. */
class EngineAlone final : public BareProcessor
{
public:
    /** Takes the first two channels of the IR; head and tail block as a slot's engine chose them.
        Allocates and starts the convolvers' background threads. */
    EngineAlone (const juce::AudioBuffer<float>& ir, int headBlockSize, int tailBlockSize, int maximumBlockSize);

    /** True when both convolvers hold the IR. */
    bool isReady() const noexcept { return pair->isReady(); }

    using BareProcessor::processBlock;
    const juce::String getName() const override { return "engine alone"; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;

private:
    std::unique_ptr<kestra::ConvolverPair> pair;
};
} // namespace vesk::benchmark
