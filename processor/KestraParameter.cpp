/*
 * Builds the shared base: the host ID loses its blanks, and the name given to callbacks is made
 * once.
 */
#include "processor/KestraParameter.h"

namespace kestra
{
KestraParameter::KestraParameter (const juce::ParameterID& id, const juce::String& displayName, ChangeCallback callback)
    : juce::RangedAudioParameter (juce::ParameterID (id.getParamID().removeCharacters (" "), id.getVersionHint()), displayName),
      onChange (std::move (callback)),
      callbackName (getName (50))
{
}
} // namespace kestra
