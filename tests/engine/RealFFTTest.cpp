/*
 * Checks a real-input FFT against plain double-precision DFT sums for every power of two from 2 to
 * 65536. The FFT turns N samples into N/2 + 1 bins held in separate real and imaginary arrays, and
 * turns them back. Each parameterised test runs twice: once on the AVX2 loops where the CPU has
 * them, and once on the portable code. The round trip returns the input unscaled, so the inverse
 * carries the 1/N factor. Known signals pin down the sign and scale conventions, and a last test
 * calls init with changing sizes.
 */
#include <gtest/gtest.h>

#include "engine/RealFFT.h"
#include "engine/VectorOperations.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace realFFTTests
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Reference transforms summed plainly in double; the angle index is reduced modulo N first so
// large sizes keep full precision.
std::complex<double> naiveBin (const std::vector<float>& x, size_t k)
{
    const auto n = x.size();
    std::complex<double> sum;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * std::polar (1.0, -twoPi * (double) ((k * i) % n) / (double) n);
    return sum;
}

// Rebuilds sample n from the half spectrum using conjugate symmetry. DC and Nyquist count once,
// with Nyquist's sign alternating (+1 on even n, -1 on odd n). Every other bin counts twice
// through its real part. The imaginary parts of DC and Nyquist are never read.
double naiveInverseSample (const std::vector<float>& re, const std::vector<float>& im, size_t n, size_t size)
{
    const auto half = size / 2;
    double sum = re[0] + ((n % 2 == 0) ? 1.0 : -1.0) * re[half];
    for (size_t k = 1; k < half; ++k)
        sum += 2.0 * std::real (std::complex<double> (re[k], im[k]) * std::polar (1.0, twoPi * (double) ((k * n) % size) / (double) size));
    return sum / (double) size;
}

std::vector<float> randomSignal (size_t size, std::mt19937& random)
{
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (size);
    for (auto& v : x)
        v = dist (random);
    return x;
}

// All indices for small sizes; for large ones both ends and a seeded sample in between, which
// still reaches every pass of the transform.
std::vector<size_t> indicesToCheck (size_t count, std::mt19937& random)
{
    std::vector<size_t> indices;
    // 1025 is the bin count for N = 2048. Up to there every index is checked; larger sizes are
    // sampled.
    if (count <= 1025)
    {
        for (size_t i = 0; i < count; ++i)
            indices.push_back (i);
        return indices;
    }

    // Both ends include DC and Nyquist and their neighbours. The 40 seeded picks cover the middle.
    indices = { 0, 1, count - 2, count - 1 };
    std::uniform_int_distribution<size_t> dist (0, count - 1);
    for (int i = 0; i < 40; ++i)
        indices.push_back (dist (random));
    return indices;
}

// Runs a test body once with the AVX2 loops (where the CPU has them) and once with the portable ones.
class RealFFTPaths : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { kestra::details::usePortableCodeOnly (GetParam()); }
    // The native path is restored after each run, so later tests in the same process do not
    // inherit the portable setting.
    void TearDown() override { kestra::details::usePortableCodeOnly (false); }
};

struct Transform
{
    // re and im hold the N/2 + 1 bins of a real transform of length n.
    explicit Transform (size_t n) : size (n), re (n / 2 + 1), im (n / 2 + 1) { fft.init (n); }

    size_t size;
    kestra::RealFFT fft;
    std::vector<float> re, im;
};
} // namespace

TEST_P (RealFFTPaths, forwardMatchesNaiveDftForEveryPowerOfTwo)
{
    std::mt19937 random (378272);

    for (size_t size = 2; size <= 65536; size *= 2)
    {
        SCOPED_TRACE ("N = " + std::to_string (size));
        Transform t (size);
        const auto x = randomSignal (size, random);
        t.fft.fft (x.data(), t.re.data(), t.im.data());

        // A real input must give exactly zero imaginary parts at DC and Nyquist.
        EXPECT_EQ (t.im[0], 0.0f);
        EXPECT_EQ (t.im[size / 2], 0.0f);

        for (auto k : indicesToCheck (size / 2 + 1, random))
        {
            const auto expected = naiveBin (x, k);
            // The allowed error grows with the transform size and with the bin's magnitude. For N
            // = 65536 the fixed part is 1e-6 * 256 = 2.56e-4.
            const auto tolerance = 1.0e-6 * std::sqrt ((double) size) + 2.0e-7 * std::abs (expected);
            ASSERT_NEAR (t.re[k], expected.real(), tolerance) << "bin " << k;
            ASSERT_NEAR (t.im[k], expected.imag(), tolerance) << "bin " << k;
        }
    }
}

TEST_P (RealFFTPaths, inverseMatchesNaiveInverseAndIgnoresImaginaryEnds)
{
    std::mt19937 random (99173);

    for (size_t size = 2; size <= 65536; size *= 2)
    {
        SCOPED_TRACE ("N = " + std::to_string (size));
        Transform t (size);
        t.re = randomSignal (size / 2 + 1, random);
        t.im = randomSignal (size / 2 + 1, random);

        std::vector<float> out (size);
        t.fft.ifft (out.data(), t.re.data(), t.im.data());

        // Whatever the imaginary parts of DC and Nyquist hold, the output is the same.
        t.im[0] = 1234.0f;
        t.im[size / 2] = -77.0f;
        std::vector<float> again (size);
        t.fft.ifft (again.data(), t.re.data(), t.im.data());
        ASSERT_EQ (out, again);

        for (auto n : indicesToCheck (size, random))
            ASSERT_NEAR (out[n], naiveInverseSample (t.re, t.im, n, size), 2.0e-6) << "sample " << n;
    }
}

