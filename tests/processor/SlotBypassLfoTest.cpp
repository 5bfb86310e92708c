#include "ProcessorTestHelpers.h"

#include "support/TestHelpers.h"

#include <cmath>

using vesk::test::setNormalised;

// A bypassed slot keeps its EQ running on silence, driven by its LFOs. After a preparation for
// larger blocks has replaced the LFO signal buffers, the EQ must read this block's signals, not
// the buffers it was pointed at before the bypass (AddressSanitizer reports that read).
TEST (SlotBypass, theEqOfABypassedSlotFollowsTheLfoSignalsOfANewPreparation)
{
    VeskConvolver2AudioProcessor p;
    setNormalised (p, "LFO Enable IR1-A", 1.0f);
    setNormalised (p, "LFO Destination IR1-A", 0.0f);   // the first entries drive the EQ

    juce::MidiBuffer midi;
    const auto run = [&] (int blockSize, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            auto block = vesk::test::makeNoise (2, blockSize, i);
            p.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    ASSERT_TRUE (std::isfinite (block.getSample (c, s)));
        }
    };

    p.prepareToPlay (48000.0, 64);
    run (64, 10);

    setNormalised (p, "IR Bypass 1", 0.0f);
    run (64, 400);   // the slot's bypass crossfade settles

    p.releaseResources();
    p.prepareToPlay (48000.0, 4096);
    run (4096, 4);
}
