/*
 * Connects a CLAP host to a JUCE AudioProcessor made by a factory. The constructor fills the
 * clap_plugin_t table with lambdas that recover the instance from plugin_data and forward each
 * call. init() builds the processor, its parameter map, the list of accepted mono/stereo layouts
 * and a host timer, and must succeed before activate(); activate() must come before process(). The
 * audio thread and the host's callbacks only raise atomic flags or mark parameter events.
 * runMainThreadTasks(), driven by the host timer or on_main_thread, then pumps the framework's
 * message queue, notifies listeners, asks for rescans and reports latency. process() renders the
 * block in slices cut at parameter event times, under the processor's callback lock.
 */
#include "plugin/clap/ClapPluginInstance.h"

#include "plugin/clap/ClapStateStreams.h"
#include "processor/StateRestoring.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace juce
{
// The framework's Linux message loop step (juce_linux_Messaging.cpp); not in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::clap
{
namespace
{
    // True on a thread while it is inside process() or an active flush().
    thread_local bool onAudioThread = false;

    // The dispatch runs a bounded number of rounds so that a busy message queue cannot hold the
    // host's main thread.
    constexpr int maxDispatchRounds = 64;

    // One channel maps to mono; any other count maps to the framework's canonical set for that
    // count, so 2 gives stereo.
    juce::AudioChannelSet channelSet (int channels)
    {
        return channels == 1 ? juce::AudioChannelSet::mono()
                             : juce::AudioChannelSet::canonicalChannelSet (channels);
    }

    // Only 1 and 2 channels have a CLAP port type; any other count returns null and leaves the
    // port type unstated.
    const char* portType (int channels)
    {
        return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
    }

    // Names a port configuration: (0, 2) gives "Stereo", (1, 2) gives "Mono to Stereo", and (2, 2)
    // gives "Stereo".
    juce::String layoutName (int inputs, int outputs)
    {
        // Every count other than 1 is called Stereo; the layouts built in init only ever hold 1 or
        // 2 channels.
        const auto name = [] (int channels) { return channels == 1 ? juce::String ("Mono") : juce::String ("Stereo"); };

        if (inputs == 0)
            return name (outputs);

        return inputs == outputs ? name (inputs) : name (inputs) + " to " + name (outputs);
    }
} // namespace

//==============================================================================
ClapPluginInstance::ClapPluginInstance (const clap_plugin_descriptor_t& descriptor, const clap_host_t& h, ProcessorFactory factory)
    : host (h), makeProcessor (std::move (factory))
{
    // Zeroing the struct first leaves any callback not assigned below as null.
    plugin = {};
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    // Each trampoline goes through from(), so a null plugin pointer or null plugin_data makes the
    // call fail or do nothing instead of dereferencing it.
    plugin.init = [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->init(); };
    plugin.destroy = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->destroy();
    };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        auto* self = from (p);
        return self != nullptr && self->activate (rate, minFrames, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->deactivate();
    };
    plugin.start_processing = [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->stopProcessing();
    };
    plugin.reset = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->reset();
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) -> clap_process_status
    {
        auto* self = from (p);
        // A null process struct is answered with an error rather than forwarded.
        return self != nullptr && process != nullptr ? self->process (*process) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) -> const void*
    {
        auto* self = from (p);
        return self != nullptr && id != nullptr ? self->getExtension (id) : nullptr;
    };
    plugin.on_main_thread = [] (const clap_plugin_t* p)
    {
        if (auto* self = from (p))
            self->onMainThread();
    };

    // The framework's message manager belongs to the thread that creates it: the host's main thread.
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

// The editor goes first, because it was built around the processor. The listener and play head are
// detached before the processor is freed, so it cannot call back into this half-destroyed
// instance. lateWork points into the processor and is cleared with it.
ClapPluginInstance::~ClapPluginInstance()
{
    editorHost.reset();

    if (processor != nullptr)
    {
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
    }

    lateWork = nullptr;
    processor.reset();
}

ClapPluginInstance* ClapPluginInstance::from (const clap_plugin_t* plugin) noexcept
{
    // Reverses the plugin_data assignment in the constructor.
    return plugin != nullptr ? static_cast<ClapPluginInstance*> (plugin->plugin_data) : nullptr;
}

//==============================================================================
bool ClapPluginInstance::init()
{
    // init succeeds at most once: a second call finds the processor already built and fails.
    if (processor != nullptr)
        return false;

    queryHostExtensions();

    // A missing factory and a factory that returns null both end init with false.
    processor = makeProcessor != nullptr ? makeProcessor() : nullptr;

    if (processor == nullptr)
        return false;

    if (! parameters.build (*processor))
    {
        log (CLAP_LOG_PLUGIN_MISBEHAVING, "two parameters share a host id; the plug-in cannot be used");
        processor.reset();
        return false;
    }

    parameterEvents = std::make_unique<ClapParameterEvents> (parameters);
    // A non-owning view of the processor; null when the processor does not implement
    // LateWorkReporting, which turns off late-work logging.
    lateWork = dynamic_cast<LateWorkReporting*> (processor.get());

    // The main bus layouts the processor accepts become the host's port configurations.
    const auto hasInput = processor->getBusCount (true) > 0;

    // With an input bus it tries inputs 1 and 2, otherwise 0, each with outputs 1 and 2. That
    // gives up to four candidates, in the order (1,1), (1,2), (2,1), (2,2), and that order fixes
    // the configuration ids the host sees.
    for (const auto inputs : hasInput ? std::vector<int> { 1, 2 } : std::vector<int> { 0 })
    {
        for (const auto outputs : { 1, 2 })
        {
            auto layout = processor->getBusesLayout();

            if (hasInput)
                layout.inputBuses.getReference (0) = channelSet (inputs);

            // A processor without an output bus contributes no layout, so init fails below.
            if (layout.outputBuses.isEmpty())
                continue;

            layout.outputBuses.getReference (0) = channelSet (outputs);

            if (processor->checkBusesLayoutSupported (layout))
                layouts.push_back ({ inputs, outputs });
        }
    }

    if (layouts.empty())
    {
        log (CLAP_LOG_PLUGIN_MISBEHAVING, "the processor accepts no mono or stereo layout");
        processor.reset();
        return false;
    }

    // The processor's present channel counts pick the starting configuration. If none matches,
    // index 0, the first accepted layout, is used.
    const ChannelLayout now { processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels() };
    currentLayout = 0;

    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].inputs == now.inputs && layouts[i].outputs == now.outputs)
            currentLayout = (int) i;

    // Applies the chosen layout to the processor so that its buses agree with
    // layouts[currentLayout]; activate sizes the buffers from that entry.
    selectAudioPortsConfig ((clap_id) currentLayout);

    processor->setPlayHead (&playHead);
    processor->addListener (this);

    // If the timer cannot be registered, messageTimerId stays invalid. requestHostCallback then
    // falls back to asking the host for main-thread callbacks.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr)
    {
        if (hostTimers->register_timer (&host, messageTimerPeriodMs, &messageTimerId))
            messageTimerPeriod = messageTimerPeriodMs;
        else
            messageTimerId = CLAP_INVALID_ID;
    }

    return true;
}

