// Times kestra::Convolver beside zita-convolver and juce::dsp::Convolution on the same IRs and
// input, and checks every engine's output against a double-precision reference before it
// reports that engine's timing.

#include "engine/Convolver.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <zita-convolver.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Sets the floor for KestraEngine's tail partition: the tail is this or twice the head, whichever
// is larger, so for every default block size up to 1024 it stays 8192.
constexpr int minimumTailBlock = 8192; // the engine's default tail block setting

using Channel = std::vector<float>;
using Stereo = std::array<Channel, 2>;

// Reads a POSIX clock as seconds. CLOCK_PROCESS_CPUTIME_ID counts all of the process's threads,
// including engines' worker threads; CLOCK_THREAD_CPUTIME_ID counts only the calling thread.
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Exponentially decaying noise, -60 dB at its end, scaled to unit energy per channel.
Stereo makeIr (int length, uint32_t seed)
{
    Stereo ir;
    for (int c = 0; c < 2; ++c)
    {
        // Each channel is seeded with seed + c, so the two channels differ but are the same on
        // every run.
        std::mt19937 random (seed + (uint32_t) c);
        std::normal_distribution<float> noise;
        ir[(size_t) c].resize ((size_t) length);
        double energy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            // The amplitude falls as 10^(-3 i / length): 1 at the start, 10^-1.5 ≈ 0.032 (-30 dB)
            // halfway, and 10^-3 (-60 dB) at i = length.
            const auto v = noise (random) * std::pow (10.0f, -3.0f * (float) i / (float) length);
            ir[(size_t) c][(size_t) i] = v;
            energy += (double) v * v;
        }
        // Dividing by the root of the summed squares makes each channel's energy 1, whatever its
        // length.
        const auto scale = (float) (1.0 / std::sqrt (energy));
        for (auto& v : ir[(size_t) c])
            v *= scale;
    }
    return ir;
}

// Uniform noise in [-0.5, 0.5), with one seed per channel as in makeIr; main seeds it with 2024.
Stereo makeInput (int length, uint32_t seed)
{
    Stereo x;
    for (int c = 0; c < 2; ++c)
    {
        std::mt19937 random (seed + (uint32_t) c);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        x[(size_t) c].resize ((size_t) length);
        for (auto& v : x[(size_t) c])
            v = dist (random);
    }
    return x;
}

// Linear convolution in double through FFTW, truncated to the input length.
std::vector<double> referenceConvolution (const Channel& x, const Channel& ir)
{
    // The transform length is the smallest power of two of at least x + ir samples, which is
    // enough room for the circular product to equal the linear convolution. For example, 144000 +
    // 24000 = 168000 gives 262144.
    size_t size = 1;
    while (size < x.size() + ir.size())
        size *= 2;

    // An r2c transform of size reals yields size / 2 + 1 complex bins, hence the shorter spectrum
    // arrays.
    auto* a = fftw_alloc_real (size);
    auto* b = fftw_alloc_real (size);
    auto* fa = fftw_alloc_complex (size / 2 + 1);
    auto* fb = fftw_alloc_complex (size / 2 + 1);
    // FFTW_ESTIMATE planning does not touch the arrays, so they can be filled after the plans are
    // made. The inverse plan writes its result back into a.
    auto forwardA = fftw_plan_dft_r2c_1d ((int) size, a, fa, FFTW_ESTIMATE);
    auto forwardB = fftw_plan_dft_r2c_1d ((int) size, b, fb, FFTW_ESTIMATE);
    auto inverse = fftw_plan_dft_c2r_1d ((int) size, fa, a, FFTW_ESTIMATE);

    std::fill_n (a, size, 0.0);
    std::fill_n (b, size, 0.0);
    std::copy (x.begin(), x.end(), a);
    std::copy (ir.begin(), ir.end(), b);
    fftw_execute (forwardA);
    fftw_execute (forwardB);
    // Multiplies the two spectra bin by bin, as complex numbers. The division by size is needed
    // because FFTW's inverse transform is unnormalised.
    for (size_t k = 0; k < size / 2 + 1; ++k)
    {
        const auto re = fa[k][0] * fb[k][0] - fa[k][1] * fb[k][1];
        const auto im = fa[k][0] * fb[k][1] + fa[k][1] * fb[k][0];
        fa[k][0] = re / (double) size;
        fa[k][1] = im / (double) size;
    }
    fftw_execute (inverse);

    // Only the first x.size() samples are kept, aligned with the input; the IR's ring-out past the
    // input's end is dropped.
    std::vector<double> y (a, a + x.size());
    fftw_destroy_plan (forwardA);
    fftw_destroy_plan (forwardB);
    fftw_destroy_plan (inverse);
    fftw_free (a);
    fftw_free (b);
    fftw_free (fa);
    fftw_free (fb);
    return y;
}

