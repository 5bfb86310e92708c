#include "plugin/clap/ChunkedStream.h"
#include "plugin/clap/ClapClientFixture.h"
#include "processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// The CLAP client over the product's processor, rendering while a load of IR 1 is held at its
// start: the render mode a block runs in is the one the call began with, a held load holds an
// offline render once (not every slice, not every call), a state load on the main thread does not
// wait behind it, and an offline render that goes on without a load tells the host's log.

namespace vesk::test
{
namespace
{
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

class ClapOfflineRender : public ClapClientFixture
{
public:
    ClapOfflineRender()
        : ClapClientFixture ([] { return std::make_unique<VeskConvolver2AudioProcessor>(); }, "test.offline-render", "Vesk Convolver 2"),
          product (dynamic_cast<VeskConvolver2AudioProcessor*> (instanceProcessor()))
    {
    }

    ~ClapOfflineRender() override
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }

    const clap_plugin_render_t& render() const { return extension<clap_plugin_render_t> (CLAP_EXT_RENDER); }

    enum class Rendering { realtime, offline };

    /** Bounds an offline block's wait for a load, holds IR 1's builds, and starts rendering as
        told: activated in stereo, with a sound on IR 1 restored whose build stays held. */
    void startWithAHeldBuild (int boundMs, Rendering rendering)
    {
        ASSERT_NE (product, nullptr);
        product->offlineWaits.boundMs = boundMs;
        held.emplace (*product);

        if (rendering == Rendering::offline)
        {
            EXPECT_TRUE (render().set (plugin, CLAP_RENDER_OFFLINE));
        }

        ASSERT_NO_FATAL_FAILURE (activate (2, 2));
        auto ir = makeNoise (2, 4800, 3);
        product->setIrPath (0, writeWavFile (temp.get().getChildFile ("Room.wav"), ir, 48000.0).getFullPathName());
        juce::MemoryBlock state;
        product->getStateInformation (state);
        product->setStateInformation (state.getData(), (int) state.getSize());
    }

    /** One process call of 512 frames in stereo with the given input events. */
    clap_process_status processBlock (const clap_input_events_t* in)
    {
        std::vector<std::vector<float>> inputs (2, std::vector<float> (512, 0.1f)), outputs (2, std::vector<float> (512));
        ClapEventQueue out;
        return ClapClientFixture::processBlock (inputs, outputs, in, out);
    }

    ScopedTempFolder temp;
    VeskConvolver2AudioProcessor* const product;
    std::optional<HeldBuild> held;
};
} // namespace

// The host switches to offline rendering while a block runs (between its slices): the block goes
// on in real time and does not wait for the held build; the next call renders offline and waits.
TEST_F (ClapOfflineRender, aModeSwitchDuringABlockDoesNotMakeThatBlockWait)
{
    ASSERT_NO_FATAL_FAILURE (startWithAHeldBuild (200, Rendering::realtime));

    // Two events cut the call into slices; asking for the second switches the mode.
    ClapEventQueue events;
    const auto id = idOf (*product->slotParameters[VeskConvolver2AudioProcessor::outputRow][1]);
    events.addParamValue (id, 0, 0.5);
    events.addParamValue (id, 256, 0.6);
    HookedEvents switching (events, 1, [this] { EXPECT_TRUE (render().set (plugin, CLAP_RENDER_OFFLINE)); });

    EXPECT_NE (processBlock (&switching.events), CLAP_PROCESS_ERROR);
    EXPECT_EQ (product->offlineWaits.getTotalWaitedMs(), 0.0) << "the block in which the mode changed waited";

    EXPECT_NE (processBlock (nullptr), CLAP_PROCESS_ERROR);
    EXPECT_GT (product->offlineWaits.getTotalWaitedMs(), 0.0) << "the next block did not render offline";
    held->release();
}