// The host's destroy call ends here. The timer is removed first so that no tick reaches the
// instance, and an active instance is deactivated. Then the object deletes itself, so nothing may
// touch it after this call.
void ClapPluginInstance::destroy()
{
    if (messageTimerId != CLAP_INVALID_ID && hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (&host, messageTimerId);

    messageTimerId = CLAP_INVALID_ID;

    if (active)
        deactivate();

    delete this;
}

// Every host extension pointer stays null when the host has no get_extension or does not offer
// that extension, and each use checks for null.
void ClapPluginInstance::queryHostExtensions()
{
    if (host.get_extension == nullptr)
        return;

    const auto query = [this] (const char* id) { return host.get_extension (&host, id); };

    hostParams = static_cast<const clap_host_params_t*> (query (CLAP_EXT_PARAMS));
    hostLog = static_cast<const clap_host_log_t*> (query (CLAP_EXT_LOG));
    hostThreadCheck = static_cast<const clap_host_thread_check_t*> (query (CLAP_EXT_THREAD_CHECK));
    hostTimers = static_cast<const clap_host_timer_support_t*> (query (CLAP_EXT_TIMER_SUPPORT));
    hostTail = static_cast<const clap_host_tail_t*> (query (CLAP_EXT_TAIL));
    hostLatency = static_cast<const clap_host_latency_t*> (query (CLAP_EXT_LATENCY));
    hostGui = static_cast<const clap_host_gui_t*> (query (CLAP_EXT_GUI));
}

bool ClapPluginInstance::isMainThread() const
{
    // The host's own check wins. Without it, any thread not inside process() or an active flush
    // counts as the main thread.
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (&host);

    return ! onAudioThread;
}

bool ClapPluginInstance::checkMainThread (const char* function) const
{
    if (isMainThread())
        return true;

    // The host is told that it broke the threading rule, and the caller then refuses the call.
    log (CLAP_LOG_HOST_MISBEHAVING, (juce::String (function) + " called outside the main thread").toRawUTF8());
    return false;
}

void ClapPluginInstance::log (clap_log_severity severity, const char* message) const
{
    // Messages are dropped when the host offers no log.
    if (hostLog != nullptr && hostLog->log != nullptr)
        hostLog->log (&host, severity, message);
}

//==============================================================================
bool ClapPluginInstance::activate (double newSampleRate, uint32_t, uint32_t maxFrames)
{
    // Refuses a second activation, a call before init, and a call from the wrong thread.
    if (processor == nullptr || active || ! checkMainThread ("activate"))
        return false;

    // The framework takes the block size as int, so zero, anything above INT_MAX, and non-finite
    // or non-positive rates are refused before any state changes.
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0 || maxFrames == 0 || maxFrames > (uint32_t) std::numeric_limits<int>::max())
        return false;

    // The port configuration must be chosen before this point: selectAudioPortsConfig refuses
    // while active, so the layout stays fixed until deactivation.
    const auto& layout = layouts[(size_t) currentLayout];

    sampleRate = newSampleRate;
    audioBuffers.prepare (layout.inputs, layout.outputs, maxFrames);
    // Reserves MIDI buffer space here on the main thread, ahead of the audio thread's use.
    midi.ensureSize (256);

    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);
    // These snapshots are the baselines for the later latency and tail reports. The host learns
    // the current latency through activation, so a pending latency flag is dropped.
    reportedLatency = latency();
    reportedTail = tail();
    latencyChanged = false;
    active = true;
    return true;
}

