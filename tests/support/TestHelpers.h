#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace vesk::test
{
/** Sets or unsets an environment variable for the lifetime of the object. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, std::optional<juce::String> value);
    ~ScopedEnvironment();

private:
    juce::String name;
    std::optional<juce::String> previous;
};

/** A fresh folder under the test run's temporary root, deleted with the object. */
class ScopedTempFolder
{
public:
    ScopedTempFolder();
    ~ScopedTempFolder();
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

/** Deterministic noise in -1..1 on every channel. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed);

/** makeNoise decaying exponentially as a room's response does: sample i is scaled by
    startGain x ratio^(i / numSamples). */
juce::AudioBuffer<float> makeDecayingNoise (int numChannels, int numSamples, juce::int64 seed, float startGain, float ratio);

/** Whether the two buffers hold the same channels and samples, bit for bit. */
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The processor's parameter of that display name, or null. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name);

/** True when an X display is available (tests that show windows skip without one). */
bool hasDisplay();

/** Waits, sleeping, for what another thread does (no message loop runs meanwhile); false when it
    had not come when the bound passed. */
inline bool eventually (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

/** Ends the process at once with the given code, as the statement of a death test run in a
    fresh process must, after removing the temporary user folders that this process's main made
    (no destructor runs on the way out). */
[[noreturn]] void exitFreshProcess (int code);

/** Runs work on the calling thread under a watchdog: when it has not returned after the given
    seconds, the process ends with a message naming what hung (a call that spins cannot be
    stopped from outside, and a run that never ends reports nothing). A bound that catches a
    hang, not a speed target. */
void finishWithin (double seconds, const juce::String& what, const std::function<void()>& work);
} // namespace vesk::test
