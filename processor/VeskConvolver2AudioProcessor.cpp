#include "processor/VeskConvolver2AudioProcessor.h"

#include "processor/ParameterSet.h"
#include "processor/ParameterTexts.h"

VeskConvolver2AudioProcessor::VeskConvolver2AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    for (auto& engine : engines)
    {
        engine = std::make_unique<kestra::ConvolverEngine>();
        engine->pitchMode = 1;
    }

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

void VeskConvolver2AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A host's bypass passes the dry signal; a mono input feeds both outputs, as it does
    // when processing.
    const auto numInputs = getTotalNumInputChannels();

    for (int c = numInputs; c < buffer.getNumChannels(); ++c)
    {
        if (numInputs > 0)
            buffer.copyFrom (c, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (c, 0, buffer.getNumSamples());
    }
}

//==============================================================================
// The host state holds one attribute per parameter in a "STATE" element: a choice its entry's
// text, any other parameter its normalised value. "Snapshot" is not part of a sound.

std::unique_ptr<juce::XmlElement> VeskConvolver2AudioProcessor::getParameterStateXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("VeskConvolver2_SETTINGS");
    auto* state = root->createNewChildElement ("STATE");

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) != nullptr)
            state->setAttribute (parameter->getParameterID(), parameter->getCurrentValueAsText());
        else
            state->setAttribute (parameter->getParameterID(), (double) parameter->getValue());
    }

    return root;
}

void VeskConvolver2AudioProcessor::applyParameterStateXml (const juce::XmlElement& root)
{
    const auto* state = root.getChildByName ("STATE");

    if (state == nullptr)
        return;

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<kestra::KestraParameter*> (p);

        if (parameter == nullptr || parameter == snapshotParameter)
            continue;

        const auto& id = parameter->getParameterID();
        float normalised;

        if (dynamic_cast<kestra::KestraParameterChoice*> (parameter) != nullptr)
            normalised = parameter->getValueForText (state->getStringAttribute (id));
        else
            normalised = (float) state->getDoubleAttribute (id, parameter->getDefaultValue());

        parameter->setValue (std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised)
                                                        : parameter->getDefaultValue());
    }

    parametersDirty = true;
}

void VeskConvolver2AudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    copyXmlToBinary (*getParameterStateXml(), destination);
}

void VeskConvolver2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Foreign, empty, truncated or corrupt blocks leave the state as it is.
    const auto root = getXmlFromBinary (data, sizeInBytes);

    if (root == nullptr)
        return;

    const juce::ScopedLock audioLock (getCallbackLock());
    applyParameterStateXml (*root);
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

std::pair<double, double> VeskConvolver2AudioProcessor::getSlotIrLength (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots) || engines[(size_t) slot] == nullptr)
        return { ParameterTexts::noIrLength, 0.0 };

    const auto& engine = *engines[(size_t) slot];
    const auto seconds = engine.getRawLengthSeconds();

    if (seconds == ParameterTexts::noIrLength)
        return { ParameterTexts::noIrLength, 0.0 };

    return { seconds, engine.getIrFileSampleRate() };
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeskConvolver2AudioProcessor();
}
