/*
 * Checks both convolver forms against a direct double-precision convolution: the DoubleConvolver,
 * which computes its long tail inline, and the derived Convolver, which computes it on a
 * background thread. Each parameterised test builds a seeded decaying IR and signal, inits a
 * convolver with head and tail block sizes, and feeds the signal through runInCalls in calls cut
 * by a pattern. The output is then compared within toleranceFor, or bit for bit where the stream
 * must not depend on call cuts or takeover point. Cases cover stage boundaries, impulses, in-place
 * calls, reset, silent or padded IRs, and sound after silence; one plain test checks block-size
 * rounding.
 */
#include <gtest/gtest.h>

#include "engine/Convolver.h"
#include "ConvolverTestHelpers.h"

#include <memory>

using namespace vesk::test;

namespace
{
// The first test's IR lengths sit just below, at and above multiples of these sizes, so every
// hand-over between stages is crossed.
constexpr int headBlock = 16;
constexpr int tailBlock = 64;

enum class Kind { synchronous, background };

// Returning the base pointer lets one test body drive either form; the derived Convolver converts
// because it inherits from DoubleConvolver.
std::unique_ptr<kestra::DoubleConvolver> makeConvolver (Kind kind)
{
    if (kind == Kind::background)
        return std::make_unique<kestra::Convolver>();
    return std::make_unique<kestra::DoubleConvolver>();
}

// Gives the parameter names used by INSTANTIATE_TEST_SUITE_P and by each SCOPED_TRACE.
std::string describe (Kind kind) { return kind == Kind::background ? "Convolver" : "DoubleConvolver"; }

// Both forms run the same tables: the base computes its long tail at once, the derived one on
// its background thread.
class ConvolverKinds : public ::testing::TestWithParam<Kind>
{
};
} // namespace

TEST_P (ConvolverKinds, matchesDirectConvolutionAroundEveryStageBoundary)
{
    struct Case { int h, t, irLength; };
    std::vector<Case> cases;
    for (int irLength : { 1, headBlock, headBlock + 1, tailBlock - 1, tailBlock, tailBlock + 1,
                          2 * tailBlock, 2 * tailBlock + 1, 2 * tailBlock + headBlock + 3, 10 * tailBlock + 7 })
        cases.push_back ({ headBlock, tailBlock, irLength });

    // Many head partitions: the head and first tail stages then work several blocks at a time.
    for (int irLength : { 512 - 1, 512 + 1, 2 * 512 + 1, 5 * 512 + 3 })
        cases.push_back ({ 16, 512, irLength });

    for (const auto& c : cases)
    {
        const auto ir = makeDecayingIr (c.irLength, (uint32_t) c.irLength);
        // The signal outlasts the IR by four tail blocks plus 3000 samples, so the output reaches
        // the full IR's steady state; for IR 647 and T 64 that is 647 + 256 + 3000 = 3903 samples.
        const auto x = makeSignal (c.irLength + 4 * c.t + 3000, 99u);
        // directConvolution truncates to the input length, matching the length of y from
        // runInCalls.
        const auto expected = directConvolution (x, ir);

        // Each case runs five times, with calls of 1, 7, H, 3H+5 and random 0..4096 samples.
        for (const auto& pattern : callPatterns (c.h))
        {
            SCOPED_TRACE (describe (GetParam()) + ", H " + std::to_string (c.h) + ", T " + std::to_string (c.t)
                          + ", IR " + std::to_string (c.irLength) + ", calls " + pattern.name);
            auto convolver = makeConvolver (GetParam());
            convolver->init (c.h, c.t, ir.data(), c.irLength);
            ASSERT_TRUE (convolver->ready);

            // Seed 5 only affects the random pattern; the fixed patterns ignore the generator.
            const auto y = runInCalls (x, pattern, 5u, [&] (const float* in, float* out, int n) { convolver->process (in, out, n); });
            EXPECT_LT (maxError (y, expected), toleranceFor (ir));
        }
    }
}

TEST_P (ConvolverKinds, unitImpulseReproducesTheIrAcrossTheHandOvers)
{
    // A realistic head block with a small tail block keeps the IR (5 tail periods) cheap.
    for (auto [h, t, offset] : { std::tuple { 64, 256, 0 }, { 64, 256, 100 }, { 1, 8, 3 } })
    {
        SCOPED_TRACE (describe (GetParam()) + ", H " + std::to_string (h) + ", T " + std::to_string (t) + ", impulse at " + std::to_string (offset));
        // The IR spans five tail periods plus 17 samples, decaying by 0.5/T per sample;
        // makeDecayingIr sets its last sample to 0.5 so nothing is trimmed.
        const auto ir = makeDecayingIr (5 * t + 17, 3u, 0.5f / (float) t);
        // For T 256 and offset 100 the input is 1892 samples, while the IR's copy ends at 1397, so
        // the whole IR and trailing zeros are checked.
        std::vector<float> x ((size_t) (offset + 7 * t), 0.0f);
        x[(size_t) offset] = 1.0f;

        auto convolver = makeConvolver (GetParam());
        convolver->init (h, t, ir.data(), (int) ir.size());
        // Pattern 3 is "3B+5", e.g. calls of 197 samples for H 64, so calls straddle head blocks.
        const auto y = runInCalls (x, callPatterns (h)[3], 8u, [&] (const float* in, float* out, int n) { convolver->process (in, out, n); });

        for (size_t i = 0; i < y.size(); ++i)
        {
            const auto k = (long) i - offset;
            // The expected output is the IR shifted by the impulse's offset and zero outside it.
            const auto expected = (k >= 0 && k < (long) ir.size()) ? ir[(size_t) k] : 0.0f;
            ASSERT_NEAR (y[i], expected, 2.0e-6f) << "sample " << i;
        }
    }
}

