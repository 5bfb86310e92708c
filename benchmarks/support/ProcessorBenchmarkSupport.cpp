/*
 * Helpers shared by the processor benchmarks. loadIrs and loadIr switch the processor to load IRs
 * on its audio thread, request the swaps, and then hand off to runUntilLoaded. That function feeds
 * silent blocks through processBlock until every requested slot has finished loading, giving up
 * after 100000 blocks.
 */
#include "support/ProcessorBenchmarkSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vesk::benchmark
{
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

juce::File writeDecayingNoiseIr (const juce::File& folder, const juce::String& name, double seconds,
                                 double sampleRate, juce::int64 seed)
{
    // The length is truncated, so 3.0 s at 48000 Hz gives 144000 samples.
    const auto length = (int) (seconds * sampleRate);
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

void setParameter (juce::AudioProcessor& p, const juce::String& name, float normalised)
{
    // The first parameter whose display name matches exactly is set.
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter->setValue (normalised);

    std::fprintf (stderr, "no parameter %s\n", name.toRawUTF8());
}

namespace
{
bool runUntilLoaded (VeskConvolver2AudioProcessor& p, const std::vector<int>& slots, int blockSize)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;

    for (int guard = 0; guard < 100000; ++guard)
    {
        auto loaded = true;

        // A slot counts as loaded only when its hand-over is idle and its engine reports ready.
        for (const auto s : slots)
            loaded = loaded && p.irHandOver.isIdle (s) && p.engines[(size_t) s]->isReady();

        if (loaded)
            return true;

        // processBlock writes into the buffer, so it is cleared before every call to keep the
        // input silent.
        silence.clear();
        p.processBlock (silence, midi);
    }

    std::fprintf (stderr, "the IRs did not load\n");
    return false;
}
} // namespace

bool loadIrs (VeskConvolver2AudioProcessor& p, const juce::File& irA, const juce::File& irB, int blockSize)
{
    // With this flag set, the loading happens inside processBlock, which is why runUntilLoaded
    // must keep calling it.
    p.loadIrInAudioThread = true;
    p.requestIRSwap (0, irA.getFullPathName(), true);
    p.requestIRSwap (1, irB.getFullPathName(), true);
    return runUntilLoaded (p, { 0, 1 }, blockSize);
}

bool loadIr (VeskConvolver2AudioProcessor& p, int slot, const juce::File& ir, int blockSize)
{
    p.loadIrInAudioThread = true;
    p.requestIRSwap (slot, ir.getFullPathName(), true);
    return runUntilLoaded (p, { slot }, blockSize);
}
} // namespace vesk::benchmark