//==============================================================================
struct Engine
{
    virtual ~Engine() = default;

    // Engines with threads of their own run in real time, so those threads get the wall-clock
    // time they would get in a host; the others run as fast as they can.
    virtual bool runsInRealTime() const = 0;

    // Consumes numSamples from each input channel and writes the same number to each output
    // channel.
    virtual void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) = 0;
};

struct KestraEngine : Engine
{
    KestraEngine (const Stereo& ir, int blockSize)
    {
        // The head is the smallest power of two at or above the block size; for example, a block
        // of 48 gives 64, and a block of 256 gives 256.
        int head = 1;
        while (head < blockSize)
            head *= 2;
        const auto tail = std::max (minimumTailBlock, 2 * head);
        for (int c = 0; c < 2; ++c)
            convolvers[(size_t) c].init (head, tail, ir[(size_t) c].data(), (int) ir[(size_t) c].size());
    }

    bool runsInRealTime() const override { return true; }

    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override
    {
        // Sets flush-to-zero for the duration of the call, so the decaying tails do not fall into
        // denormal arithmetic.
        const juce::ScopedNoDenormals noDenormals;
        convolvers[0].process (inL, outL, numSamples);
        convolvers[1].process (inR, outR, numSamples);
    }

    std::array<kestra::Convolver, 2> convolvers;
};

struct ZitaEngine : Engine
{
    ZitaEngine (const Stereo& ir, int blockSize)
    {
        const auto length = (uint32_t) ir[0].size();
        // The smallest partition is at least the block size and at least Convproc::MINPART.
        const auto minPart = (uint32_t) std::max (blockSize, (int) Convproc::MINPART);
        convproc.set_options (Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);
        // The arguments are 2 inputs, 2 outputs, the IR length, the block size as the processing
        // quantum, and the partition range. Any nonzero return throws out of the constructor.
        if (convproc.configure (2, 2, length, (uint32_t) blockSize, minPart, Convproc::MAXPART, 0.0f) != 0)
            throw std::runtime_error ("zita-convolver configure failed");
        // Routes input c to output c only, with IR channel c and no cross terms, matching the
        // reference.
        for (uint32_t c = 0; c < 2; ++c)
            convproc.impdata_create (c, c, 1, const_cast<float*> (ir[c].data()), 0, (int32_t) length);
        // The level threads run at normal scheduling (SCHED_OTHER), not at a real-time priority.
        if (convproc.start_process (0, SCHED_OTHER) != 0)
            throw std::runtime_error ("zita-convolver start_process failed");

        // Lets the level threads reach their first wait before the first block arrives.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ~ZitaEngine() override
    {
        // Polls check_stop every 1 ms for at most 2000 attempts, about 2 s, before cleanup frees
        // the convolver.
        convproc.stop_process();
        for (int attempt = 0; attempt < 2000 && ! convproc.check_stop(); ++attempt)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        convproc.cleanup();
    }

    bool runsInRealTime() const override { return true; }

    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override
    {
        // Each call must carry exactly one quantum, the blockSize given to configure; timeRun
        // always passes blockSize.
        std::copy_n (inL, numSamples, convproc.inpdata (0));
        std::copy_n (inR, numSamples, convproc.inpdata (1));
        convproc.process (true);
        std::copy_n (convproc.outdata (0), numSamples, outL);
        std::copy_n (convproc.outdata (1), numSamples, outR);
    }

    // Synchronous mode: when a level is late, the call waits for it (as kestra::Convolver waits
    // for its long tail) instead of playing an incomplete output.
    Convproc convproc;
};

struct JuceEngine : Engine
{
    // The working buffer holds one block, so process must never be given more than blockSize
    // samples.
    JuceEngine (const Stereo& ir, int blockSize) : buffer (2, blockSize)
    {
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        juce::AudioBuffer<float> irBuffer (2, (int) ir[0].size());
        for (int c = 0; c < 2; ++c)
            irBuffer.copyFrom (c, 0, ir[(size_t) c].data(), (int) ir[(size_t) c].size());
        // Trim::no and Normalise::no keep the IR exactly as given, so the output can be compared
        // with the unnormalised reference.
        convolution.loadImpulseResponse (std::move (irBuffer), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // The IR is installed by a background thread and picked up (with a crossfade) by process.
        for (int attempt = 0; attempt < 20000 && convolution.getCurrentIRSize() != (int) ir[0].size(); ++attempt)
        {
            // Silent blocks let process pick up the IR that the loader thread installs. At 20000
            // tries with 0.5 ms sleeps, the wait is bounded at about 10 s.
            processSilence();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        if (convolution.getCurrentIRSize() != (int) ir[0].size())
            throw std::runtime_error ("juce::dsp::Convolution did not load the IR");
        // About one second of silent blocks (48000 / 256 = 187 calls at block 256) lets the
        // crossfade to the new IR finish. reset then clears the convolution's state, so the timed
        // run starts from silence.
        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
            processSilence();
        convolution.reset();
    }

    // Not paced: it runs as fast as it can, and its CPU figures are not reduced by the pacing
    // cost.
    bool runsInRealTime() const override { return false; }

    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) override
    {
        const juce::ScopedNoDenormals noDenormals;
        buffer.copyFrom (0, 0, inL, numSamples);
        buffer.copyFrom (1, 0, inR, numSamples);
        // The block wraps only the first numSamples of the buffer, so shorter calls leave the rest
        // untouched.
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) numSamples);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        std::copy_n (buffer.getReadPointer (0), numSamples, outL);
        std::copy_n (buffer.getReadPointer (1), numSamples, outR);
    }

