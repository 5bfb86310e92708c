/*
 * Checks that the client's process call makes no heap allocation once warmed up, while it carries
 * parameter events, a playing transport and changes going out to the host. One block runs outside
 * the trap, then main-thread edits and a new tail are made, and fifty trapped blocks must report
 * them without allocating. A counting output list takes the host's place, so pushing events adds
 * no allocations of its own.
 */
#include "support/AllocationTrap.h"
#include "plugin/clap/ClapProcessCall.h"
#include "plugin/clap/ClapClientFixture.h"

namespace vesk::test
{
namespace
{
    using ClapRealtime = ClapClientFixture;

    /** An output list that keeps a count only, so that the host side does not allocate. */
    struct CountingOutput
    {
        CountingOutput()
        {
            // The C callback finds this object through ctx, so a copy of the list would still
            // count into the original.
            list.ctx = this;
            list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t*)
            {
                // Accepts every event and only counts it, so nothing grows on push.
                ++static_cast<CountingOutput*> (l->ctx)->pushed;
                return true;
            };
        }

        clap_output_events_t list {};
        int pushed = 0;
    };
} // namespace

TEST_F (ClapRealtime, processingWithEventsTransportAndOutgoingChangesDoesNotAllocate)
{
    if (! AllocationTrap::isAvailable())
        GTEST_SKIP() << "sanitizer build: no allocation trap";

    activate (1, 2, 48000.0, 512);

    ClapEventQueue in;
    // Gain events at 0, 37, … 481, fourteen in all, each valued at its time's fraction of the
    // block, cut the call into many slices.
    for (uint32_t time = 0; time < 512; time += 37)
        in.addParamValue (idOf (processor().gain()), time, time / 512.0);
    in.addParamValue (idOf (processor().mode()), 100, 2.0);

    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;

    std::vector<float> input (512, 0.25f), left (512), right (512);
    float* inputs[] { input.data() };
    float* outputs[] { left.data(), right.data() };
    clap_audio_buffer_t inputBuffer { inputs, nullptr, 1, 0, 0 };
    clap_audio_buffer_t outputBuffer { outputs, nullptr, 2, 0, 0 };
    CountingOutput out;

    auto process = makeProcessCall (512, &inputBuffer, &outputBuffer, in.input(), &out.list, &transport);

    host.callProcess (*plugin, process);    // the first block may settle lazily created state

    // What the plug-in changes itself and a new tail go out from inside the trapped blocks.
    processor().enabled().beginChangeGesture();
    processor().enabled().setValueNotifyingHost (0.0f);
    processor().enabled().endChangeGesture();
    processor().setTail (2.0);

    int allocations = 0;
    {
        const AllocationTrap trap;

        for (int block = 0; block < 50; ++block)
            host.callProcess (*plugin, process);

        allocations = trap.count();
    }

    EXPECT_EQ (allocations, 0);
    // Counts every push over all 51 blocks, including the one before the edits were made.
    EXPECT_EQ (out.pushed, 3);
    // The tail set to 2 s is reported once, not once per block.
    EXPECT_EQ (host.tailChanges, 1);
}
} // namespace vesk::test
