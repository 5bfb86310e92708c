#include "HostedPlugin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace vesk::vst3host
{
namespace
{
/** Writes a short 16-bit stereo WAV file without the framework's audio formats, which this host
    does not build. */
juce::File writeWav (const juce::File& file)
{
    constexpr int frames = 64, channels = 2, rate = 48000, bytesPerFrame = channels * 2;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * bytesPerFrame);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (channels);
    out.writeInt (rate);
    out.writeInt (rate * bytesPerFrame);
    out.writeShort (bytesPerFrame);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (frames * bytesPerFrame);

    for (int i = 0; i < frames * channels; ++i)
        out.writeShort ((short) (8000.0 * std::exp (-0.1 * (double) (i / 2)) * (i % 3 == 0 ? 1 : -1)));

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** The plug-in's own document inside the host's state: the host keeps the component's state
    (the plug-in's block and the framework's private data after it) in Base64 under
    "IComponent". */
struct HostState
{
    explicit HostState (const juce::MemoryBlock& state)
        : head (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return;

        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
        document = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    /** The host's state with the document replaced. */
    juce::MemoryBlock withDocument (const juce::XmlElement& newDocument) const
    {
        const auto ownSize = 9 + (size_t) static_cast<const juce::uint32*> (component.getData())[1];
        juce::MemoryBlock newComponent;
        juce::AudioProcessor::copyXmlToBinary (newDocument, newComponent);
        newComponent.append (static_cast<const char*> (component.getData()) + ownSize, component.getSize() - ownSize);

        auto newHead = *head;
        auto* text = newHead.getChildByName ("IComponent");
        text->deleteAllChildElements();
        text->addTextElement (newComponent.toBase64Encoding());

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (newHead, state);
        return state;
    }

    std::unique_ptr<juce::XmlElement> head, document;
    juce::MemoryBlock component;
};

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
