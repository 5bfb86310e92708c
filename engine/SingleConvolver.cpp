#include "engine/SingleConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace kestra
{
SingleConvolver::SingleConvolver() = default;

SingleConvolver::~SingleConvolver() = default;

bool SingleConvolver::init (int requestedBlockSize, const float* ir, int irLength, bool trim, const ShouldAbandon& shouldAbandon)
{
    // Building starts from scratch, so a reset asked for before it has nothing left to clear.
    resetRequested.store (false, std::memory_order_relaxed);
    newGridRequested.store (false, std::memory_order_relaxed);

    if (trim)
    {
        irLength = details::lengthWithoutTrailingSilence (ir, irLength);

        if (irLength <= 0)
            return true;

        requestedBlockSize = details::nextPowerOfTwoAtLeastOne (requestedBlockSize);
    }

    // A partition must hold at least one sample; the block size divides the IR length below.
    if (requestedBlockSize <= 0)
        return true;

    jassert (juce::isPowerOfTwo (requestedBlockSize));
    irLength = std::max (irLength, 0);

    ready.store (false, std::memory_order_release);

    blockSize = requestedBlockSize;
    segmentSize = 2 * blockSize;
    segmentCount = (int) std::ceil ((float) irLength / (float) blockSize);
    complexSize = details::complexSize ((size_t) segmentSize);

    // With B a whole number of vectors, the Nyquist term moves into im[0] (which a real transform
    // leaves 0), so the multiply-add loops run over exactly B bins and never touch the last line.
    packing = (blockSize % 16 == 0) ? details::NyquistPacking::inFirstBin : details::NyquistPacking::none;
    loopBins = packing == details::NyquistPacking::inFirstBin ? blockSize : (int) Buffer<float>::paddedSize (complexSize);

    fft.init ((size_t) segmentSize);
    fftBuffer.resize ((size_t) segmentSize);

    inputSpectra.clear();
    irSpectra.clear();
    batchSums.clear();

    // With short blocks and many partitions, the sums over older partitions of several blocks are
    // formed one after the other, while the spectra they read are still in the cache; the few
    // products with blocks that arrive later are added block by block.
    ringSize = segmentCount + extraInputBlocks;
    batchSize = (segmentCount >= 16 && blockSize <= 1024) ? 4 : 1;
    batchPosition = firstBatchPosition();

    // A long IR's ring is large fresh memory to clear: look for an abandon as the spectra of the
    // IR below do.
    for (int j = 0; j < ringSize; ++j)
    {
        if (shouldAbandon != nullptr && shouldAbandon())
            return false;

        auto input = std::make_unique<ComplexSpectrum>();
        input->resize (complexSize);
        inputSpectra.push_back (std::move (input));
    }

    for (int j = 0; j < (batchSize > 1 ? batchSize : 0); ++j)
    {
        auto sum = std::make_unique<ComplexSpectrum>();
        sum->resize (complexSize);
        batchSums.push_back (std::move (sum));
    }

    for (int j = 0; j < segmentCount; ++j)
    {
        if (shouldAbandon != nullptr && shouldAbandon())
            return false;

        const auto offset = j * blockSize;
        const auto count = std::min (blockSize, irLength - offset);
        fftBuffer.clear();
        std::copy_n (ir + offset, count, fftBuffer.getData());

        auto spectrum = std::make_unique<ComplexSpectrum>();
        spectrum->resize (complexSize);
        fft.fft (fftBuffer.getData(), spectrum->re.getData(), spectrum->im.getData());
        packSpectrum (*spectrum);
        irSpectra.push_back (std::move (spectrum));
    }

    irPointers.clear();
    inputPointers.clear();
    for (const auto& spectrum : irSpectra)
        irPointers.push_back ({ spectrum->re.getData(), spectrum->im.getData() });
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& spectrum : inputSpectra)
            inputPointers.push_back ({ spectrum->re.getData(), spectrum->im.getData() });

    preMultiplied.resize (complexSize);
    convolution.resize (complexSize);
    overlap.resize ((size_t) blockSize);
    inputBuffer.resize ((size_t) blockSize);
    olderOutput.resize ((size_t) blockSize);
    fftBuffer.clear();

    reversedHead.resize ((size_t) blockSize);
    for (int k = 0; k < std::min (blockSize, irLength); ++k)
        reversedHead[(size_t) (blockSize - 1 - k)] = ir[k];

    // Measured here: a transform of 2B takes as long as about 5 B log2 (2B) multiply-adds of
    // the direct way for blocks of 256 to 1024, and about 9 B log2 (2B) for larger ones, whose
    // transforms no longer fit the fastest caches.
    transformCost = (blockSize > 1024 ? 9.0f : 5.0f) * (float) blockSize * std::log2 ((float) segmentSize);

    currentSegment = 0;
    inputFill = 0;
    olderOutputReady = false;
    ready.store (true, std::memory_order_release);
    return true;
}

