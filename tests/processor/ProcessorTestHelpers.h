#pragma once

#include "processor/VeskConvolver2AudioProcessor.h"

#include <gtest/gtest.h>

namespace vesk::test
{
/** The processor parameter of that display name, or null. */
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

inline void setNormalised (juce::AudioProcessor& p, const juce::String& name, float normalised)
{
    if (auto* parameter = parameterNamed (p, name))
        return parameter->setValue (normalised);

    ADD_FAILURE() << "no parameter " << name;
}

/** Selects a choice parameter's entry by its text. */
inline void setChoice (juce::AudioProcessor& p, const juce::String& name, const juce::String& text)
{
    if (auto* parameter = parameterNamed (p, name))
        return parameter->setValue (parameter->getValueForText (text));

    ADD_FAILURE() << "no parameter " << name;
}

/** Writes the buffer as a WAV file (32-bit float unless told otherwise) and returns it. */
inline juce::File writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                int bitsPerSample = 32)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(),
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    else
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());

    return file;
}
} // namespace vesk::test
