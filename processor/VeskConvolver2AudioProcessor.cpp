#include "processor/VeskConvolver2AudioProcessor.h"

#include "processor/ParameterSet.h"
#include "processor/ParameterTexts.h"

VeskConvolver2AudioProcessor::VeskConvolver2AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    loadGlobalSettings();
    ParameterSet::create (*this);
}

VeskConvolver2AudioProcessor::~VeskConvolver2AudioProcessor() = default;

void VeskConvolver2AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    hostSampleRate = sampleRate;
    hostBlockSize = maximumBlockSize;

    stereoWorkBuffer.setSize (2, maximumBlockSize, false, true, false);
    dryBuffer.setSize (2, maximumBlockSize, false, true, false);
    bypassCrossfader.prepare (sampleRate);
}

void VeskConvolver2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    housekeepingTicks.store (0, std::memory_order_relaxed);

    // Until the signal path stands the processor passes its input through; a mono input
    // feeds both outputs of the mono-to-stereo layout.
    const auto numInputs = getTotalNumInputChannels();

    for (int c = numInputs; c < buffer.getNumChannels(); ++c)
    {
        if (numInputs > 0)
            buffer.copyFrom (c, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (c, 0, buffer.getNumSamples());
    }
}

juce::AudioProcessorEditor* VeskConvolver2AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VeskConvolver2AudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void VeskConvolver2AudioProcessor::setStateInformation (const void*, int)
{
}

//==============================================================================
void VeskConvolver2AudioProcessor::onParameterChanged (const juce::String& name, float normalisedValue) noexcept
{
    if (name == "Snapshot")
    {
        requestedSnapshot.store (juce::roundToInt (juce::jlimit (0.0f, 1.0f, normalisedValue) * 9.0f));
        return;
    }

    parametersDirty.store (true);
}

void VeskConvolver2AudioProcessor::loadGlobalSettings()
{
    settingsKeys.load (*this);
}

void VeskConvolver2AudioProcessor::saveGlobalSettings()
{
    settingsKeys.save (*this);
}

std::pair<double, double> VeskConvolver2AudioProcessor::getSlotIrLength (int) const
{
    // No slot loads an IR yet.
    return { ParameterTexts::noIrLength, 0.0 };
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeskConvolver2AudioProcessor();
}