TEST_P (RealFFTPaths, roundTripReturnsTheInput)
{
    std::mt19937 random (5150);

    for (size_t size = 2; size <= 65536; size *= 2)
    {
        SCOPED_TRACE ("N = " + std::to_string (size));
        Transform t (size);
        const auto x = randomSignal (size, random);
        std::vector<float> back (size);
        t.fft.fft (x.data(), t.re.data(), t.im.data());
        t.fft.ifft (back.data(), t.re.data(), t.im.data());

        // A tolerance of 1e-6 against the original input shows the inverse already divides by N.
        for (size_t n = 0; n < size; ++n)
            ASSERT_NEAR (back[n], x[n], 1.0e-6) << "sample " << n;
    }
}

TEST (RealFFT, knownSignalsGiveTheirTextbookSpectra)
{
    constexpr size_t size = 64;
    Transform t (size);
    std::vector<float> x (size, 0.0f);

    // A unit impulse gives a flat spectrum of 1 with no imaginary part.
    x[0] = 1.0f;
    t.fft.fft (x.data(), t.re.data(), t.im.data());
    for (size_t k = 0; k <= size / 2; ++k)
    {
        EXPECT_NEAR (t.re[k], 1.0f, 1.0e-6f);
        EXPECT_NEAR (t.im[k], 0.0f, 1.0e-6f);
    }

    std::fill (x.begin(), x.end(), 0.25f);
    t.fft.fft (x.data(), t.re.data(), t.im.data());
    // 64 samples of 0.25 sum to 16 at DC, and every other bin is zero; the inverse returns 0.25
    // everywhere.
    EXPECT_NEAR (t.re[0], 16.0f, 1.0e-5f);
    for (size_t k = 1; k <= size / 2; ++k)
        EXPECT_NEAR (std::abs (std::complex<float> (t.re[k], t.im[k])), 0.0f, 1.0e-5f);
    std::vector<float> back (size);
    t.fft.ifft (back.data(), t.re.data(), t.im.data());
    for (auto v : back)
        EXPECT_NEAR (v, 0.25f, 1.0e-6f);

    constexpr size_t bin = 5;
    for (size_t n = 0; n < size; ++n)
        x[n] = (float) std::cos (twoPi * bin * n / size);
    t.fft.fft (x.data(), t.re.data(), t.im.data());
    // A cosine at bin 5 splits its energy between bins k and N - k, so the kept bin holds N/2 =
    // 32.
    EXPECT_NEAR (t.re[bin], size / 2.0f, 1.0e-4f);
    EXPECT_NEAR (t.im[bin], 0.0f, 1.0e-4f);
    EXPECT_NEAR (t.re[bin + 1], 0.0f, 1.0e-4f);

    for (size_t n = 0; n < size; ++n)
        x[n] = (float) std::sin (twoPi * bin * n / size);
    t.fft.fft (x.data(), t.re.data(), t.im.data());
    // A sine lands at -N/2 in the imaginary part, which fixes the forward transform's e^(-i…)
    // sign.
    EXPECT_NEAR (t.im[bin], -(float) size / 2.0f, 1.0e-4f);
    EXPECT_NEAR (t.re[bin], 0.0f, 1.0e-4f);

    Transform two (2);
    const float pair[] { 3.0f, 5.0f };
    two.fft.fft (pair, two.re.data(), two.im.data());
    // For N = 2 the bins are the sum 3 + 5 = 8 and the difference 3 - 5 = -2, exact in float.
    EXPECT_EQ (two.re[0], 8.0f);
    EXPECT_EQ (two.re[1], -2.0f);
    EXPECT_EQ (two.im[0], 0.0f);
    EXPECT_EQ (two.im[1], 0.0f);
}

TEST (RealFFT, preparingAgainKeepsWorkingAndAnotherLengthRebuilds)
{
    std::mt19937 random (42);
    kestra::RealFFT fft;
    // The size is repeated, then made smaller, larger and smaller again, and each init must give a
    // working round trip.
    for (size_t size : { 256u, 256u, 16u, 1024u, 16u })
    {
        fft.init (size);
        const auto x = randomSignal (size, random);
        std::vector<float> re (size / 2 + 1), im (size / 2 + 1), back (size);
        fft.fft (x.data(), re.data(), im.data());
        fft.ifft (back.data(), re.data(), im.data());
        for (size_t n = 0; n < size; ++n)
            ASSERT_NEAR (back[n], x[n], 1.0e-6);
    }
}

// The parameter false runs the native loops and true the portable ones; the lambda names each
// instance after its path.
INSTANTIATE_TEST_SUITE_P (CodePaths, RealFFTPaths, ::testing::Values (false, true),
                          [] (const auto& testInfo) { return testInfo.param ? std::string ("portable") : std::string ("native"); });
} // namespace realFFTTests
