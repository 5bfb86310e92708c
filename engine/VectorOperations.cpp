/*
 * Provides the vector arithmetic of the convolvers: complex multiply-add over split re/im arrays,
 * sums of many such products, array addition, dot products and short direct convolutions. Each
 * loop is written once as an always-inline kernel and wrapped twice, once plainly and once with
 * the AVX2 and FMA target; every public function asks cpuHasAvx2() on each call which wrapper to
 * run. That answer joins a CPU probe made once with a flag that tests can set at any time. For
 * packed spectra (NyquistPacking::inFirstBin), bin 0 is saved before the vector loops run and
 * written back after them.
 */
#include "engine/VectorOperations.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace kestra
{
namespace details
{
namespace
{
// Atomic so that usePortableCodeOnly() may be called from any thread while the audio thread reads
// it. Relaxed ordering is enough because no other data travels with the flag.
std::atomic<bool> portableCodeOnly { false };
}

bool cpuHasAvx2() noexcept
{
    // The probe runs on the first call only, and static initialisation makes it thread-safe. Both
    // AVX2 and FMA must be present because the fast wrappers are built for both.
    // __builtin_cpu_init() is called first so the probe also works if this runs before static
    // constructors.
    static const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();

    // The override is read on every call rather than cached, so a test can switch between the two
    // forms between calls.
    return hasAvx2 && ! portableCodeOnly.load (std::memory_order_relaxed);
}

void usePortableCodeOnly (bool shouldUsePortableCode) noexcept
{
    portableCodeOnly.store (shouldUsePortableCode, std::memory_order_relaxed);
}
} // namespace details

namespace
{
// Each loop is written once as an always-inline kernel and compiled twice: in a portable
// wrapper and in a wrapper built for AVX2 and FMA. The compiler vectorises both.

[[gnu::always_inline]] inline void macKernel (float* __restrict re, float* __restrict im,
                                              const float* __restrict aRe, const float* __restrict aIm,
                                              const float* __restrict bRe, const float* __restrict bIm, int length)
{
    // The real and imaginary parts are accumulated in this fixed order, which macSumKernel and
    // sharedSumsKernel repeat. Example: with a = 1+2i, b = 3+4i and re = im = 0, r = 3 - 8 = -5
    // and m = 4 + 6 = 10.
    for (int i = 0; i < length; ++i)
    {
        auto r = re[i];
        auto m = im[i];
        r += aRe[i] * bRe[i];
        r -= aIm[i] * bIm[i];
        m += aRe[i] * bIm[i];
        m += aIm[i] * bRe[i];
        re[i] = r;
        im[i] = m;
    }
}

// Same arithmetic as macKernel, but it starts from base and writes to result, so base is left
// unchanged.
[[gnu::always_inline]] inline void multiplyAddKernel (float* __restrict resultRe, float* __restrict resultIm,
                                                      const float* baseRe, const float* baseIm,
                                                      const float* __restrict aRe, const float* __restrict aIm,
                                                      const float* __restrict bRe, const float* __restrict bIm, int length)
{
    for (int i = 0; i < length; ++i)
    {
        auto r = baseRe[i];
        auto m = baseIm[i];
        r += aRe[i] * bRe[i];
        r -= aIm[i] * bIm[i];
        m += aRe[i] * bIm[i];
        m += aIm[i] * bRe[i];
        resultRe[i] = r;
        resultIm[i] = m;
    }
}

// There is no __restrict here because result may be a or b; each element is read before it is
// written, so an in-place add works.
[[gnu::always_inline]] inline void addKernel (float* result, const float* a, const float* b, int length)
{
    for (int i = 0; i < length; ++i)
        result[i] = a[i] + b[i];
}

// Sixteen partial sums, so that the compiler may keep them in vector registers without
// reordering a single sum.
[[gnu::always_inline]] inline float dotKernel (const float* __restrict a, const float* __restrict b, int length)
{
    // Example: for length 37, i = 0..31 go into the 16 partial sums in two passes, i = 32..36 go
    // straight into sum, and then partial[0..15] are added. The rounding therefore differs from a
    // plain loop.
    constexpr int lanes = 16;
    float partial[lanes] {};
    int i = 0;

    for (; i + lanes <= length; i += lanes)
        for (int k = 0; k < lanes; ++k)
            partial[k] += a[i + k] * b[i + k];

    float sum = 0.0f;

    for (; i < length; ++i)
        sum += a[i] * b[i];

    for (int k = 0; k < lanes; ++k)
        sum += partial[k];

    return sum;
}

[[gnu::always_inline]] inline void partialConvolutionKernel (float* output, const float* input, const float* reversedIr,
                                                             int irLength, int first, int count)
{
    for (int j = 0; j < count; ++j)
    {
        const auto p = first + j;
        // For output p, this is the dot of input[0..p] with reversedIr from irLength - 1 - p,
        // where reversedIr[irLength - 1 - p + i] = ir[p - i]. Example: irLength 4 and p = 1 give
        // input[0]*ir[1] + input[1]*ir[0]. p must stay below irLength or the pointer goes before
        // the array.
        output[j] += dotKernel (input, reversedIr + (irLength - 1 - p), p + 1);
    }
}

// Sums products of several spectrum pairs per pass, so the accumulator is loaded and stored
// once for three products instead of once for each.
[[gnu::always_inline]] inline void macSumKernel (float* __restrict accRe, float* __restrict accIm,
                                                 const details::SpectrumPointers* a, const details::SpectrumPointers* b,
                                                 int count, int length)
{
    // Pairs are taken three at a time, and the rest go one by one through macKernel. Example:
    // count 7 runs groups j = 0..2 and 3..5, then j = 6 alone.
    int j = 0;

    // The spectra of one list are separate allocations, which the hardware prefetchers do not
    // follow from one to the next; ask for the next group's lines while this group is computed.
    const auto prefetchGroup = [&] (int first)
    {
        // The stride is 16 floats, which is 64 bytes, one cache line. Near the end, min(first + 3,
        // count) leaves the loop empty, so nothing past the lists is prefetched.
        for (int k = first; k < std::min (first + 3, count); ++k)
            for (int offset = 0; offset < length; offset += 16)
            {
                __builtin_prefetch (a[k].re + offset);
                __builtin_prefetch (a[k].im + offset);
                __builtin_prefetch (b[k].re + offset);
                __builtin_prefetch (b[k].im + offset);
            }
    };

    // The first group is requested before the loop, so each pass only needs to ask for the group
    // after it.
    prefetchGroup (0);

    for (; j + 3 <= count; j += 3)
    {
        prefetchGroup (j + 3);

        const float* __restrict ar0 = a[j].re;
        const float* __restrict ai0 = a[j].im;
        const float* __restrict br0 = b[j].re;
        const float* __restrict bi0 = b[j].im;
        const float* __restrict ar1 = a[j + 1].re;
        const float* __restrict ai1 = a[j + 1].im;
        const float* __restrict br1 = b[j + 1].re;
        const float* __restrict bi1 = b[j + 1].im;
        const float* __restrict ar2 = a[j + 2].re;
        const float* __restrict ai2 = a[j + 2].im;
        const float* __restrict br2 = b[j + 2].re;
        const float* __restrict bi2 = b[j + 2].im;

        // Within each bin the three products are added in j order, each in macKernel's order, so
        // the sum matches calling macKernel once per pair.
        for (int i = 0; i < length; ++i)
        {
            auto r = accRe[i];
            auto m = accIm[i];
            r += ar0[i] * br0[i];
            r -= ai0[i] * bi0[i];
            m += ar0[i] * bi0[i];
            m += ai0[i] * br0[i];
            r += ar1[i] * br1[i];
            r -= ai1[i] * bi1[i];
            m += ar1[i] * bi1[i];
            m += ai1[i] * br1[i];
            r += ar2[i] * br2[i];
            r -= ai2[i] * bi2[i];
            m += ar2[i] * bi2[i];
            m += ai2[i] * br2[i];
            accRe[i] = r;
            accIm[i] = m;
        }
    }

    for (; j < count; ++j)
        macKernel (accRe, accIm, a[j].re, a[j].im, b[j].re, b[j].im, length);
}

// One vector of bins at a time over every k, the sums in registers: each shared spectrum's
// vector is loaded once for all the sums. The spectrum arrays are aligned to 64 bytes and the
// bins come in whole vectors, so every load is an aligned vector load. The products are added in
// the order macSumKernel adds a[j] * b[j], with the shared spectrum as a or as b, so that each
// sum comes out the same to the bit.
using Vector = float __attribute__ ((vector_size (32)));

// Vectors go by reference: passed or returned by value, a vector of this size would have another
// calling convention in the portable loops (built without AVX) than in the AVX2 ones.
[[gnu::always_inline]] inline const Vector& vectorAt (const float* p) { return *reinterpret_cast<const Vector*> (p); }
// Both overloads assume p is 32-byte aligned. v steps by 8 floats, which is 32 bytes, from arrays
// aligned to 64 bytes.
[[gnu::always_inline]] inline Vector& vectorAt (float* p) { return *reinterpret_cast<Vector*> (p); }

// common is how many shared spectra every sum uses, and longest is how many any sum uses. Example:
// counts {5, 3, 4} give common 3 and longest 5. k = 0..2 feed all three sums with no check, k = 3
// feeds sums 0 and 2, and k = 4 feeds sum 0 only.
template <int numSums, bool sharedFirst>
[[gnu::always_inline]] inline void sharedSumsKernel (float* const* sumRe, float* const* sumIm,
                                                     const details::SpectrumPointers* shared,
                                                     const details::SpectrumPointers* const* others, const int* counts,
                                                     int numBins)
{
    constexpr int lanes = 8;
    int common = counts[0], longest = counts[0];

    for (int g = 1; g < numSums; ++g)
    {
        common = std::min (common, counts[g]);
        longest = std::max (longest, counts[g]);
    }

    // Each pass covers 8 bins, so numBins is expected to be a multiple of 8.
    for (int v = 0; v < numBins; v += lanes)
    {
        // The accumulators start at zero, so the sums overwrite sumRe and sumIm instead of adding
        // to them.
        Vector accRe[(size_t) numSums] {}, accIm[(size_t) numSums] {};

        const auto add = [&] (int g, int k, const Vector& sr, const Vector& si)
        {
            const auto orr = vectorAt (others[g][k].re + v);
            const auto oi = vectorAt (others[g][k].im + v);
            // sharedFirst puts the shared spectrum on the a side or the b side of each product.
            // With k rising per sum, each sum then adds its terms in the order macSumKernel uses
            // for a[j] * b[j].
            const auto aRe = sharedFirst ? sr : orr, aIm = sharedFirst ? si : oi;
            const auto bRe = sharedFirst ? orr : sr, bIm = sharedFirst ? oi : si;
            accRe[g] += aRe * bRe;
            accRe[g] -= aIm * bIm;
            accIm[g] += aRe * bIm;
            accIm[g] += aIm * bRe;
        };

        for (int k = 0; k < common; ++k)
        {
            const auto sr = vectorAt (shared[k].re + v);
            const auto si = vectorAt (shared[k].im + v);

            for (int g = 0; g < numSums; ++g)
                add (g, k, sr, si);
        }

        // Past common only some sums still have spectra, so each is checked against its own count.
        for (int k = common; k < longest; ++k)
        {
            const auto sr = vectorAt (shared[k].re + v);
            const auto si = vectorAt (shared[k].im + v);

            for (int g = 0; g < numSums; ++g)
                if (k < counts[g])
                    add (g, k, sr, si);
        }

        // Stores are aligned whole vectors, one per sum per 8 bins.
        for (int g = 0; g < numSums; ++g)
        {
            vectorAt (sumRe[g] + v) = accRe[g];
            vectorAt (sumIm[g] + v) = accIm[g];
        }
    }
}

template <int numSums, bool sharedFirst>
[[gnu::target ("avx2,fma")]] void sharedSumsAvx2 (float* const* sumRe, float* const* sumIm, const details::SpectrumPointers* shared,
                                                 const details::SpectrumPointers* const* others, const int* counts,
                                                 int numBins)
{
    sharedSumsKernel<numSums, sharedFirst> (sumRe, sumIm, shared, others, counts, numBins);
}

template <int numSums, bool sharedFirst>
void sharedSumsGeneric (float* const* sumRe, float* const* sumIm, const details::SpectrumPointers* shared,
                        const details::SpectrumPointers* const* others, const int* counts, int numBins)
{
    sharedSumsKernel<numSums, sharedFirst> (sumRe, sumIm, shared, others, counts, numBins);
}

template <int numSums, bool sharedFirst>
void sharedSums (float* const* sumRe, float* const* sumIm, const details::SpectrumPointers* shared,
                 const details::SpectrumPointers* const* others, const int* counts, int numBins) noexcept
{
    // The dispatch is done per call, outside the bin loop, so the kernel itself never branches on
    // the CPU.
    if (details::cpuHasAvx2())
        sharedSumsAvx2<numSums, sharedFirst> (sumRe, sumIm, shared, others, counts, numBins);
    else
        sharedSumsGeneric<numSums, sharedFirst> (sumRe, sumIm, shared, others, counts, numBins);
}

// The target attribute lets the compiler use 256-bit AVX2 and FMA instructions in this function
// alone, with the kernel inlined into it. It must only run when cpuHasAvx2() is true.
[[gnu::target ("avx2,fma")]] void macAvx2 (float* re, float* im, const float* aRe, const float* aIm,
                                          const float* bRe, const float* bIm, int length)
{
    macKernel (re, im, aRe, aIm, bRe, bIm, length);
}

// Built with the baseline flags, so it runs on any x86-64 processor.
void macGeneric (float* re, float* im, const float* aRe, const float* aIm, const float* bRe, const float* bIm, int length)
{
    macKernel (re, im, aRe, aIm, bRe, bIm, length);
}

[[gnu::target ("avx2,fma")]] void multiplyAddAvx2 (float* resultRe, float* resultIm, const float* baseRe, const float* baseIm,
                                                  const float* aRe, const float* aIm, const float* bRe, const float* bIm, int length)
{
    multiplyAddKernel (resultRe, resultIm, baseRe, baseIm, aRe, aIm, bRe, bIm, length);
}

void multiplyAddGeneric (float* resultRe, float* resultIm, const float* baseRe, const float* baseIm,
                         const float* aRe, const float* aIm, const float* bRe, const float* bIm, int length)
{
    multiplyAddKernel (resultRe, resultIm, baseRe, baseIm, aRe, aIm, bRe, bIm, length);
}

[[gnu::target ("avx2,fma")]] void addAvx2 (float* result, const float* a, const float* b, int length)
{
    addKernel (result, a, b, length);
}

void addGeneric (float* result, const float* a, const float* b, int length)
{
    addKernel (result, a, b, length);
}

[[gnu::target ("avx2,fma")]] float dotAvx2 (const float* a, const float* b, int length)
{
    return dotKernel (a, b, length);
}

float dotGeneric (const float* a, const float* b, int length)
{
    return dotKernel (a, b, length);
}

[[gnu::target ("avx2,fma")]] void partialConvolutionAvx2 (float* output, const float* input, const float* reversedIr,
                                                          int irLength, int first, int count)
{
    partialConvolutionKernel (output, input, reversedIr, irLength, first, count);
}

void partialConvolutionGeneric (float* output, const float* input, const float* reversedIr, int irLength, int first, int count)
{
    partialConvolutionKernel (output, input, reversedIr, irLength, first, count);
}

[[gnu::target ("avx2,fma")]] void macSumAvx2 (float* accRe, float* accIm, const details::SpectrumPointers* a,
                                             const details::SpectrumPointers* b, int count, int length)
{
    macSumKernel (accRe, accIm, a, b, count, length);
}

void macSumGeneric (float* accRe, float* accIm, const details::SpectrumPointers* a,
                    const details::SpectrumPointers* b, int count, int length)
{
    macSumKernel (accRe, accIm, a, b, count, length);
}
} // namespace

void multiplyAccumulate (float* re, float* im, const float* aRe, const float* aIm,
                         const float* bRe, const float* bIm, int length) noexcept
{
    if (details::cpuHasAvx2())
        macAvx2 (re, im, aRe, aIm, bRe, bIm, length);
    else
        macGeneric (re, im, aRe, aIm, bRe, bIm, length);
}

void multiplyAccumulate (ComplexSpectrum& result, const ComplexSpectrum& a, const ComplexSpectrum& b) noexcept
{
    // The length comes from result, so a and b must have at least that many bins.
    multiplyAccumulate (result.re.getData(), result.im.getData(), a.re.getData(), a.im.getData(),
                        b.re.getData(), b.im.getData(), (int) result.getSize());
}

void addArrays (float* result, const float* a, const float* b, int length) noexcept
{
    // Only a and b are checked; result must point to length floats.
    if (a == nullptr || b == nullptr)
        return;

    if (details::cpuHasAvx2())
        addAvx2 (result, a, b, length);
    else
        addGeneric (result, a, b, length);
}

float dotProduct (const float* a, const float* b, int length) noexcept
{
    return details::cpuHasAvx2() ? dotAvx2 (a, b, length) : dotGeneric (a, b, length);
}

void addPartialConvolution (float* output, const float* input, const float* reversedIr, int irLength,
                            int first, int count) noexcept
{
    if (details::cpuHasAvx2())
        partialConvolutionAvx2 (output, input, reversedIr, irLength, first, count);
    else
        partialConvolutionGeneric (output, input, reversedIr, irLength, first, count);
}

namespace details
{
void multiplyAdd (float* resultRe, float* resultIm, const float* baseRe, const float* baseIm,
                  const float* aRe, const float* aIm, const float* bRe, const float* bIm, int numBins,
                  NyquistPacking packing) noexcept
{
    // Saved before the kernel writes the complex product into bin 0. Example: with aRe = 2, aIm =
    // 5, bRe = 3, bIm = 4 in bin 0, the kernel leaves 6 - 20 and 8 + 15, but the packed reals need
    // 6 and 20 added to base. Without packing these values go unused.
    const auto dc = baseRe[0] + aRe[0] * bRe[0];
    const auto nyquist = baseIm[0] + aIm[0] * bIm[0];

    if (cpuHasAvx2())
        multiplyAddAvx2 (resultRe, resultIm, baseRe, baseIm, aRe, aIm, bRe, bIm, numBins);
    else
        multiplyAddGeneric (resultRe, resultIm, baseRe, baseIm, aRe, aIm, bRe, bIm, numBins);

    if (packing == NyquistPacking::inFirstBin)
    {
        resultRe[0] = dc;
        resultIm[0] = nyquist;
    }
}

void multiplySharedSums (float* const* sumRe, float* const* sumIm, const SpectrumPointers* shared,
                         const SpectrumPointers* const* others, const int* counts, int numSums, int numBins,
                         NyquistPacking packing, SharedOperand sharedOperand) noexcept
{
    const auto run = [&] (auto sharedFirst)
    {
        // The tag type turns the runtime choice into a compile-time template argument.
        constexpr bool first = decltype (sharedFirst)::value;

        // numSums is expected in 1..maxSharedSums, and the default case runs the four-sum form.
        switch (numSums)
        {
            case 1:  sharedSums<1, first> (sumRe, sumIm, shared, others, counts, numBins); break;
            case 2:  sharedSums<2, first> (sumRe, sumIm, shared, others, counts, numBins); break;
            case 3:  sharedSums<3, first> (sumRe, sumIm, shared, others, counts, numBins); break;
            default: sharedSums<4, first> (sumRe, sumIm, shared, others, counts, numBins); break;
        }
    };

    if (sharedOperand == SharedOperand::first)
        run (std::true_type {});
    else
        run (std::false_type {});

    // A packed spectrum keeps two real numbers in bin 0, whose products are real ones: summed
    // here, in the portable code, as multiplyAccumulateSum() sums them.
    if (packing == NyquistPacking::inFirstBin)
        for (int g = 0; g < numSums; ++g)
        {
            // Bin 0 of each sum is recomputed from zero over counts[g] in k order, as
            // multiplyAccumulateSum would form it with acc starting at 0.
            float dc = 0.0f, nyquist = 0.0f;

            for (int k = 0; k < counts[g]; ++k)
            {
                // Picks the operands in the same roles as the vector loop, so a and b match
                // sharedOperand.
                const auto& a = sharedOperand == SharedOperand::first ? shared[k] : others[g][k];
                const auto& b = sharedOperand == SharedOperand::first ? others[g][k] : shared[k];
                dc += a.re[0] * b.re[0];
                nyquist += a.im[0] * b.im[0];
            }

            sumRe[g][0] = dc;
            sumIm[g][0] = nyquist;
        }
}

void multiplyAccumulateSum (float* accRe, float* accIm, const SpectrumPointers* a, const SpectrumPointers* b,
                            int count, int numBins, NyquistPacking packing) noexcept
{
    // Starts from acc's own bin 0, because this function adds to acc. The terms are summed before
    // the kernel overwrites bin 0 with the complex formula.
    auto dc = accRe[0];
    auto nyquist = accIm[0];

    // With packing none, the loop is skipped and bin 0 keeps the kernel's complex result.
    if (packing == NyquistPacking::inFirstBin)
        for (int j = 0; j < count; ++j)
        {
            dc += a[j].re[0] * b[j].re[0];
            nyquist += a[j].im[0] * b[j].im[0];
        }

    if (cpuHasAvx2())
        macSumAvx2 (accRe, accIm, a, b, count, numBins);
    else
        macSumGeneric (accRe, accIm, a, b, count, numBins);

    if (packing == NyquistPacking::inFirstBin)
    {
        accRe[0] = dc;
        accIm[0] = nyquist;
    }
}
} // namespace details
} // namespace kestra