void SingleConvolver::process (const float* input, float* output, int length) noexcept
{
    if (! ready.load (std::memory_order_acquire) || segmentCount == 0 || length <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    serveResetRequest();

    const auto bins = loopBins;
    auto* fftData = fftBuffer.getData();
    auto* inputData = inputBuffer.getData();
    int processed = 0;

    while (processed < length)
    {
        const auto n = std::min (length - processed, blockSize - inputFill);

        std::copy_n (input + processed, n, inputData + inputFill);

        if (inputFill == 0)
            formPreMultipliedSum();

        if (inputFill + n < blockSize && directIsCheaper (n))
        {
            prepareOlderOutput();
            std::copy_n (olderOutput.getData() + inputFill, n, output + processed);
            addPartialConvolution (output + processed, inputData, reversedHead.getData(), blockSize, inputFill, n);
            inputFill += n;
            processed += n;
            continue;
        }

        std::copy_n (inputData, blockSize, fftData);
        std::fill_n (fftData + blockSize, blockSize, 0.0f);

        auto& current = *inputSpectra[(size_t) currentSegment];
        fft.fft (fftData, current.re.getData(), current.im.getData());
        packSpectrum (current);

        const auto& first = *irSpectra.front();
        details::multiplyAdd (convolution.re.getData(), convolution.im.getData(),
                              preMultiplied.re.getData(), preMultiplied.im.getData(),
                              current.re.getData(), current.im.getData(), first.re.getData(), first.im.getData(), bins, packing);

        if (packing == details::NyquistPacking::inFirstBin)
        {
            convolution.re[(size_t) blockSize] = convolution.im[0];
            convolution.im[0] = 0.0f;
        }

        fft.ifft (fftData, convolution.re.getData(), convolution.im.getData());

        addArrays (output + processed, fftData + inputFill, overlap.getData() + inputFill, n);

        inputFill += n;

        if (inputFill == blockSize)
        {
            inputBuffer.clear();
            inputFill = 0;
            olderOutputReady = false;
            std::copy_n (fftData + blockSize, blockSize, overlap.getData());
            currentSegment = (currentSegment > 0 ? currentSegment : ringSize) - 1;
        }

        processed += n;
    }
}

bool SingleConvolver::directIsCheaper (int numSamples) const noexcept
{
    // The direct way costs a dot product per output over the block so far, plus once per block
    // the older blocks' transform back; the other way, two transforms per chunk.
    const auto direct = (float) numSamples * ((float) inputFill + 0.5f * (float) numSamples + 16.0f)
                        + (olderOutputReady ? 0.0f : transformCost);
    return direct < 2.0f * transformCost;
}

void SingleConvolver::prepareOlderOutput() noexcept
{
    if (olderOutputReady)
        return;

    // What the older blocks add to the block being filled: the pre-multiplied sum transformed
    // back, plus the previous block's overlap. The current block's own part is added directly.
    std::copy_n (preMultiplied.re.getData(), Buffer<float>::paddedSize (complexSize), convolution.re.getData());
    std::copy_n (preMultiplied.im.getData(), Buffer<float>::paddedSize (complexSize), convolution.im.getData());

    if (packing == details::NyquistPacking::inFirstBin)
    {
        convolution.re[(size_t) blockSize] = convolution.im[0];
        convolution.im[0] = 0.0f;
    }

    auto* fftData = fftBuffer.getData();
    fft.ifft (fftData, convolution.re.getData(), convolution.im.getData());
    addArrays (olderOutput.getData(), fftData, overlap.getData(), blockSize);
    olderOutputReady = true;
}

void SingleConvolver::packSpectrum (ComplexSpectrum& spectrum) const noexcept
{
    if (packing == details::NyquistPacking::inFirstBin)
    {
        spectrum.im[0] = spectrum.re[(size_t) blockSize];
        spectrum.re[(size_t) blockSize] = 0.0f;
    }
}

void SingleConvolver::formPreMultipliedSum() noexcept
{
    formOlderBlocksSum();

    if (nextBlockAddend != nullptr)
    {
        addArrays (preMultiplied.re.getData(), preMultiplied.re.getData(), nextBlockAddend->re.getData(), loopBins);
        addArrays (preMultiplied.im.getData(), preMultiplied.im.getData(), nextBlockAddend->im.getData(), loopBins);
        nextBlockAddend = nullptr;
    }
}

void SingleConvolver::formOlderBlocksSum() noexcept
{
    // The input block that ended m blocks ago sits at currentSegment + m in the doubled pointer
    // table; block b + g pairs IR partition k with the block that ended k - g blocks before b.
    const auto* input = inputPointers.data() + currentSegment;

    if (batchSize == 1)
    {
        preMultiplied.clear();

        if (segmentCount > 1)
            details::multiplyAccumulateSum (preMultiplied.re.getData(), preMultiplied.im.getData(),
                                            irPointers.data() + 1, input + 1, segmentCount - 1, loopBins, packing);
        return;
    }

    if (batchPosition == 0)
    {
        // Block g of the batch pairs each older input block with partition g further on.
        float* sumRe[details::maxSharedSums];
        float* sumIm[details::maxSharedSums];
        const details::SpectrumPointers* partitions[details::maxSharedSums];
        int counts[details::maxSharedSums];

        for (int g = 0; g < batchSize; ++g)
        {
            sumRe[g] = batchSums[(size_t) g]->re.getData();
            sumIm[g] = batchSums[(size_t) g]->im.getData();
            partitions[g] = irPointers.data() + g + 1;
            counts[g] = segmentCount - 1 - g;
        }

        details::multiplySharedSums (sumRe, sumIm, input + 1, partitions, counts, batchSize, loopBins, packing,
                                     details::SharedOperand::second);
    }

    // The blocks that arrived since the batch was formed: partitions 1 .. batchPosition.
    const auto& sum = *batchSums[(size_t) batchPosition];
    std::copy_n (sum.re.getData(), loopBins, preMultiplied.re.getData());
    std::copy_n (sum.im.getData(), loopBins, preMultiplied.im.getData());

    if (batchPosition > 0)
        details::multiplyAccumulateSum (preMultiplied.re.getData(), preMultiplied.im.getData(),
                                        irPointers.data() + 1, input + 1, batchPosition, loopBins, packing);

    batchPosition = (batchPosition + 1) % batchSize;
}

int SingleConvolver::firstBatchPosition() const noexcept
{
    // Any phase is correct, since the sums of a silent past are zero. Half a batch keeps the
    // batches away from the block where a convolver reading these spectra takes its own batch
    // (at multiples of the batch from the start), so that no single call carries both.
    return batchSize / 2;
}

void SingleConvolver::formCompletedBlockSpectraOf (const SingleConvolver& source, int count,
                                                   ComplexSpectrum* const* destinations) noexcept
{
    if (! ready.load (std::memory_order_acquire) || segmentCount == 0)
        return;

    jassert (source.blockSize == blockSize && source.inputFill == 0
             && source.ringSize >= segmentCount + count - 1);

    const juce::ScopedNoDenormals noDenormals;
    serveResetRequest();

    // source has stepped past the completed blocks: block g of the count ended count - g blocks
    // ago, at current + count - g, and the blocks before it follow. Each IR partition meets the
    // count blocks in turn.
    for (int first = 0; first < count; first += details::maxSharedSums)
    {
        const auto numSums = std::min (details::maxSharedSums, count - first);
        float* sumRe[details::maxSharedSums];
        float* sumIm[details::maxSharedSums];
        const details::SpectrumPointers* blocks[details::maxSharedSums];
        int counts[details::maxSharedSums];

        for (int i = 0; i < numSums; ++i)
        {
            const auto g = first + i;
            sumRe[i] = destinations[g]->re.getData();
            sumIm[i] = destinations[g]->im.getData();
            blocks[i] = source.inputPointers.data() + source.currentSegment + count - g;
            counts[i] = segmentCount;
        }

        details::multiplySharedSums (sumRe, sumIm, irPointers.data(), blocks, counts, numSums, loopBins, packing,
                                     details::SharedOperand::first);
    }
}

void SingleConvolver::keepExtraInputBlocks (int count) noexcept
{
    extraInputBlocks = std::max (count, 0);
}

void SingleConvolver::reset() noexcept
{
    resetRequested.store (true, std::memory_order_release);
}

void SingleConvolver::resetToNewGrid() noexcept
{
    newGridRequested.store (true, std::memory_order_relaxed);
    resetRequested.store (true, std::memory_order_release);
}

void SingleConvolver::serveResetRequest() noexcept
{
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acquire))
    {
        clearHistory();

        if (newGridRequested.exchange (false, std::memory_order_relaxed))
            inputFill = 0;
    }
}

