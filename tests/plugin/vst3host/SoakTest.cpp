#include "HostedPlugin.h"

#include "plugin/soak/SoakDriver.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vesk::vst3host
{
namespace
{
/** The bundle's instance as the framework's VST3 hosting drives it. Its state travels the way
    a host stores it: the component's chunk inside the hosting's own "VST3PluginState" document. */
class Vst3SoakInstance : public soak::SoakInstance
{
public:
    explicit Vst3SoakInstance (std::unique_ptr<juce::AudioPluginInstance> i) : instance (std::move (i)) {}

    std::vector<Parameter> getParameters() override
    {
        std::vector<Parameter> parameters;

        for (auto* p : instance->getParameters())
        {
            Parameter parameter { p->getName (1024).toStdString(), {} };
            const auto steps = p->getNumSteps();

            if (p->isDiscrete() && steps >= 2 && steps <= 64)
                for (int step = 0; step < steps; ++step)
                    parameter.stepTexts.push_back (p->getText ((float) step / (float) (steps - 1), 1024).toStdString());

            parameters.push_back (std::move (parameter));
        }

        return parameters;
    }

    bool prepare (const soak::Setup& setup) override
    {
        const auto set = [] (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set (setup.inputs));
        layout.outputBuses.add (set (setup.outputs));

        if (! instance->setBusesLayout (layout))
            return false;

        instance->setNonRealtime (setup.offline);
        instance->prepareToPlay (setup.sampleRate, setup.maximumBlockSize);
        work.setSize (juce::jmax (setup.inputs, setup.outputs), setup.maximumBlockSize);
        inputs = setup.inputs;
        outputs = setup.outputs;
        return true;
    }

    void release() override
    {
        instance->releaseResources();
    }

    void process (const float* const* in, float* const* out, int numFrames) override
    {
        juce::AudioBuffer<float> call (work.getArrayOfWritePointers(), work.getNumChannels(), numFrames);

        for (int c = 0; c < call.getNumChannels(); ++c)
        {
            if (c < inputs)
                call.copyFrom (c, 0, in[c], numFrames);
            else
                call.clear (c, 0, numFrames);
        }

        instance->processBlock (call, midi);

        for (int c = 0; c < outputs; ++c)
            juce::FloatVectorOperations::copy (out[c], call.getReadPointer (c), numFrames);
    }

    void automate (int parameterIndex, double normalisedValue) override
    {
        if (auto* parameter = instance->getParameters()[parameterIndex])
            parameter->setValueNotifyingHost ((float) normalisedValue);
    }

    std::vector<char> saveState() override
    {
        juce::MemoryBlock hosted;
        instance->getStateInformation (hosted);
        juce::MemoryBlock component;

        if (const auto document = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize()))
            if (const auto* chunk = document->getChildByName ("IComponent"))
                component.fromBase64Encoding (chunk->getAllSubText());

        const auto* bytes = static_cast<const char*> (component.getData());
        return { bytes, bytes + component.getSize() };
    }

    void restoreState (const std::vector<char>& block) override
    {
        juce::XmlElement document ("VST3PluginState");
        document.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (block.data(), block.size()).toBase64Encoding());

        juce::MemoryBlock hosted;
        juce::AudioProcessor::copyXmlToBinary (document, hosted);
        instance->setStateInformation (hosted.getData(), (int) hosted.getSize());
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    int inputs = 0, outputs = 0;
};

class Vst3SoakHost : public soak::SoakHost
{
public:
    std::unique_ptr<soak::SoakInstance> createInstance() override
    {
        auto instance = vst3host::createInstance();
        return instance != nullptr ? std::make_unique<Vst3SoakInstance> (std::move (instance)) : nullptr;
    }

    void idle (int milliseconds) override
    {
        pumpMessages (milliseconds);
    }
};
} // namespace

// Instances come and go while others process on an audio thread and the message thread
// automates them, restores states and changes their set-up.
TEST (Vst3Soak, instancesComeAndGoWhileAudioRuns)
{
    const test::ScopedTempFolder folder;
    Vst3SoakHost host;
    const auto figures = soak::runSoak (host, folder.get().getFullPathName().toStdString(),
                                        soak::soakSecondsFromEnvironment(), 20261213u);
    std::printf ("%s\n", figures.describe().c_str());

    EXPECT_TRUE (figures.problems.empty());
    EXPECT_GT (figures.instancesCreated, 1);
    EXPECT_EQ (figures.creationFailures, 0);
    EXPECT_EQ (figures.nonFiniteBlocks, 0);
    EXPECT_LE (figures.worstDestructionSeconds, soak::destructionLimitSeconds);
    EXPECT_EQ (figures.endThreads, figures.baselineThreads);
}
} // namespace vesk::vst3host
