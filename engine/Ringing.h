#pragma once

#include <array>
#include <complex>
#include <initializer_list>

namespace kestra
{
/** How one part of a signal path keeps sounding once its input stops: it may delay the signal,
    ring on in the slowest mode of its recursion, and amplify.

    Parts in series add their delays and their ring times and multiply their gains. Adding ring
    times is safe: a cascade decays no slower than its slowest part over the sum of the parts'
    times. How long a part rings depends on how far its output must fall, which the gain of the
    whole path decides, so the fall is given in nepers when asking.

    Plain values, computed on any thread, the audio thread included: nothing here allocates,
    locks or touches audio.
*/
struct Ringing
{
    double delaySamples = 0.0; // the latest a sample of the input reaches the output
    double poleRadius = 0.0;   // of the slowest mode: 0 for none, 1 or more for one that never dies away
    int order = 0;             // poles that may gather at that radius
    double gain = 1.0;         // the most the part amplifies

    /** Samples after the input stops until the output has fallen by e^-nepers: the delay, plus
        the n at which the envelope of order coinciding poles of radius r, x^(order - 1) /
        (order - 1)! e^-x with x = -n ln r, reaches e^-nepers. Infinite for a mode that never
        dies away. */
    double samplesToFallBy (double nepers) const noexcept;

    /** The radius of the slower pole of the recursion 1 + a1 z^-1 + a2 z^-2. */
    static double secondOrderPoleRadius (double a1, double a2) noexcept;

    /** The roots of c[0] x^degree + c[1] x^(degree - 1) + ... + c[degree], for degrees 1 to 8
        with c[0] not 0, by simultaneous (Durand-Kerner) iteration. Returns false when they did
        not settle; the roots are then meaningless. */
    static bool findRoots (const double* coefficients, int degree, std::complex<double>* roots) noexcept;

    /** The peak gain of a second-order low- or high-pass of quality q (1 for q up to 1/sqrt 2). */
    static double resonancePeak (double q) noexcept;
};

/** Parts in series, in signal order, held in place so that building a path never allocates.
    A path has room for every part the processor's longest arrangement passes (two slot chains
    in series, then the effects) with some to spare; a part beyond that is not kept, and the
    path then never dies away, which errs on the safe side. */
class RingingPath
{
public:
    static constexpr int capacity = 32;

    RingingPath() = default;
    RingingPath (std::initializer_list<Ringing> partsInOrder) noexcept;

    void push_back (const Ringing& part) noexcept;

    /** Adds the other path's parts after this one's. */
    void append (const RingingPath& other) noexcept;

    const Ringing* begin() const noexcept { return parts.data(); }
    const Ringing* end() const noexcept { return parts.data() + count; }
    int size() const noexcept { return count; }

    /** Some part did not fit. */
    bool isOverfull() const noexcept { return overfull; }

private:
    std::array<Ringing, (size_t) capacity> parts {};
    int count = 0;
    bool overfull = false;
};

/** The most the parts of a path amplify together. */
double gainOf (const RingingPath& path) noexcept;

/** Samples after the input stops until the path's output has fallen by e^-nepers: every part's
    delay and ring time added (infinite for an overfull path). */
double samplesToFallBy (const RingingPath& path, double nepers) noexcept;
} // namespace kestra
