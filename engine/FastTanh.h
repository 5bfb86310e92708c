#pragma once

#include <cmath>

namespace kestra
{
/** A rational approximation of the hyperbolic tangent for saturation curves, much cheaper than
    std::tanh: odd, within 4e-4 of tanh for |x| up to 5, and creeping slightly past 1 beyond
    (1.0028 at 20, 1.0067 at 100). Evaluated in double precision. Real-time safe.
*/
inline double fastTanh (double x) noexcept
{
    const auto a = std::abs (x);
    const auto x2 = x * x;

    return x * (2.45550750702956 + 2.45550750702956 * a + (0.893229853513558 + 0.821226666969744 * a) * x2)
           / (2.44506634652299 + (2.44506634652299 + x2) * std::abs (x + 0.814642734961073 * x * a));
}
} // namespace kestra
