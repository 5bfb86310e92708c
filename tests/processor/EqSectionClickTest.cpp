#include "processor/EqSection.h"

#include "support/StepClicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A setting of the EQ moved at once against the same move made over 50 ms, under a 200 Hz tone
// at -12 dBFS: what the step leaves above 1.5 kHz around the move is its click.

namespace eqSectionClickTests
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** Where a value of setParameters() argument k sits on its parameter's 0..1 scale, and back: the
    frequencies quartic from 20 Hz to 20 kHz, the gains linear over +-24 dB, the Qs square-law from
    0.1 to 10. A host's ramp moves along this scale. */
double positionOf (int k, double value)
{
    if (k < 5)  return std::pow ((value - 20.0) / 19980.0, 0.25);
    if (k < 8)  return (value + 24.0) / 48.0;
    return std::sqrt ((value - 0.1) / 9.9);
}

double valueAt (int k, double position)
{
    if (k < 5)  return 20.0 + 19980.0 * std::pow (position, 4.0);
    if (k < 8)  return -24.0 + 48.0 * position;
    return 0.1 + 9.9 * position * position;
}

/** A 200 Hz tone at levelDb, with a raised-cosine start so that its own onset holds nothing high. */
std::vector<float> tone (double rate, int length, double levelDb)
{
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    const auto fadeIn = (int) (0.04 * rate);
    std::vector<float> signal ((size_t) length);

    for (int frame = 0; frame < length; ++frame)
    {
        const auto envelope = frame >= fadeIn ? 1.0 : 0.5 - 0.5 * std::cos (pi * frame / fadeIn);
        signal[(size_t) frame] = (float) (amplitude * envelope * std::sin (2.0 * pi * 200.0 * frame / rate));
    }

    return signal;
}

EqSection makeSection (double rate, const EqSection::Settings& settings)
{
    EqSection eq;
    eq.prepare (rate);
    eq.setParameters (true, false, settings);
    eq.snapToTargets();
    return eq;
}

/** A 200 Hz tone through a section that starts at from and moves to to at changeAt, at once or
    over rampSeconds, run in blocks of writeInterval samples as the slot chain runs it, the
    settings written as an automated host parameter writes them: at the start of each block
    (every sample for blocks of one), which the parameter push tells the section. */
std::vector<float> render (double rate, const EqSection::Settings& from, const EqSection::Settings& to,
                           int changeAt, double rampSeconds, int length, int writeInterval = 1, double levelDb = -12.0)
{
    auto eq = makeSection (rate, from);
    const auto rampLength = (int) (rampSeconds * rate);
    auto output = tone (rate, length, levelDb);
    std::vector<float> right ((size_t) writeInterval);
    auto arrived = false;
    BlockClock clock;

    for (int start = 0; start < length; start += writeInterval)
    {
        const auto n = std::min (writeInterval, length - start);
        const auto blockStart = clock.begin (n);

        if (start >= changeAt && ! arrived)
        {
            const auto t = rampLength > 0 ? std::min (1.0, (double) (start - changeAt) / rampLength) : 1.0;
            arrived = t >= 1.0;
            EqSection::Settings now;

            for (int k = 0; k < EqSection::numParameters; ++k)
                now[(size_t) k] = t >= 1.0 ? to[(size_t) k]
                                           : valueAt (k, positionOf (k, from[(size_t) k]) + t * (positionOf (k, to[(size_t) k]) - positionOf (k, from[(size_t) k])));

            eq.setParameters (false, false, now, blockStart);
        }

        auto* left = output.data() + start;
        std::copy (left, left + n, right.begin());
        eq.process (left, right.data(), n);
    }

    return output;
}

/** A band's designs as a section lands on them: after each frame, the biquad (b0, b1, b2, a1,
    a2) of the design it last landed on, and the frame at which its glide starts. */
struct LandedDesigns
{
    std::vector<EqSection::Coefficients> designs;
    int glideStart = -1;
};

/** The designs a section lands on while it runs from from to to, moved at changeAt: a twin run
    frame by frame, so that the reference follows whatever glide the section makes. */
