#include "ProcessorTestHelpers.h"

#include "engine/LfoOscillator.h"
#include "processor/EqSection.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// The EQ at every host rate the plug-in accepts, once its input stops: the whole processor with
// its default settings and an IR, and the section alone at the extremes of its settings. Below
// 40 kHz the EQ's low-pass, off at the top of its range, must stay off although the rate's
// Nyquist frequency lies below that top, and a band asked for above what the rate carries must
// not ring on for seconds where it falls silent at once at 44.1 kHz.

namespace eqAtHostRatesTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;

constexpr int blockSize = 512;
constexpr double irRate = 48000.0;
constexpr double irSeconds = 0.2;
constexpr double noiseSeconds = 0.5;
constexpr double totalSeconds = 3.0;

/** Decaying stereo noise, -60 dB at its end. */
juce::File writeIr (const juce::File& folder)
{
    const auto ir = vesk::test::makeDecayingNoise (2, (int) (irSeconds * irRate), 9, 0.3f, 0.001f);
    return vesk::test::writeWavFile (folder.getChildFile ("room.wav"), ir, irRate);
}

/** The left output of the defaults with the IR in slot 1: noise, then silence. */
std::vector<float> render (double rate, bool offline, const juce::File& irFile)
{
    Processor p;
    p.loadIrInAudioThread = true;
    p.setNonRealtime (offline);
    p.prepareToPlay (rate, blockSize);
    p.requestIRSwap (0, irFile.getFullPathName(), true);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int guard = 0; guard < 10000 && (! p.irHandOver.isIdle (0) || ! p.engines[0]->isReady()); ++guard)
    {
        block.clear();
        p.processBlock (block, midi);
    }

    EXPECT_TRUE (p.engines[0]->isReady());

    const auto noiseBlocks = (int) (noiseSeconds * rate / blockSize);
    const auto blocks = (int) (totalSeconds * rate / blockSize);
    std::vector<float> output;

    for (int b = 0; b < blocks; ++b)
    {
        if (b < noiseBlocks)
        {
            block = vesk::test::makeNoise (2, blockSize, 100 + b);
            block.applyGain (0.5f);
        }
        else
        {
            block.clear();
        }

        p.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    return output;
}

constexpr double inputSeconds = 0.05;
constexpr float silentLevel = 1.0e-5f; // -100 dBFS

/** One extreme of the EQ: its settings in setParameters() order, the other bands flat and the
    corners off, and an LFO at full amount and its fastest rate on one setting, or none. */
struct Extreme
{
    std::string name;
    EqSection::Settings settings;
    int lfoTarget = -1; // an EqSection::Parameter
    int lfoShape = LfoOscillator::sine;
};

struct Outcome
{
    float peak = 0.0f;
    double quietAfterSeconds = 0.0; // from the input's end until it stays below silentLevel
};

/** The section's left output for 50 ms of noise peaking at -12 dBFS, then silence, run in
    blocks as the slot chain runs it, until it has been silent for half a second or the silence
    has lasted maxSilenceSeconds. */
Outcome measure (const Extreme& e, double rate, double maxSilenceSeconds)
{
    constexpr int block = 256;
    EqSection eq;
    eq.prepare (rate);
    eq.setParameters (true, false, e.settings);
    std::array<float, EqSection::numParameters> middle;
    middle.fill (0.5f);
    eq.setNormalisedBase (middle);
    eq.snapToTargets();

    LfoOscillator lfo;
    lfo.prepare (rate);
    lfo.setShape (e.lfoShape);
    lfo.setRate (50.0);
    lfo.setTargetValue (1.0f);
    lfo.skip ((int) rate); // at its rate and level

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::vector<float> left (block), right (block), signal (block);

    const auto inputLength = (int) (inputSeconds * rate);
    const auto end = inputLength + (int) (maxSilenceSeconds * rate);
    const auto quietSpell = (int) (0.5 * rate);
    Outcome outcome;
    int lastLoud = -1;

    for (int start = 0; start < end && start - std::max (lastLoud, inputLength) < quietSpell; start += block)
    {
        for (int i = 0; i < block; ++i)
            left[(size_t) i] = right[(size_t) i] = start + i < inputLength ? noise (random) : 0.0f;

        lfo.fillBlock (signal.data(), block);
        eq.setModulation (0, e.lfoTarget, signal.data(), block);
        eq.process (left.data(), right.data(), block);

        for (int i = 0; i < block; ++i)
        {
            const auto y = std::abs (left[(size_t) i]);
            outcome.peak = std::max (outcome.peak, std::isfinite (y) ? y : std::numeric_limits<float>::infinity());

            if (! (y < silentLevel))
                lastLoud = start + i;
        }
    }

    outcome.quietAfterSeconds = std::max (0, lastLoud + 1 - inputLength) / rate;
    return outcome;
}

