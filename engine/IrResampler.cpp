#include "engine/IrResampler.h"

#include <soxr.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestra
{
namespace
{
/** Frames handed to the library, and asked of it, at a time: well under a millisecond of its
    work, so that an abandon is noticed quickly whatever the IR's length. Both are bounded: the
    library takes in input without converting it until output is asked for. */
constexpr int chunk = 4096;

/** The least silence ahead of the source, in output samples and in input samples: more than
    the library's last filter stage reaches back when it takes its delay out, and more than its
    first stage does, which works at the input's rate and, upsampling by 48 or more, reaches back
    further than the output lead alone covers (a few input samples). */
constexpr int minimumLeadOutput = 64;
constexpr int minimumLeadInput = 32;

/** Debian's resampling library is built with OpenMP, so loading the plug-in loads the OpenMP
    runtime too, and a host that unloads the plug-in would unload it with it. That runtime is not
    made to be unloaded: what it sets up from the environment at load is never freed, so every
    load and unload of the plug-in would leak it again. So once the plug-in is loaded, the runtime
    stays for the process's life; where the library comes without it, nothing is done. */
struct KeepTheLibrarysRuntimeLoaded
{
    KeepTheLibrarysRuntimeLoaded() noexcept
    {
        // Only already loaded libraries are marked; the handle is never closed on purpose.
        [[maybe_unused]] auto* runtime = dlopen ("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
};

const KeepTheLibrarysRuntimeLoaded keepTheLibrarysRuntimeLoaded;

struct ResamplerDeleter
{
    void operator() (soxr_t resampler) const noexcept { soxr_delete (resampler); }
};

using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, ResamplerDeleter>;

/** Silence put ahead of the source, in input samples, and what it becomes, in output samples. */
struct Lead
{
    int input = 0, output = 0;
};

/** A lead whose output is a whole number of samples, to within 10^-4 of a sample, at least
    minimumOutput output samples and minimumInput input samples long. The library's filter
    stages take out their own delays one after the other, which leaves the first few output
    samples short of what the input before sample 0 (silence) would have given them; with
    silence ahead of the source, those samples belong to the lead, and the source's own start is
    converted like the rest of it.

    The lead's ratio is a convergent of the continued fraction of toRate / fromRate, the best
    approximation for its size: exact for rates in whole hertz (147 input samples become 160
    from 44.1 kHz to 48 kHz); for the ratios of the pitch step, which are no ratios of whole
    numbers, the IR then lies up to 10^-4 of a sample off the output's grid, a shift of nanoseconds
    that nobody hears, for a lead of at most a few thousand samples. */
Lead leadFor (double fromRate, double toRate, int minimumOutput, int minimumInput)
{
    constexpr double tolerance = 1.0e-4;
    constexpr double largestInput = 1 << 16;

    const auto ratio = toRate / fromRate;
    const auto repeatsFor = [minimumOutput, minimumInput] (double input, double output)
    {
        return std::max ({ 1.0, std::ceil (minimumOutput / std::max (1.0, output)), std::ceil (minimumInput / input) });
    };
    const auto offGrid = [ratio, &repeatsFor] (double input, double output) { return repeatsFor (input, output) * std::abs (input * ratio - output); };

    double previousInput = 0.0, previousOutput = 1.0; // the convergent before the first
    double input = 1.0, output = std::floor (ratio);
    auto rest = ratio - output;

    while (offGrid (input, output) > tolerance && rest > 1.0e-12)
    {
        const auto term = std::floor (1.0 / rest);
        rest = 1.0 / rest - term;

        const auto nextInput = term * input + previousInput;

        if (nextInput > largestInput)
            break;

        const auto nextOutput = term * output + previousOutput;
        previousInput = input;
        previousOutput = output;
        input = nextInput;
        output = nextOutput;
    }

    const auto repeats = repeatsFor (input, output);
    return { (int) (repeats * input), (int) (repeats * output) };
}

/** What the library said went wrong, as the error it is. */
[[noreturn]] void fail (soxr_error_t error)
{
    throw ResamplingError (error != nullptr ? error : "the resampler could not be made");
}

/** A resampler of one channel: the library shares work between threads only across the
    channels of one resampler, so that one never starts a thread, whatever SOXR_NUM_THREADS
    says. */
Resampler makeResampler (double fromRate, double toRate)
{
    // 20-bit precision puts the stop band below -120 dB, out of reach of anything audible after
    // a conversion in single precision; the pass band ends at 91 % of the lower Nyquist
    // frequency with at most 0.01 dB of roll-off. Linear phase with the delay taken out keeps
    // every sample at its time; the finer clock keeps the pitch step's ratios, which are no
    // ratios of small numbers, from drifting over a long IR.
    auto quality = soxr_quality_spec (SOXR_HQ | SOXR_LINEAR_PHASE, SOXR_HI_PREC_CLOCK);
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);

    // Smaller transforms than the library's default keep each call short, so that an abandon is
    // noticed within a millisecond or two.
    auto runtime = soxr_runtime_spec (1);
    runtime.log2_large_dft_size = 14;

    soxr_error_t error = nullptr;
    Resampler resampler (soxr_create (fromRate, toRate, 1, &error, &io, &quality, &runtime));

    if (error != nullptr || resampler == nullptr)
        fail (error);

    return resampler;
}
} // namespace

bool resampleChannels (const juce::AudioBuffer<float>& source, int sourceLength, juce::AudioBuffer<float>& destination,
                       int destinationLength, int numChannels, double fromRate, double toRate,
                       const ShouldAbandon& shouldAbandon)
{
    jassert (numChannels >= 1 && numChannels <= source.getNumChannels() && numChannels <= destination.getNumChannels());
    jassert (sourceLength <= source.getNumSamples() && destinationLength <= destination.getNumSamples());
    jassert (fromRate > 0.0 && toRate > 0.0 && std::isfinite (fromRate) && std::isfinite (toRate));

    if (destinationLength <= 0)
        return true;

    const auto resampler = makeResampler (fromRate, toRate);

    // The input is the lead's silence, the source and as much silence again; the output is the
    // lead's samples, which are dropped (they hold the filter's ringing ahead of sample 0), then
    // the destination. The silence after the source keeps the library's rounding of its last
    // output, once its input has ended, from cutting a sample that the source still covers.
    const auto lead = leadFor (fromRate, toRate, minimumLeadOutput, minimumLeadInput);
    const auto sourceEnd = lead.input + sourceLength;
    const auto totalInput = sourceEnd + lead.input;
    const auto totalOutput = lead.output + destinationLength;
    const std::vector<float> silence ((size_t) chunk, 0.0f);
    std::vector<float> dropped ((size_t) std::min (lead.output, chunk));

    for (int c = 0; c < numChannels; ++c)
    {
        // Cleared, the resampler starts the next channel as a new one would, without designing
        // its filters again.
        if (c > 0)
            if (const auto error = soxr_clear (resampler.get()); error != nullptr)
                fail (error);

        const auto* sourceSamples = source.getReadPointer (c);
        auto* destinationSamples = destination.getWritePointer (c);
        int consumed = 0, produced = 0;

        while (produced < totalOutput)
        {
            if (shouldAbandon != nullptr && shouldAbandon())
                return false;

            const auto inSource = consumed >= lead.input && consumed < sourceEnd;
            const float* input = inSource ? sourceSamples + (consumed - lead.input) : silence.data();
            const auto count = (size_t) std::min (chunk, (consumed < lead.input ? lead.input : inSource ? sourceEnd : totalInput) - consumed);
            const auto dropping = produced < lead.output;
            float* output = dropping ? dropped.data() : destinationSamples + (produced - lead.output);
            const auto room = (size_t) std::min (chunk, (dropping ? lead.output : totalOutput) - produced);
            size_t taken = 0, given = 0;

            // Past the end of the input, the library gives out what its filter still holds.
            const auto error = count > 0 ? soxr_process (resampler.get(), &input, count, &taken, &output, room, &given)
                                         : soxr_process (resampler.get(), nullptr, 0, nullptr, &output, room, &given);

            if (error != nullptr)
                fail (error);

            // Nothing more to come: the input is used up and the filter is empty.
            if (taken == 0 && given == 0)
            {
                jassert (count == 0);
                break;
            }

            consumed += (int) taken;
            produced += (int) given;
        }

        // What neither the source nor the silence after it covers is silence.
        const auto written = std::max (0, produced - lead.output);
        juce::FloatVectorOperations::clear (destinationSamples + written, destinationLength - written);
        juce::FloatVectorOperations::multiply (destinationSamples, (float) (fromRate / toRate), destinationLength);
    }

    return true;
}
} // namespace kestra
