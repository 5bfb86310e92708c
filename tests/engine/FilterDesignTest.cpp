/*
 * Checks the biquad coefficients FilterDesign computes by evaluating their transfer function on
 * the unit circle, without running any audio through them. The design helper fills frequency, q
 * and gainDb and only then calls setType, which computes the coefficients and limits frequency and
 * q in place. The tests compare magnitudes with closed forms, check that boosts and cuts of equal
 * gain cancel, check the limits, and check that an unknown type leaves the coefficients unchanged.
 */
#include <gtest/gtest.h>

#include "engine/FilterDesign.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>

namespace
{
using juce::MathConstants;

// Evaluates H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) in Horner form, with a0
// taken as 1 and the frequency as a fraction of the sample rate, so 0 is DC and 0.5 is Nyquist.
std::complex<double> response (const FilterDesign& d, double normalisedFrequency)
{
    // At f = 0.5, zInv is -1, so the Nyquist gain reduces to (b0 - b1 + b2) / (1 - a1 + a2); at f
    // = 0 it is the sum of the numerator over the sum of the denominator.
    const auto zInv = std::polar (1.0, -MathConstants<double>::twoPi * normalisedFrequency);
    return (d.b0 + zInv * (d.b1 + zInv * d.b2)) / (1.0 + zInv * (d.a1 + zInv * d.a2));
}

double magnitude (const FilterDesign& d, double normalisedFrequency)
{
    return std::abs (response (d, normalisedFrequency));
}

// setType reads the fields, so they must be set before it is called, or it would design from stale
// values.
FilterDesign design (int type, double frequency, double q, double gainDb)
{
    FilterDesign d;
    d.frequency = frequency;
    d.q = q;
    d.gainDb = gainDb;
    d.setType (type);
    return d;
}
} // namespace

// The pre-warped bilinear transform maps the analogue prototype's response at DC, at its corner
// (s = j) and at infinity onto DC, the corner and Nyquist exactly.
TEST (FilterDesign, magnitudeAtDcCornerAndNyquistMatchesTheAnaloguePrototype)
{
    struct Case { const char* name; int type; double gainDb; double dc, corner, nyquist; };

    const auto makeCases = [] (double q)
    {
        // These are the linear gains of 6 dB (about 1.995) and 12 dB (about 3.981).
        const auto v6 = std::pow (10.0, 6.0 / 20.0);
        const auto v12 = std::pow (10.0, 12.0 / 20.0);
        // The shelf's corner gain is the RMS of unity and full gain; for v12 this is sqrt((15.85 +
        // 1) / 2), about 2.90. A cut uses the reciprocal.
        const auto shelfCorner = [] (double v) { return std::sqrt ((v * v + 1.0) / 2.0); };

        // At the corner a second-order low- or high-pass has a gain of exactly q. This band-pass
        // peaks at unity and the notch reaches zero.
        return std::vector<Case> {
            { "low-pass",          FilterDesign::lowPass,    0.0,   1.0,        q,                       0.0 },
            { "high-pass",         FilterDesign::highPass,   0.0,   0.0,        q,                       1.0 },
            { "band-pass",         FilterDesign::bandPass,   0.0,   0.0,        1.0,                     0.0 },
            { "notch",             FilterDesign::notch,      0.0,   1.0,        0.0,                     1.0 },
            { "peak +6",           FilterDesign::peak,       6.0,   1.0,        v6,                      1.0 },
            { "peak -6",           FilterDesign::peak,      -6.0,   1.0,        1.0 / v6,                1.0 },
            { "low shelf +12",     FilterDesign::lowShelf,  12.0,   v12,        shelfCorner (v12),       1.0 },
            { "low shelf -12",     FilterDesign::lowShelf, -12.0,   1.0 / v12,  1.0 / shelfCorner (v12), 1.0 },
            { "high shelf +12",    FilterDesign::highShelf, 12.0,   1.0,        shelfCorner (v12),       v12 },
            { "high shelf -12",    FilterDesign::highShelf,-12.0,   1.0,        1.0 / shelfCorner (v12), 1.0 / v12 },
        };
    };

    for (const double q : { 0.707, 2.5 })
    {
        // The frequencies run from 0.001, close to DC, to 0.4, close to Nyquist, where any error
        // in pre-warping would show at the corner.
        for (const double frequency : { 0.001, 0.1, 0.4 })
        {
            for (const auto& c : makeCases (q))
            {
                SCOPED_TRACE (juce::String (c.name) + " q " + juce::String (q) + " f " + juce::String (frequency));
                const auto d = design (c.type, frequency, q, c.gainDb);

                // The tolerance is 1e-9 absolute for expected values up to 1 and relative above
                // that, so the 12 dB shelf gains get proportionally more room.
                EXPECT_NEAR (magnitude (d, 0.0), c.dc, 1.0e-9 * juce::jmax (1.0, c.dc));
                EXPECT_NEAR (magnitude (d, frequency), c.corner, 1.0e-9 * juce::jmax (1.0, c.corner));
                EXPECT_NEAR (magnitude (d, 0.5), c.nyquist, 1.0e-9 * juce::jmax (1.0, c.nyquist));
            }
        }
    }
}

