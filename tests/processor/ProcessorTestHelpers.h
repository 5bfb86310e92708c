#pragma once

#include "processor/VeskConvolver2AudioProcessor.h"
#include "support/HeldLoads.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** The swap's state by name in failure messages. */
inline void PrintTo (IrHandOver::State state, std::ostream* os)
{
    static const char* const names[] { "idle", "requested", "fadingOut", "pausing", "startingLoad", "awaitingLoad", "fadingIn" };
    *os << names[(size_t) state];
}

namespace vesk::test
{
inline void setNormalised (juce::AudioProcessor& p, const juce::String& name, float normalised)
{
    if (auto* parameter = parameterNamed (p, name))
        return parameter->setValue (normalised);

    ADD_FAILURE() << "no parameter " << name;
}

/** Sets a parameter to a value of its own range. */
inline void setPlain (juce::AudioProcessor& p, const juce::String& name, float plain)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameterNamed (p, name)))
        return parameter->setValue (parameter->convertTo0to1 (plain));

    ADD_FAILURE() << "no parameter " << name;
}

/** Selects a choice parameter's entry by its text. */
inline void setChoice (juce::AudioProcessor& p, const juce::String& name, const juce::String& text)
{
    if (auto* parameter = parameterNamed (p, name))
        return parameter->setValue (parameter->getValueForText (text));

    ADD_FAILURE() << "no parameter " << name;
}

/** Only the convolved signal reaches the output: no dry part, no EQ. */
inline void hearOnlyTheConvolution (VeskConvolver2AudioProcessor& p)
{
    p.dryParameter->setValueNotifyingHost (0.0f);

    for (int s = 0; s < VeskConvolver2AudioProcessor::numSlots; ++s)
        p.slotParameters[VeskConvolver2AudioProcessor::eqEnableRow][(size_t) s]->setValueNotifyingHost (0.0f);
}

/** Only IR 1's convolution reaches the output: "SINGLE", no dry part, no EQ. */
inline void hearOnlyIrOne (VeskConvolver2AudioProcessor& p)
{
    setChoice (p, "Convolution Mode", "SINGLE");
    hearOnlyTheConvolution (p);
}

/** Runs the first n samples of the two-channel block through the signal path one sample at a time,
    calling afterSample (i) after sample i: the samples of a host block whose start has run
    (VeskConvolver2AudioProcessor::startBlock), for following a control sample by sample. */
inline void processSampleBySample (VeskConvolver2AudioProcessor& p, juce::AudioBuffer<float>& block, int n,
                                   const std::function<void (int)>& afterSample)
{
    for (int i = 0; i < n; ++i)
    {
        juce::AudioBuffer<float> frame (block.getArrayOfWritePointers(), 2, i, 1);
        p.processStereoBlock (frame, 1);
        afterSample (i);
    }
}

/** Lets the message loop run until the condition holds, or a generous bound passes. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    for (int i = 0; i < 500 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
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