std::vector<Extreme> extremes()
{
    //                                  HP     B1     B2      B3      LP    G1   G2   G3   Qhp   Q1    Q2    Q3    Qlp
    const EqSection::Settings flat { 20.0, 200.0, 1000.0, 5000.0, 20000.0, 0.0, 0.0, 0.0, 0.71, 0.71, 0.71, 0.71, 0.71 };
    const double qs[] { 0.1, 2.575, 10.0 }; // the ends and the middle of the Q knob

    struct Band { const char* name; int frequency, q, gain; double bottom, top; };
    const Band bands[] {
        // Just inside the corners' ranges: at 20 Hz the high-pass is out, at 20 kHz the low-pass.
        { "high-pass", 0, 8, -1, 21.0, 20000.0 },
        { "band 1", 1, 9, 5, 20.0, 20000.0 },
        { "band 2", 2, 10, 6, 20.0, 20000.0 },
        { "band 3", 3, 11, 7, 20.0, 20000.0 },
        { "low-pass", 4, 12, -1, 20.0, 19999.0 },
    };

    std::vector<Extreme> result;

    for (const auto& band : bands)
        for (const auto frequency : { band.bottom, band.top })
            for (const auto q : qs)
                for (const auto gain : band.gain < 0 ? std::vector<double> { 0.0 } : std::vector<double> { -24.0, 24.0 })
                {
                    auto settings = flat;
                    settings[(size_t) band.frequency] = frequency;
                    settings[(size_t) band.q] = q;

                    if (band.gain >= 0)
                        settings[(size_t) band.gain] = gain;

                    const auto name = juce::String (band.name) + " at " + juce::String (frequency) + " Hz, Q " + juce::String (q)
                                      + (band.gain >= 0 ? ", " + juce::String (gain) + " dB" : juce::String());
                    result.push_back ({ name.toStdString(), settings });
                }

    // The LFO sweeps the whole range fifty times a second, and the square jumps across it.
    auto boosted = flat;
    boosted[6] = 24.0;
    boosted[10] = 10.0;
    auto narrowCorners = flat;
    narrowCorners[8] = narrowCorners[12] = 10.0;

    for (const auto shape : { (int) LfoOscillator::sine, (int) LfoOscillator::square })
    {
        const auto shapeName = std::string (shape == LfoOscillator::sine ? ", sine LFO" : ", square LFO");
        result.push_back ({ "band 2 at +24 dB, Q 10, its frequency" + shapeName, boosted, EqSection::band2Frequency, shape });
        result.push_back ({ "high-pass at Q 10, its frequency" + shapeName, narrowCorners, EqSection::highPassFrequency, shape });
        result.push_back ({ "low-pass at Q 10, its frequency" + shapeName, narrowCorners, EqSection::lowPassFrequency, shape });
    }

    return result;
}
} // namespace

TEST (EqAtHostRates, theDefaultsWithAnIrFallSilentOnceTheInputStops)
{
    const vesk::test::ScopedTempFolder folder;
    const auto irFile = writeIr (folder.get());

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        std::vector<float> renders[2];

        for (const auto offline : { false, true })
        {
            auto& output = renders[offline ? 1 : 0];
            output = render (rate, offline, irFile);

            // Half a second after the input and the IR have ended, to the end.
            const auto quietFrom = (int) ((noiseSeconds + irSeconds + 0.5) * rate);
            float peak = 0.0f, lastPeak = 0.0f;

            for (size_t i = (size_t) quietFrom; i < output.size(); ++i)
            {
                peak = std::max (peak, std::abs (output[i]));

                if (i + (size_t) (0.5 * rate) >= output.size())
                    lastPeak = std::max (lastPeak, std::abs (output[i]));
            }

            EXPECT_LT (peak, 1.0e-6f) << rate << " Hz" << (offline ? ", offline" : "") << ": after the input stopped the output still peaks at "
                                      << juce::Decibels::gainToDecibels (peak, -400.0f) << " dBFS, over its last half second at "
                                      << juce::Decibels::gainToDecibels (lastPeak, -400.0f) << " dBFS";
        }

        EXPECT_EQ (renders[0], renders[1]) << rate << " Hz: the offline render differs from the real-time one";
    }
}

// Noise at -12 dBFS, then silence: the output stays below 0 dBFS raised by the most the settings
// amplify (a +24 dB band lifts the noise's peaks past 0 dBFS at any rate), and falls below
// -100 dBFS within a second of the input's end, or, where the section's own prediction at 44.1
// kHz says the setting rings longer by design (a narrow boost at 20 Hz rings for seconds at any
// rate), within that.
TEST (EqAtHostRates, everyExtremeOfTheEqFallsSilentAfterItsInputAsAt44100Hz)
{
    for (const auto& e : extremes())
    {
        std::array<float, EqSection::numParameters> positions, spread {};
        positions.fill (0.5f);

        if (e.lfoTarget >= 0)
            spread[(size_t) e.lfoTarget] = 1.0f;

        // From the noise's peak, amplified by the bands, down to -100 dBFS.
        const auto bands = EqSection::ringing (44100.0, e.settings, positions, spread);
        double gain = 1.0, predictedSeconds = 0.0;

        for (const auto& band : bands)
            gain *= band.gain;

        for (const auto& band : bands)
            predictedSeconds += band.samplesToFallBy (std::log (0.25 * gain / silentLevel)) / 44100.0;

        const auto peakBound = (float) std::max (1.0, gain);
        const auto quietBound = std::max (1.0, predictedSeconds);

        for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        {
            const auto heard = measure (e, rate, quietBound + 0.5);
            EXPECT_LT (heard.peak, peakBound) << e.name << " at " << rate << " Hz: peaks at " << vesk::test::decibels (heard.peak)
                                              << " dBFS, its settings amplify by " << vesk::test::decibels (gain) << " dB";
            EXPECT_LE (heard.quietAfterSeconds, quietBound) << e.name << " at " << rate << " Hz: above -100 dBFS for "
                                                            << heard.quietAfterSeconds << " s after the input, by design for "
                                                            << predictedSeconds << " s";
        }
    }
}
} // namespace eqAtHostRatesTests
