#include <gtest/gtest.h>

#include "engine/Convolver.h"
#include "engine/ConvolverEngine.h"
#include "ConvolverTestHelpers.h"
#include "support/AllocationTrap.h"
#include "support/HeldThreads.h"
#include "support/IrEditSets.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace vesk::test;

namespace
{
double absoluteSum (const std::vector<float>& ir)
{
    double sum = 0.0;
    for (auto v : ir)
        sum += std::abs (v);
    return sum;
}
} // namespace

TEST (Convolver, resetFromTheMessageThreadDuringProcessingIsSafe)
{
    constexpr int h = 64, t = 256;
    const auto ir = makeDecayingIr (6 * t + 5, 41u, 0.5f / (float) t);
    const auto bound = absoluteSum (ir) + 1.0e-3;

    kestra::Convolver convolver;
    convolver.init (h, t, ir.data(), (int) ir.size());
    ASSERT_TRUE (convolver.ready);

    std::atomic<bool> stop { false };
    std::atomic<int> badSamples { 0 };
    std::atomic<int> calls { 0 };

    std::thread audio ([&]
    {
        std::mt19937 random (17u);
        const auto input = makeSignal (4096, 18u);
        std::vector<float> output (4096);

        while (! stop.load())
        {
            const auto length = std::uniform_int_distribution<int> (1, 300) (random);
            convolver.process (input.data(), output.data(), length);
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (output[(size_t) i]) || std::abs (output[(size_t) i]) > bound)
                    badSamples.fetch_add (1);
            calls.fetch_add (1);
        }
    });

    for (int i = 0; i < 5000; ++i)
    {
        convolver.reset();
        if (i % 16 == 0)
            std::this_thread::yield();
    }

    while (calls.load() < 100)
        std::this_thread::yield();

    stop = true;
    audio.join();
    EXPECT_EQ (badSamples.load(), 0);

    // The last request is served by the next call: from there on the output is that of a silent past.
    convolver.reset();
    const auto x = makeSignal (10 * t, 19u);
    const auto y = runInCalls (x, callPatterns (h)[3], 3u, [&] (const float* in, float* out, int n) { convolver.process (in, out, n); });
    EXPECT_LT (maxError (y, directConvolution (x, ir)), toleranceFor (ir));
}

// Each end wakes its thread, which then ends: an end that waited for a wake that never came would
// never return (the watchdog names it), however the machine is loaded.
TEST (Convolver, creatingAndDestroyingManyLeavesNoThreadAndEachEndWakesItsThread)
{
    constexpr int h = 64, t = 1024;
    const auto ir = makeDecayingIr (40 * t, 5u, 0.1f / (float) t);
    const auto x = makeSignal (t, 6u);
    std::vector<float> y ((size_t) t);

    // The threads of this test are told from the others by their ids: another thread of the
    // process may end meanwhile (one of an earlier test leaves the task list a moment late).
    const auto before = threadsOfThisProcess();
    std::set<pid_t> made;

    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::unique_ptr<kestra::Convolver>> convolvers;
        for (int i = 0; i < 24; ++i)
        {
            convolvers.push_back (std::make_unique<kestra::Convolver>());

            // Some stay empty, some are destroyed just after a long-tail block was handed over.
            if (i % 3 != 0)
            {
                convolvers.back()->init (h, t, ir.data(), (int) ir.size());
                for (int period = 0; period < i % 4 + 1; ++period)
                    convolvers.back()->process (x.data(), y.data(), t);
            }
        }

        auto madeThisRound = 0;

        for (const auto id : threadsOfThisProcess())
            if (before.count (id) == 0 && made.insert (id).second)
                ++madeThisRound;

        EXPECT_EQ (madeThisRound, 24);

        vesk::test::finishWithin (120.0, "the ends of 24 convolvers", [&]
        {
            while (! convolvers.empty())
            {
                const auto index = (round % 2 == 0) ? convolvers.size() - 1 : 0;
                convolvers.erase (convolvers.begin() + (long) index);
            }
        });
    }

    EXPECT_TRUE (threadsGone (made)) << "a convolver's thread outlived it";
}

