#pragma once

#include "engine/ConvolverPair.h"

#include <atomic>
#include <memory>

namespace kestra
{
/** Hands complete convolver pairs to the audio thread and takes the ones it gives up back, so
    that no pair is ever built, changed or destroyed while the audio thread may use it.

    One slot in each direction. A newer post replaces a pair the audio thread has not adopted yet
    (newest wins); the audio thread adopts only when the retired slot is free, so it never has to
    destroy anything itself.
*/
class ConvolverPairExchange
{
public:
    ConvolverPairExchange() = default;

    /** Destroys the pairs still waiting in either slot. Nothing may use the exchange meanwhile. */
    ~ConvolverPairExchange();

    /** Offers a pair to the audio thread; destroys a retired pair first, and any earlier pair
        that was never adopted. [any non-audio thread] */
    void post (std::unique_ptr<ConvolverPair> pair);

    /** When a pair is waiting and the retired slot is free: makes it the one in use and retires
        the previous one. Returns true when it adopted. Wait-free. [audio thread] */
    bool adopt (ConvolverPair*& inUse) noexcept;

    /** Destroys the pair the audio thread gave up, if any; returns whether there was one.
        [any non-audio thread] */
    bool destroyRetired();

    JUCE_DECLARE_NON_COPYABLE (ConvolverPairExchange)

private:
    std::atomic<ConvolverPair*> pending { nullptr }; // posted, not yet adopted
    std::atomic<ConvolverPair*> retired { nullptr }; // given up by the audio thread
};
} // namespace kestra