// A load that holds an offline render past its bound: the render goes on, and the host's log hears
// of it once, as a warning naming the slot.
TEST_F (ClapOfflineRender, aLoadGivenUpIsToldInTheHostsLogOnce)
{
    ASSERT_NO_FATAL_FAILURE (startWithAHeldBuild (100, Rendering::offline));

    const auto warnings = [this]
    {
        std::vector<std::string> found;

        for (const auto& [severity, text] : host.messages)
            if (severity == CLAP_LOG_WARNING && text.find ("IR 1") != std::string::npos)
                found.push_back (text);

        return found;
    };

    EXPECT_NE (processBlock (nullptr), CLAP_PROCESS_ERROR);
    const auto waited = product->offlineWaits.getTotalWaitedMs();
    EXPECT_GE (waited, 100.0);
    host.fireTimers (*plugin);
    EXPECT_EQ (warnings().size(), 1u);

    for (int b = 0; b < 4; ++b)
        EXPECT_NE (processBlock (nullptr), CLAP_PROCESS_ERROR);

    host.fireTimers (*plugin);
    EXPECT_EQ (product->offlineWaits.getTotalWaitedMs(), waited);
    EXPECT_EQ (warnings().size(), 1u);
    held->release();
}

// Offline, a call cut into slices by automation runs each slice as a block: a held load holds the
// first slice for its bound, and neither the call's later slices nor later calls wait for it again.
TEST_F (ClapOfflineRender, aHeldLoadHoldsOnlyTheFirstSliceOfAnOfflineRender)
{
    constexpr int boundMs = 300;
    ASSERT_NO_FATAL_FAILURE (startWithAHeldBuild (boundMs, Rendering::offline));

    // Four events cut each call into four slices. The client asks for the third event once the
    // first slice has rendered (it ends the second): what the first slice waited is noted there.
    ClapEventQueue events;
    const auto id = idOf (*product->slotParameters[VeskConvolver2AudioProcessor::outputRow][1]);

    for (const uint32_t time : { 0u, 128u, 256u, 384u })
        events.addParamValue (id, time, 0.5 + time / 4096.0);

    std::optional<double> waitedInTheFirstSlice;
    auto gaveUpInTheFirstSlice = false;
    HookedEvents afterTheFirstSlice (events, 2, [&]
    {
        waitedInTheFirstSlice = product->offlineWaits.getTotalWaitedMs();
        gaveUpInTheFirstSlice = product->offlineWaits.hasGivenUp (0);
    });

    EXPECT_NE (processBlock (&afterTheFirstSlice.events), CLAP_PROCESS_ERROR);
    const auto waited = product->offlineWaits.getTotalWaitedMs();
    ASSERT_TRUE (waitedInTheFirstSlice.has_value()) << "the client never asked for the third event";
    EXPECT_GE (*waitedInTheFirstSlice, (double) boundMs);
    EXPECT_TRUE (gaveUpInTheFirstSlice);
    EXPECT_EQ (waited, *waitedInTheFirstSlice) << "a later slice of the call waited for the same load";
    EXPECT_TRUE (product->offlineWaits.hasGivenUp (0));

    for (int call = 0; call < 3; ++call)
        EXPECT_NE (processBlock (events.input()), CLAP_PROCESS_ERROR);

    EXPECT_EQ (product->offlineWaits.getTotalWaitedMs(), waited) << "a later call waited for the same load";
    held->release();
}

// The host loads a state on its main thread while an offline call in the audio thread waits for a
// held load, holding the callback lock: the state load returns while the build is still held, and
// the call's wait never ran out its bound (which would have meant the load waited behind it).
TEST_F (ClapOfflineRender, aStateLoadDoesNotWaitBehindAnOfflineCall)
{
    ASSERT_NO_FATAL_FAILURE (startWithAHeldBuild (5000, Rendering::offline));

    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    ChunkedStream saved (1 << 16, 1);
    ASSERT_TRUE (state.save (plugin, saved.output()));

    // The build is held once the slot's loader has come to it, which a loaded machine may let it
    // do only after a while; until then the check after the state load would mean nothing.
    ASSERT_TRUE (vesk::test::eventually ([this] { return held->isHolding(); }, 120000)) << "the slot's loader never came to the build";

    // Returns once a call is under way, waiting for the held build.
    RenderingThread audio (product->getCallbackLock(), [this] { processBlock (nullptr); });
    ASSERT_TRUE (audio.started()) << "no call took the callback lock";

    const auto loaded = state.load (plugin, saved.input());
    const auto heldWhenItReturned = held->isHolding();

    held->release();
    audio.stop();

    EXPECT_TRUE (loaded);
    EXPECT_TRUE (heldWhenItReturned) << "the state load returned only once the load was no longer held";
    EXPECT_FALSE (product->offlineWaits.hasGivenUp (0)) << "the state load waited until the call gave the load up";
}
} // namespace vesk::test
