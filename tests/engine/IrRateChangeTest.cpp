#include <gtest/gtest.h>

#include "engine/ConvolverEngine.h"
#include "engine/IrResampler.h"
#include "support/IrEditSets.h"
#include "support/TestHelpers.h"
#include "support/ToneLevels.h"

#include <cmath>
#include <numeric>
#include <vector>

// What a change of an IR's rate does to its sound, through the engine as a slot loads an IR of
// another rate than the host's, or pitches it: a tone above the new Nyquist frequency is gone
// rather than folded back, upsampling adds no image, the pass band stays flat to 20 kHz, and the
// direct sound stays at sample 0.
namespace irRateChange
{
using namespace vesk::test;

struct RatePair
{
    double from, to;
};

std::vector<RatePair> allRatePairs()
{
    std::vector<RatePair> pairs;

    for (const auto from : commonRates)
        for (const auto to : commonRates)
            if (from != to)
                pairs.push_back ({ from, to });

    // The far ends of what the plug-in takes: the lowest and highest IR rates in the sessions of
    // highest and lowest rate (up 48 and 24 times, down 17 and 16 times).
    for (const auto& far : { RatePair { 8000.0, 384000.0 }, RatePair { 16000.0, 384000.0 }, RatePair { 768000.0, 44100.0 },
                             RatePair { 768000.0, 48000.0 } })
        pairs.push_back (far);

    return pairs;
}

/** The highest tone a test plays into a rate: 20 kHz, or 45 % of the rate below 44.1 kHz. */
double highestTone (double rate)
{
    return std::min (20000.0, 0.45 * rate);
}

juce::String describe (const RatePair& pair)
{
    return juce::String (pair.from) + " Hz -> " + juce::String (pair.to) + " Hz";
}

/** Through the one resampler: the source whole, at the length the engine gives it. */
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& source, double from, double to)
{
    juce::AudioBuffer<float> out (source.getNumChannels(), (int) std::ceil (source.getNumSamples() * to / from));
    EXPECT_TRUE (kestra::resampleChannels (source, source.getNumSamples(), out, out.getNumSamples(), source.getNumChannels(), from, to));
    return out;
}

/** The 0..1 pitch value that moves an IR by that many semitones (pitch mode 1: up is shorter). */
float pitchForSemitones (double semitones)
{
    return (float) (0.5 + semitones / 72.0);
}

/** The processed IR of an IR at fileRate loaded for a host at hostRate, with nothing else changed
    but the pitch. */
juce::AudioBuffer<float> processedAt (const juce::AudioBuffer<float>& ir, double fileRate, double hostRate,
                                      float pitch = 0.5f)
{
    auto parameters = unchangedIrEdit();
    parameters.pitch = pitch;

    kestra::ConvolverEngine engine;
    const auto loaded = engine.loadImpulseResponse (ir, fileRate, hostRate, 512.0, 1.0f, parameters);
    EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    return *engine.getProcessedIr();
}

/** The level of the converted IR of a tone against that of an in-band tone of equal level,
    both converted the same way, in dB. */
double levelAgainstInBandTone (double toneHz, double fileRate, double hostRate, float pitch = 0.5f)
{
    const auto length = (int) (fileRate / 4.0);
    const auto tone = processedAt (makeTone (toneHz, fileRate, length), fileRate, hostRate, pitch);
    const auto reference = processedAt (makeTone (1000.0, fileRate, length), fileRate, hostRate, pitch);
    return decibels (rms (tone, 0) / rms (reference, 0));
}
} // namespace irRateChange

using namespace irRateChange;

TEST (IrRateChange, aToneAboveTheNewNyquistFrequencyIsGoneNotFoldedBack)
{
    for (const auto& pair : allRatePairs())
    {
        if (pair.from < pair.to)
            continue;

        SCOPED_TRACE (describe (pair));
        std::vector<double> tones { betweenNyquistFrequencies (pair.from, pair.to), 1.05 * 0.5 * pair.to };

        // Where a tone folds down to the low end of the band.
        if (pair.from == 192000.0 && pair.to == 48000.0)
            tones.push_back (30000.0);

        if (pair.from == 96000.0 && pair.to == 44100.0)
            tones.push_back (40000.0);

        for (const auto toneHz : tones)
            EXPECT_LE (levelAgainstInBandTone (toneHz, pair.from, pair.to), -100.0) << toneHz << " Hz";
    }
}

