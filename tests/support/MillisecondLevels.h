#pragma once

#include <cmath>
#include <vector>

/** How loud a signal is, millisecond by millisecond: for what a listener hears the moment
    something is switched on, against the level it settles at. */
namespace vesk::test
{
/** The level (root mean square) of samples [from, to), in dB relative to a full-scale sine. */
inline double levelDb (const std::vector<float>& signal, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];

    return sum > 0.0 ? 10.0 * std::log10 (2.0 * sum / (double) (to - from)) : -400.0;
}

/** The level of each of count milliseconds from sample `from` on (see levelDb), each a
    millisecond rounded to whole samples, all of the same length: a steady 1 kHz tone reads the
    same in each of them within 0.01 dB, also where a millisecond is not a whole number of
    samples. */
inline std::vector<double> millisecondLevelsDb (const std::vector<float>& signal, double rate, int from, int count)
{
    const auto length = (int) std::lround (rate / 1000.0);
    std::vector<double> levels;

    for (int ms = 0; ms < count; ++ms)
        levels.push_back (levelDb (signal, from + ms * length, from + (ms + 1) * length));

    return levels;
}
} // namespace vesk::test
