/*
 * Turns frequency, q, gainDb and type into the five coefficients of a second-order section with a0
 * already divided out, using k = tan(pi * frequency) as the pre-warped corner. setType stores a
 * type and then runs the same computation. computeCoefficients clamps its inputs in place and
 * builds the shared terms. One switch branch then writes every coefficient, so callers should read
 * them only after it returns.
 */
#include "engine/FilterDesign.h"

#include <juce_core/juce_core.h>

#include <cmath>

double FilterDesign::computeCoefficients() noexcept
{
    // The upper limit keeps pi * frequency below pi/2, where tan grows without bound, and the
    // lower limit keeps k above 0. Both clamps write back to the fields, so callers afterwards see
    // the limited values.
    frequency = juce::jlimit (4.0e-8, 0.49999999, frequency);
    q = juce::jlimit (0.1, 10.0, q);

    // At frequency 0.25, k = tan(pi/4) = 1 and kk = 1.
    const auto k = std::tan (juce::MathConstants<double>::pi * frequency);
    const auto kk = k * k;
    // v is the linear amplitude of the gain's size, about 1.995 at either 6 dB or -6 dB; the sign
    // only chooses the boost or cut branch.
    const auto v = std::pow (10.0, std::abs (gainDb) / 20.0);
    const auto boost = gainDb >= 0.0;
    const auto root2 = juce::MathConstants<double>::sqrt2;
    const auto root2V = std::sqrt (2.0 * v);

    // Dividing by a0 normalises it to 1. At frequency 0.25 and q 0.707, norm is about 0.293, so
    // the low-pass gets b0 0.293, b1 0.586, b2 0.293, a1 0 and a2 about 0.172.
    const auto norm = 1.0 / (1.0 + k / q + kk);
    // The shelves use the fixed damping root2 in place of 1/q.
    const auto shelfNorm = 1.0 / (1.0 + root2 * k + kk);

    switch (type)
    {
        case lowPass:
            b0 = kk * norm;
            b1 = 2.0 * b0;
            b2 = b0;
            a1 = 2.0 * (kk - 1.0) * norm;
            a2 = (1.0 - k / q + kk) * norm;
            break;

        case highPass:
            b0 = norm;
            b1 = -2.0 * b0;
            b2 = b0;
            a1 = 2.0 * (kk - 1.0) * norm;
            a2 = (1.0 - k / q + kk) * norm;
            break;

        case bandPass:
            b0 = k / q * norm;
            b1 = 0.0;
            b2 = -b0;
            a1 = 2.0 * (kk - 1.0) * norm;
            a2 = (1.0 - k / q + kk) * norm;
            break;

        case notch:
            b0 = (1.0 + kk) * norm;
            b1 = 2.0 * (kk - 1.0) * norm;
            b2 = b0;
            a1 = b1;
            a2 = (1.0 - k / q + kk) * norm;
            break;

        case peak:
            if (boost)
            {
                b0 = (1.0 + v / q * k + kk) * norm;
                b1 = 2.0 * (kk - 1.0) * norm;
                b2 = (1.0 - v / q * k + kk) * norm;
                a1 = b1;
                a2 = (1.0 - k / q + kk) * norm;
            }
            else
            {
                // A cut swaps the numerator and denominator of the boost with the same size of
                // gain, so a -6 dB cut exactly undoes a 6 dB boost. The shelf cuts below are built
                // the same way.
                const auto cutNorm = 1.0 / (1.0 + v / q * k + kk);
                b0 = (1.0 + k / q + kk) * cutNorm;
                b1 = 2.0 * (kk - 1.0) * cutNorm;
                b2 = (1.0 - k / q + kk) * cutNorm;
                a1 = b1;
                a2 = (1.0 - v / q * k + kk) * cutNorm;
            }
            break;

        case lowShelf:
            if (boost)
            {
                b0 = (1.0 + root2V * k + v * kk) * shelfNorm;
                b1 = 2.0 * (v * kk - 1.0) * shelfNorm;
                b2 = (1.0 - root2V * k + v * kk) * shelfNorm;
                a1 = 2.0 * (kk - 1.0) * shelfNorm;
                a2 = (1.0 - root2 * k + kk) * shelfNorm;
            }
            else
            {
                const auto cutNorm = 1.0 / (1.0 + root2V * k + v * kk);
                b0 = (1.0 + root2 * k + kk) * cutNorm;
                b1 = 2.0 * (kk - 1.0) * cutNorm;
                b2 = (1.0 - root2 * k + kk) * cutNorm;
                a1 = 2.0 * (v * kk - 1.0) * cutNorm;
                a2 = (1.0 - root2V * k + v * kk) * cutNorm;
            }
            break;

        case highShelf:
            if (boost)
            {
                b0 = (v + root2V * k + kk) * shelfNorm;
                b1 = 2.0 * (kk - v) * shelfNorm;
                b2 = (v - root2V * k + kk) * shelfNorm;
                a1 = 2.0 * (kk - 1.0) * shelfNorm;
                a2 = (1.0 - root2 * k + kk) * shelfNorm;
            }
            else
            {
                const auto cutNorm = 1.0 / (v + root2V * k + kk);
                b0 = (1.0 + root2 * k + kk) * cutNorm;
                b1 = 2.0 * (kk - 1.0) * cutNorm;
                b2 = (1.0 - root2 * k + kk) * cutNorm;
                a1 = 2.0 * (kk - v) * cutNorm;
                a2 = (v - root2V * k + kk) * cutNorm;
            }
            break;

        // Any other type keeps the previous coefficients, though frequency and q have still been
        // clamped.
        default:
            break;
    }

    return a2;
}

void FilterDesign::setType (int newType) noexcept
{
    type = newType;
    // Recomputing here keeps the coefficients in step with the new type without a separate call.
    computeCoefficients();
}
