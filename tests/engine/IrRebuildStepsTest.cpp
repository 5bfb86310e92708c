/*
 * Checks each step of an IR rebuild on its own: the convolver's block sizes from the host block,
 * the normalisation gain, the trim window, the length factor of the pitch control, resampling with
 * its cancel callback, and when two IrEditParameters sets count as the same IR. Most tests run a
 * table of cases through one function, with SCOPED_TRACE naming the case that fails. Zero,
 * negative, NaN and huge inputs sit beside ordinary ones.
 */
#include <gtest/gtest.h>

#include "engine/IrEditParameters.h"
#include "engine/IrRebuildSteps.h"
#include "support/IrEditSets.h"

#include <cmath>
#include <limits>

using namespace kestra;

TEST (IrRebuildSteps, blockSizesFollowTheHostBlock)
{
    struct Case { double hostBlock; int minimumTail, head, tail; };
    // In these cases the head is the host block rounded up to a power of two (300.9 gives 512). A
    // block of 0 gives 1, a negative or NaN block gives 128, and the head stops at 1 << 20. The
    // tail is the larger of the minimum tail and twice the head: 6000 gives 8192 and 16384, and
    // the minimum of 1024 has no effect.
    const Case cases[] { { 256.0, 8192, 256, 8192 },  { 8192.0, 8192, 8192, 16384 }, { 0.0, 8192, 1, 8192 },
                         { -1.0, 8192, 128, 8192 },   { 512.0, 16384, 512, 16384 },  { 1.0, 8192, 1, 8192 },
                         { 300.9, 8192, 512, 8192 },  { 6000.0, 1024, 8192, 16384 },
                         { 1.0e12, 8192, 1 << 20, 1 << 21 }, { std::nan (""), 8192, 128, 8192 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBlock);
        const auto sizes = computeConvolverBlockSizes (c.hostBlock, c.minimumTail);
        EXPECT_EQ (sizes.head, c.head);
        EXPECT_EQ (sizes.tail, c.tail);
    }
}

TEST (IrRebuildSteps, normalisationTakesTheLoudestChannelWithinLimits)
{
    struct Case { std::vector<std::vector<float>> channels; float gain; };
    // These cases fit a gain of one over the square root of the larger sum of squares of the first
    // two channels, held between 0.005 and 2. A sum of 16 gives 0.25, while 1000 squared gives
    // 0.001 and so the lower limit.
    const Case cases[] {
        { { { 4.0f }, { 1.0f } }, 0.25f },              // sums of squares 16 and 1
        { { { 1.0f, 1.0f, 1.0f, 1.0f } }, 0.5f },      // mono, sum of squares 4
        { { { 1.0e-6f, 0.0f } }, 2.0f },                // near-silent: upper limit
        { { { 0.0f } }, 2.0f },                         // silent: upper limit
        { { { 1000.0f }, { 0.0f } }, 0.005f },          // very loud: lower limit
        { { { 0.5f }, { 0.25f }, { 100.0f } }, 2.0f },  // a third channel takes no part
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> ir ((int) c.channels.size(), (int) c.channels[0].size());

        for (int ch = 0; ch < ir.getNumChannels(); ++ch)
            for (int i = 0; i < ir.getNumSamples(); ++i)
                ir.setSample (ch, i, c.channels[(size_t) ch][(size_t) i]);

        EXPECT_FLOAT_EQ (computeNormalisationGain (ir), c.gain);
    }
}

