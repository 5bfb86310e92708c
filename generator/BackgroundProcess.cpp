/*
 * Renders the impulse response of a room described by a value tree, on a background thread. A
 * table of keys gives each key's kind, default and range: createDefaultParameters fills in missing
 * keys, and readParameters turns a tree into limited settings. A SettingsSnapshot listens to the
 * live tree and keeps limited settings plus a tree copy under a lock, so the render and a host's
 * state save each read one whole room. run() renders early reflections, then optional late
 * reverberation, then decodes and normalises. It swaps the result into the output buffer under
 * outputLock and reports the outcome later on the message thread.
 */
#include "generator/BackgroundProcess.h"

#include "generator/LateReverberation.h"
#include "generator/RenderThreads.h"
#include "generator/RoomModel.h"
#include "generator/RoomTables.h"

#include <cmath>

namespace
{
enum class KeyKind { real, integer, boolean };

struct RoomKey
{
    const char* name;
    KeyKind kind;
    double defaultValue;
    bool hasRange;
    double minValue, maxValue;
};

// One row per key. The kind decides how createDefaultParameters stores the default (double, int or
// bool), and hasRange decides whether min_value and max_value are written to the tree. readLimited
// always limits to minValue..maxValue, so materials stay within 0..10 and the sample rate within
// 22050..192000 even without stored bounds.
constexpr RoomKey roomKeys[] {
    { "room_x", KeyKind::real, 10.0, true, 1.0, 50.0 },
    { "room_y", KeyKind::real, 10.0, true, 1.0, 50.0 },
    { "room_z", KeyKind::real, 10.0, true, 1.0, 50.0 },
    { "listener_x", KeyKind::real, 0.0, true, -25.0, 25.0 },
    { "listener_y", KeyKind::real, 3.0, true, -25.0, 25.0 },
    { "listener_z", KeyKind::real, 6.0, true, -25.0, 25.0 },
    { "source_x", KeyKind::real, -1.0, true, -25.0, 25.0 },
    { "source_y", KeyKind::real, -2.0, true, -25.0, 25.0 },
    { "source_z", KeyKind::real, 1.0, true, -25.0, 25.0 },
    { "wall_1_mat", KeyKind::integer, 8.0, false, 0.0, 10.0 },
    { "wall_2_mat", KeyKind::integer, 8.0, false, 0.0, 10.0 },
    { "wall_3_mat", KeyKind::integer, 9.0, false, 0.0, 10.0 },
    { "wall_4_mat", KeyKind::integer, 7.0, false, 0.0, 10.0 },
    { "wall_5_mat", KeyKind::integer, 8.0, false, 0.0, 10.0 },
    { "wall_6_mat", KeyKind::integer, 8.0, false, 0.0, 10.0 },
    { "reflection_depth", KeyKind::integer, 10.0, true, 0.0, 50.0 },
    { "sample_rate", KeyKind::real, 44100.0, false, 22050.0, 192000.0 },
    { "late_reflections", KeyKind::boolean, 1.0, false, 0.0, 1.0 },
    { "spatial_mode", KeyKind::boolean, 1.0, false, 0.0, 1.0 },
};

const juce::Identifier valueId ("value");

// Made when the plug-in loads, so that telling it needs no memory.
const juce::String silentResponse ("the room's response came out silent or not finite");

// The key's value limited to the key's range; a missing, non-numeric or non-finite value gives
// the key's default, so a corrupt description can neither divide by zero nor ask for a huge render.
double readLimited (const juce::ValueTree& tree, const RoomKey& key)
{
    // A missing child gives an invalid tree whose property is void; void matches none of the kinds
    // below, so the default stays.
    const auto value = tree.getChildWithName (key.name).getProperty (valueId);
    auto number = key.defaultValue;

    // Numbers and strings are converted; any other kind of var keeps the default.
    if (value.isBool())
        number = (bool) value ? 1.0 : 0.0;
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isString())
        number = (double) value;

    if (! std::isfinite (number))
        number = key.defaultValue;

    // For example, a stored room_x of 80 becomes 50, and a NaN listener_y becomes the default 3.0
    // before limiting.
    return juce::jlimit (key.minValue, key.maxValue, number);
}

// Linear search by name. A name not in the table asserts in debug builds and returns room_x's row.
const RoomKey& keyNamed (const char* name)
{
    for (const auto& key : roomKeys)
        if (juce::String (key.name) == name)
            return key;

    jassertfalse;
    return roomKeys[0];
}
} // namespace

//==============================================================================
BackgroundProcess::SettingsSnapshot::SettingsSnapshot (juce::ValueTree& treeToWatch)
    : tree (treeToWatch)
{
    // Reads the room once before listening, so get() has settings before the first change arrives.
    refresh();
    tree.addListener (this);
}

