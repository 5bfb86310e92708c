#include "processor/EqSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>
#include <vector>

// The EQ's bands against their design, at every host rate the plug-in accepts: the response a
// sine meets in the audio path against the same biquad worked out here in double precision.

namespace eqSectionDesignTests
{
namespace
{
constexpr double pi = 3.14159265358979323846;

enum class Band { highPass, peak, lowPass };

/** |H| of the band's design at a frequency, coefficients and evaluation in double. */
double designMagnitude (Band band, double rate, double f0, double q, double gainDb, double frequency)
{
    double b0, b1, b2, a1, a2;

    if (band == Band::peak)
    {
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto omega = 2.0 * pi * f0 / rate;
        const auto alpha = std::sin (omega) / (2.0 * q);
        const auto c = 1.0 / (1.0 + alpha / a);
        b0 = (1.0 + alpha * a) * c;
        b1 = a1 = -2.0 * std::cos (omega) * c;
        b2 = (1.0 - alpha * a) * c;
        a2 = (1.0 - alpha / a) * c;
    }
    else
    {
        // The low-pass is the high-pass mirrored: 1 / tan in place of tan, b1 of opposite sign.
        const auto t = std::tan (pi * f0 / rate);
        const auto k = band == Band::highPass ? t : 1.0 / t;
        const auto c = 1.0 / (1.0 + k / q + k * k);
        b0 = b2 = c;
        b1 = band == Band::highPass ? -2.0 * c : 2.0 * c;
        a1 = band == Band::highPass ? 2.0 * c * (k * k - 1.0) : 2.0 * c * (1.0 - k * k);
        a2 = c * (1.0 - k / q + k * k);
    }

    const auto z = std::polar (1.0, -2.0 * pi * frequency / rate);
    return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
}

/** The gain in dB the section gives a sine once it has settled: the output fitted with a sine
    and a cosine of that frequency (exact whatever part of a period the window holds). */
double measuredGainDb (EqSection& eq, double rate, double frequency, double settleSeconds)
{
    constexpr double amplitude = 0.25;
    const auto settle = (int) (settleSeconds * rate);
    const auto window = (int) (std::max (0.05, 2.0 / frequency) * rate);
    constexpr int block = 512;
    std::vector<float> left (block), right (block);
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;

    for (int start = 0; start < settle + window; start += block)
    {
        const auto n = std::min (block, settle + window - start);

        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * (start + i) / rate));

        eq.process (left.data(), right.data(), n);

        for (int i = 0; i < n; ++i)
        {
            if (start + i < settle)
                continue;

            const auto phase = 2.0 * pi * frequency * (start + i) / rate;
            const auto s = std::sin (phase), c = std::cos (phase), y = (double) left[(size_t) i];
            ss += s * s; sc += s * c; cc += c * c; ys += y * s; yc += y * c;
        }
    }

    const auto determinant = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / determinant;
    const auto b = (yc * ss - ys * sc) / determinant;
    return 20.0 * std::log10 (std::hypot (a, b) / amplitude);
}
} // namespace

// Low, narrow settings at high rates put the poles within a few 1e-5 of the unit circle, where
// single-precision coefficients and states are far off (a 20 Hz band, +24 dB, Q 10 read +10 dB at
// 192 kHz); at the top, a band must still be what it says where the rate reaches it.
TEST (EqSectionDesign, everyBandReadsItsDesignAtEveryHostRate)
{
    struct Case
    {
        const char* name;
        Band band;
        double frequency, gainDb, q;
        std::vector<double> probes; // in multiples of the band's frequency
    };

    const Case cases[] {
        { "peak 20 Hz, +24 dB, Q 10", Band::peak, 20.0, 24.0, 10.0, { 1.0, 1.1 } },
        { "peak 20 Hz, -24 dB, Q 10", Band::peak, 20.0, -24.0, 10.0, { 1.0, 0.9 } },
        { "peak 20 Hz, +24 dB, Q 0.7", Band::peak, 20.0, 24.0, 0.7, { 1.0, 3.0 } },
        { "peak 20 kHz, +24 dB, Q 10", Band::peak, 20000.0, 24.0, 10.0, { 1.0, 0.95 } },
        { "peak 20 kHz, -24 dB, Q 0.7", Band::peak, 20000.0, -24.0, 0.7, { 1.0, 0.5 } },
        { "high-pass 21 Hz, Q 10", Band::highPass, 21.0, 0.0, 10.0, { 1.0, 0.5 } },
        { "high-pass 21 Hz, Q 0.7", Band::highPass, 21.0, 0.0, 0.7, { 1.0, 0.5 } },
        { "high-pass 20 kHz, Q 0.7", Band::highPass, 20000.0, 0.0, 0.7, { 1.0, 0.5 } },
        { "low-pass 20 Hz, Q 10", Band::lowPass, 20.0, 0.0, 10.0, { 1.0, 0.5, 2.0 } },
        { "low-pass 20 Hz, Q 0.7", Band::lowPass, 20.0, 0.0, 0.7, { 1.0, 4.0 } },
        { "low-pass 19.9 kHz, Q 10", Band::lowPass, 19900.0, 0.0, 10.0, { 1.0, 0.5 } },
    };

    for (const auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        for (const auto& c : cases)
        {
            // Beyond the rate's reach the section limits the frequency: another design.
            if (c.frequency > (rate - 1.0) / 2.0)
                continue;

            // Everything else flat and out of the way: the peaks at 0 dB, the corners off.
            EqSection::Settings settings { 20.0, 200.0, 1000.0, 5000.0, 20000.0, 0.0, 0.0, 0.0, 0.71, 0.71, 0.71, 0.71, 0.71 };
            const auto [frequencyArgument, qArgument, gainArgument] = c.band == Band::highPass ? std::tuple { 0, 8, -1 }
                                                                    : c.band == Band::lowPass  ? std::tuple { 4, 12, -1 }
                                                                                               : std::tuple { 2, 10, 6 };
            settings[(size_t) frequencyArgument] = c.frequency;
            settings[(size_t) qArgument] = c.q;

            if (gainArgument >= 0)
                settings[(size_t) gainArgument] = c.gainDb;

            // Ten time constants of the band's slowest mode: Q / (pi f), a boost's Q times the
            // square root of its gain.
            const auto poleQ = c.q * std::max (1.0, std::pow (10.0, c.gainDb / 40.0));
            const auto settleSeconds = 0.05 + 10.0 * poleQ / (pi * std::min (c.frequency, 1000.0));

            for (const auto probe : c.probes)
            {
                const auto frequency = probe * c.frequency;

                if (frequency > 0.45 * rate)
                    continue;

                EqSection eq;
                eq.prepare (rate);
                eq.setParameters (true, false, settings);
                eq.snapToTargets();

                const auto designed = 20.0 * std::log10 (designMagnitude (c.band, rate, c.frequency, c.q, c.gainDb, frequency));
                const auto measured = measuredGainDb (eq, rate, frequency, settleSeconds);
                EXPECT_NEAR (measured, designed, 0.01) << c.name << " at " << rate << " Hz, read at " << frequency
                                                      << " Hz: designed " << designed << " dB, measured " << measured << " dB";
            }
        }
    }
}
} // namespace eqSectionDesignTests
