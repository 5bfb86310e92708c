#pragma once

#include "plugin/clap/ClapAudioBuffers.h"
#include "plugin/clap/ClapEditorHost.h"
#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapParameterEvents.h"
#include "plugin/clap/ClapParameterTable.h"
#include "plugin/clap/ClapPlayHead.h"
#include "processor/LateWorkReporting.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::clap
{
/** One CLAP plug-in instance over any juce::AudioProcessor.

    The instance owns its processor and answers the host through the clap_plugin vtable and the
    extensions audio-ports, audio-ports-config, params, state, latency, tail, render,
    timer-support and gui (the last only when the processor has an editor).

    Threads, as CLAP defines them: the host's main thread is the thread that created the instance
    and called init; it also runs the framework's message loop, which the instance dispatches from
    the host's timer (or from on_main_thread when the host has no timers). process() and, while
    active, params.flush() run on the host's audio thread; there the instance never allocates,
    never blocks and makes no system call: parameter changes travel through atomic flags in both
    directions. Every process call ends by asking the processor for its tail, so the processor's
    getTailLengthSeconds() must be real-time safe; the host hears of a new tail from that call.
*/
class ClapPluginInstance : private juce::AudioProcessorListener
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** [main thread] The descriptor must outlive the instance; the processor is made in init. */
    ClapPluginInstance (const clap_plugin_descriptor_t& descriptor, const clap_host_t& host, ProcessorFactory factory);
    ~ClapPluginInstance() override;

    /** The vtable handed to the host; its destroy deletes this instance. */
    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

    /** The processor after a successful init (null before); for tests. */
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    /** Period of the timer that runs the message loop while an editor is open, audio is being
        processed or the plug-in had anything for the host within the last quietAfterMs.
        Each run takes the framework's waiting messages together, so this is also the most often
        an open editor's timers (its window's frame tick, every 10 ms under a display that tells
        no refresh rate) run and wake the host: at 15 ms a 55 ms refresh still runs every 60 ms,
        as it did at 10 ms, and a frame tick at most 67 times a second. */
    static constexpr uint32_t messageTimerPeriodMs = 15;

    /** Its period otherwise: an idle instance wakes the host's main thread ten times a second,
        not a hundred. */
    static constexpr uint32_t quietTimerPeriodMs = 100;
    static constexpr uint32_t quietAfterMs = 1000;

    /** Shortest slice a block is cut into at parameter events (the block's end may cut shorter).
        Every call costs a fixed amount beyond its samples; parameters glide over 10 ms anyway, so
        events closer together than this take effect together, at most this many frames minus
        one after their time. */
    static constexpr uint32_t minimumSliceFrames = 16;

private:
    struct ChannelLayout
    {
        int inputs;
        int outputs;
    };

    //==============================================================================
    // clap_plugin [main thread unless noted]
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();                           // [audio thread]
    void stopProcessing();                            // [audio thread]
    void reset();                                     // [audio thread]
    clap_process_status process (const clap_process_t&); // [audio thread]
    const void* getExtension (const char* id) const;  // [any thread]
    void onMainThread();

    //==============================================================================
    // extensions
    uint32_t audioPortCount (bool isInput) const;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;
    uint32_t audioPortsConfigCount() const;
    bool audioPortsConfigInfo (uint32_t index, clap_audio_ports_config_t& config) const;
    bool selectAudioPortsConfig (clap_id configId);

    uint32_t paramCount() const;
    bool paramInfo (uint32_t index, clap_param_info_t& info) const;
    bool paramValue (clap_id id, double& value) const;
    bool paramValueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool paramTextToValue (clap_id id, const char* display, double& value) const;
    void paramFlush (const clap_input_events_t* in, const clap_output_events_t* out); // [audio thread while active]

    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    uint32_t latency() const;
    uint32_t tail() const;                            // [main or audio thread]
    void tellHostOfTailChange();                      // [audio thread]
    bool setRenderMode (clap_plugin_render_mode mode);
    void onTimer (clap_id timerId);

    bool guiIsApiSupported (const char* api, bool isFloating) const;
    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();
    bool guiSetParent (const clap_window_t* window);

    //==============================================================================
    // juce::AudioProcessorListener [any thread]
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    //==============================================================================
    void queryHostExtensions();
    bool isMainThread() const;
    bool checkMainThread (const char* function) const;
    void log (clap_log_severity severity, const char* message) const;
    void markOutgoing (int index, uint32_t events);
    void requestHostFlush() const;
    void requestHostCallback();
    bool runMainThreadTasks();                        // true when the plug-in had anything for the host
    void askForTimerPeriod (uint32_t periodMs);       // [main thread] applied in the next onMainThread()
    void applyAskedTimerPeriod();

    void applyInputEvents (const clap_input_events_t* in, uint32_t from, uint32_t& next, uint32_t untilTime); // [audio thread]
    void applyEvent (const clap_event_header_t& event);                                                        // [audio thread]

    static ClapPluginInstance* from (const clap_plugin_t* plugin) noexcept;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_render_t renderExtension;
    static const clap_plugin_timer_support_t timerSupportExtension;
    static const clap_plugin_gui_t guiExtension;

    //==============================================================================
    const clap_host_t& host;
    ProcessorFactory makeProcessor;
    clap_plugin_t plugin;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<juce::AudioProcessor> processor;
    ClapParameterTable parameters;
    std::unique_ptr<ClapParameterEvents> parameterEvents;
    ClapPlayHead playHead;
    std::unique_ptr<ClapEditorHost> editorHost;

    // Host extensions, queried in init; each may be null.
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_log_t* hostLog = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_tail_t* hostTail = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_gui_t* hostGui = nullptr;

    clap_id messageTimerId = CLAP_INVALID_ID;
    uint32_t messageTimerPeriod = 0;                  // the period it was registered with
    uint32_t askedTimerPeriod = 0;                    // a new period, applied in the next main-thread callback
    uint32_t quietMs = 0;                             // how long the timer has found nothing to do
    std::atomic<bool> processedSinceTick { false };   // set by every process call, taken by the timer
    std::vector<ChannelLayout> layouts;               // the processor's supported layouts, the config ids
    int currentLayout = 0;

    // Written on the main thread while inactive; read on the audio thread while active.
    bool active = false;
    double sampleRate = 44100.0;
    uint32_t reportedLatency = 0;
    uint32_t reportedTail = 0;                        // the tail the host last heard of [audio thread while active]
    ClapAudioBuffers audioBuffers;
    juce::MidiBuffer midi;

    std::atomic<bool> renderOffline { false };        // the render mode asked for; process() takes it per call
    LateWorkReporting* lateWork = nullptr;            // the processor, when it reports offline waits given up

    std::atomic<bool> parameterInfoChanged { false };
    std::atomic<bool> latencyChanged { false };
    std::atomic<bool> callbackRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapPluginInstance)
};
} // namespace vesk::clap
