/*
 * Builds the test processor's four parameters and implements its layouts, processing and state.
 * processBlock logs each call's length and play-head position into vectors reserved in
 * prepareToPlay, then either fills every channel with gain's normalised value or copies channel 0
 * onto the channels beyond the inputs. The state is the name string followed by one float per
 * parameter in getParameters order; restoreState checks the name and the remaining length before
 * it sets any parameter, and setStateInformation forwards to it.
 */
#include "plugin/clap/ClapTestProcessor.h"

namespace vesk::test
{
ClapTestProcessor::ClapTestProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Range 0 to 10 with skew 0.3, so normalised and real values differ: the default 1.0 sits near
    // normalised 0.50.
    auto gainOwned = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (0.0f, 10.0f, 0.0f, 0.3f), 1.0f,
                                                                 juce::AudioParameterFloatAttributes()
                                                                     .withLabel ("dB")
                                                                     .withStringFromValueFunction ([] (float value, int)
                                                                     {
                                                                         return juce::String (value, 1);
                                                                     }));
    auto modeOwned = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                  juce::StringArray { "Soft", "Medium", "Hard" }, 1);
    auto enabledOwned = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 }, "Enabled", true);
    // Marked not automatable, so the client has such a parameter to carry.
    auto internalOwned = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "internal", 1 }, "Internal",
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f,
                                                                     juce::AudioParameterFloatAttributes().withAutomatable (false));
    // The raw pointers stay valid after release because addParameter hands ownership to the
    // AudioProcessor.
    gainParameter = gainOwned.get();
    modeParameter = modeOwned.get();
    enabledParameter = enabledOwned.get();
    internalParameter = internalOwned.get();

    // The order of addition fixes getParameters order, and with it the order of floats in the
    // state.
    addParameter (gainOwned.release());
    addParameter (modeOwned.release());
    addParameter (enabledOwned.release());
    addParameter (internalOwned.release());
}

bool ClapTestProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannels();
    const auto out = layout.getMainOutputChannels();
    // Accepts mono to mono, and mono or stereo into stereo; two in and one out is refused.
    return (in == 1 && out == 1) || ((in == 1 || in == 2) && out == 2);
}

void ClapTestProcessor::prepareToPlay (double, int maximumBlockSize)
{
    // Room for four slices per sample of the largest block, so push_back in processBlock stays
    // within capacity and does not allocate while the logs stay under it.
    sliceLengths.reserve ((size_t) maximumBlockSize * 4);
    positions.reserve ((size_t) maximumBlockSize * 4);
}

void ClapTestProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    sliceLengths.push_back (buffer.getNumSamples());

    if (auto* head = getPlayHead())
        positions.push_back (head->getPosition());

    if (output == Output::gainValue)
    {
        const auto value = gainNormalised();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());

        return;
    }

    // From the first channel past the inputs on, each channel copies channel 0: mono into stereo
    // copies left into right, while stereo into stereo copies nothing.
    for (int c = getTotalNumInputChannels(); c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* ClapTestProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void ClapTestProcessor::getStateInformation (juce::MemoryBlock& data)
{
    juce::MemoryOutputStream stream (data, false);
    // writeString writes the name with its terminating zero, ahead of the floats.
    stream.writeString ("ClapTestProcessor");

    for (auto* parameter : getParameters())
        stream.writeFloat (parameter->getValue());
}

void ClapTestProcessor::setStateInformation (const void* data, int size)
{
    restoreState (data, size);
}

bool ClapTestProcessor::restoreState (const void* data, int size)
{
    // Null or empty data fails before any parameter changes.
    if (data == nullptr || size <= 0)
        return false;

    juce::MemoryInputStream stream (data, (size_t) size, false);

    // A wrong name, or fewer than four bytes left per parameter (16 for the four here), fails
    // before anything is set.
    if (stream.readString() != "ClapTestProcessor"
        || stream.getNumBytesRemaining() < (juce::int64) sizeof (float) * getParameters().size())
        return false;

    // Floats are read in getParameters order, matching how getStateInformation wrote them.
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (stream.readFloat());

    return true;
}
} // namespace vesk::test
