#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vesk::test
{
/** Exponentially decaying seeded noise: a small room-like IR whose every sample is significant. */
inline std::vector<float> makeDecayingIr (int length, uint32_t seed, float decayPerSample = 0.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    if (decayPerSample <= 0.0f)
        decayPerSample = 3.0f / (float) std::max (length, 1);

    std::vector<float> ir ((size_t) length);
    for (int i = 0; i < length; ++i)
        ir[(size_t) i] = dist (random) * std::exp (-decayPerSample * (float) i);

    if (length > 0)
        ir.back() = 0.5f; // the last sample must survive the silence trim
    return ir;
}

inline std::vector<float> makeSignal (int length, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = dist (random);
    return x;
}

/** Linear convolution in double, truncated to the input length. */
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& ir)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        if (x[n] == 0.0f)
            continue;
        const auto count = std::min (ir.size(), x.size() - n);
        for (size_t k = 0; k < count; ++k)
            y[n + k] += (double) x[n] * (double) ir[k];
    }
    return y;
}

/** Float rounding of FFT convolution grows with the IR's weight; a misplaced partition costs
    errors of the order of the signal itself. */
inline double toleranceFor (const std::vector<float>& ir)
{
    double weight = 0.0;
    for (auto v : ir)
        weight += std::abs (v);
    return 2.0e-6 * (1.0 + weight);
}

/** A way of cutting the input into calls. */
struct CallPattern
{
    std::string name;
    std::function<int (std::mt19937&)> nextLength;
};

inline std::vector<CallPattern> callPatterns (int blockSize)
{
    return { { "1", [] (std::mt19937&) { return 1; } },
             { "7", [] (std::mt19937&) { return 7; } },
             { "B", [blockSize] (std::mt19937&) { return blockSize; } },
             { "3B+5", [blockSize] (std::mt19937&) { return 3 * blockSize + 5; } },
             { "random 0..4096", [] (std::mt19937& r) { return std::uniform_int_distribution<int> (0, 4096) (r); } } };
}

/** Feeds x through process (input, output, length) in calls cut by the pattern. */
template <typename Process>
std::vector<float> runInCalls (const std::vector<float>& x, const CallPattern& pattern, uint32_t seed, Process&& process)
{
    std::mt19937 random (seed);
    std::vector<float> y (x.size(), 0.0f);
    size_t position = 0;
    while (position < x.size())
    {
        const auto length = std::min ((size_t) pattern.nextLength (random), x.size() - position);
        process (x.data() + position, y.data() + position, (int) length);
        position += length;
    }
    return y;
}

inline double maxError (const std::vector<float>& actual, const std::vector<double>& expected, size_t from = 0)
{
    double worst = 0.0;
    for (size_t i = from; i < actual.size(); ++i)
        worst = std::max (worst, std::abs ((double) actual[i] - expected[i]));
    return worst;
}
} // namespace vesk::test