// On a machine so loaded that a thread gets no time for longer than any time-out, the end of its
// owner waits for it: a thread killed by force ends the host's process. The pauses are longer than
// the ends ever waited before they killed (one second for a convolver, three for an engine).
TEST (Convolver, anEndWaitsForItsThreadHoweverLongTheMachineHoldsItUp)
{
    constexpr int h = 64, t = 1024;
    const auto ir = makeDecayingIr (40 * t, 7u, 0.1f / (float) t);
    const auto x = makeSignal (t, 8u);
    std::vector<float> y ((size_t) t);

    const auto before = threadsOfThisProcess();
    auto convolver = std::make_unique<kestra::Convolver>();
    convolver->init (h, t, ir.data(), (int) ir.size());
    convolver->process (x.data(), y.data(), t);

    constexpr auto pause = std::chrono::milliseconds (2500);
    const auto heldUp = holdThreadsNewSince (before, pause);

    if (! heldUp.has_value())
        GTEST_SKIP() << "a thread of this process can't be held here (tracing is not allowed)";

    ASSERT_FALSE (heldUp->empty()) << "the convolver's own thread";
    expectTheEndWaitsForTheThreads ([&] { convolver.reset(); }, pause, *heldUp);
}

// Its own thread, and its convolvers' threads.
TEST (ConvolverEngine, anEndWaitsForItsThreadsHoweverLongTheMachineHoldsThemUp)
{
    const auto before = threadsOfThisProcess();
    auto engine = std::make_unique<kestra::ConvolverEngine>();
    ASSERT_TRUE (engine->loadImpulseResponse (makeNoise (2, 48000, 9), 48000.0, 48000.0, 512.0, 1.0f, identitySet()).wasOk());

    constexpr auto pause = std::chrono::milliseconds (3500);
    const auto heldUp = holdThreadsNewSince (before, pause);

    if (! heldUp.has_value())
        GTEST_SKIP() << "a thread of this process can't be held here (tracing is not allowed)";

    ASSERT_FALSE (heldUp->empty());
    expectTheEndWaitsForTheThreads ([&] { engine.reset(); }, pause, *heldUp);
}

// The long-tail hand-over, once per tail period on the audio thread, wakes the background thread
// without a lock: no mutex, no condition variable, no heap, one semaphore post per period. The
// framework's event, which did this job before, takes both a mutex and a condition broadcast, and
// the trap sees them: so it would see them in the hand-over too.
TEST (Convolver, longTailHandOverWakesTheThreadWithoutALock)
{
    using vesk::test::AllocationTrap;

    if (! AllocationTrap::isAvailable())
        GTEST_SKIP() << "the trap is left out of sanitizer builds";

    {
        juce::WaitableEvent event;
        const AllocationTrap trap;
        event.signal();
        EXPECT_GT (trap.lockCount(), 0);
        EXPECT_GT (trap.conditionCount(), 0);
    }

    constexpr int h = 64, t = 1024, periods = 24;
    const auto ir = makeDecayingIr (12 * t, 7u, 1.0f / (float) t);
    const auto x = makeSignal (t, 8u);
    std::vector<float> y ((size_t) t);

    kestra::Convolver convolver;
    convolver.init (h, t, ir.data(), (int) ir.size());
    ASSERT_TRUE (convolver.ready);
    convolver.process (x.data(), y.data(), t);

    const AllocationTrap trap;

    for (int period = 0; period < periods; ++period)
        for (int i = 0; i < t; i += h)
            convolver.process (x.data() + i, y.data() + i, h);

    const auto seen = trap.counts();
    EXPECT_EQ (seen, AllocationTrap::onlyWakes (periods));
}