void ClapPluginInstance::deactivate()
{
    if (processor == nullptr || ! active)
        return;

    // The flag is cleared before the main-thread tasks run, so a latency change pending from the
    // active period is reported through hostLatency->changed instead of a restart request.
    active = false;
    processor->releaseResources();
    runMainThreadTasks();
}

bool ClapPluginInstance::startProcessing()
{
    // Processing can start only while active; stopProcessing has nothing to undo.
    return active;
}

void ClapPluginInstance::stopProcessing()
{
}

void ClapPluginInstance::reset()
{
    // Does nothing before activation.
    if (processor != nullptr && active)
        processor->reset();
}

void ClapPluginInstance::onMainThread()
{
    // The flag is cleared first so that a request raised while the tasks run leads to a new
    // callback.
    callbackRequested = false;
    applyAskedTimerPeriod();
    runMainThreadTasks();
}

// Idle ticks add the current period to quietMs up to quietAfterMs; at that point the slower
// quietTimerPeriodMs is asked for. Any busy tick resets quietMs to 0 and asks for
// messageTimerPeriodMs again.
void ClapPluginInstance::onTimer (clap_id timerId)
{
    if (timerId != messageTimerId)
        return;

    const auto found = runMainThreadTasks();
    // Because of the short-circuit, a tick that found tasks leaves processedSinceTick set, so the
    // next tick counts as busy as well. An open editor keeps every tick busy.
    const auto busy = found || processedSinceTick.exchange (false)
                      || (editorHost != nullptr && editorHost->hasEditor());
    quietMs = busy ? 0 : std::min (quietAfterMs, quietMs + messageTimerPeriod);
    askForTimerPeriod (quietMs >= quietAfterMs ? quietTimerPeriodMs : messageTimerPeriodMs);
}