LandedDesigns landedDesigns (double rate, int band, const EqSection::Settings& from, const EqSection::Settings& to,
                             int changeAt, int length)
{
    auto eq = makeSection (rate, from);
    LandedDesigns landed;

    for (int frame = 0; frame < length; ++frame)
    {
        if (frame == changeAt)
            eq.setParameters (false, false, to);

        if (landed.glideStart < 0 && eq.isGliding())
            landed.glideStart = frame;

        auto left = 0.0f, right = 0.0f;
        eq.processSample (left, right, 0); // nothing modulates it
        landed.designs.push_back (eq.getCoefficients (band));
    }

    return landed;
}

/** The same 200 Hz tone and move through one band built as a plain biquad in transposed direct
    form II, fed the designs the section lands on and gliding linearly from each to the next, as a
    biquad band glides its coefficients. */
std::vector<float> renderBiquad (double rate, int band, const EqSection::Settings& from, const EqSection::Settings& to,
                                 int changeAt, int length)
{
    const auto landed = landedDesigns (rate, band, from, to, changeAt, length);
    auto output = tone (rate, length, -12.0);

    // The frames at which the glide passes a design: the one held before it starts, then each the
    // section lands on.
    std::vector<int> knots;

    for (int frame = 1; frame < length; ++frame)
        if (frame == landed.glideStart - 1 || landed.designs[(size_t) frame] != landed.designs[(size_t) frame - 1])
            knots.push_back (frame);

    double s1 = 0.0, s2 = 0.0;
    size_t next = 0;

    for (int frame = 0; frame < length; ++frame)
    {
        while (next < knots.size() && knots[next] < frame)
            ++next;

        auto c = landed.designs[(size_t) frame];

        if (next > 0 && next < knots.size())
        {
            const auto a = knots[next - 1], b = knots[next];
            const auto& ca = landed.designs[(size_t) a];
            const auto& cb = landed.designs[(size_t) b];

            for (size_t t = 0; t < c.size(); ++t)
                c[t] = ca[t] + (cb[t] - ca[t]) * (frame - a) / (double) (b - a);
        }

        const auto x = (double) output[(size_t) frame];
        const auto y = c[0] * x + s1;
        s1 = c[1] * x - c[3] * y + s2;
        s2 = c[2] * x - c[4] * y;
        output[(size_t) frame] = (float) y;
    }

    return output;
}
} // namespace

// A corner band entering or leaving the path must not start from an empty state or drop out at
// once; a band frequency moving far must glide in octaves, not sweep through the low range in a
// few samples as a glide in hertz does.
TEST (EqSectionClicks, aSettingMovedAtOnceClicksNoMoreThanTheSameMoveRamped)
{
    //                            HP       B1      B2       B3      LP     G1   G2   G3   Qhp   Q1    Q2   Q3    Qlp
    const EqSection::Settings flat { 20.0, 200.0, 1000.0, 5000.0, 20000.0, 0.0, 0.0, 0.0, 0.71, 0.71, 0.71, 0.71, 0.71 };

    const auto with = [&flat] (std::initializer_list<std::pair<int, double>> changes)
    {
        auto s = flat;

        for (const auto& [k, v] : changes)
            s[(size_t) k] = v;

        return s;
    };

    // A corner band entering or leaving is held to silence alone: the ramp enters or leaves the
    // path too, at its first or last step, so it clicks as much as the step where that clicks.
    // What a high-pass at 60 Hz or a low-pass at 19.6 kHz does to a 200 Hz tone holds nothing
    // above 1.5 kHz.
    struct Case { const char* name; double rate; EqSection::Settings from, to; bool againstTheRamp; };
    const Case cases[] {
        { "low-pass from off to 19.6 kHz", 48000.0, flat, with ({ { 4, 19600.0 } }), false },
        { "low-pass from 19.6 kHz to off", 48000.0, with ({ { 4, 19600.0 } }), flat, false },
        { "low-pass from off to 19.6 kHz at 96 kHz", 96000.0, flat, with ({ { 4, 19600.0 } }), false },
        { "low-pass from off to 5 kHz at 22.05 kHz", 22050.0, flat, with ({ { 4, 5000.0 } }), false },
        { "high-pass from off to 60 Hz, Q 4", 48000.0, with ({ { 8, 4.0 } }), with ({ { 0, 60.0 }, { 8, 4.0 } }), false },
        { "high-pass from 60 Hz, Q 4 to off", 48000.0, with ({ { 0, 60.0 }, { 8, 4.0 } }), with ({ { 8, 4.0 } }), false },
        { "band 2 at +12 dB, Q 2, from 20 Hz to 20 kHz", 48000.0, with ({ { 2, 20.0 }, { 6, 12.0 }, { 10, 2.0 } }),
          with ({ { 2, 20000.0 }, { 6, 12.0 }, { 10, 2.0 } }), true },
        { "band 2 at +12 dB, Q 2, from 20 kHz to 20 Hz", 48000.0, with ({ { 2, 20000.0 }, { 6, 12.0 }, { 10, 2.0 } }),
          with ({ { 2, 20.0 }, { 6, 12.0 }, { 10, 2.0 } }), true },
        { "band 1 at -18 dB, Q 4, from 100 Hz to 8 kHz at 96 kHz", 96000.0, with ({ { 1, 100.0 }, { 5, -18.0 }, { 9, 4.0 } }),
          with ({ { 1, 8000.0 }, { 5, -18.0 }, { 9, 4.0 } }), true },
    };

    for (const auto& c : cases)
    {
        const auto changeAt = (int) (0.25 * c.rate);
        const auto length = (int) (0.5 * c.rate);
        const auto from = changeAt - (int) (0.01 * c.rate), to = changeAt + (int) (0.12 * c.rate);

        const auto stepped = vesk::test::energyAboveDb (render (c.rate, c.from, c.to, changeAt, 0.0, length), 1500.0, c.rate, from, to);
        const auto ramped = vesk::test::energyAboveDb (render (c.rate, c.from, c.to, changeAt, 0.05, length), 1500.0, c.rate, from, to);

        // Below the noise of 16-bit audio above 1.5 kHz (-98 dB), or no louder than the ramp.
        constexpr double silent = -100.0;
        EXPECT_LE (stepped, c.againstTheRamp ? std::max (ramped + 6.0, silent) : silent)
            << c.name << ": above 1.5 kHz the step leaves " << stepped << " dB, the 50 ms ramp " << ramped << " dB";
    }
}