TEST_P (ConvolverKinds, realisticBlockSizesMatchDirectConvolution)
{
    const auto ir = makeDecayingIr (5000, 77u);
    const auto x = makeSignal (9000, 78u);
    const auto expected = directConvolution (x, ir);

    auto convolver = makeConvolver (GetParam());
    convolver->init (100, 1000, ir.data(), (int) ir.size());
    // Requested sizes 100 and 1000 round up to the next powers of two, 128 and 1024.
    EXPECT_EQ (convolver->getHeadBlockSize(), 128);
    EXPECT_EQ (convolver->getTailBlockSize(), 1024);

    // The random pattern with seed 6 gives zero-length calls and calls longer than a tail block.
    const auto y = runInCalls (x, callPatterns (128)[4], 6u, [&] (const float* in, float* out, int n) { convolver->process (in, out, n); });
    EXPECT_LT (maxError (y, expected), toleranceFor (ir));

    // In place, the same stream gives the same output.
    auto inPlace = makeConvolver (GetParam());
    inPlace->init (100, 1000, ir.data(), (int) ir.size());
    auto buffer = x;
    // runInCalls only reproduces the same call lengths here (same pattern, same seed 6); the
    // lambda maps each input pointer to the same offset in buffer and ignores the output vector.
    runInCalls (x, callPatterns (128)[4], 6u, [&] (const float* in, float*, int n)
    {
        auto* samples = buffer.data() + (in - x.data());
        inPlace->process (samples, samples, n);
    });
    // Exact equality: processing in place must give the same bits as separate buffers.
    EXPECT_EQ (buffer, y);
}

TEST_P (ConvolverKinds, resetClearsHistoryAlsoWithALongTailBlockInFlight)
{
    for (auto [h, t] : { std::pair { headBlock, tailBlock }, { 16, 512 } })
    {
        const auto ir = makeDecayingIr (6 * t + 5, 12u, 0.5f / (float) t);

        // Resets at a hand-over (a long-tail block was just started), mid-period and mid-block.
        for (int resetAt : { 3 * t, 3 * t + 37, 5 * t + 3 })
        {
            SCOPED_TRACE (describe (GetParam()) + ", T " + std::to_string (t) + ", reset after " + std::to_string (resetAt));
            const auto before = makeSignal (resetAt, 1u);
            const auto after = makeSignal (9 * t, 2u);
            // Expected output ignores the signal before the reset, so any history or tail block in
            // flight must be dropped.
            const auto expected = directConvolution (after, ir);

            auto convolver = makeConvolver (GetParam());
            convolver->init (h, t, ir.data(), (int) ir.size());
            // Calls of 7 samples before the reset leave the stages mid-block at most reset points.
            runInCalls (before, callPatterns (h)[1], 1u, [&] (const float* in, float* out, int n) { convolver->process (in, out, n); });
            convolver->reset();
            const auto y = runInCalls (after, callPatterns (h)[4], 2u, [&] (const float* in, float* out, int n) { convolver->process (in, out, n); });

            EXPECT_LT (maxError (y, expected), toleranceFor (ir));
        }
    }
}

TEST_P (ConvolverKinds, silentOrTrailingSilenceIrBehavesAsTrimmed)
{
    std::vector<float> in (256, 1.0f), out (256, 9.0f);

    // Every sample is 9.0e-7, which init treats as silence: it returns true yet leaves ready
    // false.
    const std::vector<float> silent (3000, 9.0e-7f);
    auto convolver = makeConvolver (GetParam());
    EXPECT_TRUE (convolver->init (64, 256, silent.data(), (int) silent.size()));
    EXPECT_FALSE (convolver->ready);
    convolver->process (in.data(), out.data(), 256);
    // A convolver that is not ready leaves the output untouched, so the 9.0 fill survives.
    EXPECT_EQ (out, std::vector<float> (256, 9.0f));

    auto ir = makeDecayingIr (300, 4u);
    const auto trimmed = ir;
    // Trailing samples of -5.0e-7 are trimmed away, leaving the 300 real samples with the 0.5 at
    // the end.
    ir.resize (1300, -5.0e-7f);
    auto padded = makeConvolver (GetParam());
    padded->init (64, 256, ir.data(), (int) ir.size());
    EXPECT_EQ (padded->getIrLength(), 300);

    const auto x = makeSignal (2000, 9u);
    const auto y = runInCalls (x, callPatterns (64)[2], 1u, [&] (const float* a, float* b, int n) { padded->process (a, b, n); });
    EXPECT_LT (maxError (y, directConvolution (x, trimmed)), toleranceFor (trimmed));
}