TEST (IrRateChange, upsamplingAddsNoImage)
{
    // A 20 kHz tone at 44.1 kHz has its image at 24.1 kHz, where an upsampled IR has room for it.
    for (const auto& pair : allRatePairs())
    {
        if (pair.from > pair.to)
            continue;

        SCOPED_TRACE (describe (pair));

        for (const auto toneHz : { highestTone (pair.from), 1000.0 })
        {
            const auto out = processedAt (makeTone (toneHz, pair.from, (int) (pair.from / 4.0)), pair.from, pair.to);
            const auto image = toneAmplitude (out, 0, pair.from - toneHz, pair.to);
            EXPECT_LE (decibels (image / toneAmplitude (out, 0, toneHz, pair.to)), -100.0) << toneHz << " Hz";
        }
    }
}

TEST (IrRateChange, thePassBandStaysFlatTo20kHz)
{
    // The level rule: a file of another rate is scaled by the ratio of the rates, so that its
    // convolution is as loud as at its own rate.
    for (const auto& pair : allRatePairs())
    {
        SCOPED_TRACE (describe (pair));

        for (const auto toneHz : { 20.0, 1000.0, 10000.0, 16000.0, 18000.0, 20000.0, 0.9 * 0.5 * std::min (pair.from, pair.to) })
        {
            // The pass band reaches 91 % of the lower Nyquist frequency (20 kHz from 44.1 kHz).
            if (toneHz > 0.91 * 0.5 * std::min (pair.from, pair.to))
                continue;

            const auto out = processedAt (makeTone (toneHz, pair.from, (int) pair.from), pair.from, pair.to);
            const auto expected = pair.from / pair.to;
            EXPECT_NEAR (decibels (toneAmplitude (out, 0, toneHz, pair.to) / expected), 0.0, 0.1) << toneHz << " Hz";
        }
    }
}

TEST (IrRateChange, theDirectSoundStaysAtSampleZeroAndNothingBeforeItsOnsetIsLost)
{
    // A unit impulse at sample 0, on both channels.
    juce::AudioBuffer<float> impulse (2, 4800);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, -1.0f);

    // A measured IR that holds something before its direct sound: 2 ms of silence, 1 ms of noise
    // at -60 dB, the direct sound, a decaying tail. The filter rings ahead of a sound for a few
    // dozen samples at the IR's rate, under 2 ms from 44.1 kHz on: at 8 and 16 kHz the silence is
    // 80 samples.
    const auto withLeadIn = [] (double rate)
    {
        auto ir = makeNoise (1, (int) (0.2 * rate), 42);
        const auto quiet = std::max (80, (int) (0.002 * rate)), onset = quiet + (int) (0.001 * rate);

        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (0, i, ir.getSample (0, i) * (i < quiet ? 0.0f : i < onset ? 0.001f : 0.1f * std::exp (-20.0f * (float) (i - onset) / (float) rate)));

        ir.setSample (0, onset, 1.0f);
        return ir;
    };

    // The same IR behind 10 ms of silence (a whole number of samples at every rate here): its
    // conversion holds, in those 10 ms, what a conversion of the IR alone would have put before
    // sample 0, and after them the conversion of the IR alone.
    const auto behindSilence = [] (const juce::AudioBuffer<float>& ir, double rate)
    {
        const auto lead = (int) (0.01 * rate);
        juce::AudioBuffer<float> padded (ir.getNumChannels(), ir.getNumSamples() + lead);
        padded.clear();

        for (int c = 0; c < ir.getNumChannels(); ++c)
            padded.copyFrom (c, lead, ir, c, 0, ir.getNumSamples());

        return padded;
    };

    for (const auto& pair : allRatePairs())
    {
        SCOPED_TRACE (describe (pair));
        const auto out = processedAt (impulse, pair.from, pair.to);
        EXPECT_EQ (peakIndex (out, 0), 0);
        EXPECT_EQ (peakIndex (out, 1), 0);

        const auto ir = withLeadIn (pair.from);
        const auto alone = processedAt (ir, pair.from, pair.to);
        const auto whole = processedAt (behindSilence (ir, pair.from), pair.from, pair.to);
        const auto lead = (int) (0.01 * pair.to);
        double lost = 0.0;

        for (int i = 0; i < lead; ++i)
            lost += (double) whole.getSample (0, i) * (double) whole.getSample (0, i);

        EXPECT_LE (10.0 * std::log10 (lost / energy (whole, 0)), -80.0);

        // Nothing moved: the IR alone is the rest of the padded one.
        for (int i = 0; i < (int) (0.02 * pair.to); ++i)
            ASSERT_NEAR (alone.getSample (0, i), whole.getSample (0, lead + i), 1.0e-6f) << i;
    }

    // Pitched, up and down, at the host's rate and at another.
    for (const auto semitones : { -12.0, -5.0, 7.0, 12.0 })
    {
        for (const auto fileRate : { 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (semitones) + " semitones, " + juce::String (fileRate) + " Hz");
            const auto out = processedAt (impulse, fileRate, 48000.0, pitchForSemitones (semitones));
            EXPECT_EQ (peakIndex (out, 0), 0);
        }
    }
}

