#include "plugin/clap/ChunkedStream.h"
#include "plugin/clap/ClapEventQueue.h"
#include "plugin/clap/ClapPluginInstance.h"
#include "plugin/clap/ClapProcessCall.h"
#include "plugin/clap/FakeClapHost.h"
#include "processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

// The CLAP client over the product's processor, rendering while a load of IR 1 is held at its
// start: the render mode a block runs in is the one the call began with, a held load holds an
// offline render once (not every slice, not every call), a state load on the main thread does not
// wait behind it, and an offline render that goes on without a load tells the host's log.

namespace vesk::test
{
namespace
{
const char* const features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

clap_plugin_descriptor_t productDescriptor()
{
    clap_plugin_descriptor_t d {};
    d.clap_version = veskClapVersion;
    d.id = "test.offline-render";
    d.name = "Vesk Convolver 2";
    d.features = const_cast<const char**> (features);
    return d;
}

/** Forwards a queue's events and calls a hook when the client asks for one of them, which it
    does in the middle of its process call, between the slices it renders. */
struct HookedEvents
{
    HookedEvents (const ClapEventQueue& q, uint32_t askedIndex, std::function<void()> onAsked)
        : queue (q), hookIndex (askedIndex), hook (std::move (onAsked))
    {
        events.ctx = this;
        events.size = [] (const clap_input_events_t* e) { return static_cast<const HookedEvents*> (e->ctx)->queue.input()->size (static_cast<const HookedEvents*> (e->ctx)->queue.input()); };
        events.get = [] (const clap_input_events_t* e, uint32_t index)
        {
            auto* self = static_cast<HookedEvents*> (const_cast<void*> (e->ctx));

            if (index == self->hookIndex && self->hook != nullptr)
                std::exchange (self->hook, nullptr)();

            return self->queue.input()->get (self->queue.input(), index);
        };
    }

    const ClapEventQueue& queue;
    uint32_t hookIndex;
    std::function<void()> hook;
    clap_input_events_t events {};
};

class ClapOfflineRender : public ::testing::Test
{
public:
    ClapOfflineRender()
    {
        auto* instance = new clap::ClapPluginInstance (descriptor, *host.get(),
                                                       [] { return std::make_unique<VeskConvolver2AudioProcessor>(); });
        plugin = instance->getClapPlugin();
        EXPECT_TRUE (plugin->init (plugin));
        processor = dynamic_cast<VeskConvolver2AudioProcessor*> (instance->getProcessor());
    }

    ~ClapOfflineRender() override
    {
        if (plugin != nullptr)
        {
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }
    }

    const clap_plugin_render_t& render() const
    {
        return *static_cast<const clap_plugin_render_t*> (plugin->get_extension (plugin, CLAP_EXT_RENDER));
    }

    /** Activates in stereo and restores a sound on IR 1 whose build stays held. */
    void startWithAHeldBuild (const juce::File& folder)
    {
        const auto& configs = *static_cast<const clap_plugin_audio_ports_config_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG));

        for (uint32_t i = 0; i < configs.count (plugin); ++i)
        {
            clap_audio_ports_config_t config {};

            if (configs.get (plugin, i, &config) && config.main_input_channel_count == 2 && config.main_output_channel_count == 2)
                configs.select (plugin, config.id);
        }

        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 512));
        ASSERT_TRUE (plugin->start_processing (plugin));

        auto ir = makeNoise (2, 4800, 3);
        processor->setIrPath (0, writeWavFile (folder.getChildFile ("Room.wav"), ir, 48000.0).getFullPathName());
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    /** One process call of 512 frames with the given input events. */
    clap_process_status processBlock (const clap_input_events_t* in)
    {
        std::vector<float> left (512, 0.1f), right (512, 0.1f), outLeft (512), outRight (512);
        float* inputs[] { left.data(), right.data() };
        float* outputs[] { outLeft.data(), outRight.data() };
        clap_audio_buffer_t inputBuffer { inputs, nullptr, 2, 0, 0 };
        clap_audio_buffer_t outputBuffer { outputs, nullptr, 2, 0, 0 };
        ClapEventQueue out;
        const auto call = makeProcessCall (512, &inputBuffer, &outputBuffer, in, out.output());
        return host.callProcess (*plugin, call);
    }

    FakeClapHost host;
    const clap_plugin_descriptor_t descriptor = productDescriptor();
    const clap_plugin_t* plugin = nullptr;
    VeskConvolver2AudioProcessor* processor = nullptr;
};
} // namespace

// The host switches to offline rendering while a block runs (between its slices): the block goes
// on in real time and does not wait for the held build; the next call renders offline and waits.
TEST_F (ClapOfflineRender, aModeSwitchDuringABlockDoesNotMakeThatBlockWait)
{
    ScopedTempFolder temp;
    ASSERT_NE (processor, nullptr);
    processor->offlineWaits.boundMs = 200;
    HeldBuild held (*processor);
    startWithAHeldBuild (temp.get());

    // Two events cut the call into slices; asking for the second switches the mode.
    ClapEventQueue events;
    const auto id = clap::ClapParameterTable::idForParameterId (processor->slotParameters[VeskConvolver2AudioProcessor::outputRow][1]->getParameterID());
    events.addParamValue (id, 0, 0.5);
    events.addParamValue (id, 256, 0.6);
    HookedEvents switching (events, 1, [this] { EXPECT_TRUE (render().set (plugin, CLAP_RENDER_OFFLINE)); });

    EXPECT_NE (processBlock (&switching.events), CLAP_PROCESS_ERROR);
    EXPECT_EQ (processor->offlineWaits.getTotalWaitedMs(), 0.0) << "the block in which the mode changed waited";

    EXPECT_NE (processBlock (nullptr), CLAP_PROCESS_ERROR);
    EXPECT_GT (processor->offlineWaits.getTotalWaitedMs(), 0.0) << "the next block did not render offline";
    held.release();
}