BackgroundProcess::SettingsSnapshot::~SettingsSnapshot()
{
    // The tree outlives this snapshot, so the listener must go before the snapshot does.
    tree.removeListener (this);
}

void BackgroundProcess::SettingsSnapshot::refresh()
{
    // Both the settings and the copy are built outside the lock, so the render's get() waits only
    // for the assignment and the swap.
    RoomSimulationSettings fresh;
    readParameters (fresh, tree);
    auto freshCopy = tree.createCopy();

    {
        const juce::ScopedLock sl (lock);
        settings = fresh;
        std::swap (copy, freshCopy);
    }

    // The previous copy goes here, outside the lock; a reader may still hold it.
}

RoomSimulationSettings BackgroundProcess::SettingsSnapshot::get() const
{
    const juce::ScopedLock sl (lock);
    // Returned by value under the lock, so the caller never sees a half-written room.
    return settings;
}

juce::ValueTree BackgroundProcess::SettingsSnapshot::getTree() const
{
    const juce::ScopedLock sl (lock);
    return copy;
}

//==============================================================================
BackgroundProcess::BackgroundProcess()
    : juce::Thread ("IRSpaceSimThread")
{
    // The same one channel of 128 zeros that resetOutputBuffer gives, so a reader sees that shape
    // before the first render.
    outputBuffer.setSize (1, 128);
    outputBuffer.clear();
    createDefaultParameters (params);
    // Made after the defaults exist, so the snapshot's first refresh reads a full room.
    settingsSnapshot = std::make_unique<SettingsSnapshot> (params);

    // Creates the shared reference here, so that the render thread only ever copies it.
    juce::WeakReference<BackgroundProcess> { this };
}

BackgroundProcess::~BackgroundProcess()
{
    // The timer stops first, so no reapplication edits params during teardown. Then the render
    // thread is waited for here, in the body, because run() uses settingsSnapshot, which is
    // destroyed only after the body.
    stopTimer();
    stopProcessing();
}

void BackgroundProcess::createDefaultParameters (juce::ValueTree& tree)
{
    for (const auto& key : roomKeys)
    {
        // Existing children are skipped, so values already in the tree survive.
        if (tree.getChildWithName (key.name).isValid())
            continue;

        juce::ValueTree child (key.name);

        switch (key.kind)
        {
            case KeyKind::real:    child.setProperty (valueId, key.defaultValue, nullptr); break;
            case KeyKind::integer: child.setProperty (valueId, (int) key.defaultValue, nullptr); break;
            case KeyKind::boolean: child.setProperty (valueId, key.defaultValue != 0.0, nullptr); break;
        }

        if (key.hasRange)
        {
            child.setProperty ("min_value", key.minValue, nullptr);
            child.setProperty ("max_value", key.maxValue, nullptr);
        }

        tree.appendChild (child, nullptr);
    }
}

void BackgroundProcess::setParameters (const juce::ValueTree& tree, bool applyNow)
{
    // ValueTree assignment shares the caller's tree, so later edits to it reach the
    // reapplications.
    pendingParameters = tree;
    applyPendingParameters();

    if (applyNow)
        return;

    // Reset so each call gets the full count: timerCallback applies with pendingTicks 0 through 8,
    // nine times, after the immediate application above.
    pendingTicks = 0;
    startTimer (150);
}

void BackgroundProcess::applyPendingParameters()
{
    for (const auto& pending : pendingParameters)
    {
        auto live = params.getChildWithName (pending.getType());
        const auto value = pending.getProperty (valueId);

        // A child without a value says nothing about its key: the live value stays.
        if (! live.isValid() || value.isVoid())
            continue;

        live.setProperty (valueId, value, nullptr);
        // setProperty notifies listeners only when the value changes, so this explicit message
        // makes the snapshot and bound sliders hear every application, including unchanged values.
        live.sendPropertyChangeMessage (valueId);
    }
}

void BackgroundProcess::timerCallback()
{
    applyPendingParameters();

    // With pendingTicks at 8 the ninth application has just run and the timer stops; otherwise the
    // count moves on.
    if (pendingTicks == 8)
        stopTimer();
    else
        ++pendingTicks;
}

