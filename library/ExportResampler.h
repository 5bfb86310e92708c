#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace vesk::library
{
/** Band-limited resampling of an impulse response for export: every output sample is a
    Kaiser-windowed sinc interpolation of the input at exactly its own instant, so the result
    has no delay (a peak stays at the same time), and the sinc's cut-off lies below the lower of
    the two Nyquist frequencies, so nothing above the output's Nyquist frequency folds back.

    The level follows the convention the convolver engine uses when it loads a file of another
    rate: the samples are scaled by fromRate / toRate, so a convolution with the result at the
    new rate is as loud as one with the source at its rate, and loading the file back into a slot
    gives the slot's own response again.

    Pass band flat within about 0.001 dB up to 91 % of the lower Nyquist frequency, stop band
    below -90 dB from the lower Nyquist frequency on. Any thread; allocation only in the
    table and the destination. */
class ExportResampler
{
public:
    ExportResampler();

    /** The number of samples length source samples at fromRate become at toRate: the length
        times toRate / fromRate, rounded up. */
    static int resampledLength (int length, double fromRate, double toRate);

    /** Resamples every channel of source from fromRate to toRate into destination, which gets
        the source's channels and resampledLength() samples. shouldStop is asked between chunks
        of output; false when it said stop (the destination is then incomplete). */
    bool process (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double fromRate,
                  double toRate, const std::function<bool()>& shouldStop = {}) const;

    /** Zero crossings of the sinc on each side of its centre. */
    static constexpr int zeroCrossings = 64;
    /** The cut-off as a fraction of the lower Nyquist frequency. */
    static constexpr double cutoffFraction = 0.955;

private:
    /** The windowed sinc at x zero crossings from its centre, |x| < zeroCrossings. */
    float kernelAt (double x) const noexcept;

    static constexpr int tableStepsPerCrossing = 512;
    std::vector<float> table; // one side of the kernel, tableStepsPerCrossing entries a crossing
};
} // namespace vesk::library
