/*
 * Holds one IR slot's two convolvers and their two-channel scratch output: build() initialises
 * left then right, process() convolves each input into its own scratch channel.
 */
#include "engine/ConvolverPair.h"

namespace kestra
{
ConvolverPair::ConvolverPair (int maximumBlockSize)
    : scratch (2, juce::jmax (1, maximumBlockSize))
{
    // Starts the scratch buffer silent before any process() call writes it.
    scratch.clear();
}

bool ConvolverPair::build (int headBlockSize, int tailBlockSize, const float* leftIr, int leftLength, const float* rightIr,
                           int rightLength, const ShouldAbandon& shouldAbandon)
{
    constexpr auto keep = DoubleConvolver::TrailingSilence::keep;

    // If left is abandoned, right is never initialised and the pair stays unbuilt.
    if (! left.init (headBlockSize, tailBlockSize, leftIr, leftLength, shouldAbandon, keep)
        || ! right.init (headBlockSize, tailBlockSize, rightIr, rightLength, shouldAbandon, keep))
        return false;

    // Set only after both sides succeed, so holdsIr() stays false after an abandoned build.
    built = true;
    return true;
}

bool ConvolverPair::isReady() const noexcept
{
    return left.ready.load (std::memory_order_acquire) && right.ready.load (std::memory_order_acquire);
}

void ConvolverPair::process (const float* leftInput, const float* rightInput, int count) noexcept
{
    const auto convolveOrSilence = [count] (Convolver& convolver, const float* input, float* output)
    {
        // A convolver without an IR writes nothing, so its side is cleared instead.
        if (convolver.ready.load (std::memory_order_acquire))
            convolver.process (input, output, count);
        else
            juce::FloatVectorOperations::clear (output, count);
    };

    convolveOrSilence (left, leftInput, scratch.getWritePointer (0));
    convolveOrSilence (right, rightInput, scratch.getWritePointer (1));
}

void ConvolverPair::reset() noexcept
{
    left.reset();
    right.reset();
}
} // namespace kestra