void ClapPluginInstance::askForTimerPeriod (uint32_t periodMs)
{
    // Compares against a pending request if there is one, otherwise against the running period, so
    // repeated asks for the same period do nothing.
    if (periodMs == (askedTimerPeriod != 0 ? askedTimerPeriod : messageTimerPeriod))
        return;

    askedTimerPeriod = periodMs;

    // The timer is replaced in a callback of its own, never inside the host's call of the timer
    // being replaced. A host that offers no callbacks keeps the first period.
    if (host.request_callback != nullptr && ! callbackRequested.exchange (true))
        host.request_callback (&host);
}

void ClapPluginInstance::applyAskedTimerPeriod()
{
    // The pending request is consumed whatever happens next; a refused change is not retried until
    // another ask.
    const auto periodMs = std::exchange (askedTimerPeriod, 0u);

    if (periodMs == 0 || periodMs == messageTimerPeriod || messageTimerId == CLAP_INVALID_ID
        || hostTimers == nullptr || hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr)
        return;

    // The new one first: a host that refuses it leaves the old one running.
    clap_id id = CLAP_INVALID_ID;

    // An invalid id is treated like a refusal, so the old timer stays.
    if (! hostTimers->register_timer (&host, periodMs, &id) || id == CLAP_INVALID_ID)
        return;

    hostTimers->unregister_timer (&host, messageTimerId);
    messageTimerId = id;
    messageTimerPeriod = periodMs;
}

// Returns whether any work was pending; onTimer uses this to decide whether the plug-in is busy.
bool ClapPluginInstance::runMainThreadTasks()
{
    if (processor == nullptr)
        return false;

    // Stops early once the queue reports nothing pending.
    for (int round = 0; round < maxDispatchRounds; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    auto found = parameterEvents->notifyListeners();

    // The report is taken only when there is a log to write it to; without a log it stays pending.
    if (lateWork != nullptr && hostLog != nullptr && lateWork->hasLateWorkReport())
    {
        found = true;

        if (const auto report = lateWork->takeLateWorkReport(); report.isNotEmpty())
            log (CLAP_LOG_WARNING, report.toRawUTF8());
    }

    if (parameterInfoChanged.exchange (false))
    {
        found = true;

        if (hostParams != nullptr && hostParams->rescan != nullptr)
            hostParams->rescan (&host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT);
    }

    // The flag is consumed before the comparison, so a latency that changed and then returned to
    // the reported value causes no report.
    if (latencyChanged.exchange (false) && latency() != reportedLatency)
    {
        found = true;

        // A new latency takes effect only through a restart while active.
        if (active)
        {
            // reportedLatency is not updated here; the restart passes through activate, which
            // records the new value.
            if (host.request_restart != nullptr)
                host.request_restart (&host);
        }
        else if (hostLatency != nullptr && hostLatency->changed != nullptr)
        {
            hostLatency->changed (&host);
            reportedLatency = latency();
        }
    }

    return found;
}

//==============================================================================
void ClapPluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (! ClapParameterEvents::isHostChange())
        markOutgoing (index, ClapParameterEvents::valueChange);
}

void ClapPluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (! ClapParameterEvents::isHostChange())
        markOutgoing (index, ClapParameterEvents::gestureBegin);
}

void ClapPluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (! ClapParameterEvents::isHostChange())
        markOutgoing (index, ClapParameterEvents::gestureEnd);
}

// Only flags are raised here, because this can run on any thread. The host is told from
// runMainThreadTasks.
void ClapPluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        latencyChanged = true;

    if (details.parameterInfoChanged)
        parameterInfoChanged = true;

    if (details.latencyChanged || details.parameterInfoChanged)
        requestHostCallback();
}

// On the audio thread the marked events go out with the current or next process or flush; on other
// threads the host is asked for a flush so that they go out promptly.
void ClapPluginInstance::markOutgoing (int index, uint32_t events)
{
    if (parameterEvents == nullptr)
        return;

    parameterEvents->markOutgoing (index, events);

    if (! onAudioThread)
        requestHostFlush();
}

