/*
 * Checks the partitioned convolver and the vector kernels it relies on against plain reference
 * sums. Each convolver test builds an IR and a signal with the shared helpers, calls init once,
 * then feeds process in calls whose lengths come from a seeded pattern, and compares the joined
 * output with directConvolution within toleranceFor that IR. Other cases cover in-place use,
 * output left alone when nothing can be convolved, trimming of silent tails and reset part way
 * through a block. The tests that call usePortableCodeOnly run both code paths and set it back to
 * false at the end, because the choice stays in force for later calls.
 */
#include <gtest/gtest.h>

#include "engine/SingleConvolver.h"
#include "engine/VectorOperations.h"
#include "ConvolverTestHelpers.h"

#include <juce_core/juce_core.h>

using namespace vesk::test;

TEST (SingleConvolver, matchesDirectConvolutionForEveryIrLengthAndCallPattern)
{
    // The IR lengths straddle block edges: one sample, one short of a block, exactly one block,
    // one over, and multi-block lengths with a remainder. So the last, partial segment is
    // exercised as well as whole ones.
    for (int blockSize : { 16, 64 })
        for (int irLength : { 1, blockSize - 1, blockSize, blockSize + 1, 3 * blockSize + 2, 10 * blockSize, 37 * blockSize + 3 })
        {
            // The seed mixes the IR length and the block size, so each combination gets its own
            // IR.
            const auto ir = makeDecayingIr (irLength, (uint32_t) (irLength * 31 + blockSize));
            // The signal runs 6000 samples past one IR length, so the output goes well beyond the
            // IR's full extent.
            const auto x = makeSignal (irLength + 6000, 7u);
            const auto expected = directConvolution (x, ir);

            for (const auto& pattern : callPatterns (blockSize))
            {
                SCOPED_TRACE ("B " + std::to_string (blockSize) + ", IR " + std::to_string (irLength) + ", calls " + pattern.name);
                kestra::SingleConvolver convolver;
                convolver.init (blockSize, ir.data(), irLength, false);
                ASSERT_TRUE (convolver.ready);
                // The segment count is the ceiling of irLength / blockSize: for 37 * 64 + 3 = 2371
                // samples at block 64, (2371 + 63) / 64 = 38.
                EXPECT_EQ (convolver.getSegmentCount(), (irLength + blockSize - 1) / blockSize);

                // The stream is cut into calls chosen by the pattern with seed 11. The output must
                // not depend on where the cuts fall.
                const auto y = runInCalls (x, pattern, 11u, [&] (const float* in, float* out, int n) { convolver.process (in, out, n); });
                EXPECT_LT (maxError (y, expected), toleranceFor (ir));
            }
        }
}

// Large partitions fed in calls of very different lengths: short calls convolve the block so far
// directly, longer ones transform it, and one block may see both before the call that completes
// it; after a reset the direct way must not reuse what it prepared before.
TEST (SingleConvolver, mixedCallLengthsWithinLargeBlocksMatchDirectConvolution)
{
    constexpr int blockSize = 512;
    // Short calls of 1 and 7 samples are mixed with 200 and 450, drawn uniformly. None reaches
    // 512, so each block is completed over several calls.
    const CallPattern mixed { "1 / 7 / 200 / 450", [] (std::mt19937& r)
    {
        constexpr int lengths[] { 1, 7, 200, 450 };
        return lengths[std::uniform_int_distribution<int> (0, 3) (r)];
    } };

    for (const auto portable : { false, true })
        for (const auto irLength : { 100, blockSize, 3 * blockSize + 2 })
        {
            SCOPED_TRACE (std::string (portable ? "portable" : "native") + " code, IR " + std::to_string (irLength));
            kestra::details::usePortableCodeOnly (portable);
            const auto ir = makeDecayingIr (irLength, (uint32_t) irLength);
            const auto x = makeSignal (8 * blockSize + 77, 5u);

            kestra::SingleConvolver convolver;
            convolver.init (blockSize, ir.data(), irLength, false);
            const auto y = runInCalls (x, mixed, 17u, [&] (const float* in, float* out, int n) { convolver.process (in, out, n); });
            EXPECT_LT (maxError (y, directConvolution (x, ir)), toleranceFor (ir));

            // A reset in the middle of a block, after short calls: the rest is that of a silent past.
            const auto half = x.size() / 2;
            // x holds 8 * 512 + 77 = 4173 samples, so the reset comes 77 samples into a block. The
            // tail starts at 4173 / 2 = 2086.
            std::vector<float> tail (x.begin() + (long) half, x.end());
            // After the reset, the expected output is the tail convolved on its own, as though no
            // earlier input had been seen.
            convolver.reset();
            const auto afterReset = runInCalls (tail, mixed, 18u, [&] (const float* in, float* out, int n) { convolver.process (in, out, n); });
            EXPECT_LT (maxError (afterReset, directConvolution (tail, ir)), toleranceFor (ir));
        }

    kestra::details::usePortableCodeOnly (false);
}

