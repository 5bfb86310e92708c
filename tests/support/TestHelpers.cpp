/*
 * Shared test helpers. Environment variables and a temporary folder are changed for an object's
 * lifetime and put back by its destructor. Noise buffers are deterministic and compared bit for
 * bit, and a parameter is looked up by its display name. exitFreshProcess ends a death-test child
 * without leaving its temporary user folders behind, and finishWithin aborts the whole process
 * when a piece of work hangs.
 */
#include "support/TestHelpers.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace vesk::test
{
ScopedEnvironment::ScopedEnvironment (const char* variableName, std::optional<juce::String> value)
    : name (variableName)
{
    // The earlier value is kept only when the variable was set, so the destructor can tell a
    // variable that was absent, which it removes again, from one that had a value, which it
    // restores.
    if (const auto* old = std::getenv (variableName))
        previous = juce::String::fromUTF8 (old);

    // An empty optional removes the variable rather than setting it, so a test can check code that
    // runs without it.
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
    // Removes whatever a test left inside as well, so tests need not clean up their own files.
    folder.deleteRecursively();
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed)
{
    // One generator drawn channel by channel, sample by sample: channel 1 starts where channel 0's
    // draws end, so a different numSamples changes every channel after the first.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

juce::AudioBuffer<float> makeDecayingNoise (int numChannels, int numSamples, juce::int64 seed, float startGain, float ratio)
{
    auto buffer = makeNoise (numChannels, numSamples, seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, buffer.getSample (c, i) * startGain * std::pow (ratio, (float) i / (float) numSamples));

    return buffer;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    // An empty DISPLAY counts as none, as an unset one does.
    return display != nullptr && *display != 0;
}
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

void exitFreshProcess (int code)
{
    // The main points HOME at <root>/home, <root> a folder of its own under /tmp.
    const auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).getParentDirectory();

    // Deletes only a folder shaped as TemporaryUserFolders makes it, a vesk-tests- folder directly
    // under /tmp, so a HOME that points at a real user folder is left alone.
    if (root.getParentDirectory() == juce::File ("/tmp") && root.getFileName().startsWith ("vesk-tests-"))
        root.deleteRecursively();

    // _Exit runs no atexit handlers or static destructors, so the child's copies of the parent's
    // objects are not torn down here.
    std::_Exit (code);
}

void finishWithin (double seconds, const juce::String& what, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);

        // The predicate is checked under the mutex before waiting, so a notify sent before the
        // watchdog starts waiting is not lost.
        if (! finished.wait_for (lock, std::chrono::duration<double> (seconds), [&] { return done; }))
        {
            std::fprintf (stderr, "HANG: %s did not finish within %.1f s\n", what.toRawUTF8(), seconds);
            std::fflush (stderr);
            // Aborting ends the run on a signal, so no later test starts in a process still stuck
            // in work.
            std::abort();
        }
    });

    work();

    {
        // done is set under the mutex so the watchdog cannot test it and begin waiting between the
        // store and the notify.
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }

    finished.notify_one();
    watchdog.join();
}
} // namespace vesk::test