TEST (IrRebuildSteps, trimWindowStaysInsideTheRawIr)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float start, end; int rawLength, first, length; };
    // Start and end are fractions of the raw length: 0.25 and 0.5 of 48000 give samples 12000 to
    // 24000. An end at or before the start gives 64 samples from the start, or as many as are left
    // when fewer (47995 keeps 5), and one sample in the 10-sample IR. Unset (-1) or NaN values
    // read the whole IR.
    const Case cases[] {
        { 0.0f, 1.0f, 48000, 0, 48000 },        // whole IR
        { -1.0f, -1.0f, 48000, 0, 48000 },      // unset values
        { 0.25f, 0.5f, 48000, 12000, 12000 },
        { 0.5f, 0.25f, 48000, 24000, 64 },      // end before start: empty, then 64 samples
        { 1.0f, 1.0f, 48000, 47999, 1 },        // start at the very end: the last sample
        { 1.0f, 0.3f, 48000, 47999, 1 },
        { 0.9999f, 0.5f, 48000, 47995, 5 },     // the 64-sample fallback cut at the end
        { 0.9995f, 0.2f, 1000, 999, 1 },
        { 0.0f, 0.0f, 100, 0, 64 },             // end 0 becomes just after the start
        { 0.5f, 0.2f, 10, 5, 1 },               // short IRs fall back to one sample
        { nan, nan, 100, 0, 100 },
        { 0.0f, 5.0f, 100, 0, 100 },            // end past 1 reads no further than the IR
        { 0.3f, 0.3f, 1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.end) + " " + juce::String (c.rawLength));
        const auto window = computeTrimWindow (c.start, c.end, c.rawLength);
        EXPECT_EQ (window.start, c.first);
        EXPECT_EQ (window.length, c.length);
        // Whatever the inputs, the window must end inside the raw IR.
        EXPECT_LE (window.start + window.length, c.rawLength);
    }
}

TEST (IrRebuildSteps, pitchLengthFactorCoversBothMappings)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float pitch; int mode; double factor; };
    // In mode 1 these cases fit (0.5 - pitch) times 72 semitones of length, held between -27 and
    // +36, then 2 to the power of semitones over 12: pitch 0.25 gives +18 semitones and 2^1.5.
    // Mode 0 maps pitch its own way, with 0.5 still neutral. A NaN pitch gives 1 in both modes,
    // but -1 gives 8 in mode 1 and 1 in mode 0.
    const Case cases[] {
        { 0.5f, 1, 1.0 },
        { 0.0f, 1, 8.0 },                       // +36 semitones of length: three octaves lower
        { 1.0f, 1, std::pow (2.0, -2.25) },     // limited to -27 semitones
        { 0.25f, 1, std::pow (2.0, 1.5) },      // +18 semitones
        { -1.0f, 1, 8.0 },                      // unset: 1 - pitch is limited to 1
        { nan, 1, 1.0 },
        { 0.5f, 0, 1.0 },
        { 0.75f, 0, 0.75 },
        { 0.0f, 0, 8.0 },
        { -1.0f, 0, 1.0 },
        { nan, 0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pitch) + " mode " + juce::String (c.mode));
        // The tolerance is relative, a millionth of the expected factor, so 8 and 2^-2.25 are held
        // to the same precision.
        EXPECT_NEAR (computePitchLengthFactor (c.pitch, c.mode), c.factor, 1.0e-6 * c.factor);
    }
}

TEST (IrRebuildSteps, resamplingSetsLengthAndLevel)
{
    struct Case { double from, to; int length; };
    // Rates go down, up and stay equal; 9601 samples at 96 to 48 kHz checks that the length rounds
    // up, to 4801.
    const Case cases[] { { 48000.0, 44100.0, 4800 }, { 44100.0, 48000.0, 4410 }, { 96000.0, 48000.0, 9601 },
                         { 22050.0, 96000.0, 2205 }, { 48000.0, 48000.0, 1000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));

        juce::AudioBuffer<float> source (2, c.length);
        for (int i = 0; i < c.length; ++i)
        {
            source.setSample (0, i, 0.25f);
            source.setSample (1, i, -0.5f);
        }

        juce::AudioBuffer<float> destination;
        ASSERT_TRUE (resampleBuffer (source, destination, 2, c.from, c.to, nullptr));

        const auto ratio = c.from / c.to;
        // Equal rates keep the length; otherwise it is the source length times to over from,
        // rounded up: 4800 samples at 48 to 44.1 kHz give 4410.
        const auto expectedLength = std::abs (ratio - 1.0) < 1.0e-9 ? c.length : (int) std::ceil (c.length / ratio);
        ASSERT_EQ (destination.getNumSamples(), expectedLength);
        ASSERT_EQ (destination.getNumChannels(), 2);

        // Away from both ends, where the constant starts and stops (a step, which a band-limited
        // conversion rings around for about a hundred samples at the lower of the two rates), a
        // constant keeps its value, scaled by the ratio.
        const auto margin = (int) (100.0 / std::min (ratio, 1.0));

        // The margin is 100 samples when downsampling and grows by 1 over the ratio when
        // upsampling: 22.05 to 96 kHz has a ratio near 0.23 and a margin of 435. At 48 to 44.1 kHz
        // the 0.25 constant becomes about 0.272.
        for (int i = margin; i < expectedLength - margin; ++i)
        {
            ASSERT_NEAR (destination.getSample (0, i), 0.25 * ratio, 1.0e-4);
            ASSERT_NEAR (destination.getSample (1, i), -0.5 * ratio, 1.0e-4);
        }
    }
}