void SingleConvolver::clearHistory() noexcept
{
    for (auto& spectrum : inputSpectra)
        spectrum->clear();

    for (auto& sum : batchSums)
        sum->clear();

    batchPosition = firstBatchPosition();

    fftBuffer.clear();
    overlap.clear();
    inputBuffer.clear();
    preMultiplied.clear();
    convolution.clear();
    olderOutput.clear();
    olderOutputReady = false;
    currentSegment = 0;
}

void SingleConvolver::release()
{
    ready.store (false, std::memory_order_release);
    resetRequested.store (false, std::memory_order_relaxed);
    newGridRequested.store (false, std::memory_order_relaxed);
    blockSize = 0;
    segmentSize = 0;
    segmentCount = 0;
    complexSize = 0;
    loopBins = 0;
    packing = details::NyquistPacking::none;
    currentSegment = 0;
    inputFill = 0;
    ringSize = 0;
    batchSize = 1;
    batchPosition = 0;
    inputSpectra.clear();
    irSpectra.clear();
    batchSums.clear();
    irPointers.clear();
    inputPointers.clear();
    preMultiplied.resize (0);
    convolution.resize (0);
    fftBuffer.resize (0);
    overlap.resize (0);
    inputBuffer.resize (0);
    reversedHead.resize (0);
    olderOutput.resize (0);
    transformCost = 0.0f;
    olderOutputReady = false;
    nextBlockAddend = nullptr;
}
} // namespace kestra
