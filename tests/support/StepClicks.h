#pragma once

#include <cmath>
#include <vector>

/** Measuring the click a control makes when it moves: a low tone runs through what the control
    changes, and whatever the output holds well above the tone, around the change, is the click.
    The same change made as a slow ramp is the reference a listener would accept. */
namespace vesk::test
{
/** The energy of the signal above cutoffHz between two sample indexes, in dB relative to a full
    scale sine held for the same time (so a steady full-scale tone above the cutoff reads 0).
    The signal is first passed through an eighth-order Butterworth high-pass in double precision,
    run from the signal's start, which takes a 200 Hz tone down by some 140 dB at 1.5 kHz. */
inline double energyAboveDb (const std::vector<float>& signal, double cutoffHz, double rate, int from, int to)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double stageQs[] { 0.50979558, 0.60134489, 0.89997622, 2.5629154 };
    struct Stage { double b0, b1, b2, a1, a2, s1 = 0.0, s2 = 0.0; };
    std::vector<Stage> stages;

    for (const auto q : stageQs)
    {
        const auto k = std::tan (pi * cutoffHz / rate);
        const auto c = 1.0 / (1.0 + k / q + k * k);
        stages.push_back ({ c, -2.0 * c, c, 2.0 * c * (k * k - 1.0), c * (1.0 - k / q + k * k) });
    }

    double sum = 0.0;

    for (int i = 0; i < (int) signal.size() && i < to; ++i)
    {
        auto x = (double) signal[(size_t) i];

        for (auto& s : stages)
        {
            const auto y = s.b0 * x + s.s1;
            s.s1 = s.b1 * x - s.a1 * y + s.s2;
            s.s2 = s.b2 * x - s.a2 * y;
            x = y;
        }

        if (i >= from)
            sum += x * x;
    }

    const auto fullScale = 0.5 * (double) (to - from);
    return sum > 0.0 ? 10.0 * std::log10 (sum / fullScale) : -400.0;
}
} // namespace vesk::test
