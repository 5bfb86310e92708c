/*
 * Builds a CLAP host table whose callbacks find this object through host_data and record what the
 * plug-in asks for in public counters and lists, so tests can check them afterwards. get_extension
 * hands out the extension tables held in the object, and offers timer support only while
 * offerTimers is set. The main thread is the one that constructed the host. The audio thread is
 * whichever thread is inside callProcess, marked by a thread-local flag. Timers the plug-in
 * registers run only when a test calls fireTimers.
 */
#include "plugin/clap/FakeClapHost.h"

#include <algorithm>
#include <cstring>

namespace vesk::test
{
namespace
{
    // Thread-local, so setting it inside callProcess marks only that thread; a call to
    // is_audio_thread from any other thread sees false.
    thread_local bool insideProcess = false;
}

FakeClapHost::FakeClapHost()
    : mainThread (std::this_thread::get_id())
{
    host = {};
    host.clap_version = veskClapVersion;
    // from() casts host_data back to this object, so the object must stay at this address while
    // the plug-in holds the host pointer.
    host.host_data = this;
    host.name = "FakeClapHost";
    host.vendor = "tests";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
    {
        auto& self = from (h);

        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)        return &self.params;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)         return &self.state;
        if (std::strcmp (id, CLAP_EXT_LOG) == 0)           return &self.logger;
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)  return &self.threadCheck;
        if (std::strcmp (id, CLAP_EXT_TAIL) == 0)          return &self.tail;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)       return &self.latency;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)           return &self.gui;
        // With offerTimers false the plug-in sees no timer-support extension.
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return self.offerTimers ? &self.timerSupport : nullptr;
        return nullptr;
    };
    host.request_restart = [] (const clap_host_t* h) { ++from (h).restartRequests; };
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h) { ++from (h).callbackRequests; };

    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) { from (h).rescans.push_back (flags); };
    params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host_t* h) { ++from (h).flushRequests; };

    state.mark_dirty = [] (const clap_host_t*) {};

    logger.log = [] (const clap_host_t* h, clap_log_severity severity, const char* message)
    {
        from (h).messages.emplace_back (severity, message != nullptr ? message : "");
    };

    threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == from (h).mainThread; };
    threadCheck.is_audio_thread = [] (const clap_host_t*) { return isAudioThread(); };

    timerSupport.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& self = from (h);
        *id = self.nextTimerId++;
        self.timers.emplace_back (*id, period);
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
    {
        auto& registered = from (h).timers;
        // Removes only the first entry with that id; an unknown id leaves the list as it was and
        // returns false.
        const auto found = std::find_if (registered.begin(), registered.end(), [id] (auto t) { return t.first == id; });

        if (found == registered.end())
            return false;

        registered.erase (found);
        return true;
    };

    tail.changed = [] (const clap_host_t* h)
    {
        auto& self = from (h);
        ++self.tailChanges;

        // Counts the tail changes reported outside callProcess.
        if (! isAudioThread())
            ++self.tailChangesOffAudioThread;
    };

    latency.changed = [] (const clap_host_t* h) { ++from (h).latencyChanges; };

    gui.resize_hints_changed = [] (const clap_host_t*) {};
    gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        // The request is recorded even when acceptResizeRequests refuses it.
        from (h).resizeRequests.emplace_back (width, height);
        return from (h).acceptResizeRequests;
    };
    gui.request_show = [] (const clap_host_t*) { return false; };
    gui.request_hide = [] (const clap_host_t*) { return false; };
    gui.closed = [] (const clap_host_t*, bool) {};
}

FakeClapHost& FakeClapHost::from (const clap_host_t* h)
{
    return *static_cast<FakeClapHost*> (h->host_data);
}

bool FakeClapHost::isAudioThread()
{
    return insideProcess;
}

clap_process_status FakeClapHost::callProcess (const clap_plugin_t& plugin, const clap_process_t& process)
{
    insideProcess = true;
    const auto status = plugin.process (&plugin, &process);
    insideProcess = false;
    return status;
}

void FakeClapHost::fireTimers (const clap_plugin_t& plugin)
{
    const auto* support = static_cast<const clap_plugin_timer_support_t*> (plugin.get_extension (&plugin, CLAP_EXT_TIMER_SUPPORT));

    // Loops over a copy, so on_timer may register or unregister timers without breaking the loop;
    // timers added during it fire on the next call.
    for (const auto& timer : std::vector<std::pair<clap_id, uint32_t>> (timers))
        support->on_timer (&plugin, timer.first);
}
} // namespace vesk::test
