/*
 * Tests LfoOscillator through its public calls: each shape's value at known phases, the
 * 2205-sample glides of rate and level, and phase sync to a host position. It also covers wrapping
 * of absurd phases, positions and rates, the timing of sample-and-hold, and that fillBlock and
 * skip move on exactly as single getNextValue calls do. Most tests build a fresh oscillator per
 * case and call prepare before anything else, so no earlier glide or phase carries over.
 */
#include <gtest/gtest.h>

#include "engine/LfoOscillator.h"

#include <cmath>
#include <limits>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace lfoOscillatorTests
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Distance between two phases around the circle, so a phase just under 2π counts as near 0; a sync
// to a whole second may land on either side of the wrap.
double circularDistance (double a, double b)
{
    const auto d = std::abs (a - b);
    return juce::jmin (d, twoPi - d);
}

// The first value of a fresh oscillator reset to the phase, taken before any glide, so it is the
// value of that phase itself.
float valueAt (int shape, float pulseWidth, double phase)
{
    LfoOscillator lfo;
    lfo.prepare (48000.0);
    lfo.setShape (shape);
    lfo.setPulseWidth (pulseWidth);
    lfo.resetPhase (phase);
    return lfo.getNextValue();
}
} // namespace

TEST (LfoOscillator, shapeValuesAtKnownPhases)
{
    struct Case { int shape; float pulseWidth; double phase; float expected; };
    const auto halfRoot2 = (float) std::sqrt (0.5);

    // Ramps run from -1 to 1 over a cycle (rampUp at π/2 is -0.5). The sineUp values fit
    // -cos(phase / 2) and sineDown fits cos(phase / 2). A square with pulse width 0.25 is +1 for
    // the first quarter of the cycle. Shape 10, outside the list, gives 0.
    const Case cases[] {
        { LfoOscillator::sine,      0.5f,  0.0,          0.0f },
        { LfoOscillator::sine,      0.5f,  pi / 2,       1.0f },
        { LfoOscillator::sine,      0.5f,  pi,           0.0f },
        { LfoOscillator::sine,      0.5f,  1.5 * pi,    -1.0f },
        { LfoOscillator::triangle,  0.5f,  0.0,          0.0f },
        { LfoOscillator::triangle,  0.5f,  pi / 2,       1.0f },
        { LfoOscillator::triangle,  0.5f,  pi,           0.0f },
        { LfoOscillator::triangle,  0.5f,  1.5 * pi,    -1.0f },
        { LfoOscillator::triangle,  0.5f,  0.25 * pi,    0.5f },
        { LfoOscillator::rampUp,    0.5f,  0.0,         -1.0f },
        { LfoOscillator::rampUp,    0.5f,  pi / 2,      -0.5f },
        { LfoOscillator::rampUp,    0.5f,  1.5 * pi,     0.5f },
        { LfoOscillator::rampDown,  0.5f,  0.0,          1.0f },
        { LfoOscillator::rampDown,  0.5f,  1.5 * pi,    -0.5f },
        { LfoOscillator::square,    0.5f,  0.1,          1.0f },
        { LfoOscillator::square,    0.5f,  pi + 0.01,   -1.0f },
        { LfoOscillator::square,    0.25f, 0.24 * twoPi, 1.0f },
        { LfoOscillator::square,    0.25f, 0.26 * twoPi,-1.0f },
        { LfoOscillator::sineUp,    0.5f,  0.0,         -1.0f },
        { LfoOscillator::sineUp,    0.5f,  pi / 2,      -halfRoot2 },
        { LfoOscillator::sineUp,    0.5f,  pi,           0.0f },
        { LfoOscillator::sineUp,    0.5f,  1.5 * pi,     halfRoot2 },
        { LfoOscillator::sineDown,  0.5f,  0.0,          1.0f },
        { LfoOscillator::sineDown,  0.5f,  pi / 2,       halfRoot2 },
        { LfoOscillator::sineDown,  0.5f,  1.5 * pi,    -halfRoot2 },
        { LfoOscillator::expUp,     0.5f,  0.0,         -1.0f },
        { LfoOscillator::expUp,     0.5f,  0.3,         -0.8486172f },
        { LfoOscillator::expUp,     0.5f,  pi / 2,       0.5461658f },
        { LfoOscillator::expUp,     0.5f,  pi,           0.9769781f },
        { LfoOscillator::expDown,   0.5f,  0.0,          1.0f },
        { LfoOscillator::expDown,   0.5f,  pi / 2,      -0.5461658f },
        { LfoOscillator::expDown,   0.5f,  1.5 * pi,    -0.9994572f },
        { 10,                       0.5f,  pi / 2,       0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueAt (c.shape, c.pulseWidth, c.phase), c.expected, 1.0e-6f)
            << "shape " << c.shape << " at phase " << c.phase;

    for (const double phase : { 0.0, 1.0, 4.0 })
    {
        // Sample-and-hold draws at random, so only its range is checked: from -1 up to but not
        // including 1.
        const auto held = valueAt (LfoOscillator::sampleAndHold, 0.5f, phase);
        EXPECT_GE (held, -1.0f);
        EXPECT_LT (held, 1.0f);
    }
}

TEST (LfoOscillator, rateGlideTakes2205SamplesAtAnySampleRate)
{
    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        LfoOscillator lfo;
        lfo.prepare (sampleRate);
        // A prepared oscillator runs at 1 Hz: an increment of 2π over the sample rate.
        EXPECT_DOUBLE_EQ (lfo.getPhaseIncrement(), twoPi / sampleRate);

        lfo.setRate (2.0);
        const auto target = 2.0 * twoPi / sampleRate;

        // The glide to the new rate takes 2205 calls at every sample rate, 50 ms at 44.1 kHz.
        // Calls 1 to 2204 stay below the target, and call 2205 lands on it exactly.
        for (int i = 1; i < 2205; ++i)
        {
            lfo.getNextValue();
            ASSERT_LT (lfo.getPhaseIncrement(), target) << "call " << i;
        }

        lfo.getNextValue();
        EXPECT_DOUBLE_EQ (lfo.getPhaseIncrement(), target);

        // Setting the rate it already has starts no new glide.
        lfo.setRate (2.0);
        lfo.getNextValue();
        EXPECT_DOUBLE_EQ (lfo.getPhaseIncrement(), target);
    }
}