// Automation written once per block must move on through each block as the same automation
// written every sample does: a glide that reaches each block's value early and waits for the next
// one zippers once a block. A band swept from 100 Hz to 8 kHz over 100 ms, in 512-sample blocks,
// under a 200 Hz tone at -6 dBFS.
TEST (EqSectionClicks, aSweepWrittenOncePerBlockSoundsLikeTheSameSweepWrittenEverySample)
{
    struct Case { double gainDb, q; };
    constexpr int hostBlock = 512;

    for (const auto c : { Case { 12.0, 2.0 }, Case { -24.0, 1.0 } })
    {
        for (const auto rate : { 22050.0, 48000.0, 192000.0 })
        {
            //                            HP      B1     B2      B3      LP      G1        G2   G3   Qhp   Q1    Q2    Q3    Qlp
            const EqSection::Settings from { 20.0, 100.0, 1000.0, 5000.0, 20000.0, c.gainDb, 0.0, 0.0, 0.71, c.q, 0.71, 0.71, 0.71 };
            auto to = from;
            to[1] = 8000.0;

            const auto changeAt = (int) (0.25 * rate) / hostBlock * hostBlock;
            const auto length = (int) (0.5 * rate);
            const auto begin = changeAt - (int) (0.01 * rate), end = changeAt + (int) (0.22 * rate);
            const auto energy = [&] (int writeInterval)
            {
                return vesk::test::energyAboveDb (render (rate, from, to, changeAt, 0.1, length, writeInterval, -6.0), 1500.0, rate, begin, end);
            };

            const auto perSample = energy (1), perBlock = energy (hostBlock);

            // Below the noise of 16-bit audio above 1.5 kHz (-98 dB), or within 6 dB.
            constexpr double silent = -100.0;
            EXPECT_LE (perBlock, std::max (perSample + 6.0, silent))
                << c.gainDb << " dB, Q " << c.q << " at " << rate << " Hz: above 1.5 kHz the sweep written once per block leaves "
                << perBlock << " dB, written every sample " << perSample << " dB";
        }
    }
}

