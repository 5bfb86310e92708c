#include "engine/DoubleConvolver.h"

#include <algorithm>
#include <cmath>

namespace kestra
{
DoubleConvolver::DoubleConvolver() = default;

DoubleConvolver::~DoubleConvolver() = default;

bool DoubleConvolver::init (int requestedHeadBlock, int requestedTailBlock, const float* ir, int length,
                            const ShouldAbandon& shouldAbandon, TrailingSilence trailingSilence)
{
    ready.store (false, std::memory_order_release);
    resetRequested.store (false, std::memory_order_relaxed);

    if (trailingSilence == TrailingSilence::trim)
        length = details::lengthWithoutTrailingSilence (ir, length);

    if (length <= 0)
        return true;

    irLength = length;
    headBlockSize = details::nextPowerOfTwoAtLeastOne (requestedHeadBlock);
    tailBlockSize = std::max (details::nextPowerOfTwoAtLeastOne (requestedTailBlock), headBlockSize);

    const auto h = headBlockSize;
    const auto t = tailBlockSize;

    // The first tail stage reads the head stage's input spectra several blocks at a time, while
    // they are still in the cache; the head keeps the extra blocks that needs.
    firstTailBatch = std::min (4, t / h);
    headStage.keepExtraInputBlocks (length > t ? firstTailBatch - 1 : 0);
    if (! headStage.init (h, ir, std::min (t, length), false, shouldAbandon))
        return false;

    firstTailSpectra.clear();
    firstTailSpectrumPointers.clear();

    if (length > t)
    {
        if (! firstTailStage.init (h, ir + t, std::min (t, length - t), false, shouldAbandon))
            return false;

        for (int block = 0; block < t / h; ++block)
        {
            auto spectrum = std::make_unique<ComplexSpectrum>();
            spectrum->resize (firstTailStage.getComplexSize());
            firstTailSpectrumPointers.push_back (spectrum.get());
            firstTailSpectra.push_back (std::move (spectrum));
        }
    }

    if (length > 2 * t)
    {
        if (! longTailStage.init (t, ir + 2 * t, length - 2 * t, false, shouldAbandon))
            return false;
        longTailOutput.resize ((size_t) t);
        longTailPrecalculated.resize ((size_t) t);
        backgroundInput.resize ((size_t) t);
    }

    if (! firstTailSpectra.empty() || ! longTailPrecalculated.isEmpty())
        tailInput.resize ((size_t) t);

    tailInputFill = 0;
    longTailBlockStale = false;
    clearLongTailFirst = false;
    silentRun = silenceThatClearsThePast();
    ready.store (true, std::memory_order_release);
    return true;
}

void DoubleConvolver::process (const float* input, float* output, int length) noexcept
{
    if (! ready.load (std::memory_order_acquire) || length <= 0)
        return;

    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acquire))
        clearHistory();

    const auto limit = silenceThatClearsThePast();
    auto start = 0;

    if (silentRun >= limit)
    {
        // Nothing of the past is left: the grid starts over at the first sound. The silence
        // before it still runs through the stages, which keeps the long tail's hand-over in step.
        while (start < length && input[start] == 0.0f)
            ++start;

        if (start == length)
        {
            processOnGrid (input, output, length);
            return;
        }

        if (start > 0)
            processOnGrid (input, output, start);

        clearHistory();
    }

    // Counted before the output is written: input and output may be one array.
    auto last = length;

    while (last > start && input[last - 1] == 0.0f)
        --last;

    const auto trailingSilence = length - last;
    silentRun = last > start ? trailingSilence : std::min (limit, silentRun + trailingSilence);

    processOnGrid (input + start, output + start, length - start);
}

void DoubleConvolver::processOnGrid (const float* input, float* output, int length) noexcept
{
    if (tailInput.isEmpty())
    {
        headStage.process (input, output, length);
        return;
    }

    const auto h = headBlockSize;
    const auto t = tailBlockSize;
    const auto hasFirstTail = ! firstTailSpectra.empty();
    const auto hasLongTail = ! longTailPrecalculated.isEmpty();
    int processed = 0;

    // The head stage runs chunk by chunk with the tail period, on the same grid, so that when an
    // H-block completes, the first tail stage can take its input spectra from the head stage.
    while (processed < length)
    {
        const auto m = std::min (length - processed, h - (tailInputFill % h));

        // The chunk is kept before the output is written, so input and output may be one array.
        auto* chunk = tailInput.getData() + tailInputFill;
        std::copy_n (input + processed, m, chunk);

        // The first tail's sum for this block of the previous period joins the head's.
        if (hasFirstTail && tailInputFill % h == 0)
            headStage.addToNextBlock (*firstTailSpectra[(size_t) (tailInputFill / h)]);

        headStage.process (chunk, output + processed, m);

        if (hasLongTail)
            addArrays (output + processed, output + processed, longTailPrecalculated.getData() + tailInputFill, m);

        tailInputFill += m;

        if (hasFirstTail && tailInputFill % (firstTailBatch * h) == 0)
            firstTailStage.formCompletedBlockSpectraOf (headStage, firstTailBatch,
                                                        firstTailSpectrumPointers.data() + tailInputFill / h - firstTailBatch);

        if (hasLongTail && tailInputFill == t)
        {
            waitForBackgroundProcessing();
            longTailPrecalculated.swapWith (longTailOutput);

            if (longTailBlockStale)
            {
                longTailPrecalculated.clear();
                longTailBlockStale = false;
                clearLongTailFirst = true;
            }

            backgroundInput.copyFrom (tailInput.getData(), (size_t) t);
            startBackgroundProcessing();
        }

        if (tailInputFill == t)
        {
            tailInputFill = 0;
        }

        processed += m;
    }
}

void DoubleConvolver::reset() noexcept
{
    resetRequested.store (true, std::memory_order_release);
}

void DoubleConvolver::clearHistory() noexcept
{
    // The head restarts its block grid with the tail period, so the two stay aligned.
    headStage.resetToNewGrid();
    firstTailStage.reset();

    for (auto* buffer : { &longTailPrecalculated, &tailInput })
        buffer->clear();

    for (auto& spectrum : firstTailSpectra)
        spectrum->clear();

    // The long tail output, the background input and the long tail stage may belong to a block
    // being computed right now; they are dealt with at the next hand-over instead.
    if (! longTailPrecalculated.isEmpty())
        longTailBlockStale = true;

    tailInputFill = 0;
    silentRun = silenceThatClearsThePast();
}

void DoubleConvolver::processLongTail() noexcept
{
    if (clearLongTailFirst)
    {
        longTailStage.reset();
        clearLongTailFirst = false;
    }

    longTailStage.process (backgroundInput.getData(), longTailOutput.getData(), tailBlockSize);
}

void DoubleConvolver::startBackgroundProcessing()
{
    processLongTail();
}

void DoubleConvolver::waitForBackgroundProcessing() {}

void DoubleConvolver::release()
{
    releaseStages();

    for (auto* buffer : { &longTailOutput, &longTailPrecalculated, &tailInput, &backgroundInput })
        buffer->resize (0);

    firstTailSpectra.clear();
    firstTailSpectrumPointers.clear();

    irLength = 0;
    headBlockSize = 0;
    tailBlockSize = 0;
    tailInputFill = 0;
}

void DoubleConvolver::releaseStages()
{
    headStage.release();
    firstTailStage.release();
    longTailStage.release();
}

void DoubleConvolver::clearReady() noexcept
{
    ready.store (false, std::memory_order_release);
}
} // namespace kestra
