#include "engine/ConvolverPairExchange.h"

#include <utility>

namespace kestra
{
ConvolverPairExchange::~ConvolverPairExchange()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
}

void ConvolverPairExchange::post (std::unique_ptr<ConvolverPair> pair)
{
    // Make room first, so that the audio thread can adopt the new pair at its next block.
    destroyRetired();
    delete pending.exchange (pair.release(), std::memory_order_acq_rel);
}

bool ConvolverPairExchange::adopt (ConvolverPair*& inUse) noexcept
{
    // Only this thread fills the retired slot, so a free slot stays free until it does.
    if (pending.load (std::memory_order_acquire) == nullptr || retired.load (std::memory_order_acquire) != nullptr)
        return false;

    auto* fresh = pending.exchange (nullptr, std::memory_order_acq_rel);

    if (fresh == nullptr)
        return false;

    retired.store (std::exchange (inUse, fresh), std::memory_order_release);
    return true;
}

bool ConvolverPairExchange::destroyRetired()
{
    const std::unique_ptr<ConvolverPair> pair (retired.exchange (nullptr, std::memory_order_acq_rel));
    return pair != nullptr;
}
} // namespace kestra