TEST (IrRateChange, theStartIsExactAtEveryRatio)
{
    // An IR loud from its first sample (its direct sound at sample 0, then decaying noise), and
    // the same IR behind the fewest input samples of silence that make a whole number of output
    // samples: from there on, the conversion of the shifted IR is that of the IR itself, its first
    // samples included, and its end. The library's first filter stage works at the input's rate;
    // upsampling 48 times and more, a lead of silence shorter than that stage's reach left the
    // first output samples short of what silence ahead gives them. At the other end, the library's
    // rounding of its last output once its input has ended may cut a sample that the source still
    // covers (768 kHz -> 22.05 kHz).
    struct Case
    {
        int from, to;
    };

    const Case cases[] { { 16000, 384000 }, { 8000, 384000 }, { 6000, 384000 }, { 4000, 384000 }, { 2000, 384000 },
                         { 44100, 48000 }, { 96000, 44100 }, { 768000, 22050 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " Hz -> " + juce::String (c.to) + " Hz");
        auto ir = makeNoise (2, std::max (64, c.from / 20), 5);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < ir.getNumSamples(); ++i)
                ir.setSample (channel, i, ir.getSample (channel, i) * 0.3f * std::exp (-5.0f * (float) i / (float) ir.getNumSamples()));

            ir.setSample (channel, 0, channel == 0 ? 1.0f : -1.0f);
        }

        const auto shiftIn = c.from / std::gcd (c.from, c.to);
        const auto shiftOut = c.to / std::gcd (c.from, c.to);
        juce::AudioBuffer<float> shifted (2, shiftIn + ir.getNumSamples());
        shifted.clear();

        for (int channel = 0; channel < 2; ++channel)
            shifted.copyFrom (channel, shiftIn, ir, channel, 0, ir.getNumSamples());

        const auto alone = resampled (ir, c.from, c.to);
        const auto behind = resampled (shifted, c.from, c.to);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto largestDifference = 0.0f;

            for (int i = 0; i < alone.getNumSamples(); ++i)
                largestDifference = std::max (largestDifference, std::abs (alone.getSample (channel, i) - behind.getSample (channel, shiftOut + i)));

            EXPECT_LE (decibels (largestDifference / alone.getMagnitude (channel, 0, alone.getNumSamples())), -100.0) << "channel " << channel;
        }
    }
}

TEST (IrRateChange, pitchingKeepsTheIrBandLimited)
{
    struct Case
    {
        double semitones, fileRate, toneHz;
    };

    // Up an octave a 15 kHz tone would land at 30 kHz, above 24 kHz; down an octave a 16 kHz tone
    // lands at 8 kHz and would leave an image at 16 kHz.
    const Case cases[] { { 12.0, 48000.0, 15000.0 }, { 7.0, 48000.0, 18000.0 }, { 12.0, 96000.0, 15000.0 },
                         { -12.0, 48000.0, 16000.0 }, { -5.0, 44100.0, 20000.0 }, { -5.0, 96000.0, 20000.0 } };

    constexpr double hostRate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.semitones) + " semitones, " + juce::String (c.toneHz) + " Hz at " + juce::String (c.fileRate));
        const auto pitch = pitchForSemitones (c.semitones);
        const auto moved = c.toneHz * std::pow (2.0, c.semitones / 12.0);

        if (moved > 0.5 * hostRate)
        {
            EXPECT_LE (levelAgainstInBandTone (c.toneHz, c.fileRate, hostRate, pitch), -100.0);
        }
        else
        {
            // Lengthening by e reads the IR at a rate e times its own: what was at the IR's
            // Nyquist frequency ends at e times lower, and an image would sit mirrored about it.
            const auto out = processedAt (makeTone (c.toneHz, c.fileRate, (int) (c.fileRate / 2.0)), c.fileRate, hostRate, pitch);
            const auto nyquistAfterPitch = 0.5 * c.fileRate * std::pow (2.0, c.semitones / 12.0);
            const auto image = 2.0 * nyquistAfterPitch - moved;
            const auto level = toneAmplitude (out, 0, moved, hostRate);
            EXPECT_GT (level, 0.1);
            EXPECT_LE (decibels (toneAmplitude (out, 0, foldedFrequency (image, hostRate), hostRate) / level), -100.0);
        }
    }
}