    // Processes the whole blockSize-long buffer, zeroed first.
    void processSilence()
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    juce::dsp::Convolution convolution;
    juce::AudioBuffer<float> buffer;
};

// Sleeps like the others between calls and does nothing else: what the pacing alone costs.
struct IdleEngine : Engine
{
    // Reported as real-time, so timeRun paces it with the same sleeps; its measured CPU is
    // therefore the pacing's alone.
    bool runsInRealTime() const override { return true; }
    void process (const float*, const float*, float*, float*, int) override {}
};

struct EngineKind
{
    // main keeps a kind when any --engines value is a substring of this name.
    std::string name;
    std::function<std::unique_ptr<Engine> (const Stereo&, int)> create;
};

//==============================================================================
struct Figures
{
    double cpuMsPerSecond = 0.0;      // process CPU time (all threads) per second of audio
    double audioMsPerSecond = 0.0;    // CPU time of the calling (audio) thread per second of audio
    double worstCallUs = 0.0;         // longest single process call, wall clock
    int latency = -1;                 // added latency found against the reference
    double maxError = 0.0;            // largest deviation from the reference, relative to its peak
};

// Finds the delay at which the output best matches the reference.
int findLatency (const Channel& y, const std::vector<double>& reference, int maxLatency)
{
    // The fixed seed gives every run the same 512 probe positions. Positions start at maxLatency,
    // so p - d stays in range for every tested delay; y must be longer than maxLatency.
    std::mt19937 random (1234u);
    std::uniform_int_distribution<size_t> position ((size_t) maxLatency, y.size() - 1);
    std::vector<size_t> probes (512);
    for (auto& p : probes)
        p = position (random);

    int best = -1;
    double bestError = 1.0e300;
    // Tries each delay from 0 to maxLatency and sums the absolute differences at the probes. The
    // strict < keeps the smallest delay among equal errors.
    for (int d = 0; d <= maxLatency; ++d)
    {
        double error = 0.0;
        for (auto p : probes)
            error += std::abs ((double) y[p] - reference[p - (size_t) d]);
        if (error < bestError)
        {
            bestError = error;
            best = d;
        }
    }
    return best;
}

// Runs the whole input through the engine in calls of one block; real-time engines are paced.
Figures timeRun (Engine& engine, const Stereo& x, Stereo& y, int blockSize)
{
    const auto length = (int) x[0].size();

    // The block's duration; for example, 256 samples at 48 kHz is 5.333 ms.
    const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
    const auto realTime = engine.runsInRealTime();
    double worst = 0.0;

    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto wallStart = std::chrono::steady_clock::now();

    // Only whole blocks are processed; a trailing partial block of input is skipped, and its
    // output stays zero.
    for (int position = 0; position + blockSize <= length; position += blockSize)
    {
        if (realTime)
            std::this_thread::sleep_until (wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * (position / blockSize)));

        const auto callStart = std::chrono::steady_clock::now();
        engine.process (x[0].data() + position, x[1].data() + position, y[0].data() + position, y[1].data() + position, blockSize);
        // The worst call is wall-clock time, so it includes any wait inside a synchronous engine.
        worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - callStart).count());
    }

    // Counts only the processed samples. For example, 144000 samples in blocks of 1024 make 140
    // blocks, 143360 samples, or 2.987 s.
    const auto audioSeconds = (double) (length / blockSize * blockSize) / sampleRate;
    Figures f;
    f.cpuMsPerSecond = 1000.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / audioSeconds;
    f.audioMsPerSecond = 1000.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / audioSeconds;
    f.worstCallUs = worst;
    return f;
}

