#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

/** Wall-clock timing of a step, as the benchmarks that time single operations report it. */
namespace vesk::benchmark
{
inline double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

/** The middle of the values (the upper one of the two middles of an even count). */
inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** Median wall-clock time of the operation over the runs; prepare runs before each, untimed. */
template <typename Prepare, typename Operation>
double medianMs (int runs, Prepare&& prepare, Operation&& operation)
{
    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        prepare();
        const auto start = milliseconds();
        operation();
        times.push_back (milliseconds() - start);
    }

    return median (times);
}
} // namespace vesk::benchmark
