#pragma once

#include "engine/AudioFFTImpl.h"
#include "engine/Buffer.h"

#include <vector>

namespace kestra::details
{
/** The real transform: a half-length complex transform of the even and odd samples taken as
    one complex sequence, then one split pass into the real spectrum (and back for the inverse).

    The complex transform is a self-sorting radix-4 decimation in frequency (one radix-2 pass
    closes odd powers of two) on split real/imaginary arrays of doubles, with the twiddles of every
    pass precomputed, so it needs no bit reversal and its inner loops are plain vector loops.
    Each loop is compiled for AVX2 and FMA and for plain x86-64; the CPU picks one at run time.
*/
class OouraFFT : public AudioFFTImpl
{
public:
    OouraFFT() = default;

    void init (size_t newSize) override;
    void fft (const float* data, float* re, float* im) override;
    void ifft (float* data, const float* re, const float* im) override;

private:
    size_t size = 0;                   // prepared length N; 0 until init
    std::vector<double> stageTwiddles; // per radix-4 pass of length n: w^p, w^2p, w^3p (re, im) for p < n/4
    std::vector<double> realTwiddles;  // cos then sin of 2 pi k / N for k < N/2
    Buffer<double> work;               // two split complex arrays of N/2 points the passes alternate between
};
} // namespace kestra::details
