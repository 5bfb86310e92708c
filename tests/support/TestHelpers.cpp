#include "support/TestHelpers.h"

namespace vesk::test
{
ScopedEnvironment::ScopedEnvironment (const char* variableName, std::optional<juce::String> value)
    : name (variableName)
{
    if (const auto* old = std::getenv (variableName))
        previous = juce::String::fromUTF8 (old);

    if (value.has_value())
        setenv (variableName, value->toRawUTF8(), 1);
    else
        unsetenv (variableName);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (previous.has_value())
        setenv (name.toRawUTF8(), previous->toRawUTF8(), 1);
    else
        unsetenv (name.toRawUTF8());
}

ScopedTempFolder::ScopedTempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("vesk-test", {}, false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace vesk::test
