#pragma once

#include "engine/Buffer.h"
#include "engine/SingleConvolver.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kestra
{
/** Zero-latency convolution of one channel with an IR of any length, in three stages:

    - head: IR samples 0 .. T-1, partitions of H samples, output within the same call;
    - first tail: IR samples T .. 2T-1, partitions of H, summed a few H-blocks at a time as the
      input of a tail period (T samples) completes, played during the next period; it reads the
      input spectra the head stage has already computed, since both cut the input on one grid,
      and its sums are handed to the head stage one tail period later, so that each reaches the
      output through the head's own transform instead of one of its own;
    - long tail: IR samples 2T .. L-1, partitions of T, one T-block per period, computed during the
      following period by startBackgroundProcessing() (at once, on the calling thread, in this
      class; on a background thread in kestra::Convolver) and played during the period after.

    Each part therefore reaches the output exactly as late as its first IR sample lies in the IR,
    so the sum is the full convolution with no added latency.

    Threads: init() once, on the thread that builds the convolver, while nothing processes it (the
    audio thread may test `ready` meanwhile); process() on the audio thread; reset() from any thread.
    process() allocates nothing and takes no lock; the only waits are those of the long-tail
    hand-over (see kestra::Convolver), once per tail period.
*/
class DoubleConvolver
{
public:
    DoubleConvolver();
    virtual ~DoubleConvolver();

    DoubleConvolver (const DoubleConvolver&) = delete;
    DoubleConvolver& operator= (const DoubleConvolver&) = delete;

    /** What init() does with samples below 1e-6 at the end of the IR. */
    enum class TrailingSilence
    {
        trim, // dropped: they cost work and add nothing audible
        keep  // convolved: the caller has already decided how long the IR is (an IR turned down
              // keeps the length it has at full level)
    };

    /** Trims trailing samples below 1e-6 (unless told to keep them), rounds both block sizes up to
        powers of two (the tail block must not be smaller than the head block) and builds the
        stages the IR reaches. The IR is copied, not kept. Returns false only when shouldAbandon
        abandoned the work (asked between partitions; the convolver is then not ready); `ready`
        tells whether there is anything to convolve. Allocates. [building thread] */
    bool init (int headBlockSize, int tailBlockSize, const float* ir, int irLength, const ShouldAbandon& shouldAbandon = nullptr,
               TrailingSilence trailingSilence = TrailingSilence::trim);

    /** Writes length output samples when ready, nothing otherwise. Input and output may be the
        same array. Any call length works; H only sets the cost of a call.

        The blocks the stages cut the input into start at the first sound after a silent past
        (a new convolver, a reset, or silence for as long as the IR plus the tail's pipeline):
        the rounding of the sums depends on where those blocks lie, so the same input gives the
        same output to the last bit wherever the convolver took over and however the host's
        calls were cut before. [audio thread] */
    void process (const float* input, float* output, int length) noexcept;

    /** Clears the whole signal history, keeps the IR. Safe from any thread, also while the audio
        thread processes or the long tail is being computed: the request is served at the start of
        the next process call, and a long-tail block still in flight is discarded, so the output
        from then on is that of the same IR on a silent past. */
    void reset() noexcept;

    /** Frees all stages and buffers; `ready` is left as it is, and processing then writes
        nothing. Not while processing. [building thread] */
    void release();

    /** Frees the three stages only. Not while processing. [building thread] */
    void releaseStages();

    /** Marks the convolver as having nothing to convolve. [any thread] */
    void clearReady() noexcept;

    int getIrLength() const noexcept { return irLength; }
    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }

    /** True after an init() that found something to convolve; stored last with release order, so
        a reader that sees it with acquire order sees complete stages. */
    std::atomic<bool> ready { false };

protected:
    /** Hands the background input to the long tail computation. Here: computes it at once. */
    virtual void startBackgroundProcessing();

    /** Returns when the long-tail block last handed over is complete. Here: nothing to wait for. */
    virtual void waitForBackgroundProcessing();

    /** Runs the long tail stage over the background input into the long tail output (T samples).
        Called by startBackgroundProcessing() or on the thread it wakes. */
    void processLongTail() noexcept;

private:
    void clearHistory() noexcept;
    void processOnGrid (const float* input, float* output, int length) noexcept;

    /** Samples of exact silence that leave nothing of the past in any stage: the IR and the
        long tail's period of delay, with a period to spare. */
    int silenceThatClearsThePast() const noexcept { return irLength + 3 * tailBlockSize; }

    std::atomic<bool> resetRequested { false }; // set by reset(), served by process()
    int irLength = 0;                           // L, after trimming trailing silence
    int headBlockSize = 0;                      // H
    int tailBlockSize = 0;                      // T, also the length of a tail period
    int tailInputFill = 0;                      // input samples of the current tail period, 0 .. T;
                                                // also where the precalculated outputs are read
    int firstTailBatch = 1;                     // H-blocks the first tail stage computes at a time

    SingleConvolver headStage;     // IR 0 .. min (T, L) - 1, block H
    SingleConvolver firstTailStage; // IR T .. min (2T, L) - 1, block H
    SingleConvolver longTailStage; // IR 2T .. L - 1, block T

    // The first tail's sum of products for each H-block of the period, kept until the same block
    // of the next period, when the head stage transforms it back with its own.
    std::vector<std::unique_ptr<ComplexSpectrum>> firstTailSpectra;
    std::vector<ComplexSpectrum*> firstTailSpectrumPointers;
    Buffer<float> longTailOutput;         // where the long tail stage writes its next block
    Buffer<float> longTailPrecalculated;  // long tail results being played
    Buffer<float> tailInput;              // input of the current tail period
    Buffer<float> backgroundInput;        // the last complete tail period, input of the long tail

    // Audio thread only: a reset came after the block now in flight was handed over, so that
    // block belongs to the old history and must not be played.
    bool longTailBlockStale = false;
    // Written by the audio thread before it starts a long-tail block, read by that block's
    // computation: clear the long tail stage's history first.
    bool clearLongTailFirst = false;

    // Audio thread only: input samples of exact silence since the last sound, counted up to
    // silenceThatClearsThePast(); a convolver without a past counts as silent that long.
    int silentRun = 0;
};
} // namespace kestra