void ClapPluginInstance::requestHostCallback()
{
    // Only a host without timers needs asking: the timer runs the same main-thread work.
    if (messageTimerId == CLAP_INVALID_ID && host.request_callback != nullptr && ! callbackRequested.exchange (true))
        host.request_callback (&host);
}

void ClapPluginInstance::requestHostFlush() const
{
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

//==============================================================================
uint32_t ClapPluginInstance::paramCount() const
{
    return (uint32_t) parameters.size();
}

bool ClapPluginInstance::paramInfo (uint32_t index, clap_param_info_t& info) const
{
    // Indices past the end are refused before fillInfo sees them.
    return index < (uint32_t) parameters.size() && parameters.fillInfo ((int) index, info);
}

bool ClapPluginInstance::paramValue (clap_id id, double& value) const
{
    const auto index = parameters.indexOf (id);

    if (index < 0)
        return false;

    // getValue is the framework's normalised value; toHostValue converts it to the range the host
    // is given.
    value = parameters.toHostValue (index, parameters.getParameter (index).getValue());
    return true;
}

bool ClapPluginInstance::paramValueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto index = parameters.indexOf (id);

    if (index < 0 || display == nullptr || size == 0)
        return false;

    // copyToUTF8 truncates to size bytes, terminator included.
    parameters.valueToText (index, value).copyToUTF8 (display, size);
    return true;
}

bool ClapPluginInstance::paramTextToValue (clap_id id, const char* display, double& value) const
{
    const auto index = parameters.indexOf (id);

    if (index < 0 || display == nullptr)
        return false;

    value = parameters.textToValue (index, juce::String::fromUTF8 (display));
    return true;
}

void ClapPluginInstance::paramFlush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (processor == nullptr)
        return;

    // While active the host flushes from its audio thread, otherwise from the main thread.
    const juce::ScopedValueSetter<bool> audio (onAudioThread, active);

    uint32_t next = 0;
    // A flush has no timeline, so every event is applied at once whatever its time. Outgoing
    // events are then pushed.
    applyInputEvents (in, 0, next, std::numeric_limits<uint32_t>::max());
    parameterEvents->pushOutgoing (out);

    // When inactive, no process call follows, so listeners are notified here.
    if (! active)
        parameterEvents->notifyListeners();
}

// Applies events from index from whose time is at most untilTime, and leaves next at the first one
// not applied. With events at 0, 64 and 128 and untilTime 64, it applies the first two and next
// becomes 2. Null events are skipped.
void ClapPluginInstance::applyInputEvents (const clap_input_events_t* in, uint32_t from, uint32_t& next, uint32_t untilTime)
{
    next = from;

    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto count = in->size (in);

    while (next < count)
    {
        const auto* event = in->get (in, next);

        if (event != nullptr && event->time > untilTime)
            return;

        if (event != nullptr)
            applyEvent (*event);

        ++next;
    }
}

void ClapPluginInstance::applyEvent (const clap_event_header_t& event)
{
    // Events outside the core space are ignored. The size checks keep a short event from being
    // read as the larger struct.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    if (event.type == CLAP_EVENT_PARAM_VALUE && event.size >= sizeof (clap_event_param_value_t))
    {
        const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
        const auto index = parameters.indexOf (change.param_id);

        // Unknown ids and NaN or infinite values are dropped.
        if (index < 0 || ! std::isfinite (change.value))
            return;

        parameterEvents->applyHostValue (index, change.value);
        // Without a host timer, this asks for the main-thread callback that notifies listeners of
        // the host's change.
        requestHostCallback();
    }
    else if (event.type == CLAP_EVENT_TRANSPORT && event.size >= sizeof (clap_event_transport_t))
    {
        // A transport event inside the block replaces the play head's transport from that point
        // on.
        playHead.setTransport (&reinterpret_cast<const clap_event_transport_t&> (event), sampleRate);
    }
}