// The same sound after a silent past comes out in the same bits wherever the convolver took over
// and however the calls were cut before it: a convolver posted in another block, reset at another
// moment, or one that has played and then stood in silence for as long as its IR. Each case is
// compared sample for sample with a new convolver that hears the sound from its first call.
TEST_P (ConvolverKinds, theSameSoundAfterSilenceGivesTheSameBitsWhereverTheConvolverTookOver)
{
    constexpr int h = 16, t = 512;
    const auto ir = makeDecayingIr (6 * t + 5, 21u, 0.5f / (float) t);
    const auto sound = makeSignal (8 * t, 22u);
    // For T 512 the IR is 3077 samples, so this is 3077 + 1536 = 4613 samples of silence.
    const auto clearsThePast = (int) ir.size() + 3 * t;

    const auto run = [&] (kestra::DoubleConvolver& convolver, const std::vector<float>& x, int callLength)
    {
        // The fixed pattern ignores the generator, so seed 3 has no effect.
        return runInCalls (x, { "fixed", [callLength] (std::mt19937&) { return callLength; } }, 3u,
                           [&] (const float* in, float* out, int n) { convolver.process (in, out, n); });
    };

    auto fresh = makeConvolver (GetParam());
    fresh->init (h, t, ir.data(), (int) ir.size());
    const auto reference = run (*fresh, sound, 100);

    struct Case
    {
        const char* name;
        int soundBefore, silenceBefore, callsBefore;
        bool resetBeforeTheSilence;
    };

    // Each case gives prior sound length, silence length, and the call length used for both, so
    // the sound starts at different phases of the block grid.
    const Case cases[] {
        { "silence of one call first", 0, 100, 100, false },
        { "silence of part of a tail period, in odd calls", 0, 3 * t + 37, 7, false },
        { "silence of several tail periods", 0, 5 * t + 11, 256, false },
        { "sound, a reset, then silence", 2 * t, 333, 64, true },
        { "sound, then silence as long as the IR and the tail's pipeline", 3 * t, clearsThePast, 128, false },
        { "sound, then far more silence", 3 * t + 5, clearsThePast + 4 * t + 9, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (GetParam()) + ", " + c.name);
        auto convolver = makeConvolver (GetParam());
        convolver->init (h, t, ir.data(), (int) ir.size());

        if (c.soundBefore > 0)
            run (*convolver, makeSignal (c.soundBefore, 23u), c.callsBefore);

        if (c.resetBeforeTheSilence)
            convolver->reset();

        const auto before = run (*convolver, std::vector<float> ((size_t) c.silenceBefore, 0.0f), c.callsBefore);
        const auto y = run (*convolver, sound, 100);
        // Bit-for-bit equality with the fresh convolver, not a tolerance.
        EXPECT_EQ (y, reference);

        if (c.soundBefore == 0)
        {
            // With no earlier sound, the silence itself must come out as exact zeros.
            EXPECT_EQ (before, std::vector<float> (before.size(), 0.0f));
        }
    }

    // Silence shorter than that leaves the past ringing: the convolution goes on on its grid.
    auto ringing = makeConvolver (GetParam());
    ringing->init (h, t, ir.data(), (int) ir.size());
    const auto past = makeSignal (t, 24u);
    auto x = past;
    // Only 2T of silence follows T of sound, shorter than the 3077-sample IR, so only a tolerance
    // check against the whole input's convolution applies.
    x.resize ((size_t) (t + 2 * t), 0.0f);
    x.insert (x.end(), sound.begin(), sound.end());
    const auto y = run (*ringing, x, 100);
    EXPECT_LT (maxError (y, directConvolution (x, ir)), toleranceFor (ir));
}

// The lambda names the instances "DoubleConvolver" and "Convolver".
INSTANTIATE_TEST_SUITE_P (Both, ConvolverKinds, ::testing::Values (Kind::synchronous, Kind::background),
                          [] (const auto& testInfo) { return describe (testInfo.param); });

TEST (DoubleConvolver, blockSizesRoundUpToPowersOfTwo)
{
    const auto ir = makeDecayingIr (100000, 1u);
    // Zero rounds up to 1 as well: (0, 1) and (1, 0) both give sizes of 1.
    for (auto [head, tail, expectedHead, expectedTail] : { std::tuple { 100, 5000, 128, 8192 }, { 0, 1, 1, 1 }, { 1, 0, 1, 1 } })
    {
        kestra::DoubleConvolver convolver;
        // Only the first 1000 of the 100000 IR samples are passed in.
        convolver.init (head, tail, ir.data(), 1000);
        EXPECT_EQ (convolver.getHeadBlockSize(), expectedHead);
        EXPECT_EQ (convolver.getTailBlockSize(), expectedTail);
    }
}
