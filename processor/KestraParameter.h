#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace kestra
{
/** What the three in-house parameter kinds share: the host ID without blanks, the plain value
    the DSP reads directly, and the change callback.

    The display name keeps its blanks ("Pre-Delay 1"); the host ID drops them ("Pre-Delay1").
    Attributes: no label, generic category, automatable, not meta, not inverted.
*/
class KestraParameter : public juce::RangedAudioParameter
{
public:
    /** Called synchronously by every setValue with the display name (at most 50 characters)
        and the new normalised value. setValue may run on the audio thread (hosts automate
        there), so a callback must not allocate, lock or touch files: it marks state dirty or
        hands the value over. */
    using ChangeCallback = std::function<void (const juce::String& name, float normalisedValue)>;

    /** The plain value: the range's own units (float), the entry index (choice) or 0..1 (bool).
        Written by setValue on any thread (sequentially consistent), read anywhere. */
    std::atomic<float> value { 0.0f };

    /** Makes the current value the default that hosts and double-clicks return to (the
        start-up preset defines the defaults). [message thread, before the host uses the default] */
    virtual void setDefaultToCurrentValue() noexcept = 0;

    /** What `value` becomes when setValue is given this normalised value: a position need not
        survive a conversion to the plain value and back unchanged, so whether a set changes
        anything is told by comparing this with `value`. [any thread] */
    virtual float plainValueFor (float normalisedValue) const noexcept = 0;

protected:
    KestraParameter (const juce::ParameterID& id, const juce::String& displayName, ChangeCallback onChange);

    /** Passes the stored name by reference, so no string is built on the caller's thread. */
    void notifyChange (float normalisedValue) const
    {
        if (onChange)
            onChange (callbackName, normalisedValue);
    }

private:
    ChangeCallback onChange;
    juce::String callbackName; // getName (50), made once

    JUCE_DECLARE_NON_COPYABLE (KestraParameter)
};
} // namespace kestra