// CPU figures of paced engines are given net of the pacing's own cost (the sleeps' system calls),
// measured with the idle engine at the same block size.
Figures runOnce (const EngineKind& kind, const Stereo& ir, const Stereo& x, const std::array<std::vector<double>, 2>& reference,
                 int blockSize, const Figures& pacingCost)
{
    // A fresh engine is built per run, so construction and IR loading fall outside the timed
    // region.
    auto engine = kind.create (ir, blockSize);
    const auto length = (int) x[0].size();
    Stereo y { Channel ((size_t) length), Channel ((size_t) length) };
    auto f = timeRun (*engine, x, y, blockSize);

    if (engine->runsInRealTime())
    {
        // Subtracts the idle engine's median cost, clamped at zero so that noise cannot yield
        // negative figures.
        f.cpuMsPerSecond = std::max (0.0, f.cpuMsPerSecond - pacingCost.cpuMsPerSecond);
        f.audioMsPerSecond = std::max (0.0, f.audioMsPerSecond - pacingCost.audioMsPerSecond);
    }

    // Destroying the engine here stops any threads it runs before the long latency search.
    engine.reset();

    const auto used = (size_t) (length / blockSize * blockSize);
    // The latency is searched on the left channel alone, over up to 16384 samples, and then
    // applied to both channels.
    f.latency = findLatency (Channel (y[0].begin(), y[0].begin() + (long) used), reference[0], 16384);

    // The peak is taken across both reference channels, so both channels' errors share one scale.
    double peak = 0.0;
    for (const auto& r : reference)
        for (auto v : r)
            peak = std::max (peak, std::abs (v));

    // The comparison starts at the found latency; earlier output samples have no counterpart in
    // the shifted reference.
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = (size_t) f.latency; n < used; ++n)
            f.maxError = std::max (f.maxError, std::abs ((double) y[c][n] - reference[c][n - (size_t) f.latency]) / peak);

    return f;
}

