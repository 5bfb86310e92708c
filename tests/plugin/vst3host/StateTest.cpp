#include "HostedPlugin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace vesk::vst3host
{
namespace
{
/** A short decaying stereo IR file. */
juce::File writeWav (const juce::File& file)
{
    auto ir = vesk::test::makeNoise (2, 64, 3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, ir.getSample (c, i) * 0.25f * std::exp (-0.1f * (float) i));

    return writeFloatWav (file, ir, 48000);
}

std::map<juce::String, float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getName (100) != "Snapshot")
                values[hosted->getParameterID()] = hosted->getValue();

    return values;
}

void setSeededValues (juce::AudioPluginInstance& instance, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) != "Snapshot")
            parameter->setValueNotifyingHost ((float) random.nextInt (11) / 10.0f);
}
} // namespace

TEST (Vst3State, irPathsAndParametersSurviveARestore)
{
    vesk::test::ScopedTempFolder temp;
    const auto first = writeWav (temp.get().getChildFile ("First.wav"));
    const auto second = writeWav (temp.get().getChildFile ("Second.wav"));

    const auto source = createInstance();
    ASSERT_NE (source, nullptr);
    setSeededValues (*source, 5);

    juce::MemoryBlock initial;
    source->getStateInformation (initial);
    const HostState decoded (initial);
    ASSERT_NE (decoded.document, nullptr);
    ASSERT_TRUE (decoded.document->hasTagName ("VeskConvolver2_SETTINGS"));

    auto document = *decoded.document;
    document.getChildByName ("STATE")->setAttribute ("WaveFile", first.getFullPathName());
    document.getChildByName ("STATE")->setAttribute ("WaveFile2", second.getFullPathName());
    const auto withPaths = decoded.withDocument (document);
    source->setStateInformation (withPaths.getData(), (int) withPaths.getSize());

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto values = valuesOf (*source);
    const HostState savedState (saved);
    ASSERT_NE (savedState.document, nullptr);
    const auto* state = savedState.document->getChildByName ("STATE");
    EXPECT_EQ (state->getStringAttribute ("WaveFile"), first.getFullPathName());
    EXPECT_EQ (state->getStringAttribute ("WaveFile2"), second.getFullPathName());

    setSeededValues (*source, 6);
    ASSERT_NE (valuesOf (*source), values);

    const auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);

    for (auto* instance : { fresh.get(), source.get() })
    {
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (valuesOf (*instance), values);

        juce::MemoryBlock again;
        instance->getStateInformation (again);
        EXPECT_EQ (again, saved);
    }
}
} // namespace vesk::vst3host