TEST (LfoOscillator, levelGlideTakesFiftyMilliseconds)
{
    LfoOscillator lfo;
    lfo.prepare (44100.0);
    lfo.setShape (LfoOscillator::square);
    lfo.setPulseWidth (1.0f);    // +1 for the whole cycle, so the output is the level
    // The level starts above 0, and the glide to 0 takes 2205 calls, 50 ms at 44.1 kHz, ending
    // exactly on 0.
    lfo.setTargetValue (0.0f);

    for (int i = 1; i < 2205; ++i)
        ASSERT_GT (lfo.getNextValue(), 0.0f) << "call " << i;

    EXPECT_EQ (lfo.getNextValue(), 0.0f);

    lfo.setTargetValue (1.0f);
    const auto first = lfo.getNextValue();
    lfo.setTargetValue (1.0f);  // the same level again must not restart the glide
    EXPECT_GT (lfo.getNextValue(), first);
}

TEST (LfoOscillator, syncAlignsThePhaseToTheHostPosition)
{
    struct Case { double positionSeconds, offset, expectedPhase; };
    // At 1 Hz the phase is the fractional part of the position in seconds times 2π, plus the
    // offset, wrapped into one cycle. So 3.75 s gives 1.5π, less π gives π/2, and -0.25 s gives
    // 1.5π.
    const Case cases[] {
        { 1.5,   0.0,       pi },
        { 1.5,   pi / 2,    1.5 * pi },
        { 0.25,  0.0,       pi / 2 },
        { -0.25, 0.0,       1.5 * pi },
        { 3.75,  -pi,       pi / 2 },
        { 2.0,   0.0,       0.0 },
    };

    for (const auto& c : cases)
    {
        LfoOscillator lfo;
        lfo.prepare (48000.0);   // 1 Hz
        lfo.syncPhase (c.positionSeconds, c.offset);
        EXPECT_NEAR (circularDistance (lfo.getPhase(), c.expectedPhase), 0.0, 1.0e-9)
            << c.positionSeconds << " s, offset " << c.offset << ": phase " << lfo.getPhase();
    }
}

// Positions and rates from the host may be absurd; the phase must stay in range and the cost of
// wrapping it must not grow with them (a loop subtracting 2 pi would stall here).
TEST (LfoOscillator, absurdPositionsAndRatesKeepThePhaseInRange)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // Infinite, NaN and huge positions must all still leave a phase in [0, 2π).
    for (const double position : { 1.0e300, -1.0e300, 1.0e15, -7.3e9, infinity, -infinity, nan })
    {
        LfoOscillator lfo;
        lfo.prepare (48000.0);
        lfo.syncPhase (position, 0.3);
        EXPECT_GE (lfo.getPhase(), 0.0) << position;
        EXPECT_LT (lfo.getPhase(), twoPi) << position;
    }

    // For each rate, NaN and infinite ones included, 5000 values must stay within -1 to 1 and the
    // phase within one cycle.
    for (const double rate : { 1.0e12, -1.0e12, 1.0e300, nan, infinity })
    {
        LfoOscillator lfo;
        lfo.prepare (48000.0);
        lfo.setRate (rate);

        for (int i = 0; i < 5000; ++i)
        {
            const auto value = lfo.getNextValue();
            ASSERT_TRUE (value >= -1.0f && value <= 1.0f) << "rate " << rate << " call " << i;
            ASSERT_TRUE (lfo.getPhase() >= 0.0 && lfo.getPhase() < twoPi) << "rate " << rate << " call " << i;
        }
    }

    LfoOscillator lfo;
    lfo.prepare (48000.0);
    // resetPhase wraps a phase above 2π by whole cycles, but puts a negative one at 0 rather than
    // wrapping it.
    lfo.resetPhase (7.0);
    EXPECT_DOUBLE_EQ (lfo.getPhase(), 7.0 - twoPi);
    lfo.resetPhase (100.0);
    EXPECT_NEAR (lfo.getPhase(), std::fmod (100.0, twoPi), 1.0e-12);
    lfo.resetPhase (-1.0);
    EXPECT_EQ (lfo.getPhase(), 0.0);
}

