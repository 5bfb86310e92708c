// Times one whole processor instance as a host runs it: 48 kHz, two 3 s stereo IRs in
// "PARALLEL MIX" (both slots convolving), both EQs on and modulated by LFOs, every effect on.
// Blocks are fed in real time, so the convolvers' background threads get the wall-clock time a
// host would give them. After the loud part the input falls silent: the figures of that part
// show whether decaying tails cost more once they reach the subnormal range.

#include "processor/VeskConvolver2AudioProcessor.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double irSeconds = 3.0;
constexpr double partSeconds = 6.0;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

juce::File writeIr (const juce::File& folder, const juce::String& name, juce::int64 seed)
{
    const auto length = (int) (irSeconds * sampleRate);
    juce::AudioBuffer<float> ir (2, length);
    juce::Random random (seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.3f * std::exp (-6.9f * (float) i / (float) length));

    auto file = folder.getChildFile (name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate,
                                                                          2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, length);
    return file;
}

void set (juce::AudioProcessor& p, const juce::String& name, float normalised)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter->setValue (normalised);

    std::fprintf (stderr, "no parameter %s\n", name.toRawUTF8());
}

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
    p.loadIrInAudioThread = true;

    set (p, "Convolution Mode", 3.0f / 9.0f); // "PARALLEL MIX"
    set (p, "Compressor Enable", 1.0f);
    set (p, "Chorus Enable", 1.0f);
    set (p, "Phaser Enable", 1.0f);
    set (p, "Waveshaper Enable", 1.0f);
    set (p, "EQ Band2 Gain 1", 0.6f);
    set (p, "EQ Band2 Gain 2", 0.4f);

    for (const auto* lfo : { "IR1-A", "IR2-A" })
    {
        set (p, juce::String ("LFO Enable ") + lfo, 1.0f);
        set (p, juce::String ("LFO Amount ") + lfo, 0.3f);
    }

    p.prepareToPlay (sampleRate, blockSize);
    p.requestIRSwap (0, irA.getFullPathName(), true);
    p.requestIRSwap (1, irB.getFullPathName(), true);

    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;

    for (int guard = 0; guard < 100000; ++guard)
    {
        if (p.irSwapState[0].load() == -1 && p.irSwapState[1].load() == -1 && p.engines[0]->isReady() && p.engines[1]->isReady())
            break;

        silence.clear();
        p.processBlock (silence, midi);
    }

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
    const auto irA = writeIr (folder, "a.wav", 1);
    const auto irB = writeIr (folder, "b.wav", 2);

    std::printf ("One instance at 48 kHz, two 3 s stereo IRs (PARALLEL MIX), EQs, LFOs and all effects on;\n"
                 "CPU as a share of one core, %g s of noise then %g s of silence, fed in real time.\n",
                 partSeconds, partSeconds);

    for (const auto blockSize : { 64, 256 })
        runCase (irA, irB, blockSize);

    folder.deleteRecursively();
    return 0;
}
