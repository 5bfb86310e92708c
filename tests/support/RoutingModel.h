#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/** An offline model of the convolution modes in double precision, free of the framework so
    that every test program (the plain CLAP host included) can check rendered audio against it. */
namespace vesk::test::routing
{
using Signal = std::vector<double>;

struct Stereo
{
    Signal left, right;
};

/** The first x.size() samples of the linear convolution of x with h. */
inline Signal convolve (const Signal& x, const Signal& h)
{
    Signal y (x.size(), 0.0);

    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += h[k] * x[n - k];

    return y;
}

inline Signal halfSum (const Signal& a, const Signal& b)
{
    Signal y (a.size());

    for (size_t i = 0; i < a.size(); ++i)
        y[i] = (a[i] + b[i]) * 0.5;

    return y;
}

/** What convolution mode `mode` ("SINGLE" 0 .. "MID/SIDE" 5; others pass the input) makes of a
    stereo input with slot 1 holding the stereo IR a and slot 2 the stereo IR b. */
inline Stereo route (int mode, const Stereo& in, const Stereo& a, const Stereo& b)
{
    const auto& L = in.left;
    const auto& R = in.right;

    switch (mode)
    {
        case 0: return { convolve (L, a.left), convolve (R, a.right) };
        case 1: return { convolve (convolve (L, a.left), b.left), convolve (convolve (R, a.right), b.right) };
        case 2: return { halfSum (convolve (L, a.left), convolve (L, a.right)), halfSum (convolve (R, b.left), convolve (R, b.right)) };
        case 3: return { halfSum (convolve (L, a.left), convolve (L, b.left)), halfSum (convolve (R, a.right), convolve (R, b.right)) };
        case 4: return { halfSum (convolve (L, a.left), convolve (R, b.left)), halfSum (convolve (L, a.right), convolve (R, b.right)) };
        case 5:
        {
            Signal side (L.size());

            for (size_t i = 0; i < L.size(); ++i)
                side[i] = (L[i] - R[i]) * 0.5;

            const auto mid = halfSum (L, R);
            const auto m = halfSum (convolve (mid, a.left), convolve (mid, a.right));
            const auto s = halfSum (convolve (side, b.left), convolve (side, b.right));
            Stereo out { m, m };

            for (size_t i = 0; i < m.size(); ++i)
            {
                out.left[i] = m[i] + s[i];
                out.right[i] = m[i] - s[i];
            }

            return out;
        }
        default: return in;
    }
}

/** The largest difference between actual and expected relative to expected's peak, in decibels
    (-400 when they are equal). */
inline double errorDecibels (const Stereo& actual, const Stereo& expected)
{
    double peak = 0.0, error = 0.0;

    for (const auto& [a, e] : { std::make_pair (&actual.left, &expected.left), std::make_pair (&actual.right, &expected.right) })
    {
        for (size_t i = 0; i < std::min (a->size(), e->size()); ++i)
        {
            peak = std::max (peak, std::abs ((*e)[i]));
            error = std::max (error, std::abs ((*a)[i] - (*e)[i]));
        }
    }

    return error > 0.0 ? 20.0 * std::log10 (error / peak) : -400.0;
}
} // namespace vesk::test::routing
