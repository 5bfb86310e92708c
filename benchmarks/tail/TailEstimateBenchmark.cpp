// What it costs to answer a host's tail query: the processor's estimate, for settings from the
// plainest to the most expensive (both slots' filters and EQs swept by LFOs, every effect on with
// feedback) and for settings picked at random; the answer when nothing changed since the last
// one; and the answer right after a parameter change, which is what the CLAP client adds to a
// process call that carries automation (it asks for the tail at the end of every call).

#include "support/ProcessorBenchmarkSupport.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using namespace vesk::benchmark;
using Processor = VeskConvolver2AudioProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int runs = 5;
constexpr int callsPerRun = 2000;

/** Microseconds of the calling thread per call, median of the runs. */
double microsecondsPerCall (const std::function<void()>& call)
{
    std::vector<double> perCall;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

        for (int n = 0; n < callsPerRun; ++n)
            call();

        perCall.push_back (1.0e6 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start) / callsPerRun);
    }

    return median (perCall);
}

void everythingThatRings (Processor& p)
{
    setParameter (p, "Convolution Mode", 3.0f / 9.0f); // "PARALLEL MIX": both slots heard

    for (const auto slot : { "1", "2" })
    {
        setParameter (p, juce::String ("Pre-Delay ") + slot, 0.5f);
        setParameter (p, juce::String ("EQ Band1 Gain ") + slot, 1.0f);
        setParameter (p, juce::String ("EQ Band1 Q ") + slot, 1.0f);
    }

    for (const auto slot : { "IR1", "IR2" })
    {
        setParameter (p, juce::String ("Filter Enable ") + slot, 1.0f);
        setParameter (p, juce::String ("Filter Resonance ") + slot, 1.0f);
    }

    for (const auto* lfo : { "IR1-A", "IR2-A", "IR1-B", "IR2-B" })
    {
        setParameter (p, juce::String ("LFO Enable ") + lfo, 1.0f);
        setParameter (p, juce::String ("LFO Amount ") + lfo, 0.5f);
    }

    for (const auto* name : { "Chorus Enable", "Chorus Feedback", "Phaser Enable", "Phaser Feedback", "Phaser Depth",
                              "Compressor Enable", "Waveshaper Enable" })
        setParameter (p, name, 0.9f);
}

void randomSettings (Processor& p, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* parameter : p.getParameters())
    {
        const auto name = parameter->getName (100);

        if (name != "Snapshot" && name != "Bypass")
            parameter->setValue (random.nextFloat());
    }
}

void row (const char* name, const std::function<void (Processor&)>& settings, const juce::File& irA, const juce::File& irB)
{
    Processor p;
    p.prepareToPlay (sampleRate, blockSize);
    settings (p);

    if (irA.existsAsFile() && ! loadIrs (p, irA, irB, blockSize))
        return;

    auto* output = p.slotParameters[Processor::outputRow][0];
    float position = 0.5f;

    const auto estimate = microsecondsPerCall ([&p] { (void) p.estimateTailSeconds(); });
    const auto unchanged = microsecondsPerCall ([&p] { (void) p.getTailLengthSeconds(); });
    const auto afterChange = microsecondsPerCall ([&]
    {
        position = position > 0.6f ? 0.4f : position + 0.001f;
        output->setValue (position);
        (void) p.getTailLengthSeconds();
    });

    std::printf ("| %s | %.2f | %.3f | %.2f | %.3f |\n", name, estimate, unchanged, afterChange, p.estimateTailSeconds());
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::createTempFile ("vesk-tail-benchmark");
    folder.createDirectory();
    const auto irA = writeDecayingNoiseIr (folder, "a.wav", 3.0, sampleRate, 1);
    const auto irB = writeDecayingNoiseIr (folder, "b.wav", 1.0, sampleRate, 2);
    const juce::File none;

    std::printf ("The tail estimate at 48 kHz; calling thread's CPU, median of %d runs of %d calls.\n\n", runs, callsPerRun);
    std::printf ("| settings | estimate (us) | tail query, nothing changed (us) | tail query after an edit (us) | tail (s) |\n"
                 "|---|---|---|---|---|\n");

    row ("defaults, no IR", [] (Processor&) {}, none, none);
    row ("defaults, two IRs (3 s, 1 s)", [] (Processor&) {}, irA, irB);
    row ("everything that rings, two IRs", everythingThatRings, irA, irB);

    for (juce::int64 seed = 1; seed <= 3; ++seed)
        row (("random settings, seed " + juce::String (seed)).toRawUTF8(), [seed] (Processor& p) { randomSettings (p, seed); }, none, none);

    folder.deleteRecursively();
    return 0;
}
