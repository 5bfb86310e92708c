#pragma once

#include "generator/RoomSimulationSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/** The room simulator's engine: owns the room description, takes room descriptions from presets
    and renders an impulse response of the described room on its own thread "IRSpaceSimThread".

    The room description is the tree `params` of type "params", one child per key with the
    property "value" (and "min_value" / "max_value" for the numeric keys). The room editor edits
    it in place and the processor stores it in presets; both only on the message thread.

    A client assigns onRenderComplete and onRenderFailed and starts the thread (startThread).
    When a render completes, the result is in the output buffer and onRenderComplete is called
    later on the message thread, only if this object still exists. A render that fails (memory
    runs out, the framework or the standard library throws, the response comes out silent or
    not finite) leaves the output buffer as one channel of 128 zeros and calls onRenderFailed with
    the reason instead; a render that is stopped leaves the same and calls nothing. Stopping is
    prompt: the render checks for an exit request every few hundred images and every block of the
    late reverberation.
*/
class BackgroundProcess : public juce::ChangeBroadcaster,
                          public juce::Timer,
                          public juce::Thread
{
public:
    /** [message thread] Builds the default room; the thread is not started. */
    BackgroundProcess();

    /** [message thread] Stops a running render, waiting for its thread however long a loaded
        machine keeps it from its next exit check, and releases everything. */
    ~BackgroundProcess() override;

    /** Adds every missing key of the room description with its default; existing children are
        left untouched and new ones appended. [message thread] */
    static void createDefaultParameters (juce::ValueTree& tree);

    /** Takes a room description (shared, not copied) and applies its values to `params` at once.
        Unless applyNow is set, the values are applied again every 150 ms, nine more times.
        [message thread] */
    void setParameters (const juce::ValueTree& tree, bool applyNow);

    /** Copies the "value" of every child of the pending description to the child of `params` of
        the same type and notifies its listeners; children `params` lacks are ignored.
        [message thread] */
    void applyPendingParameters();

    /** [message thread] */
    void timerCallback() override;

    /** Reads a room description into settings, limiting every value to its range: room extents
        1..50 m, positions -25..25 m and then within the room, reflection depth 0..50, materials
        0..10, sample rate 22050..192000 Hz. Missing or non-finite values take the key's default.
        [any thread; the tree must not change meanwhile] */
    static void readParameters (RoomSimulationSettings& settings, const juce::ValueTree& tree);

    /** The render. [IRSpaceSimThread] */
    void run() override;

    /** A copy of the last rendered impulse response (1 channel of 128 zeros before the first
        render and while a render runs). [any thread] */
    juce::AudioBuffer<float> getOutputBuffer() const;

    /** The sample rate of the last completed render, 0 before the first. [any thread] */
    double getOutputSampleRate() const;

    /** Stops a running render and waits for its thread. [message thread] */
    void stopProcessing();

    /** Gives the output buffer 1 channel of 128 zeros. [any thread] */
    void resetOutputBuffer();

    /** The live room description. [message thread] */
    juce::ValueTree params { "params" };

    /** The room description as the message thread last left it, as XML: what a preset or a
        host's state stores. Read from a copy the message thread makes at every change, so that a
        host saving on a thread of its own while the room is being edited reads one whole room.
        [any thread] */
    std::unique_ptr<juce::XmlElement> createParametersXml() const;

    /** Called on the message thread after each completed render; assign it on the message thread,
        and empty it there before its receiver goes away. */
    std::function<void()> onRenderComplete;

    /** Called on the message thread after each render that failed, with the reason in words
        ("not enough memory"); assign and empty it as onRenderComplete. */
    std::function<void (const juce::String& reason)> onRenderFailed;

    /** Called on the render thread as each render's work begins, inside what the render catches;
        empty unless a test makes the work fail there. Set while no render runs. */
    std::function<void()> onRenderStarting;

private:
    enum class RenderEnd { completed, stopped, silent };

    /** The render of the settings into the output buffer; what the work throws goes through. */
    RenderEnd render (const RoomSimulationSettings&);

    /** Keeps the latest limited settings of `params` and a copy of the tree, both made on the
        message thread whenever the tree changes, so that neither the render nor a host's state
        thread ever reads the tree while the message thread edits it. */
    class SettingsSnapshot : private juce::ValueTree::Listener
    {
    public:
        explicit SettingsSnapshot (juce::ValueTree& tree);
        ~SettingsSnapshot() override;
        RoomSimulationSettings get() const;

        /** The copy, shared: it never changes once made, so it is only ever read. */
        juce::ValueTree getTree() const;

    private:
        void refresh();
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refresh(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refresh(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refresh(); }
        void valueTreeRedirected (juce::ValueTree&) override { refresh(); }

        juce::ValueTree tree;
        RoomSimulationSettings settings;
        juce::ValueTree copy;
        juce::CriticalSection lock;
    };

    juce::ValueTree pendingParameters;
    juce::AudioBuffer<float> outputBuffer;
    double outputSampleRate = 0.0;
    int pendingTicks = 0;

    mutable juce::CriticalSection outputLock;
    std::unique_ptr<SettingsSnapshot> settingsSnapshot;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundProcess)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundProcess)
};