TEST (FilterDesign, boostAndCutOfEqualGainAreExactInverses)
{
    for (const int type : { (int) FilterDesign::peak, (int) FilterDesign::lowShelf, (int) FilterDesign::highShelf })
    {
        for (const double gainDb : { 6.0, 18.0 })
        {
            SCOPED_TRACE (juce::String ("type ") + juce::String (type) + " gain " + juce::String (gainDb));
            const auto boost = design (type, 0.05, 1.3, gainDb);
            const auto cut = design (type, 0.05, 1.3, -gainDb);

            for (const double f : { 0.0, 0.01, 0.05, 0.2, 0.45, 0.5 })
                EXPECT_NEAR (std::abs (response (boost, f) * response (cut, f)), 1.0, 1.0e-9) << "at " << f;
        }
    }

    // At 0 dB the peak's numerator must equal its denominator, which makes the filter the
    // identity.
    const auto flat = design (FilterDesign::peak, 0.1, 3.0, 0.0);
    EXPECT_NEAR (flat.b0, 1.0, 1.0e-12);
    EXPECT_NEAR (flat.b1, flat.a1, 1.0e-12);
    EXPECT_NEAR (flat.b2, flat.a2, 1.0e-12);
}

TEST (FilterDesign, frequencyAndQAreLimitedInPlace)
{
    // The stored values show frequency limited to [4e-8, 0.49999999] and q to [0.1, 10]. EXPECT_EQ
    // requires these exact constants, and a negative frequency also clamps to the lower bound.
    struct Case { double frequency, q, storedFrequency, storedQ; };
    const Case cases[] {
        { 0.0,   0.01, 4.0e-8,     0.1 },
        { 0.5,   50.0, 0.49999999, 10.0 },
        { -1.0,  1.0,  4.0e-8,     1.0 },
        { 0.25,  0.5,  0.25,       0.5 },
    };

    for (const auto& c : cases)
    {
        const auto d = design (FilterDesign::bandPass, c.frequency, c.q, 0.0);
        EXPECT_EQ (d.frequency, c.storedFrequency);
        EXPECT_EQ (d.q, c.storedQ);
        // At the extremes the coefficients must still be finite, with no division by zero at DC or
        // at Nyquist.
        EXPECT_TRUE (std::isfinite (d.b0) && std::isfinite (d.a1) && std::isfinite (d.a2));
    }
}

TEST (FilterDesign, unknownTypeKeepsThePreviousCoefficients)
{
    auto d = design (FilterDesign::highShelf, 0.1, 1.0, 5.0);
    const auto before = d;

    // Changing frequency before setType (7) proves that no recompute happens: an unknown type is
    // stored, but the coefficients stay as they were.
    d.frequency = 0.3;
    d.setType (7);

    EXPECT_EQ (d.type, 7);
    EXPECT_EQ (d.b0, before.b0);
    EXPECT_EQ (d.b1, before.b1);
    EXPECT_EQ (d.b2, before.b2);
    EXPECT_EQ (d.a1, before.a1);
    EXPECT_EQ (d.a2, before.a2);
}