// At 1 Hz and 1000 Hz sampling with pulse width 0.5, a new value is drawn every 500 samples,
// held in between, and never repeats the previous one.
TEST (LfoOscillator, sampleAndHoldDrawsANewValueEachHalfCycle)
{
    // A prepared oscillator runs at 1 Hz, so here a cycle is 1000 samples.
    LfoOscillator lfo;
    lfo.prepare (1000.0);
    lfo.setShape (LfoOscillator::sampleAndHold);

    std::vector<int> changes;
    auto previous = lfo.getNextValue();

    for (int i = 1; i < 5000; ++i)
    {
        const auto value = lfo.getNextValue();
        ASSERT_GE (value, -1.0f);
        ASSERT_LT (value, 1.0f);

        if (value != previous)
            changes.push_back (i);

        previous = value;
    }

    // Changes come at 500, 1000 and so on up to 4500, within one sample; the value at call 0 only
    // sets previous.
    ASSERT_EQ (changes.size(), 9u);

    for (size_t k = 0; k < changes.size(); ++k)
        EXPECT_NEAR (changes[k], 500 * (int) (k + 1), 1) << "change " << k;
}
} // namespace lfoOscillatorTests

namespace lfoOscillatorBlockTests
{
// A block of values is the same as the same number of single values, whatever the shape and
// while the rate and the level glide, and so is skipping them; the sine stays within a float's last bit of the library's
// (or 1e-15 next to 0, where the library's own sine of a rounded pi is 1.2e-16).
TEST (LfoOscillator, blocksEqualSingleValuesAndTheSineIsExactToTheLastBit)
{
    // Shapes 0 to 8 are compared over 40 blocks of 300 values, 0.25 s at 48 kHz.
    for (int shape = 0; shape < 9; ++shape) // "S&H" draws from a random source of its own
    {
        SCOPED_TRACE (shape);
        LfoOscillator single, block;

        for (auto* lfo : { &single, &block })
        {
            lfo->prepare (48000.0);
            lfo->setShape (shape);
            lfo->setRate (3.7);
            lfo->resetPhase (1.3);
        }

        std::vector<float> values (300);

        for (int b = 0; b < 40; ++b)
        {
            // From the eleventh block on, both oscillators glide to a new rate and level, so the
            // blocks also cover values taken mid-glide.
            if (b == 10)
                for (auto* lfo : { &single, &block })
                {
                    lfo->setRate (17.0);
                    lfo->setTargetValue (0.4f);
                }

            block.fillBlock (values.data(), (int) values.size());

            // Equality is exact: a block may not differ from single values even by rounding.
            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ (values[i], single.getNextValue()) << "block " << b << " value " << i;
        }
    }

    // Skipping moves on exactly as taking the values does, gliding or not, "S&H" included.
    for (int shape = 0; shape < 10; ++shape)
    {
        SCOPED_TRACE (shape);
        LfoOscillator skipped, taken;

        for (auto* lfo : { &skipped, &taken })
        {
            lfo->prepare (48000.0);
            lfo->setShape (shape);
            lfo->setRate (5.0);
            lfo->setTargetValue (0.3f);
        }

        skipped.skip (1000);

        for (int i = 0; i < 1000; ++i)
            taken.getNextValue();

        // Shape 9 is skipped as well, but its values are not compared, since each oscillator's
        // draws are its own.
        if (shape != 9)
        {
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ (skipped.getNextValue(), taken.getNextValue()) << i;
        }
    }

    LfoOscillator lfo;
    lfo.prepare (48000.0);

    // 100000 phases around the cycle, each read as the first value after resetPhase, are checked
    // against std::sin rounded to float.
    for (int k = 0; k < 100000; ++k)
    {
        const auto phase = juce::MathConstants<double>::twoPi * k / 100000.0;
        lfo.resetPhase (phase);
        const auto expected = (float) std::sin (phase);
        const auto lastBit = std::abs (std::nextafter (expected, 2.0f) - expected);
        // At a sine of 0 a float's last bit is tiny, so the tolerance there is 1e-15.
        ASSERT_LE (std::abs (lfo.getNextValue() - expected), std::max (lastBit, 1.0e-15f)) << phase;
    }
}
} // namespace lfoOscillatorBlockTests