TEST (SingleConvolver, worksInPlaceAndScalesByASingleSampleIr)
{
    // A one-sample IR of -0.75 turns the convolver into a plain gain with no delay. Each output
    // sample must be gain times the input sample at the same index.
    const float gain = -0.75f;
    kestra::SingleConvolver convolver;
    convolver.init (32, &gain, 1, false);

    auto x = makeSignal (1000, 3u);
    const auto original = x;
    size_t position = 0;
    // The lengths 5 + 32 + 100 + 1 + 862 add up to the 1000 samples of x. They fall below, at and
    // above the 32-sample block, and input and output share one buffer.
    for (int length : { 5, 32, 100, 1, 862 })
    {
        convolver.process (x.data() + position, x.data() + position, length);
        position += (size_t) length;
    }

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (x[i], gain * original[i], 1.0e-6f) << i;
}

TEST (SingleConvolver, leavesOutputUntouchedWhenNotReadyOrEmptyCall)
{
    // The output is pre-filled with 9, so any write by process shows up as a change.
    std::vector<float> in (64, 1.0f), out (64, 9.0f);

    // This convolver was never initialised.
    kestra::SingleConvolver fresh;
    fresh.process (in.data(), out.data(), 64);
    EXPECT_EQ (out, std::vector<float> (64, 9.0f));

    // With trimming on, every sample of 1e-7 is dropped. init still reports success, yet ready
    // stays false and process must write nothing.
    const std::vector<float> silent (100, 1.0e-7f);
    kestra::SingleConvolver trimmedAway;
    EXPECT_TRUE (trimmedAway.init (64, silent.data(), 100, true));
    EXPECT_FALSE (trimmedAway.ready);
    trimmedAway.process (in.data(), out.data(), 64);
    EXPECT_EQ (out, std::vector<float> (64, 9.0f));

    const auto ir = makeDecayingIr (50, 5u);
    kestra::SingleConvolver convolver;
    convolver.init (64, ir.data(), 50, false);
    // A zero-length call on a ready convolver must also leave the output untouched.
    convolver.process (in.data(), out.data(), 0);
    EXPECT_EQ (out, std::vector<float> (64, 9.0f));
}

TEST (SingleConvolver, trimDropsTrailingSilenceAndRoundsTheBlockUp)
{
    auto ir = makeDecayingIr (100, 8u);
    // One hundred decaying samples are padded to 1100 with 5e-7. The trim removes the padding, and
    // the requested block of 100 comes back as 128. A single segment means the trimmed IR fits in
    // one 128-sample block.
    ir.resize (1100, 5.0e-7f);

    kestra::SingleConvolver convolver;
    convolver.init (100, ir.data(), (int) ir.size(), true);
    EXPECT_EQ (convolver.getBlockSize(), 128);
    EXPECT_EQ (convolver.getSegmentCount(), 1);
}