void BackgroundProcess::readParameters (RoomSimulationSettings& settings, const juce::ValueTree& tree)
{
    auto read = [&tree] (const char* name) { return readLimited (tree, keyNamed (name)); };

    settings.roomSize = { (float) read ("room_x"), (float) read ("room_y"), (float) read ("room_z") };
    settings.listenerPosition = { (float) read ("listener_x"), (float) read ("listener_y"), (float) read ("listener_z") };
    settings.sourcePosition = { (float) read ("source_x"), (float) read ("source_y"), (float) read ("source_z") };

    const char* materialKeys[] { "wall_1_mat", "wall_2_mat", "wall_3_mat", "wall_4_mat", "wall_5_mat", "wall_6_mat" };

    for (size_t wall = 0; wall < settings.wallMaterials.size(); ++wall)
        settings.wallMaterials[wall] = (int) read (materialKeys[wall]);

    // The cast truncates: a depth of 10.7 becomes 10.
    settings.reflectionDepth = (int) read ("reflection_depth");
    settings.lateReflections = read ("late_reflections") != 0.0;
    settings.spatialMode = read ("spatial_mode") != 0.0;
    settings.sampleRate = read ("sample_rate");

    // Positions are then kept inside the room, centred on the origin. For example, the default
    // listener_z of 6 in a 10 m high room becomes 5.
    for (size_t axis = 0; axis < 3; ++axis)
    {
        const auto half = settings.roomSize[axis] * 0.5f;
        settings.listenerPosition[axis] = juce::jlimit (-half, half, settings.listenerPosition[axis]);
        settings.sourcePosition[axis] = juce::jlimit (-half, half, settings.sourcePosition[axis]);
    }
}

//==============================================================================
void BackgroundProcess::run()
{
    // Read once, so changes made during this render do not affect it.
    const auto settings = settingsSnapshot->get();
    auto end = RenderEnd::stopped;
    // end stays stopped when the work throws before render returns; failure is empty when the work
    // returned normally.
    auto failure = CaughtFailures::whyWorkFailed ([this, &settings, &end] { end = render (settings); });

    // A silent result counts as a failure with the prebuilt message.
    if (failure.isEmpty() && end == RenderEnd::silent)
        failure = silentResponse;

    // The receiver runs on the message thread and only while this object lives: the render never
    // waits for the message thread, which may itself be waiting for the render to stop.
    if (failure.isNotEmpty())
    {
        // The reason is captured by value, since this thread's locals are gone by the time the
        // message thread runs the call.
        RenderThreads::deliverLater (*this, [failure] (BackgroundProcess& self)
                                     {
                                         if (self.onRenderFailed != nullptr)
                                             self.onRenderFailed (failure);
                                     });
    }
    else if (end == RenderEnd::completed)
    {
        RenderThreads::deliverLater (*this, [] (BackgroundProcess& self)
                                     {
                                         if (self.onRenderComplete != nullptr)
                                             self.onRenderComplete();
                                     });
    }
}

BackgroundProcess::RenderEnd BackgroundProcess::render (const RoomSimulationSettings& settings)
{
    // Cleared first, so readers see zeros while the render runs and after it stops or fails.
    resetOutputBuffer();

    if (onRenderStarting != nullptr)
        onRenderStarting();

    const auto shouldStop = [this] { return threadShouldExit(); };

    // Whatever this holds goes when a failure leaves here, before the failure is told.
    juce::AudioBuffer<float> response;

    {
        // The model lives in its own scope, so its memory is released before the late
        // reverberation allocates.
        RoomModel model;
        model.configure (settings);
        response = model.renderEarlyReflections (shouldStop);
    }

    // Exit checks sit between stages, so a stop request never leads to a partial result being
    // published.
    if (threadShouldExit())
        return RenderEnd::stopped;

    if (settings.lateReflections && ! addLateReverberation (response, settings, shouldStop))
        return RenderEnd::stopped;

    if (threadShouldExit())
        return RenderEnd::stopped;

    // A false return means the response is silent or not finite.
    if (! decodeAndNormalise (response))
        return RenderEnd::silent;

    // Locals are destroyed in reverse order: the lock is released before response, which now holds
    // the previous buffer, so that buffer is freed outside the lock.
    const juce::ScopedLock sl (outputLock);
    outputSampleRate = settings.sampleRate;
    std::swap (outputBuffer, response);
    return RenderEnd::completed;
}

std::unique_ptr<juce::XmlElement> BackgroundProcess::createParametersXml() const
{
    // Reads the snapshot's copy, never params itself, which the message thread may be editing.
    return settingsSnapshot->getTree().createXml();
}

juce::AudioBuffer<float> BackgroundProcess::getOutputBuffer() const
{
    const juce::ScopedLock sl (outputLock);
    // Copied under the lock, so a reader never gets a buffer that a render is swapping.
    return outputBuffer;
}

double BackgroundProcess::getOutputSampleRate() const
{
    const juce::ScopedLock sl (outputLock);
    return outputSampleRate;
}

void BackgroundProcess::stopProcessing()
{
    // The render checks for exit within milliseconds. On a machine too loaded to give it that
    // time, the stop waits longer rather than kill it: a thread killed by force ends the host's
    // process.
    if (isThreadRunning())
        stopThread (-1);
}

void BackgroundProcess::resetOutputBuffer()
{
    const juce::ScopedLock sl (outputLock);
    outputBuffer.setSize (1, 128);
    outputBuffer.clear();
}
