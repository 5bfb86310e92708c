#pragma once

#include "engine/Buffer.h"
#include "engine/Cancellation.h"
#include "engine/ComplexSpectrum.h"
#include "engine/RealFFT.h"
#include "engine/VectorOperations.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace kestra
{
namespace details
{
    /** The IR's length without its trailing samples below the audible floor (1e-6). */
    inline int lengthWithoutTrailingSilence (const float* ir, int length) noexcept
    {
        while (length > 0 && std::abs (ir[length - 1]) < 1.0e-6f)
            --length;

        return length;
    }

    /** The smallest power of two not below the request, and at least 1. */
    inline int nextPowerOfTwoAtLeastOne (int request) noexcept
    {
        int size = 1;
        while (size < request)
            size *= 2;
        return size;
    }
} // namespace details

/** Uniformly partitioned FFT convolution with overlap-add at zero latency: every call returns, for
    each input sample, the output sample of the same instant, whatever the call length.

    The IR is cut into K partitions of B samples; each block of B input samples is transformed
    (length 2B) once per call while it fills, so a call of any length gets its output at once. The
    products of the K - 1 older input blocks are summed once per block (with many short
    partitions, for four blocks at a time, the few products with newer blocks added later).

    Calls much shorter than B would pay for two transforms of 2B each for a few samples. While a
    block fills in such calls, the older blocks' contribution is transformed back once for the
    whole block, and the block so far is convolved with the first partition directly, in the time
    domain; the call that completes the block transforms it as usual. Each chunk takes whichever
    way costs less.

    Threads: init() and release() on the thread that builds the convolver, before (or after) any
    processing; process() on one processing thread at a time; reset() from any thread.
*/
class SingleConvolver
{
public:
    SingleConvolver();
    virtual ~SingleConvolver();

    SingleConvolver (const SingleConvolver&) = delete;
    SingleConvolver& operator= (const SingleConvolver&) = delete;

    /** Builds the IR spectra for partitions of blockSize samples (a power of two; 0 or less leaves
        the convolver as it was). The IR is copied into the spectra, not kept. With trim, trailing
        samples below 1e-6 are dropped first, an empty or silent IR leaves the convolver as it
        was, and the block size is rounded up to a power of two. Returns false only when
        shouldAbandon abandoned the work (asked between partitions; the convolver is then not
        ready); `ready` tells whether it will produce output. Allocates. [building thread] */
    bool init (int blockSize, const float* ir, int irLength, bool trim, const ShouldAbandon& shouldAbandon = nullptr);

    /** Convolves length samples; input and output may be the same array. Writes nothing when not
        ready or when length <= 0. No allocation, lock or system call. [processing thread] */
    void process (const float* input, float* output, int length) noexcept;

    /** Forgets the input history (the IR and the partition grid stay). Safe from any thread, also
        while another thread processes: the request is served at the start of the next process
        call, so the output after it is that of a convolver whose past input was silence. */
    void reset() noexcept;

    /** Keeps count more past input blocks than the IR needs, so that a convolver reading this one's
        spectra (formCompletedBlockSpectraOf) can take count blocks at a time. Call before init().
        [building thread] */
    void keepExtraInputBlocks (int count) noexcept;

    /** As reset(), and the block after it starts with the next processed sample. [any thread] */
    void resetToNewGrid() noexcept;

    /** For a convolver that shares its input with another one of the same block size: forms the
        spectrum of each of the count input blocks that source has just completed (source's input
        fill is 0), the sum of its products with this convolver's IR partitions, from the input
        spectra source already holds instead of transforming the same input again, and leaves it
        in destinations[g] (oldest first) instead of transforming it back. Handed to a convolver
        of the same block size with addToNextBlock(), it is transformed back with that
        convolver's own output. source must hold at least as many partitions plus count - 1
        extra blocks (keepExtraInputBlocks); destinations hold getComplexSize() bins. A convolver
        fed this way must be fed only this way. No allocation, lock or system call.
        [processing thread] */
    void formCompletedBlockSpectraOf (const SingleConvolver& source, int count, ComplexSpectrum* const* destinations) noexcept;

    /** Adds a spectrum formed by formCompletedBlockSpectraOf() to what the older blocks
        contribute to the next block this convolver starts, so that it reaches the output of
        that block through this convolver's own transforms. The spectrum must stay unchanged
        until that block has started. [processing thread] */
    void addToNextBlock (const ComplexSpectrum& spectrum) noexcept { nextBlockAddend = &spectrum; }

    /** Bins of the spectra formCompletedBlockSpectraOf() forms. */
    size_t getComplexSize() const noexcept { return complexSize; }

    /** Frees everything and returns to the constructed state (the transform stays prepared).
        Not while processing. [building thread] */
    void release();

    int getBlockSize() const noexcept { return blockSize; }
    int getSegmentCount() const noexcept { return segmentCount; }

    /** True once init() has built the IR spectra; published with release order. */
    std::atomic<bool> ready { false };

private:
    void clearHistory() noexcept;
    void serveResetRequest() noexcept;
    bool directIsCheaper (int numSamples) const noexcept;
    void prepareOlderOutput() noexcept;
    void formPreMultipliedSum() noexcept;
    void formOlderBlocksSum() noexcept;
    int firstBatchPosition() const noexcept;
    void packSpectrum (ComplexSpectrum&) const noexcept;

    std::atomic<bool> resetRequested { false }; // set by reset(), served by process()
    std::atomic<bool> newGridRequested { false }; // with resetRequested: restart the block grid too
    int blockSize = 0;                          // B, the partition length
    int segmentSize = 0;                        // S = 2B, the transform length
    int segmentCount = 0;                       // K, partitions of the IR
    size_t complexSize = 0;                     // S/2 + 1 bins per spectrum
    int loopBins = 0;                           // bins the multiply-add loops run over
    details::NyquistPacking packing = details::NyquistPacking::none;
    int ringSize = 0;                           // input spectra kept: K plus any extra blocks
    int extraInputBlocks = 0;                   // requested by keepExtraInputBlocks
    int batchSize = 1;                          // blocks whose older-partition sums are formed together
    int batchPosition = 0;                      // blocks of the current batch already started
    int currentSegment = 0;                     // input spectrum of the block being filled
    int inputFill = 0;                          // samples of that block received so far
    float transformCost = 0.0f;                 // one transform of 2B, in multiply-adds of the direct way
    bool olderOutputReady = false;              // olderOutput holds the block being filled
    const ComplexSpectrum* nextBlockAddend = nullptr; // added to the next block's older-blocks sum

    std::vector<std::unique_ptr<ComplexSpectrum>> inputSpectra; // the latest input blocks, a ring
    std::vector<std::unique_ptr<ComplexSpectrum>> batchSums;    // older-partition sums of the batch's blocks
    std::vector<std::unique_ptr<ComplexSpectrum>> irSpectra;    // spectrum of each IR partition
    ComplexSpectrum preMultiplied;                              // older blocks' contribution to the current block
    ComplexSpectrum convolution;                                // preMultiplied plus the current block's product
    Buffer<float> fftBuffer;                                    // time-domain scratch, S samples
    Buffer<float> overlap;                                      // second half of the previous block's result
    Buffer<float> inputBuffer;                                  // the block being filled
    Buffer<float> reversedHead;                                 // the first partition, time-reversed
    Buffer<float> olderOutput;                                  // the older blocks' output over the block being filled, overlap included
    RealFFT fft;

    // The multiply-add loop reads the lists through these: the IR spectra in order, and the input
    // ring written out twice so that any K consecutive entries are contiguous.
    std::vector<details::SpectrumPointers> irPointers;
    std::vector<details::SpectrumPointers> inputPointers;
};
} // namespace kestra
