/*
 * Clears a slot's waits once it catches up, marks a give-up with one bit per slot, and turns the
 * pending bits into one log line.
 */
#include "processor/OfflineWaits.h"

void OfflineWaits::slotCaughtUp (int slot) noexcept
{
    auto& s = slots[(size_t) slot];
    s.waitedMs = 0.0;
    s.gaveUp = false;
}

void OfflineWaits::giveUp (int slot) noexcept
{
    slots[(size_t) slot].gaveUp = true;
    reportedSlots.fetch_or (1u << (unsigned) slot);
}

juce::String OfflineWaits::takeReport()
{
    // Taking and clearing in one step tells each give-up once; a bit set later waits for the next
    // call.
    const auto given = reportedSlots.exchange (0);

    if (given == 0)
        return {};

    juce::StringArray names;

    for (int slot = 0; slot < numSlots; ++slot)
        if ((given & (1u << (unsigned) slot)) != 0)
            names.add ("IR " + juce::String (slot + 1));

    // The bound in seconds with one decimal, so 30000 ms reads "30.0".
    const auto seconds = juce::String ((double) boundMs.load() / 1000.0, 1);
    return "The offline render waited " + seconds + " s for the load of " + names.joinIntoString (" and ")
           + " and went on without it: the slot is silent until its impulse response is in place, then fades it in, as in real time.";
}