TEST (IrRebuildSteps, resamplingStopsWhenAbandoned)
{
    juce::AudioBuffer<float> source (1, 1000);
    source.clear();
    juce::AudioBuffer<float> destination;

    // A cancel callback that answers true at once makes the conversion give up and return false.
    EXPECT_FALSE (resampleBuffer (source, destination, 1, 44100.0, 48000.0, [] { return true; }));
}

TEST (IrEditParameters, changeDetection)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const auto base = vesk::test::unchangedIrEdit();

    struct Case { const char* what; std::function<void (IrEditParameters&)> change; bool same; };
    // With the filter off, changing its type, cutoff and resonance leaves the IR the same. Every
    // other field, switching the filter on, and a NaN all count as a change.
    const Case cases[] {
        { "identical", [] (IrEditParameters&) {}, true },
        { "gain", [] (IrEditParameters& p) { p.gain = 0.5f; }, false },
        { "pitch", [] (IrEditParameters& p) { p.pitch = 0.6f; }, false },
        { "end", [] (IrEditParameters& p) { p.end = 0.9f; }, false },
        { "fade-out curve", [] (IrEditParameters& p) { p.fadeOutCurve = 0.1f; }, false },
        { "NaN pitch", [nan] (IrEditParameters& p) { p.pitch = nan; }, false },
        { "reverse", [] (IrEditParameters& p) { p.reverse = true; }, false },
        { "invert", [] (IrEditParameters& p) { p.invertPhase = true; }, false },
        { "filter switched on", [] (IrEditParameters& p) { p.filterOn = true; }, false },
        { "filter off, other values", [] (IrEditParameters& p) { p.filterType = 3; p.filterCutoff = 100.0f; p.filterResonance = 0.1f; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto changed = base;
        c.change (changed);
        // Both directions are checked, so producesSameIrAs must agree either way round for each
        // case.
        EXPECT_EQ (changed.producesSameIrAs (base), c.same);
        EXPECT_EQ (base.producesSameIrAs (changed), c.same);
    }

    // NaN never equals itself: the very same set counts as a change.
    auto withNan = base;
    withNan.gain = nan;
    EXPECT_FALSE (withNan.producesSameIrAs (withNan));

    // With the filter on in both, every filter value matters.
    auto filtered = base;
    filtered.filterOn = true;
    filtered.filterType = 2;
    filtered.filterCutoff = 500.0f;
    filtered.filterResonance = 0.3f;

    // Each pass changes one filter value of the filtered set, a NaN resonance included.
    for (auto change : { 0, 1, 2 })
    {
        auto other = filtered;
        if (change == 0) other.filterType = 3;
        if (change == 1) other.filterCutoff = 501.0f;
        if (change == 2) other.filterResonance = nan;
        EXPECT_FALSE (other.producesSameIrAs (filtered));
    }

    EXPECT_TRUE (filtered.producesSameIrAs (filtered));
}
