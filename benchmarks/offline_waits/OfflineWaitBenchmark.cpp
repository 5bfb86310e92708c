// What an offline render and the host's thread wait for a load that never ends (an IR on a share
// that stopped answering, here a load held at its start by the loader's hook), at the code's own
// bound: each offline block in turn, each process call of the CLAP client cut into slices by
// automation, and a state restore on the host's thread while an offline block waits. Wall clock.
// Takes a few bounds' time to run.

#include "support/ProcessorBenchmarkSupport.h"

#include "plugin/clap/ClapPluginInstance.h"
#include "tests/plugin/clap/ClapEventQueue.h"
#include "tests/plugin/clap/ClapProcessCall.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
using Processor = VeskConvolver2AudioProcessor;

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

/** Holds every load of IR 1 at its start until released; released at the latest when it goes. */
struct HeldLoads
{
    explicit HeldLoads (Processor& p)
    {
        p.onLoaderBuildStarting = [released = released] (int slot)
        {
            if (slot == 0)
                while (! released->wait (10) && ! juce::Thread::currentThreadShouldExit()) {}
        };
    }

    ~HeldLoads() { release(); }
    void release() { released->signal(); }

    std::shared_ptr<juce::WaitableEvent> released = std::make_shared<juce::WaitableEvent> (true);
};

juce::MemoryBlock stateNaming (const juce::File& ir)
{
    Processor p;
    p.setIrPath (0, ir.getFullPathName());
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void restore (Processor& p, const juce::MemoryBlock& state) { p.setStateInformation (state.getData(), (int) state.getSize()); }

/** One block of noise, as a client runs it: holding the callback lock. */
void renderBlock (Processor& p)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    const juce::ScopedLock lock (p.getCallbackLock());
    p.processBlock (block, midi);
}

void offlineBlocks (const juce::MemoryBlock& state, int blocks)
{
    Processor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.setNonRealtime (true);
    HeldLoads held (p);
    restore (p, state);

    std::printf ("\nOffline blocks of %d samples, the restore's load held:\n\n| block | wall ms |\n|---|---|\n", blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        const auto start = milliseconds();
        renderBlock (p);
        std::printf ("| %d | %.1f |\n", b + 1, milliseconds() - start);
        std::fflush (stdout);
    }

    held.release();
    p.releaseResources();
}

void restoreDuringAnOfflineBlock (const juce::MemoryBlock& state, const juce::MemoryBlock& other)
{
    Processor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.setNonRealtime (true);
    HeldLoads held (p);
    restore (p, state);

    std::atomic<bool> rendering { true };
    std::thread audio ([&]
    {
        while (rendering.load())
            renderBlock (p);
    });

    // Until a block holds the callback lock, waiting for the held load.
    auto& lock = p.getCallbackLock();

    while (lock.tryEnter())
    {
        lock.exit();
        std::this_thread::yield();
    }

    const auto start = milliseconds();
    restore (p, other);
    const auto restoreMs = milliseconds() - start;

    held.release();
    rendering = false;
    audio.join();
    p.releaseResources();

    std::printf ("\nA state restore on the host's thread while an offline block waits for a held load: %.1f ms\n", restoreMs);
}

struct MinimalHost
{
    MinimalHost()
    {
        host.clap_version = veskClapVersion;
        host.name = "offline-wait benchmark";
        host.vendor = "";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t*) {};
    }

    clap_host_t host {};
};

void clapCalls (const juce::MemoryBlock& state, int calls, int slicesPerCall)
{
    MinimalHost host;
    const char* const features[] { nullptr };
    clap_plugin_descriptor_t descriptor {};
    descriptor.clap_version = veskClapVersion;
    descriptor.id = "benchmark";
    descriptor.name = "benchmark";
    descriptor.features = const_cast<const char**> (features);

    auto* instance = new vesk::clap::ClapPluginInstance (descriptor, host.host, []
    {
        return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    });
    const auto* plugin = instance->getClapPlugin();
    const auto* render = plugin->init (plugin) ? static_cast<const clap_plugin_render_t*> (plugin->get_extension (plugin, CLAP_EXT_RENDER))
                                               : nullptr;

    if (render == nullptr || ! render->set (plugin, CLAP_RENDER_OFFLINE) || ! plugin->activate (plugin, sampleRate, 1, blockSize)
        || ! plugin->start_processing (plugin))
    {
        std::fprintf (stderr, "the CLAP instance did not start\n");
        std::exit (1);
    }

    auto& processor = dynamic_cast<Processor&> (*instance->getProcessor());
    auto held = std::make_unique<HeldLoads> (processor);
    restore (processor, state);

    // Automation of "Output 2" cuts each call into slices.
    const auto* params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    clap_id outputId = CLAP_INVALID_ID;

    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info_t info {};

        if (params->get_info (plugin, i, &info) && std::strcmp (info.name, "Output 2") == 0)
            outputId = info.id;
    }

    vesk::test::ClapEventQueue events, out;

    for (int s = 0; s < slicesPerCall; ++s)
        events.addParamValue (outputId, (uint32_t) (s * blockSize / slicesPerCall), 0.5 + 0.01 * s);

    std::vector<float> left (blockSize, 0.1f), right (blockSize, 0.1f);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };

    std::printf ("\nThe CLAP client rendering offline, calls of %d samples in %d slices, the restore's load held:\n\n"
                 "| call | wall ms |\n|---|---|\n", blockSize, slicesPerCall);

    for (int c = 0; c < calls; ++c)
    {
        const auto process = vesk::test::makeProcessCall ((uint32_t) blockSize, &buffer, &buffer, events.input(), out.output());
        const auto start = milliseconds();
        plugin->process (plugin, &process);
        std::printf ("| %d | %.1f |\n", c + 1, milliseconds() - start);
        std::fflush (stdout);
        out.clear();
    }

    held->release();
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::createTempFile ("vesk-offline-wait-benchmark");
    folder.createDirectory();
    const auto state = stateNaming (vesk::benchmark::writeDecayingNoiseIr (folder, "a.wav", 1.0, sampleRate, 1));
    const auto other = stateNaming (vesk::benchmark::writeDecayingNoiseIr (folder, "b.wav", 1.0, sampleRate, 2));

    std::printf ("One processor at 48 kHz, a 1 s stereo IR in IR 1 whose load is held at its start for good.\n");
    offlineBlocks (state, 3);
    clapCalls (state, 2, 2);
    restoreDuringAnOfflineBlock (state, other);

    folder.deleteRecursively();
    return 0;
}
