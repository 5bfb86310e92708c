#include "library/ExportResampler.h"

#include <cmath>
#include <limits>

namespace vesk::library
{
namespace
{
// Stop-band attenuation of about 90 dB (Kaiser's rule: 0.1102 (A - 8.7)).
constexpr double kaiserBeta = 8.96;

// Output samples made between two polls of the stop request.
constexpr int chunkLength = 4096;

/** The modified Bessel function of the first kind, order 0, by its power series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const auto quarterSquare = x * x / 4.0;

    for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;
    }

    return sum;
}
} // namespace

ExportResampler::ExportResampler()
{
    const auto entries = zeroCrossings * tableStepsPerCrossing;
    table.resize ((size_t) entries + 2, 0.0f); // the last two stay 0: the kernel ends there

    const auto windowScale = 1.0 / besselI0 (kaiserBeta);

    for (int i = 0; i < entries; ++i)
    {
        const auto x = (double) i / (double) tableStepsPerCrossing;
        const auto sinc = i == 0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        const auto edge = x / (double) zeroCrossings;
        const auto window = besselI0 (kaiserBeta * std::sqrt (1.0 - edge * edge)) * windowScale;
        table[(size_t) i] = (float) (sinc * window);
    }
}

int ExportResampler::resampledLength (int length, double fromRate, double toRate)
{
    if (length <= 0 || ! (fromRate > 0.0) || ! (toRate > 0.0))
        return 0;

    // The small allowance keeps an exact product (96000 x 44100 / 48000) from rounding up.
    const auto exact = (double) length * toRate / fromRate;
    return (int) std::min ((double) std::numeric_limits<int>::max(), std::ceil (exact - 1.0e-9));
}

float ExportResampler::kernelAt (double x) const noexcept
{
    const auto position = std::abs (x) * (double) tableStepsPerCrossing;

    if (position >= (double) (zeroCrossings * tableStepsPerCrossing))
        return 0.0f;

    const auto index = (size_t) position;
    const auto fraction = (float) (position - (double) index);
    return table[index] + fraction * (table[index + 1] - table[index]);
}

bool ExportResampler::process (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                               double fromRate, double toRate, const std::function<bool()>& shouldStop) const
{
    const auto numChannels = source.getNumChannels();
    const auto inputLength = source.getNumSamples();
    const auto outputLength = resampledLength (inputLength, fromRate, toRate);

    destination.setSize (numChannels, outputLength, false, false, true);
    destination.clear();

    if (outputLength == 0)
        return true;

    const auto ratio = fromRate / toRate;                           // input samples per output sample
    const auto cutoff = cutoffFraction * std::min (1.0, toRate / fromRate); // of the input's Nyquist frequency
    const auto halfWidth = (double) zeroCrossings / cutoff;         // in input samples
    const auto gain = cutoff * ratio;                               // unity pass band, then the engine's level rule

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* input = source.getReadPointer (channel);
        auto* output = destination.getWritePointer (channel);

        for (int n = 0; n < outputLength; ++n)
        {
            if (n % chunkLength == 0 && shouldStop != nullptr && shouldStop())
                return false;

            const auto t = (double) n * ratio;
            const auto first = std::max (0, (int) std::ceil (t - halfWidth));
            const auto last = std::min (inputLength - 1, (int) std::floor (t + halfWidth));
            double sum = 0.0;

            for (int k = first; k <= last; ++k)
                sum += (double) input[k] * (double) kernelAt (cutoff * (t - (double) k));

            output[n] = (float) (gain * sum);
        }
    }

    return true;
}
} // namespace vesk::library