//==============================================================================
clap_process_status ClapPluginInstance::process (const clap_process_t& process)
{
    if (processor == nullptr || ! active)
        return CLAP_PROCESS_ERROR;

    const juce::ScopedValueSetter<bool> audio (onAudioThread, true);
    juce::ScopedNoDenormals noDenormals;
    // Relaxed ordering is enough: onTimer only reads this flag as a hint of activity.
    processedSinceTick.store (true, std::memory_order_relaxed);

    // The render mode is taken once, for the whole call and all its slices: a switch on the main
    // thread meanwhile applies from the next call, so it never makes a running block wait.
    const auto offline = renderOffline.load (std::memory_order_acquire);

    // Changed only on a switch, so a steady mode costs nothing per call.
    if (processor->isNonRealtime() != offline)
        processor->setNonRealtime (offline);

    // Events marked since the last call, including those from the main thread, go out at the start
    // of this call.
    parameterEvents->pushOutgoing (process.out_events);

    const auto numFrames = process.frames_count;
    // A null transport means the host has no timeline; the play head then reports none.
    playHead.setTransport (process.transport, sampleRate);

    // When the buffers cannot be bound, the events are still applied so parameter values stay
    // current. The outputs are cleared before the error is returned.
    if (! audioBuffers.bind (process))
    {
        uint32_t next = 0;
        applyInputEvents (process.in_events, 0, next, std::numeric_limits<uint32_t>::max());
        ClapAudioBuffers::clearOutputs (process);
        return CLAP_PROCESS_ERROR;
    }

    // A state restore on the main thread holds the processor's callback lock: in real time the
    // block is then silent rather than waiting for it; rendering offline it waits, so that the
    // render holds what the restored sound plays.
    std::optional<juce::ScopedLock> waited;
    std::optional<juce::ScopedTryLock> tried;

    if (offline)
        waited.emplace (processor->getCallbackLock());
    else
        tried.emplace (processor->getCallbackLock());

    // tried is engaged whenever waited is not, so it is never read empty. A suspended processor
    // renders silence the same way as a missed lock.
    const auto canProcess = (waited.has_value() || tried->isLocked()) && ! processor->isSuspended();

    // Parameter changes take effect at their sample: the block is rendered in slices that end
    // where the next event is due, but no earlier than minimumSliceFrames after they start.
    uint32_t next = 0;
    uint32_t position = 0;

    // With 512 frames, one event at time 100 and minimumSliceFrames at most 100, the first slice
    // is 0 to 100. The second applies the event at 100 and runs to 512, since no event follows.
    while (position < numFrames)
    {
        // from is taken by value before next is reset, so passing next twice continues where the
        // previous slice stopped.
        applyInputEvents (process.in_events, next, next, position);

        auto end = numFrames;

        if (process.in_events != nullptr && process.in_events->get != nullptr && next < process.in_events->size (process.in_events))
            if (const auto* event = process.in_events->get (process.in_events, next))
                end = juce::jlimit (position + 1, numFrames, juce::jmax (event->time, position + minimumSliceFrames));

        if (canProcess)
        {
            // The buffer is cleared for every slice; no host MIDI is passed to the processor.
            midi.clear();
            // The play head reports the position at the slice's first sample.
            playHead.setBlockOffset ((juce::int64) position);
            processor->processBlock (audioBuffers.slice (position, end - position), midi);
        }
        else
        {
            // Without the lock, or while suspended, each slice is silenced instead of rendered.
            audioBuffers.clear (position, end - position);
        }

        position = end;
    }

    // Applies events at or past the block end, and with zero frames all of them.
    applyInputEvents (process.in_events, next, next, std::numeric_limits<uint32_t>::max());

    // An empty call still runs the processor's control steps, after its events: IR swaps,
    // hand-overs of new convolvers and reset requests go on while a host sends only empty blocks.
    if (numFrames == 0 && canProcess)
    {
        midi.clear();
        playHead.setBlockOffset (0);
        processor->processBlock (audioBuffers.slice (0, 0), midi);
    }

    // Reports a tail change from this call, whatever thread caused it.
    tellHostOfTailChange();

    // An offline render that went on without a load is told through the host's log, from the
    // main thread.
    if (lateWork != nullptr && hostLog != nullptr && lateWork->hasLateWorkReport())
        requestHostCallback();

    return CLAP_PROCESS_CONTINUE;
}