// Sorts a copy. For an even count this returns the upper of the two middle values; for example,
// {1, 2, 3, 4} gives 3.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Splits at commas and reads each piece with atof, so unreadable text becomes 0. "0.5,2" gives
// {0.5, 2}, and a trailing comma adds nothing: "1," gives {1}.
std::vector<double> parseList (const char* text)
{
    std::vector<double> values;
    std::string s (text);
    size_t start = 0;
    while (start < s.size())
    {
        const auto end = s.find (',', start);
        values.push_back (std::atof (s.substr (start, end - start).c_str()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return values;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<double> irSeconds { 0.5, 2.0, 5.0, 10.0 };
    std::vector<double> blockSizes { 32, 64, 128, 256, 512, 1024 };
    int runs = 3;
    double inputSeconds = 3.0;
    std::vector<std::string> only;

    // Options come in name–value pairs; a final name without a value is ignored. An unknown name
    // prints the usage and exits with 2. --engines may be given more than once, and each value
    // widens the filter.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option (argv[i]);
        if (option == "--irs")
            irSeconds = parseList (argv[i + 1]);
        else if (option == "--blocks")
            blockSizes = parseList (argv[i + 1]);
        else if (option == "--runs")
            runs = std::max (1, std::atoi (argv[i + 1]));
        else if (option == "--seconds")
            inputSeconds = std::atof (argv[i + 1]);
        else if (option == "--engines")
            only.push_back (argv[i + 1]);
        else
        {
            std::fprintf (stderr, "usage: convolution [--irs 0.5,2,5,10] [--blocks 32,64,...] [--runs 3] [--seconds 3] [--engines kestra|zita|juce]\n");
            return 2;
        }
    }

    const std::vector<EngineKind> allKinds {
        { "kestra::Convolver", [] (const Stereo& ir, int b) { return std::make_unique<KestraEngine> (ir, b); } },
        { "zita-convolver 4", [] (const Stereo& ir, int b) { return std::make_unique<ZitaEngine> (ir, b); } },
        { "juce::dsp::Convolution", [] (const Stereo& ir, int b) { return std::make_unique<JuceEngine> (ir, b); } }
    };

    std::vector<EngineKind> kinds;
    // With no --engines, all three kinds run. "zita", for example, keeps only "zita-convolver 4".
    for (const auto& kind : allKinds)
        if (only.empty() || std::any_of (only.begin(), only.end(), [&] (const auto& o) { return kind.name.find (o) != std::string::npos; }))
            kinds.push_back (kind);

    // One input serves every IR, block size and engine. For example, 3 s gives 144000 samples per
    // channel.
    const auto x = makeInput ((int) (inputSeconds * sampleRate), 2024u);
    constexpr double tolerance = 1.0e-4; // relative to the reference peak; a misplaced partition is ~1e-1

    std::printf ("48 kHz stereo, %.1f s of noise per run, median of %d runs. CPU: ms of CPU time per second of audio.\n", inputSeconds, runs);
    std::printf ("Engines with threads run in real time, their CPU figures net of the pacing's own cost; the others run as fast as they can.\n\n");
    std::printf ("| IR | block | engine | CPU all threads (ms/s) | audio thread (ms/s) | worst call (us) | worst / period | latency (samples) | max error |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|\n");
    std::fflush (stdout);

    for (auto seconds : irSeconds)
    {
        // Every IR length uses seed 77. The reference is computed once per IR and reused for all
        // block sizes and engines.
        const auto ir = makeIr ((int) (seconds * sampleRate), 77u);
        const std::array<std::vector<double>, 2> reference { referenceConvolution (x[0], ir[0]), referenceConvolution (x[1], ir[1]) };

        for (auto blockValue : blockSizes)
        {
            const auto blockSize = (int) blockValue;
            const auto periodUs = 1.0e6 * blockSize / sampleRate;

            // The pacing cost is measured anew for each block size, as the median of the runs,
            // because the number of sleeps grows as blocks shrink.
            Figures pacingCost;
            {
                IdleEngine idle;
                // The idle engine writes nothing, so this scratch output is never read.
                Stereo scratch { Channel (x[0].size()), Channel (x[1].size()) };
                std::vector<double> cpu, audio;
                for (int run = 0; run < runs; ++run)
                {
                    const auto f = timeRun (idle, x, scratch, blockSize);
                    cpu.push_back (f.cpuMsPerSecond);
                    audio.push_back (f.audioMsPerSecond);
                }
                pacingCost.cpuMsPerSecond = median (cpu);
                pacingCost.audioMsPerSecond = median (audio);
                std::fprintf (stderr, "block %d: pacing alone costs %.1f ms/s (audio thread %.1f ms/s), subtracted from paced engines\n",
                              blockSize, pacingCost.cpuMsPerSecond, pacingCost.audioMsPerSecond);
            }

            for (const auto& kind : kinds)
            {
                std::vector<Figures> results;
                for (int run = 0; run < runs; ++run)
                    results.push_back (runOnce (kind, ir, x, reference, blockSize, pacingCost));

                std::vector<double> cpu, audio, worst;
                double error = 0.0;
                bool consistentLatency = true;
                for (const auto& r : results)
                {
                    cpu.push_back (r.cpuMsPerSecond);
                    audio.push_back (r.audioMsPerSecond);
                    worst.push_back (r.worstCallUs);
                    error = std::max (error, r.maxError);
                    // The error is the worst over all runs, and every run must find the same
                    // latency as the first, or the row is reported as a mismatch.
                    consistentLatency = consistentLatency && r.latency == results.front().latency;
                }

                if (error > tolerance || ! consistentLatency)
                {
                    // The trailing empty cells pad the mismatch row to the table's nine columns.
                    std::printf ("| %.1f s | %d | %s | MISMATCH: output differs from the reference (max error %.2e, latency %d); timing not reported | | | | | |\n",
                                 seconds, blockSize, kind.name.c_str(), error, results.front().latency);
                }
                else
                {
                    // The median of each run's worst call. Its ratio to the block period shows how
                    // much of a call's deadline the slowest call used.
                    const auto w = median (worst);
                    std::printf ("| %.1f s | %d | %s | %.1f | %.1f | %.0f | %.2f | %d | %.1e |\n",
                                 seconds, blockSize, kind.name.c_str(), median (cpu), median (audio), w, w / periodUs,
                                 results.front().latency, error);
                }
                std::fflush (stdout);
            }
        }
    }

    return 0;
}
