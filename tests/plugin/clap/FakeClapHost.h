#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::test
{
/** A host double that records what the plug-in asks of it.

    Its main thread is the thread that built it; its audio thread is whichever thread is inside
    process(), which callProcess() marks. It offers params, state, log, thread-check,
    timer-support, tail, latency and gui.
*/
class FakeClapHost
{
public:
    FakeClapHost();

    const clap_host_t* get() const noexcept { return &host; }

    /** Calls the plug-in's process() as the audio thread. */
    clap_process_status callProcess (const clap_plugin_t& plugin, const clap_process_t& process);

    /** Fires every registered timer, as the host's main loop would. */
    void fireTimers (const clap_plugin_t& plugin);

    std::thread::id mainThread;
    std::vector<uint32_t> rescans;                       // flags of params.rescan calls
    std::atomic<int> flushRequests { 0 };
    std::atomic<int> callbackRequests { 0 };
    std::atomic<int> restartRequests { 0 };
    int tailChanges = 0;
    int tailChangesOffAudioThread = 0;
    int latencyChanges = 0;
    std::vector<std::pair<clap_log_severity, std::string>> messages;
    std::vector<std::pair<clap_id, uint32_t>> timers;    // id, period
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    bool acceptResizeRequests = true;                    // the answer to gui.request_resize
    bool offerTimers = true;

private:
    static FakeClapHost& from (const clap_host_t* host);
    static bool isAudioThread();

    clap_host_t host;
    clap_host_params_t params;
    clap_host_state_t state;
    clap_host_log_t logger;
    clap_host_thread_check_t threadCheck;
    clap_host_timer_support_t timerSupport;
    clap_host_tail_t tail;
    clap_host_latency_t latency;
    clap_host_gui_t gui;
    clap_id nextTimerId = 7;
};
} // namespace vesk::test
