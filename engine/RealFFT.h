#pragma once

#include "engine/AudioFFTImpl.h"

namespace kestra
{
/** Owning wrapper of the real-input transform (see kestra::details::AudioFFTImpl for the layout,
    sign convention and scaling). Not copyable; one object must not run two transforms at once.
*/
class RealFFT
{
public:
    RealFFT();
    ~RealFFT();

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    /** Prepares transforms of length size (a power of two, at least 2). Allocates; returns at
        once when the length is already prepared. */
    void init (size_t size);

    /** data: N floats, read; re, im: N/2 + 1 floats, written. Real-time safe. */
    void fft (const float* data, float* re, float* im);

    /** re, im: N/2 + 1 floats, read (im[0] and im[N/2] ignored); data: N floats, written.
        Real-time safe. */
    void ifft (float* data, const float* re, const float* im);

private:
    std::unique_ptr<details::AudioFFTImpl> impl;
};
} // namespace kestra