// A load that holds an offline render past its bound: the render goes on, and the host's log hears
// of it once, as a warning naming the slot.
TEST_F (ClapOfflineRender, aLoadGivenUpIsToldInTheHostsLogOnce)
{
    ScopedTempFolder temp;
    ASSERT_NE (processor, nullptr);
    processor->offlineWaits.boundMs = 100;
    HeldBuild held (*processor);
    EXPECT_TRUE (render().set (plugin, CLAP_RENDER_OFFLINE));
    startWithAHeldBuild (temp.get());

    const auto warnings = [this]
    {
        std::vector<std::string> found;

        for (const auto& [severity, text] : host.messages)
            if (severity == CLAP_LOG_WARNING && text.find ("IR 1") != std::string::npos)
                found.push_back (text);

        return found;
    };

    EXPECT_NE (processBlock (nullptr), CLAP_PROCESS_ERROR);
    const auto waited = processor->offlineWaits.getTotalWaitedMs();
    EXPECT_GE (waited, 100.0);
    host.fireTimers (*plugin);
    EXPECT_EQ (warnings().size(), 1u);

    for (int b = 0; b < 4; ++b)
        EXPECT_NE (processBlock (nullptr), CLAP_PROCESS_ERROR);

    host.fireTimers (*plugin);
    EXPECT_EQ (processor->offlineWaits.getTotalWaitedMs(), waited);
    EXPECT_EQ (warnings().size(), 1u);
    held.release();
}

// Offline, a call cut into slices by automation runs each slice as a block: a held load holds the
// first slice for its bound, and neither the call's later slices nor later calls wait for it again.
TEST_F (ClapOfflineRender, aHeldLoadHoldsOnlyTheFirstSliceOfAnOfflineRender)
{
    ScopedTempFolder temp;
    ASSERT_NE (processor, nullptr);
    constexpr double boundMs = 300.0;
    processor->offlineWaits.boundMs = (int) boundMs;
    HeldBuild held (*processor);
    EXPECT_TRUE (render().set (plugin, CLAP_RENDER_OFFLINE));
    startWithAHeldBuild (temp.get());

    // Four events cut each call into four slices.
    ClapEventQueue events;
    const auto id = clap::ClapParameterTable::idForParameterId (processor->slotParameters[VeskConvolver2AudioProcessor::outputRow][1]->getParameterID());

    for (const uint32_t time : { 0u, 128u, 256u, 384u })
        events.addParamValue (id, time, 0.5 + time / 4096.0);

    EXPECT_NE (processBlock (events.input()), CLAP_PROCESS_ERROR);
    const auto waited = processor->offlineWaits.getTotalWaitedMs();
    EXPECT_GE (waited, boundMs);
    EXPECT_LT (waited, 2.0 * boundMs) << "a later slice of the call waited for the same load";
    EXPECT_TRUE (processor->offlineWaits.hasGivenUp (0));

    for (int call = 0; call < 3; ++call)
        EXPECT_NE (processBlock (events.input()), CLAP_PROCESS_ERROR);

    EXPECT_EQ (processor->offlineWaits.getTotalWaitedMs(), waited) << "a later call waited for the same load";
    held.release();
}

// The host loads a state on its main thread while an offline call in the audio thread waits for a
// held load, holding the callback lock: the state load returns while the build is still held, and
// the call's wait never ran out its bound (which would have meant the load waited behind it).
TEST_F (ClapOfflineRender, aStateLoadDoesNotWaitBehindAnOfflineCall)
{
    ScopedTempFolder temp;
    ASSERT_NE (processor, nullptr);
    processor->offlineWaits.boundMs = 5000;
    HeldBuild held (*processor);
    EXPECT_TRUE (render().set (plugin, CLAP_RENDER_OFFLINE));
    startWithAHeldBuild (temp.get());

    const auto& state = *static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ChunkedStream saved (1 << 16, 1);
    ASSERT_TRUE (state.save (plugin, saved.output()));

    std::atomic<bool> rendering { true };
    std::thread audio ([&]
    {
        while (rendering.load())
            processBlock (nullptr);
    });

    // Until a call holds the callback lock: it is under way, waiting for the held build.
    auto& lock = processor->getCallbackLock();

    while (lock.tryEnter())
    {
        lock.exit();
        std::this_thread::yield();
    }

    const auto loaded = state.load (plugin, saved.input());
    const auto heldWhenItReturned = ! held.released->wait (0);

    held.release();
    rendering = false;
    audio.join();

    EXPECT_TRUE (loaded);
    EXPECT_TRUE (heldWhenItReturned);
    EXPECT_FALSE (processor->offlineWaits.hasGivenUp (0)) << "the state load waited until the call gave the load up";
}
} // namespace vesk::test
