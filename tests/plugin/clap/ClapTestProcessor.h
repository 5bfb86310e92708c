#pragma once

#include "processor/StateRestoring.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace vesk::test
{
/** A small processor with one parameter of each kind the client must carry: a skewed float with a
    unit label, a choice, a bool and a float hosts may not automate. Its output can reveal the
    float's value on every sample, so a test can see where a host change took effect.
*/
class ClapTestProcessor : public juce::AudioProcessor,
                          public StateRestoring
{
public:
    enum class Output
    {
        gainValue,      // every sample of every channel is the "gain" parameter's normalised value
        passThrough     // the input, copied to extra output channels
    };

    ClapTestProcessor();

    juce::AudioParameterFloat& gain() const noexcept { return *gainParameter; }
    juce::AudioParameterChoice& mode() const noexcept { return *modeParameter; }
    juce::AudioParameterBool& enabled() const noexcept { return *enabledParameter; }
    juce::AudioParameterFloat& internal() const noexcept { return *internalParameter; }

    float gainNormalised() const noexcept { return static_cast<const juce::AudioProcessorParameter*> (gainParameter)->getValue(); }

    /** Sets the tail the processor reports; the client finds the change by itself, as it finds
        the product's. [any thread] */
    void setTail (double seconds) { tailSeconds = seconds; }

    Output output = Output::gainValue;
    std::vector<int> sliceLengths;                               // processBlock sizes, in order
    std::vector<juce::Optional<juce::AudioPlayHead::PositionInfo>> positions; // play head per slice

    // juce::AudioProcessor
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    const juce::String getName() const override { return "ClapTestProcessor"; }
    void prepareToPlay (double, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return tailSeconds.load(); }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    // StateRestoring: a state is the name and one float per parameter.
    bool restoreState (const void*, int) override;

private:
    juce::AudioParameterFloat* gainParameter;
    juce::AudioParameterChoice* modeParameter;
    juce::AudioParameterBool* enabledParameter;
    juce::AudioParameterFloat* internalParameter;
    std::atomic<double> tailSeconds { 0.0 };
};
} // namespace vesk::test