// A band's gain or Q moved at once, under a 200 Hz tone at -12 dBFS, against the same move through
// a band built as a direct-form biquad and fed the same designs, which glides without a tick of its
// own. A state-variable band must not scale its integrators' outputs by what the move changes:
// they follow the move only over the band's ring time, so the output would jump at every step of
// the glide and ring back, ticking where the glide starts and ends.
TEST (EqSectionClicks, aGainOrQMovedAtOnceTicksNoMoreThanABiquadBandFedTheSameGlide)
{
    //                            HP       B1      B2       B3      LP     G1   G2   G3   Qhp   Q1    Q2   Q3    Qlp
    const EqSection::Settings flat { 20.0, 200.0, 1000.0, 5000.0, 20000.0, 0.0, 0.0, 0.0, 0.71, 0.71, 0.71, 0.71, 0.71 };

    struct Band { int index, frequency, q, gain; };
    constexpr Band highPass { 0, 0, 8, -1 }, band1 { 1, 1, 9, 5 }, lowPass { 4, 4, 12, -1 };

    struct Case { const char* name; Band band; double frequency, fromQ, toQ, fromGainDb, toGainDb; };
    const Case cases[] {
        { "band 1 at 200 Hz, -24 -> +24 dB", band1, 200.0, 0.71, 0.71, -24.0, 24.0 },
        { "band 1 at 200 Hz, +24 -> -24 dB", band1, 200.0, 0.71, 0.71, 24.0, -24.0 },
        { "band 1 at 200 Hz, Q 10, -24 -> +24 dB", band1, 200.0, 10.0, 10.0, -24.0, 24.0 },
        { "band 1 at 1 kHz, -24 -> +24 dB", band1, 1000.0, 0.71, 0.71, -24.0, 24.0 },
        { "band 1 at 200 Hz, +24 dB, Q 0.25 -> 1", band1, 200.0, 0.25, 1.0, 24.0, 24.0 },
        { "band 1 at 200 Hz, +24 dB, Q 1 -> 0.25", band1, 200.0, 1.0, 0.25, 24.0, 24.0 },
        { "band 1 at 200 Hz, +24 dB, Q 0.1 -> 10", band1, 200.0, 0.1, 10.0, 24.0, 24.0 },
        { "band 1 at 200 Hz, +24 dB, Q 10 -> 0.1", band1, 200.0, 10.0, 0.1, 24.0, 24.0 },
        { "band 1 at 400 Hz, +24 dB, Q 10 -> 0.1", band1, 400.0, 10.0, 0.1, 24.0, 24.0 },
        { "band 1 at 200 Hz, -24 dB, Q 10 -> 0.1", band1, 200.0, 10.0, 0.1, -24.0, -24.0 },
        { "high-pass at 200 Hz, Q 10 -> 0.1", highPass, 200.0, 10.0, 0.1, 0.0, 0.0 },
        { "high-pass at 200 Hz, Q 0.1 -> 10", highPass, 200.0, 0.1, 10.0, 0.0, 0.0 },
        { "high-pass at 100 Hz, Q 10 -> 0.1", highPass, 100.0, 10.0, 0.1, 0.0, 0.0 },
        { "low-pass at 200 Hz, Q 10 -> 0.1", lowPass, 200.0, 10.0, 0.1, 0.0, 0.0 },
    };

    for (const auto rate : { 22050.0, 48000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            auto from = flat, to = flat;
            from[(size_t) c.band.frequency] = to[(size_t) c.band.frequency] = c.frequency;
            from[(size_t) c.band.q] = c.fromQ;
            to[(size_t) c.band.q] = c.toQ;

            if (c.band.gain >= 0)
            {
                from[(size_t) c.band.gain] = c.fromGainDb;
                to[(size_t) c.band.gain] = c.toGainDb;
            }

            constexpr int block = 64;
            const auto changeAt = (int) (0.25 * rate) / block * block;
            const auto length = (int) (0.5 * rate);
            const auto begin = changeAt - (int) (0.01 * rate), end = changeAt + (int) (0.12 * rate);

            const auto section = vesk::test::energyAboveDb (render (rate, from, to, changeAt, 0.0, length, block), 1500.0, rate, begin, end);
            const auto biquad = vesk::test::energyAboveDb (renderBiquad (rate, c.band.index, from, to, changeAt, length), 1500.0, rate, begin, end);

            // Below the noise of 16-bit audio above 1.5 kHz (-98 dB), or no louder than the biquad.
            constexpr double silent = -100.0;
            EXPECT_LE (section, std::max (biquad + 1.0, silent))
                << c.name << " at " << rate << " Hz: above 1.5 kHz the section leaves " << section << " dB, the biquad " << biquad << " dB";
        }
    }
}
} // namespace eqSectionClickTests
