#pragma once

#include "engine/ComplexSpectrum.h"

namespace kestra
{
/** Complex multiply-add over split arrays, for every i below length:
    re[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i] and im[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i].
    The result arrays must not overlap the sources. Real-time safe.
*/
void multiplyAccumulate (float* re, float* im, const float* aRe, const float* aIm,
                         const float* bRe, const float* bIm, int length) noexcept;

/** result += a * b bin by bin, over result's bins (a and b must have at least as many). */
void multiplyAccumulate (ComplexSpectrum& result, const ComplexSpectrum& a, const ComplexSpectrum& b) noexcept;

/** result[i] = a[i] + b[i] for every i below length; does nothing when a or b is null.
    The result may be one of the sources. Real-time safe. */
void addArrays (float* result, const float* a, const float* b, int length) noexcept;

/** The sum of a[i] * b[i] over every i below length (0 for a length of 0 or less). The order of
    the additions is not the written one, so the result may differ from a plain loop's by float
    rounding. Real-time safe. */
float dotProduct (const float* a, const float* b, int length) noexcept;

/** Direct convolution of the start of a block with a short IR, for outputs first .. first +
    count - 1 of the block: output[j] += sum over i <= first + j of input[i] * ir[first + j - i].
    The IR is given time-reversed and zero-padded to irLength samples (reversedIr[k] =
    ir[irLength - 1 - k]), and first + count must not exceed irLength. Real-time safe. */
void addPartialConvolution (float* output, const float* input, const float* reversedIr, int irLength,
                            int first, int count) noexcept;

namespace details
{
/** True when the CPU runs AVX2 and FMA code; the hot loops pick their compiled form by it, so
    the same binary runs on any x86-64 processor. */
bool cpuHasAvx2() noexcept;

/** Makes cpuHasAvx2() answer false from now on (or answer truthfully again), so that tests can
    check the portable loops on a CPU that has AVX2. [any thread] */
void usePortableCodeOnly (bool shouldUsePortableCode) noexcept;

/** Split spectrum arrays of one list entry, as the hot loops read them. */
struct SpectrumPointers
{
    const float* re;
    const float* im;
};

/** How the spectra of the hot loops are stored. */
enum class NyquistPacking
{
    none,       // bins 0 .. numBins - 1 as they are
    inFirstBin  // a real spectrum of 2 numBins points: im[0] holds the real Nyquist term, which
                // keeps every array at a whole number of vectors; bin 0 and the Nyquist term are
                // then multiplied as the two real numbers they are
};

/** result = base + a * b over numBins bins; result must not overlap a source. */
void multiplyAdd (float* resultRe, float* resultIm, const float* baseRe, const float* baseIm,
                  const float* aRe, const float* aIm, const float* bRe, const float* bIm, int numBins,
                  NyquistPacking packing) noexcept;

/** acc += a[j] * b[j] summed over j below count, numBins bins each. numBins should be a whole
    number of vectors (a padded size, or a packed one). */
void multiplyAccumulateSum (float* accRe, float* accIm, const SpectrumPointers* a, const SpectrumPointers* b,
                            int count, int numBins, NyquistPacking packing) noexcept;
/** Up to maxSharedSums sums that share one operand list: for every g below numSums,
    sums[g] = the sum over k below counts[g] of shared[k] * others[g][k], numBins bins each
    (overwritten; numBins a whole number of vectors). Each shared spectrum is read once for all
    the sums it takes part in, which is how the batched sums of the convolvers pair their spectra:
    the same input block with neighbouring IR partitions, or the same IR partition with
    neighbouring input blocks. */
constexpr int maxSharedSums = 4;

/** Which operand of each product the shared spectra are, in multiplyAccumulateSum()'s terms
    (a[j] * b[j]): the sums then come out exactly as that function forms them one by one. */
enum class SharedOperand { first, second };

void multiplySharedSums (float* const* sumRe, float* const* sumIm, const SpectrumPointers* shared,
                         const SpectrumPointers* const* others, const int* counts, int numSums, int numBins,
                         NyquistPacking packing, SharedOperand sharedOperand) noexcept;
} // namespace details
} // namespace kestra
