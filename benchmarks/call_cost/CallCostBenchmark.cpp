// What a process call costs beyond its samples. One processor at 48 kHz with two 8 s stereo IRs
// in "PARALLEL MIX" (both slots convolve), prepared for large host blocks, called with small
// ones: the CPU time of one call at 1, 16, 64 and 256 samples. Then the CLAP client, as a host
// drives it: 256-sample blocks with a parameter event every 4 samples, and without events.
//
// Calls are made back to back on one thread; the convolvers' background threads keep up easily,
// since each tail period spans thousands of calls. CPU time is the calling thread's.

#include "support/MinimalClapInstance.h"
#include "support/ProcessorBenchmarkSupport.h"
#include "tests/plugin/clap/ClapEventQueue.h"
#include "tests/plugin/clap/ClapProcessCall.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace vesk::benchmark;

constexpr double sampleRate = 48000.0;
constexpr double irSeconds = 8.0;
constexpr int runs = 5;

/** Both IRs through the slots' swaps, in "PARALLEL MIX", so that both slots convolve. */
void loadBothIrs (VeskConvolver2AudioProcessor& p, const juce::File& irA, const juce::File& irB, int blockSize)
{
    setParameter (p, "Convolution Mode", 3.0f / 9.0f);

    if (! loadIrs (p, irA, irB, blockSize))
        std::exit (1);
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
}

/** Microseconds of the calling thread per call of callLength samples, median of the runs. */
double costPerCall (VeskConvolver2AudioProcessor& p, int callLength)
{
    // About 2 s of audio per run, and at least 200 calls.
    const auto calls = std::max (200, (int) (2.0 * sampleRate) / callLength);
    juce::AudioBuffer<float> input (2, callLength), call (2, callLength);
    juce::MidiBuffer midi;
    juce::Random random (7);
    fillNoise (input, random);
    std::vector<double> perCall;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

        for (int n = 0; n < calls; ++n)
        {
            call.makeCopyOf (input, true);
            p.processBlock (call, midi);
        }

        perCall.push_back (1.0e6 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start) / calls);
    }

    return median (perCall);
}

void processorCalls (const juce::File& irA, const juce::File& irB, int preparedBlockSize)
{
    VeskConvolver2AudioProcessor p;
    p.prepareToPlay (sampleRate, preparedBlockSize);
    loadBothIrs (p, irA, irB, preparedBlockSize);

    for (const auto length : { 1, 16, 64, 256 })
    {
        if (length > preparedBlockSize)
            continue;

        const auto us = costPerCall (p, length);
        const auto periodUs = 1.0e6 * length / sampleRate;
        std::printf ("| %d | %d | %.1f | %.2f | %.2f |\n", preparedBlockSize, length, us, us / length, us / periodUs);
    }
}

//==============================================================================
void clapBlocks (const juce::File& irA, const juce::File& irB)
{
    constexpr uint32_t blockSize = 256;
    constexpr int eventSpacing = 4;
    MinimalClapInstance clap ("call-cost benchmark");
    clap.start (sampleRate, blockSize);
    const auto* plugin = clap.plugin;
    loadBothIrs (*clap.processor, irA, irB, (int) blockSize);

    // "Output 1" sweeps in small steps, as dense automation does.
    const auto outputId = clap.idOf ("Output 1");
    vesk::test::ClapEventQueue none, dense, out;

    for (uint32_t frame = 0; frame < blockSize; frame += eventSpacing)
        dense.addParamValue (outputId, frame, 0.45 + 0.1 * frame / blockSize);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
    juce::Random random (3);

    const auto run = [&] (const vesk::test::ClapEventQueue& events)
    {
        constexpr int blocks = (int) (2.0 * sampleRate / blockSize);
        std::vector<double> perBlock;

        for (int r = 0; r < runs; ++r)
        {
            const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

            for (int b = 0; b < blocks; ++b)
            {
                for (uint32_t i = 0; i < blockSize; ++i)
                {
                    left[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                    right[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                }

                const auto process = vesk::test::makeProcessCall (blockSize, &buffer, &buffer, events.input(), out.output());
                plugin->process (plugin, &process);
                out.clear();
            }

            perBlock.push_back (1.0e6 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start) / blocks);
        }

        return median (perBlock);
    };

    const auto periodUs = 1.0e6 * blockSize / sampleRate;
    const auto plain = run (none);
    const auto automated = run (dense);
    std::printf ("| no events | %.1f | %.2f |\n", plain, plain / periodUs);
    std::printf ("| an event every %d samples | %.1f | %.2f |\n", eventSpacing, automated, automated / periodUs);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::createTempFile ("vesk-call-cost-benchmark");
    folder.createDirectory();
    const auto irA = writeDecayingNoiseIr (folder, "a.wav", irSeconds, sampleRate, 1);
    const auto irB = writeDecayingNoiseIr (folder, "b.wav", irSeconds, sampleRate, 2);

    std::vector<int> preparedSizes { 256, 1024 };

    if (argc > 1)
        preparedSizes = { std::atoi (argv[1]) };

    std::printf ("One processor at 48 kHz, two 8 s stereo IRs (PARALLEL MIX); calling thread's CPU, median of %d runs.\n\n", runs);
    std::printf ("| prepared block | call length | us per call | us per sample | share of the call's period |\n|---|---|---|---|---|\n");

    for (const auto size : preparedSizes)
        processorCalls (irA, irB, size);

    std::printf ("\nThe CLAP client, 256-sample blocks:\n\n| events | us per block | share of the block period |\n|---|---|---|\n");
    clapBlocks (irA, irB);

    folder.deleteRecursively();
    return 0;
}