void ClapPluginInstance::tellHostOfTailChange()
{
    // The tail follows the parameters, the IRs and state loads: the host hears of a new one from
    // the call in which it took effect, whatever thread changed it.
    if (hostTail == nullptr || hostTail->changed == nullptr)
        return;

    const auto now = tail();

    // Compared with the last reported value, so the host hears once per change.
    if (now != reportedTail)
    {
        reportedTail = now;
        hostTail->changed (&host);
    }
}

//==============================================================================
uint32_t ClapPluginInstance::audioPortCount (bool isInput) const
{
    if (processor == nullptr)
        return 0;

    // There is always one output port; an input port exists only when the current layout has
    // inputs.
    return isInput ? (layouts[(size_t) currentLayout].inputs > 0 ? 1u : 0u) : 1u;
}

bool ClapPluginInstance::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (processor == nullptr || index >= audioPortCount (isInput))
        return false;

    const auto& layout = layouts[(size_t) currentLayout];
    const auto channels = isInput ? layout.inputs : layout.outputs;
    const auto* bus = processor->getBus (isInput, 0);

    info = {};
    info.id = 0;
    (bus != nullptr ? bus->getName() : juce::String (isInput ? "Input" : "Output")).copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) channels;
    info.port_type = portType (channels);
    // 0 pairs the port with the output port of the same id, and only when channel counts match;
    // otherwise no in-place pair.
    info.in_place_pair = layout.inputs > 0 && layout.inputs == layout.outputs ? 0 : CLAP_INVALID_ID;
    return true;
}

uint32_t ClapPluginInstance::audioPortsConfigCount() const
{
    return (uint32_t) layouts.size();
}

bool ClapPluginInstance::audioPortsConfigInfo (uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index >= layouts.size())
        return false;

    const auto& layout = layouts[index];

    config = {};
    // The id is the index into layouts, which is what selectAudioPortsConfig takes.
    config.id = index;
    layoutName (layout.inputs, layout.outputs).copyToUTF8 (config.name, sizeof (config.name));
    config.input_port_count = layout.inputs > 0 ? 1 : 0;
    config.output_port_count = 1;
    config.has_main_input = layout.inputs > 0;
    config.main_input_channel_count = (uint32_t) layout.inputs;
    config.main_input_port_type = portType (layout.inputs);
    config.has_main_output = true;
    config.main_output_channel_count = (uint32_t) layout.outputs;
    config.main_output_port_type = portType (layout.outputs);
    return true;
}

bool ClapPluginInstance::selectAudioPortsConfig (clap_id configId)
{
    // Refused while active, because the buffers were sized for the current layout at activation.
    if (processor == nullptr || active || configId >= layouts.size())
        return false;

    const auto& wanted = layouts[configId];
    auto layout = processor->getBusesLayout();

    if (wanted.inputs > 0)
        layout.inputBuses.getReference (0) = channelSet (wanted.inputs);

    layout.outputBuses.getReference (0) = channelSet (wanted.outputs);

    // A refused layout leaves currentLayout unchanged.
    if (! processor->setBusesLayout (layout))
        return false;

    currentLayout = (int) configId;
    return true;
}

//==============================================================================
bool ClapPluginInstance::saveState (const clap_ostream_t& stream)
{
    if (processor == nullptr || ! checkMainThread ("state.save"))
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // The full state is written; a partial write makes the save fail.
    return ClapStateStreams::writeAll (stream, data);
}

