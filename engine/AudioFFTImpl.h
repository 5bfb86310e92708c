#pragma once

#include <cstddef>
#include <memory>

namespace kestra::details
{
/** Number of complex bins of a real transform of the given length: size / 2 + 1. */
inline size_t complexSize (size_t size) noexcept { return size / 2 + 1; }

/** A real-input transform of a power-of-two length N >= 2, in split spectrum form.

    fft writes X[k] = sum over n of x[n] * exp (-2 pi i k n / N) for k = 0 .. N/2 into re and im
    (N/2 + 1 floats each), with im[0] = im[N/2] = 0. ifft is its exact inverse, scaled by 1/N; it
    ignores im[0] and im[N/2]. Arithmetic is double precision. One object is not reentrant.
*/
class AudioFFTImpl
{
public:
    virtual ~AudioFFTImpl() = default;

    /** Prepares transforms of the given length; free when the length is already prepared. Allocates. */
    virtual void init (size_t size) = 0;

    /** Forward transform of N samples. Real-time safe. */
    virtual void fft (const float* data, float* re, float* im) = 0;

    /** Inverse transform of N/2 + 1 bins into N samples. Real-time safe. */
    virtual void ifft (float* data, const float* re, const float* im) = 0;
};

/** Returns the transform implementation, not yet prepared. */
std::unique_ptr<AudioFFTImpl> createAudioFFTImpl();
} // namespace kestra::details
