#include <gtest/gtest.h>

#include "processor/VeskConvolver2AudioProcessor.h"

namespace
{
void setAll (VeskConvolver2AudioProcessor& processor, float normalised)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValue (normalised);
}

std::vector<float> valuesOf (VeskConvolver2AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST (HostState, roundTripRestoresParametersButNotTheSnapshotSelector)
{
    VeskConvolver2AudioProcessor original;
    setAll (original, 0.3f);
    original.wetParameter->setValue (0.81f);
    original.convolutionModeParameter->setValue (original.convolutionModeParameter->convertTo0to1 (4.0f)); // TRUE STEREO

    juce::MemoryBlock state;
    original.getStateInformation (state);

    VeskConvolver2AudioProcessor restored;
    restored.parametersDirty = false;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_TRUE (restored.parametersDirty.load());
    EXPECT_EQ (restored.convolutionModeParameter->getCurrentValueAsText(), "TRUE STEREO");
    EXPECT_NEAR (restored.wetParameter->getValue(), original.wetParameter->getValue(), 1e-6f);
    EXPECT_NEAR (restored.bypassParameter->getValue(), 0.3f, 1e-6f);
    EXPECT_EQ (restored.snapshotParameter->getValue(), restored.snapshotParameter->getDefaultValue());

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST (HostState, blocksThatAreNoStateLeaveEverythingAsItIs)
{
    VeskConvolver2AudioProcessor processor;
    setAll (processor, 0.6f);
    const auto before = valuesOf (processor);

    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    const auto truncated = juce::MemoryBlock (valid.getData(), valid.getSize() / 2);
    const char garbage[] = "not a state at all";

    juce::MemoryBlock wrongDocument;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), wrongDocument);

    struct Case { const char* name; const void* data; int size; };
    const Case cases[] { { "empty", nullptr, 0 },
                         { "garbage", garbage, (int) sizeof (garbage) },
                         { "truncated", truncated.getData(), (int) truncated.getSize() },
                         { "negative size", valid.getData(), -5 },
                         { "document without STATE", wrongDocument.getData(), (int) wrongDocument.getSize() } };

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.data, c.size);
        EXPECT_EQ (valuesOf (processor), before) << c.name;
    }
}