TEST (SingleConvolver, resetMidBlockEqualsAFreshConvolverFedSilence)
{
    const auto ir = makeDecayingIr (300, 21u);
    // Thirty-seven samples is less than the 64-sample block, so the reset below comes part way
    // through a block.
    const auto before = makeSignal (37, 1u);
    const auto after = makeSignal (500, 2u);

    kestra::SingleConvolver used, fresh;
    used.init (64, ir.data(), 300, false);
    fresh.init (64, ir.data(), 300, false);

    std::vector<float> scratch (before.size());
    used.process (before.data(), scratch.data(), (int) before.size());
    const std::vector<float> silence (before.size(), 0.0f);
    // The fresh convolver is fed 37 silent samples, so both convolvers stand at the same place in
    // their block. After the reset, the used one must then match it.
    fresh.process (silence.data(), scratch.data(), (int) silence.size());

    used.reset();

    std::vector<float> a (after.size()), b (after.size());
    used.process (after.data(), a.data(), (int) after.size());
    fresh.process (after.data(), b.data(), (int) after.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-5f) << i;
}

TEST (VectorOperations, everyOperationComputesItsFormula)
{
    for (bool portable : { false, true })
    {
        kestra::details::usePortableCodeOnly (portable);
        // A length of 37 is odd and prime, so any path that works in groups also has to handle a
        // leftover tail.
        const size_t length = 37;
        const auto aRe = makeSignal (length, 1u), aIm = makeSignal (length, 2u);
        const auto bRe = makeSignal (length, 3u), bIm = makeSignal (length, 4u);
        auto re = makeSignal (length, 5u), im = makeSignal (length, 6u);
        const auto re0 = re, im0 = im;

        // multiplyAccumulate adds the complex product a * b to the existing re and im; it does not
        // overwrite them.
        kestra::multiplyAccumulate (re.data(), im.data(), aRe.data(), aIm.data(), bRe.data(), bIm.data(), (int) length);
        for (size_t i = 0; i < length; ++i)
        {
            EXPECT_NEAR (re[i], re0[i] + aRe[i] * bRe[i] - aIm[i] * bIm[i], 1.0e-6f);
            EXPECT_NEAR (im[i], im0[i] + aRe[i] * bIm[i] + aIm[i] * bRe[i], 1.0e-6f);
        }

        std::vector<float> sum (length, 3.0f);
        // With a null second source the destination is left unchanged. With two sources the checks
        // require sum to be exactly aRe + bRe, with the earlier 3.0 replaced.
        kestra::addArrays (sum.data(), aRe.data(), nullptr, (int) length);
        EXPECT_EQ (sum, std::vector<float> (length, 3.0f));
        kestra::addArrays (sum.data(), aRe.data(), bRe.data(), (int) length);
        for (size_t i = 0; i < length; ++i)
            EXPECT_EQ (sum[i], aRe[i] + bRe[i]);

        // The dot-product lengths include zero, one, and the lengths just below, at and just above
        // 16.
        for (const auto n : { 0, 1, 15, 16, 17, 37 })
        {
            double expected = 0.0;
            for (int i = 0; i < n; ++i)
                expected += (double) aRe[(size_t) i] * (double) bRe[(size_t) i];
            EXPECT_NEAR (kestra::dotProduct (aRe.data(), bRe.data(), n), expected, 1.0e-5) << n;
        }

        // The block so far (aIm) with a short IR (bIm, time-reversed as reversed), outputs 5 .. 24.
        std::vector<float> reversed (bIm.rbegin(), bIm.rend());
        std::vector<float> output (20, 1.0f);
        // Output j receives the sum over i from 0 to 5 + j of aIm[i] * bIm[5 + j - i]. For j = 0
        // that is i = 0 to 5, and the last output, j = 19, reaches index 24 of the 37. The
        // reference reads bIm forwards, which shows the kernel expects the IR reversed.
        kestra::addPartialConvolution (output.data(), aIm.data(), reversed.data(), (int) length, 5, 20);
        for (int j = 0; j < 20; ++j)
        {
            double expected = 1.0;
            for (int i = 0; i <= 5 + j; ++i)
                expected += (double) aIm[(size_t) i] * (double) bIm[(size_t) (5 + j - i)];
            EXPECT_NEAR (output[(size_t) j], expected, 1.0e-5) << j;
        }
    }
    kestra::details::usePortableCodeOnly (false);
}

