/*
 * Computes a real forward and inverse FFT of a power-of-two length N. The samples are packed as
 * N/2 complex points, with even samples as real parts and odd samples as imaginary parts. These
 * points go through a self-sorting chain of radix-4 passes, closed by a radix-2 pass, and are then
 * split into the N/2 + 1 bins of the real spectrum. The inverse runs the same steps backwards and
 * scales by 1/N. init builds the per-pass twiddles, the split-pass cos and sin tables and the work
 * area, which fft and ifft only read. Each kernel is inlined into an AVX2/FMA build and a generic
 * build, and cpuHasAvx2 chooses between them on each call.
 */
#include "engine/OouraFFT.h"

#include "engine/VectorOperations.h"

#include <cmath>
#include <utility>

namespace kestra::details
{
std::unique_ptr<AudioFFTImpl> createAudioFFTImpl()
{
    // Each call returns a new OouraFFT whose size is 0; init must run before fft or ifft.
    return std::make_unique<OouraFFT>();
}

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Says which of the two work-array pairs holds the result after the passes have swapped them.
struct SplitPointers
{
    double* re;
    double* im;
};

// One radix-4 butterfly: the four inputs a, b, c, d give y0 .. y3, the last three turned by the twiddles.
template <bool inverse>
[[gnu::always_inline]] inline void butterfly (double ar, double ai, double br, double bi, double cr, double ci, double dr, double di,
                                              double c1r, double c1i, double c2r, double c2i, double c3r, double c3i,
                                              double& y0r, double& y0i, double& y1r, double& y1i,
                                              double& y2r, double& y2i, double& y3r, double& y3i)
{
    const auto apcR = ar + cr, apcI = ai + ci;
    const auto amcR = ar - cr, amcI = ai - ci;
    const auto bpdR = br + dr, bpdI = bi + di;
    const auto bmdR = br - dr, bmdI = bi - di;

    y0r = apcR + bpdR;
    y0i = apcI + bpdI;

    // e2 = (a + c) - (b + d) is the same in both directions; only e1 and e3 depend on the sign of
    // i.
    const auto e2r = apcR - bpdR, e2i = apcI - bpdI;
    // Forward: e1 = (a - c) - i (b - d), e3 = (a - c) + i (b - d); the inverse swaps them.
    const auto e1r = inverse ? amcR - bmdI : amcR + bmdI;
    const auto e1i = inverse ? amcI + bmdR : amcI - bmdR;
    const auto e3r = inverse ? amcR + bmdI : amcR - bmdI;
    const auto e3i = inverse ? amcI - bmdR : amcI + bmdR;

    if constexpr (inverse)
    {
        // The inverse multiplies by the conjugate twiddle. The tables hold cos and -sin, so
        // forward turns by exp (-i angle) and the inverse by exp (+i angle).
        y1r = e1r * c1r + e1i * c1i;
        y1i = e1i * c1r - e1r * c1i;
        y2r = e2r * c2r + e2i * c2i;
        y2i = e2i * c2r - e2r * c2i;
        y3r = e3r * c3r + e3i * c3i;
        y3i = e3i * c3r - e3r * c3i;
    }
    else
    {
        y1r = e1r * c1r - e1i * c1i;
        y1i = e1r * c1i + e1i * c1r;
        y2r = e2r * c2r - e2i * c2i;
        y2i = e2r * c2i + e2i * c2r;
        y3r = e3r * c3r - e3i * c3i;
        y3i = e3r * c3i + e3i * c3r;
    }
}

// Complex transform of m points in split form, self-sorting: each pass reads x and writes y,
// then the two swap. Forward uses exp (-2 pi i / n); the inverse is unscaled.
template <bool inverse>
[[gnu::always_inline]] inline SplitPointers complexTransform (double* xr, double* xi, double* yr, double* yi,
                                                               size_t points, const double* twiddles)
{
    // n is the length of each sub-transform still to do and s the number of interleaved ones; each
    // radix-4 pass divides n by 4 and multiplies s by 4. For 32 points: n = 32, s = 1; then n = 8,
    // s = 4; then the radix-2 pass with s = 16. For 16 points two radix-4 passes end at n = 1 and
    // no radix-2 pass runs.
    size_t n = points;
    size_t s = 1;

    while (n >= 4)
    {
        const size_t m = n / 4;
        // These are the six twiddle arrays of this pass, in the order init wrote them; the pointer
        // then moves past them to the next pass's block.
        const double* w1r = twiddles;
        const double* w1i = twiddles + m;
        const double* w2r = twiddles + 2 * m;
        const double* w2i = twiddles + 3 * m;
        const double* w3r = twiddles + 4 * m;
        const double* w3i = twiddles + 5 * m;
        twiddles += 6 * m;


        // With s = 1 the inner loop would run once per p, so the first pass writes the four
        // outputs of each butterfly contiguously instead.
        if (s == 1)
        {
            for (size_t p = 0; p < m; ++p)
                butterfly<inverse> (xr[p], xi[p], xr[p + m], xi[p + m], xr[p + 2 * m], xi[p + 2 * m], xr[p + 3 * m], xi[p + 3 * m],
                           w1r[p], w1i[p], w2r[p], w2i[p], w3r[p], w3i[p],
                           yr[4 * p], yi[4 * p], yr[4 * p + 1], yi[4 * p + 1],
                           yr[4 * p + 2], yi[4 * p + 2], yr[4 * p + 3], yi[4 * p + 3]);
        }
        else
        {
            for (size_t p = 0; p < m; ++p)
            {
                const auto c1r = w1r[p], c1i = w1i[p], c2r = w2r[p], c2i = w2i[p], c3r = w3r[p], c3i = w3i[p];
                // The inputs lie m sub-transforms apart, each s wide. The outputs of butterfly p
                // land in four consecutive s-wide groups starting at 4 s p, and that ordering
                // sorts the result without a bit-reversal pass.
                const double* __restrict ar = xr + s * p;
                const double* __restrict ai = xi + s * p;
                const double* __restrict br = xr + s * (p + m);
                const double* __restrict bi = xi + s * (p + m);
                const double* __restrict cr = xr + s * (p + 2 * m);
                const double* __restrict ci = xi + s * (p + 2 * m);
                const double* __restrict dr = xr + s * (p + 3 * m);
                const double* __restrict di = xi + s * (p + 3 * m);
                double* __restrict y0r = yr + s * 4 * p;
                double* __restrict y0i = yi + s * 4 * p;
                double* __restrict y1r = y0r + s;
                double* __restrict y1i = y0i + s;
                double* __restrict y2r = y0r + 2 * s;
                double* __restrict y2i = y0i + 2 * s;
                double* __restrict y3r = y0r + 3 * s;
                double* __restrict y3i = y0i + 3 * s;

                for (size_t q = 0; q < s; ++q)
                    butterfly<inverse> (ar[q], ai[q], br[q], bi[q], cr[q], ci[q], dr[q], di[q],
                               c1r, c1i, c2r, c2i, c3r, c3i,
                               y0r[q], y0i[q], y1r[q], y1i[q], y2r[q], y2i[q], y3r[q], y3i[q]);
            }
        }

        // This pass's output becomes the next pass's input; after the last swap x holds the
        // result.
        std::swap (xr, yr);
        std::swap (xi, yi);
        n = m;
        s *= 4;
    }

    // Reached when the point count is an odd power of two. A length-2 transform's twiddles are all
    // 1, so this is a plain sum and difference.
    if (n == 2)
    {
        double* __restrict y0r = yr;
        double* __restrict y0i = yi;
        double* __restrict y1r = yr + s;
        double* __restrict y1i = yi + s;
        const double* __restrict ar = xr;
        const double* __restrict ai = xi;
        const double* __restrict br = xr + s;
        const double* __restrict bi = xi + s;

        for (size_t q = 0; q < s; ++q)
        {
            y0r[q] = ar[q] + br[q];
            y0i[q] = ai[q] + bi[q];
            y1r[q] = ar[q] - br[q];
            y1i[q] = ai[q] - bi[q];
        }

        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    // The result is in either work pair, depending on how many passes ran, so callers read it
    // through these pointers.
    return { xr, xi };
}

[[gnu::always_inline]] inline void forwardKernel (const float* __restrict data, float* __restrict re, float* __restrict im,
                                                  size_t size, const double* stageTwiddles,
                                                  const double* __restrict cosTable, const double* __restrict sinTable,
                                                  double* work)
{
    const auto half = size / 2;
    // work holds four arrays of half doubles: the input real and imaginary parts, and the pair the
    // passes write into.
    double* __restrict xr = work;
    double* __restrict xi = work + half;

    for (size_t n = 0; n < half; ++n)
    {
        xr[n] = (double) data[2 * n];
        xi[n] = (double) data[2 * n + 1];
    }

    const auto z = complexTransform<false> (xr, xi, work + 2 * half, work + 3 * half, half, stageTwiddles);
    const double* __restrict zr = z.re;
    const double* __restrict zi = z.im;

    // Bin 0 is the sum of the even-sample and odd-sample DC terms, and bin N/2 is their
    // difference; both are real.
    re[0] = (float) (zr[0] + zi[0]);
    im[0] = 0.0f;
    re[half] = (float) (zr[0] - zi[0]);
    im[half] = 0.0f;

    for (size_t k = 1; k < half; ++k)
    {
        // From Z[k] = a + ib and Z[N/2 - k] = c + id, twice the even part is (a + c) + i (b - d)
        // and twice the odd part is (b + d) + i (c - a). The odd part is turned by exp (-2 pi i k
        // / N), added to the even part, and the sum is halved.
        const auto a = zr[k], b = zi[k], c = zr[half - k], d = zi[half - k];
        const auto sumRe = a + c, differenceIm = b - d;
        const auto oddRe = b + d, oddIm = c - a;
        re[k] = (float) (0.5 * (sumRe + cosTable[k] * oddRe + sinTable[k] * oddIm));
        im[k] = (float) (0.5 * (differenceIm + cosTable[k] * oddIm - sinTable[k] * oddRe));
    }
}

[[gnu::always_inline]] inline void inverseKernel (float* __restrict data, const float* __restrict re, const float* __restrict im,
                                                  size_t size, const double* stageTwiddles,
                                                  const double* __restrict cosTable, const double* __restrict sinTable,
                                                  double* work)
{
    const auto half = size / 2;
    double* __restrict xr = work;
    double* __restrict xi = work + half;

    // Reverses the forward split for bin 0: re[0] + re[N/2] is twice the even DC term and their
    // difference is twice the odd one. im[0] and im[N/2] are not read.
    xr[0] = (double) re[0] + (double) re[half];
    xi[0] = (double) re[0] - (double) re[half];

    for (size_t k = 1; k < half; ++k)
    {
        const double a = re[k], b = im[k], c = re[half - k], d = im[half - k];
        // X[k] minus the conjugate of X[N/2 - k] is twice the odd part turned by exp (-2 pi i k /
        // N). Multiplying by cos + i sin turns it back, and even plus i times odd rebuilds twice
        // the packed point.
        const auto dr = a - c, di = b + d;
        const auto tr = dr * cosTable[k] - di * sinTable[k];
        const auto ti = dr * sinTable[k] + di * cosTable[k];
        xr[k] = (a + c) - ti;
        xi[k] = (b - d) + tr;
    }

    const auto z = complexTransform<true> (xr, xi, work + 2 * half, work + 3 * half, half, stageTwiddles);
    const double* __restrict zr = z.re;
    const double* __restrict zi = z.im;
    // The unscaled inverse passes add a factor of N/2 and the split leaves a factor of 2, so
    // multiplying by 1/N returns the input.
    const auto scale = 1.0 / (double) size;

    for (size_t n = 0; n < half; ++n)
    {
        data[2 * n] = (float) (zr[n] * scale);
        data[2 * n + 1] = (float) (zi[n] * scale);
    }
}

[[gnu::target ("avx2,fma")]] void forwardAvx2 (const float* data, float* re, float* im, size_t size,
                                              const double* stageTwiddles, const double* cosTable, const double* sinTable, double* work)
{
    // Both wrappers inline the same kernel, so this one is compiled with AVX2 and FMA enabled and
    // the generic one for the baseline target.
    forwardKernel (data, re, im, size, stageTwiddles, cosTable, sinTable, work);
}

void forwardGeneric (const float* data, float* re, float* im, size_t size,
                     const double* stageTwiddles, const double* cosTable, const double* sinTable, double* work)
{
    forwardKernel (data, re, im, size, stageTwiddles, cosTable, sinTable, work);
}

[[gnu::target ("avx2,fma")]] void inverseAvx2 (float* data, const float* re, const float* im, size_t size,
                                              const double* stageTwiddles, const double* cosTable, const double* sinTable, double* work)
{
    inverseKernel (data, re, im, size, stageTwiddles, cosTable, sinTable, work);
}

void inverseGeneric (float* data, const float* re, const float* im, size_t size,
                     const double* stageTwiddles, const double* cosTable, const double* sinTable, double* work)
{
    inverseKernel (data, re, im, size, stageTwiddles, cosTable, sinTable, work);
}
} // namespace

void OouraFFT::init (size_t newSize)
{
    // A repeated size keeps the existing tables; a new size rebuilds every one of them.
    if (newSize == size)
        return;

    const auto half = newSize / 2;

    stageTwiddles.clear();
    // Writes one block of 6 m doubles per radix-4 pass, in the order complexTransform consumes
    // them. For N = 64, half = 32 gives passes n = 32 (48 doubles) and n = 8 (12 doubles).
    for (size_t n = half; n >= 4; n /= 4)
    {
        const auto m = n / 4;
        const auto first = stageTwiddles.size();
        stageTwiddles.resize (first + 6 * m);
        auto* table = stageTwiddles.data() + first;

        for (size_t p = 0; p < m; ++p)
            for (size_t power = 1; power <= 3; ++power)
            {
                // Real parts go to blocks 0, 2 and 4, and imaginary parts, stored as -sin, to
                // blocks 1, 3 and 5. Together they give w = exp (-2 pi i / n) raised to p, 2p and
                // 3p.
                const auto angle = twoPi * (double) (power * p) / (double) n;
                table[(2 * power - 2) * m + p] = std::cos (angle);
                table[(2 * power - 1) * m + p] = -std::sin (angle);
            }
    }

    // The split pass's turn, as cos then sin of 2 pi k / N; the kernels receive the sin half as a
    // pointer offset by N/2.
    realTwiddles.resize (2 * half);
    for (size_t k = 0; k < half; ++k)
    {
        const auto angle = twoPi * (double) k / (double) newSize;
        realTwiddles[k] = std::cos (angle);
        realTwiddles[half + k] = std::sin (angle);
    }

    // 2 N doubles, which make up the four half-length arrays the kernels use.
    work.resize (2 * newSize);
    size = newSize;
}

void OouraFFT::fft (const float* data, float* re, float* im)
{
    const auto half = size / 2;

    // The CPU check runs on every call and chooses which build of the kernel runs.
    if (cpuHasAvx2())
        forwardAvx2 (data, re, im, size, stageTwiddles.data(), realTwiddles.data(), realTwiddles.data() + half, work.getData());
    else
        forwardGeneric (data, re, im, size, stageTwiddles.data(), realTwiddles.data(), realTwiddles.data() + half, work.getData());
}

void OouraFFT::ifft (float* data, const float* re, const float* im)
{
    const auto half = size / 2;

    if (cpuHasAvx2())
        inverseAvx2 (data, re, im, size, stageTwiddles.data(), realTwiddles.data(), realTwiddles.data() + half, work.getData());
    else
        inverseGeneric (data, re, im, size, stageTwiddles.data(), realTwiddles.data(), realTwiddles.data() + half, work.getData());
}
} // namespace kestra::details
