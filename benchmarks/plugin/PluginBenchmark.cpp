// Times one whole processor instance as a host runs it: 48 kHz, two 3 s stereo IRs in
// "PARALLEL MIX" (both slots convolving), both EQs on and modulated by LFOs, every effect on.
// Blocks are fed in real time, so the convolvers' background threads get the wall-clock time a
// host would give them. After the loud part the input falls silent: the figures of that part
// show whether decaying tails cost more once they reach the subnormal range.

#include "support/ProcessorBenchmarkSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using namespace vesk::benchmark;

constexpr double sampleRate = 48000.0;
constexpr double irSeconds = 3.0;
constexpr double partSeconds = 6.0;

struct Figures
{
    double processCpu = 0.0, audioThreadCpu = 0.0, worstCall = 0.0;
    int subnormals = 0;
};

/** Feeds the processor in real time for the given seconds; loud input or silence. */
Figures feed (VeskConvolver2AudioProcessor& p, int blockSize, double seconds, bool loud, juce::Random& random)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto blocks = (int) (seconds * sampleRate / blockSize);
    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
    Figures f;

    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    auto due = std::chrono::steady_clock::now();

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = block.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
                samples[i] = loud ? 0.8f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        }

        const auto start = std::chrono::steady_clock::now();
        p.processBlock (block, midi);
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        f.worstCall = std::max (f.worstCall, took / period.count());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (std::fpclassify (block.getSample (c, i)) == FP_SUBNORMAL)
                    ++f.subnormals;

        due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
        std::this_thread::sleep_until (due);
    }

    f.processCpu = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / seconds;
    f.audioThreadCpu = (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / seconds;
    return f;
}

void runCase (const juce::File& irA, const juce::File& irB, int blockSize)
{
    VeskConvolver2AudioProcessor p;

    setParameter (p, "Convolution Mode", 3.0f / 9.0f); // "PARALLEL MIX"
    setParameter (p, "Compressor Enable", 1.0f);
    setParameter (p, "Chorus Enable", 1.0f);
    setParameter (p, "Phaser Enable", 1.0f);
    setParameter (p, "Waveshaper Enable", 1.0f);
    setParameter (p, "EQ Band2 Gain 1", 0.6f);
    setParameter (p, "EQ Band2 Gain 2", 0.4f);

    for (const auto* lfo : { "IR1-A", "IR2-A" })
    {
        setParameter (p, juce::String ("LFO Enable ") + lfo, 1.0f);
        setParameter (p, juce::String ("LFO Amount ") + lfo, 0.3f);
    }

    p.prepareToPlay (sampleRate, blockSize);

    if (! loadIrs (p, irA, irB, blockSize))
        return;

    juce::Random random (42);
    const auto loud = feed (p, blockSize, partSeconds, true, random);
    const auto quiet = feed (p, blockSize, partSeconds, false, random);

    for (const auto& [name, f] : { std::make_pair ("noise", loud), std::make_pair ("silence after it", quiet) })
        std::printf ("block %4d  %-17s  CPU all threads %5.2f %%  audio thread %5.2f %%  worst call %4.2f periods  subnormal outputs %d\n",
                     blockSize, name, 100.0 * f.processCpu, 100.0 * f.audioThreadCpu, f.worstCall, f.subnormals);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::createTempFile ("vesk-plugin-benchmark");
    folder.createDirectory();
    const auto irA = writeDecayingNoiseIr (folder, "a.wav", irSeconds, sampleRate, 1);
    const auto irB = writeDecayingNoiseIr (folder, "b.wav", irSeconds, sampleRate, 2);

    std::printf ("One instance at 48 kHz, two 3 s stereo IRs (PARALLEL MIX), EQs, LFOs and all effects on;\n"
                 "CPU as a share of one core, %g s of noise then %g s of silence, fed in real time.\n",
                 partSeconds, partSeconds);

    for (const auto blockSize : { 64, 256 })
        runCase (irA, irB, blockSize);

    folder.deleteRecursively();
    return 0;
}
