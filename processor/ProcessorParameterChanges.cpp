#include "processor/VeskConvolver2AudioProcessor.h"

// Parameter changes the plug-in makes by itself, and how the host hears of them.

void VeskConvolver2AudioProcessor::setParameterFromPlugin (juce::AudioProcessorParameter& parameter, float normalisedValue,
                                                           SetterThread thread)
{
    if (thread == SetterThread::audio)
    {
        parameter.setValue (normalisedValue);
        audioThreadChanges.mark (parameter.getParameterIndex());
        return;
    }

    // The framework's notifying set, telling the host the value the parameter holds: a position
    // may come back from the plain value a float step away from the one given.
    parameter.beginChangeGesture();
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
    parameter.endChangeGesture();
}

bool VeskConvolver2AudioProcessor::notifyHostOfAudioThreadChanges()
{
    const auto& parameters = getParameters();

    // The value is already set; only the host is told, with the value it holds now.
    return audioThreadChanges.takeAll ([&parameters] (int index)
    {
        if (auto* parameter = parameters[index])
        {
            parameter->beginChangeGesture();
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
            parameter->endChangeGesture();
        }
    });
}
