/*
 * Checks the octave-band crossover against the responses its filters should have: an impulse is
 * split into bands, each band's level at chosen frequencies is measured by a direct DFT, and the
 * result is compared with analogue second-order Butterworth shapes at the room's crossover edges.
 * It also checks that filtering a single band matches the full split, that the outer bands equal
 * plain JUCE low- and high-pass biquads, that new edges update the existing coefficient objects,
 * and that a single band passes audio untouched.
 */
#include <gtest/gtest.h>

#include "generator/OctaveBandCrossover.h"
#include "generator/RoomTables.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int responseLength = 32768;

// Every crossover in these tests is prepared for 512-sample blocks at 44.1 kHz and given the
// room's crossover edges.
std::unique_ptr<OctaveBandCrossover> makeRoomCrossover()
{
    auto crossover = std::make_unique<OctaveBandCrossover> (RoomTables::numBands);
    crossover->prepare (512, sampleRate);
    crossover->setCrossoverFrequencies ({ RoomTables::crossoverFrequenciesHz.begin(), RoomTables::crossoverFrequenciesHz.end() });
    return crossover;
}

// A unit impulse, so each filtered buffer is the filter's impulse response.
juce::AudioBuffer<float> impulse()
{
    juce::AudioBuffer<float> buffer (1, responseLength);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    return buffer;
}

// Level of an impulse response at one frequency, by a direct DFT.
double levelDb (const juce::AudioBuffer<float>& response, int channel, double frequency)
{
    std::complex<double> sum;
    // Radians per sample, negative for the forward transform; the sum runs over all 32768 samples.
    const auto w = -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;

    for (int n = 0; n < response.getNumSamples(); ++n)
        sum += (double) response.getSample (channel, n) * std::polar (1.0, w * n);

    // A unity gain gives 0 dB.
    return 20.0 * std::log10 (std::abs (sum));
}

// A prewarped bilinear Butterworth section of second order, evaluated on its analogue prototype.
double butterworthDb (double frequency, double corner, bool highPass)
{
    // Prewarping maps the digital corner to ratio 1: at f = corner, r4 = 1, so the low-pass gives
    // 1/2 and the high-pass 1/2, both 10 log10 0.5 ≈ −3.01 dB.
    const auto ratio = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate)
                       / std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
    const auto r4 = std::pow (ratio, 4.0);
    return 10.0 * std::log10 ((highPass ? r4 : 1.0) / (1.0 + r4));
}

// A band is a high-pass at its lower edge followed by a low-pass at its upper edge, so their
// decibels add; band 0 has no high-pass and the last band no low-pass.
double bandDb (int band, double frequency)
{
    const auto& edges = RoomTables::crossoverFrequenciesHz;
    auto level = 0.0;

    if (band > 0)
        level += butterworthDb (frequency, edges[(size_t) band - 1], true);

    if (band < RoomTables::numBands - 1)
        level += butterworthDb (frequency, edges[(size_t) band], false);

    return level;
}
} // namespace

TEST (OctaveBandCrossover, eachBandMatchesItsLowAndHighPassCorners)
{
    auto crossover = makeRoomCrossover();
    juce::AudioBuffer<float> bands (RoomTables::numBands, responseLength);
    crossover->splitBands (impulse(), bands);

    const auto& edges = RoomTables::crossoverFrequenciesHz;

    for (int band = 0; band < RoomTables::numBands; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        // Each band is tested at its centre and at whichever of its edges exist.
        std::vector<double> frequencies { RoomTables::bandCentreFrequenciesHz[(size_t) band] };

        if (band > 0)
            frequencies.push_back (edges[(size_t) band - 1]);

        if (band < RoomTables::numBands - 1)
            frequencies.push_back (edges[(size_t) band]);

        for (auto f : frequencies)
            EXPECT_NEAR (levelDb (bands, band, f), bandDb (band, f), 0.05) << f << " Hz";
    }

    // A single section is 3 dB down at its corner.
    EXPECT_NEAR (levelDb (bands, 0, edges[0]), -3.01, 0.05);
    EXPECT_NEAR (levelDb (bands, 7, edges[6]), -3.01, 0.05);
}

TEST (OctaveBandCrossover, processBandMatchesSplitBandsAndOuterBandsAreSingleSections)
{
    auto split = makeRoomCrossover();
    juce::AudioBuffer<float> bands (RoomTables::numBands, responseLength);
    split->splitBands (impulse(), bands);

    auto single = makeRoomCrossover();

    for (int band = 0; band < RoomTables::numBands; ++band)
    {
        // Reset clears filter state, so each band starts from the same silence as in the full
        // split.
        single->reset();
        auto response = impulse();
        single->processBand (response, band);

        // Exact equality over 2048 samples shows processBand runs the same sections in the same
        // order as splitBands.
        for (int n = 0; n < 2048; ++n)
            ASSERT_EQ (response.getSample (0, n), bands.getSample (band, n)) << "band " << band << " sample " << n;
    }

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // The outer bands are single sections, so a JUCE biquad with the matching corner must
    // reproduce them to within 1e-7.
    const std::pair<int, Coefficients::Ptr> outer[] { { 0, Coefficients::makeLowPass (sampleRate, 88.4f) },
                                                      { 7, Coefficients::makeHighPass (sampleRate, 5696.9f) } };

    for (const auto& [band, coefficients] : outer)
    {
        juce::dsp::IIR::Filter<float> reference (coefficients);
        auto expected = impulse();
        juce::dsp::AudioBlock<float> block (expected);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int n = 0; n < 256; ++n)
            ASSERT_NEAR (bands.getSample (band, n), expected.getSample (0, n), 1.0e-7f) << "band " << band << " sample " << n;
    }
}

TEST (OctaveBandCrossover, newEdgesReachTheExistingFiltersAndOneBandHasNone)
{
    OctaveBandCrossover crossover (2);
    crossover.prepare (64, sampleRate);
    // Address taken before the edge is set; equality afterwards shows the coefficient object was
    // updated in place, not replaced.
    const auto* lowPassBefore = &crossover.getLowPassCoefficients (0);
    crossover.setCrossoverFrequencies ({ 1000.0f });

    EXPECT_EQ (&crossover.getLowPassCoefficients (0), lowPassBefore);
    // √0.5 is −3.01 dB, the single-section level at its corner.
    EXPECT_NEAR (crossover.getLowPassCoefficients (0).getMagnitudeForFrequency (1000.0, sampleRate), std::sqrt (0.5), 1.0e-4);

    auto response = impulse();
    // The crossover that had its edge changed after prepare is used directly, with no second
    // prepare or reset.
    crossover.processBand (response, 0);
    juce::AudioBuffer<float> bands (2, responseLength);
    OctaveBandCrossover fresh (2);
    fresh.prepare (64, sampleRate);
    fresh.setCrossoverFrequencies ({ 1000.0f });
    fresh.splitBands (impulse(), bands);
    EXPECT_NEAR (levelDb (response, 0, 1000.0), -3.01, 0.05);
    EXPECT_NEAR (levelDb (bands, 1, 1000.0), -3.01, 0.05);

    // With one band there is no edge and no filter, so processBand leaves the impulse as it was,
    // even without prepare.
    OctaveBandCrossover one (1);
    auto untouched = impulse();
    one.processBand (untouched, 0);
    EXPECT_EQ (untouched.getSample (0, 0), 1.0f);
    EXPECT_EQ (untouched.getSample (0, 1), 0.0f);
}