namespace sharedSumsTests
{
// The batched sums of the convolvers read each shared spectrum once for several sums; each sum
// must come out exactly as the same products summed one spectrum pair after another, whatever
// the packing, the lengths of the sums and the code path.
TEST (VectorOperations, sharedSumsEqualSumsFormedOneByOne)
{
    using kestra::details::NyquistPacking;
    using kestra::details::SpectrumPointers;
    constexpr int numBins = 64;

    using kestra::details::SharedOperand;
    // counts gives the number of spectrum pairs summed into each sum. Entries past numSums are not
    // read.
    struct Case { NyquistPacking packing; SharedOperand shared; int numSums; int counts[4]; };
    const Case cases[] { { NyquistPacking::inFirstBin, SharedOperand::second, 4, { 46, 45, 44, 43 } },
                         { NyquistPacking::inFirstBin, SharedOperand::first, 4, { 30, 30, 30, 30 } },
                         { NyquistPacking::inFirstBin, SharedOperand::first, 3, { 7, 7, 7, 0 } },
                         { NyquistPacking::none, SharedOperand::second, 2, { 1, 5, 0, 0 } },
                         { NyquistPacking::none, SharedOperand::first, 1, { 12, 0, 0, 0 } } };

    // Sum g pairs the shared list, starting at spectrum 0, with a list starting at 10 + 2g. The
    // largest case, g = 3 with 43 pairs, ends at spectrum 58, within the 60.
    std::vector<kestra::ComplexSpectrum> spectra (60);
    juce::Random random (99);

    for (auto& s : spectra)
    {
        s.resize ((size_t) numBins);
        for (int i = 0; i < numBins; ++i)
        {
            s.re[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            s.im[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        }
    }

    std::vector<SpectrumPointers> pointers;
    for (auto& s : spectra)
        pointers.push_back ({ s.re.getData(), s.im.getData() });

    for (bool portable : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "portable " << portable << ", " << c.numSums << " sums");
            kestra::details::usePortableCodeOnly (portable);

            std::vector<kestra::ComplexSpectrum> shared (4), oneByOne (4);
            float* re[4];
            float* im[4];
            const SpectrumPointers* others[4];

            for (int g = 0; g < c.numSums; ++g)
            {
                shared[(size_t) g].resize ((size_t) numBins);
                oneByOne[(size_t) g].resize ((size_t) numBins);
                re[g] = shared[(size_t) g].re.getData();
                im[g] = shared[(size_t) g].im.getData();
                others[g] = pointers.data() + 10 + 2 * g;

                const auto sharedFirst = c.shared == SharedOperand::first;
                // The reference forms each sum alone, with the shared list placed as the first or
                // the second operand to match c.shared.
                kestra::details::multiplyAccumulateSum (oneByOne[(size_t) g].re.getData(), oneByOne[(size_t) g].im.getData(),
                                                        sharedFirst ? pointers.data() : others[g],
                                                        sharedFirst ? others[g] : pointers.data(), c.counts[g], numBins, c.packing);
            }

            kestra::details::multiplySharedSums (re, im, pointers.data(), others, c.counts, c.numSums, numBins, c.packing, c.shared);

            for (int g = 0; g < c.numSums; ++g)
                for (int i = 0; i < numBins; ++i)
                {
                    // Exact equality: the batched sums must add the same products in the same
                    // order, so the results are identical bit for bit.
                    ASSERT_EQ (shared[(size_t) g].re[(size_t) i], oneByOne[(size_t) g].re[(size_t) i]) << "sum " << g << " bin " << i;
                    ASSERT_EQ (shared[(size_t) g].im[(size_t) i], oneByOne[(size_t) g].im[(size_t) i]) << "sum " << g << " bin " << i;
                }
        }

    kestra::details::usePortableCodeOnly (false);
}
} // namespace sharedSumsTests
