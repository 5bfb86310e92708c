#include "engine/ConvolverPair.h"

namespace kestra
{
ConvolverPair::ConvolverPair (int maximumBlockSize)
    : scratch (2, juce::jmax (1, maximumBlockSize))
{
    scratch.clear();
}

bool ConvolverPair::isReady() const noexcept
{
    return left.ready.load (std::memory_order_acquire) && right.ready.load (std::memory_order_acquire);
}

void ConvolverPair::reset() noexcept
{
    left.reset();
    right.reset();
}
} // namespace kestra