bool ClapPluginInstance::loadState (const clap_istream_t& stream)
{
    if (processor == nullptr || ! checkMainThread ("state.load"))
        return false;

    juce::MemoryBlock data;

    // The size limit holds because the processor's restore calls take an int length.
    if (! ClapStateStreams::readAll (stream, data) || data.getSize() > (size_t) std::numeric_limits<int>::max())
    {
        log (CLAP_LOG_ERROR, "the host's state stream could not be read");
        return false;
    }

    // Values are snapshotted before the load so that only parameters it actually changed are
    // reported.
    std::vector<float> before ((size_t) parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
        before[(size_t) i] = parameters.getParameter (i).getValue();

    {
        // A load is not automation: the host hears of new values through a rescan, not events.
        const ClapParameterEvents::ScopedHostChange hostChange;

        // A processor that can tell refuses what is no state of its own (an empty stream, another
        // plug-in's bytes, damage) and keeps its state; the host then hears that the load failed.
        if (auto* restoring = dynamic_cast<StateRestoring*> (processor.get()))
        {
            // A refusal returns before any listener message, and the scope's end restores normal
            // change handling.
            if (! restoring->restoreState (data.getData(), (int) data.getSize()))
            {
                log (CLAP_LOG_WARNING, "the host's state is no state of this plug-in; nothing was changed");
                return false;
            }
        }
        else
        {
            processor->setStateInformation (data.getData(), (int) data.getSize());
        }

        // Inside the host-change scope these messages reach listeners without being marked as
        // outgoing events.
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto& parameter = parameters.getParameter (i);

            if (parameter.getValue() != before[(size_t) i])
                parameter.sendValueChangedMessageToListeners (parameter.getValue());
        }
    }

    auto changed = false;

    for (int i = 0; i < parameters.size(); ++i)
        changed = changed || parameters.getParameter (i).getValue() != before[(size_t) i];

    // The host rereads values once, and only when at least one parameter changed.
    if (changed && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
uint32_t ClapPluginInstance::latency() const
{
    // A negative latency is reported as 0.
    return processor != nullptr ? (uint32_t) juce::jmax (0, processor->getLatencySamples()) : 0;
}

uint32_t ClapPluginInstance::tail() const
{
    if (processor == nullptr)
        return 0;

    const auto seconds = processor->getTailLengthSeconds();
    // While active the host's rate is used; otherwise the processor's rate, or 44100 if it has
    // none yet.
    const auto rate = active ? sampleRate : processor->getSampleRate() > 0.0 ? processor->getSampleRate() : 44100.0;

    if (std::isnan (seconds) || seconds <= 0.0)
        return 0;

    // 1.5 s at 48000 Hz gives 72000 samples, and 0.00001 s gives 0.48, rounded up to 1. An
    // infinite tail reaches the cap of INT32_MAX.
    const auto samples = std::ceil (seconds * rate);
    return samples >= (double) std::numeric_limits<int32_t>::max() ? (uint32_t) std::numeric_limits<int32_t>::max()
                                                                   : (uint32_t) samples;
}

bool ClapPluginInstance::setRenderMode (clap_plugin_render_mode mode)
{
    // Unknown modes are refused.
    if (processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
        return false;

    // While active, process() takes the new mode at its next call; until then, here.
    renderOffline.store (mode == CLAP_RENDER_OFFLINE, std::memory_order_release);

    // While inactive no process call reads the atomic, so the processor is switched directly.
    if (! active)
        processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);

    return true;
}

//==============================================================================
bool ClapPluginInstance::guiIsApiSupported (const char* api, bool isFloating) const
{
    // Only an embedded X11 editor is offered, and only if the processor has an editor.
    return processor != nullptr && processor->hasEditor() && api != nullptr
           && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

bool ClapPluginInstance::guiCreate (const char* api, bool isFloating)
{
    if (! guiIsApiSupported (api, isFloating) || ! checkMainThread ("gui.create"))
        return false;

    // The editor host is built once and reused across create and destroy. Its resize callback
    // reports false when the host lacks the GUI extension or refuses the size.
    if (editorHost == nullptr)
        editorHost = std::make_unique<ClapEditorHost> (*processor, [this] (int width, int height)
        {
            return hostGui != nullptr && hostGui->request_resize != nullptr
                   && hostGui->request_resize (&host, (uint32_t) width, (uint32_t) height);
        });

    if (! editorHost->create())
        return false;

    // The editor's events come through the message loop: its timer runs at full rate again.
    quietMs = 0;
    askForTimerPeriod (messageTimerPeriodMs);
    return true;
}

void ClapPluginInstance::guiDestroy()
{
    // The editor host object stays for a later guiCreate.
    if (editorHost != nullptr)
        editorHost->destroy();
}

bool ClapPluginInstance::guiSetParent (const clap_window_t* window)
{
    // Only an X11 parent from an existing editor host is accepted.
    if (editorHost == nullptr || window == nullptr || window->api == nullptr
        || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0)
        return false;

    return editorHost->setParent (window->x11);
}

} // namespace vesk::clap
