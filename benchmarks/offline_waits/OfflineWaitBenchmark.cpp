// What an offline render and the host's thread wait for a load that never ends (an IR on a share
// that stopped answering, here a load held at its start by the loader's hook), at the code's own
// bound: each offline block in turn, each process call of the CLAP client cut into slices by
// automation, and a state restore on the host's thread while an offline block waits. Wall clock.
// Takes a few bounds' time to run.

#include "support/CaseProcesses.h"
#include "support/MinimalClapInstance.h"
#include "support/ProcessorBenchmarkSupport.h"
#include "support/WallClock.h"

#include "tests/plugin/clap/ClapEventQueue.h"
#include "tests/plugin/clap/ClapProcessCall.h"
#include "tests/support/HeldLoads.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
using Processor = VeskConvolver2AudioProcessor;
using vesk::benchmark::milliseconds;
using vesk::benchmark::MinimalClapInstance;
using vesk::test::HeldBuild;
using vesk::test::RenderingThread;

juce::MemoryBlock stateNaming (const juce::File& ir)
{
    Processor p;
    p.setIrPath (0, ir.getFullPathName());
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void restore (Processor& p, const juce::MemoryBlock& state) { p.setStateInformation (state.getData(), (int) state.getSize()); }

/** One block of noise, as a client runs it: holding the callback lock. */
void renderBlock (Processor& p)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (5);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    const juce::ScopedLock lock (p.getCallbackLock());
    p.processBlock (block, midi);
}

void offlineBlocks (const juce::MemoryBlock& state, int blocks)
{
    Processor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.setNonRealtime (true);
    HeldBuild held (p);
    restore (p, state);

    std::printf ("\nOffline blocks of %d samples, the restore's load held:\n\n| block | wall ms |\n|---|---|\n", blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        const auto start = milliseconds();
        renderBlock (p);
        std::printf ("| %d | %.1f |\n", b + 1, milliseconds() - start);
        std::fflush (stdout);
    }

    held.release();
    p.releaseResources();
}

void restoreDuringAnOfflineBlock (const juce::MemoryBlock& state, const juce::MemoryBlock& other)
{
    Processor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.setNonRealtime (true);
    HeldBuild held (p);
    restore (p, state);

    // Returns once a block is under way, waiting for the held load.
    RenderingThread audio (p.getCallbackLock(), [&p] { renderBlock (p); });

    const auto start = milliseconds();
    restore (p, other);
    const auto restoreMs = milliseconds() - start;

    held.release();
    audio.stop();
    p.releaseResources();

    std::printf ("\nA state restore on the host's thread while an offline block waits for a held load: %.1f ms\n", restoreMs);
}

void clapCalls (const juce::MemoryBlock& state, int calls, int slicesPerCall)
{
    MinimalClapInstance clap ("offline-wait benchmark");
    clap.start (sampleRate, blockSize, CLAP_RENDER_OFFLINE);
    const auto* plugin = clap.plugin;
    HeldBuild held (*clap.processor);
    restore (*clap.processor, state);

    // Automation of "Output 2" cuts each call into slices.
    const auto outputId = clap.idOf ("Output 2");
    vesk::test::ClapEventQueue events, out;

    for (int s = 0; s < slicesPerCall; ++s)
        events.addParamValue (outputId, (uint32_t) (s * blockSize / slicesPerCall), 0.5 + 0.01 * s);

    std::vector<float> left (blockSize, 0.1f), right (blockSize, 0.1f);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };

    std::printf ("\nThe CLAP client rendering offline, calls of %d samples in %d slices, the restore's load held:\n\n"
                 "| call | wall ms |\n|---|---|\n", blockSize, slicesPerCall);

    for (int c = 0; c < calls; ++c)
    {
        const auto process = vesk::test::makeProcessCall ((uint32_t) blockSize, &buffer, &buffer, events.input(), out.output());
        const auto start = milliseconds();
        plugin->process (plugin, &process);
        std::printf ("| %d | %.1f |\n", c + 1, milliseconds() - start);
        std::fflush (stdout);
        out.clear();
    }

    held.release();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = vesk::benchmark::makeRunFolder ("vesk-offline-wait-benchmark");
    const auto state = stateNaming (vesk::benchmark::writeDecayingNoiseIr (folder, "a.wav", 1.0, sampleRate, 1));
    const auto other = stateNaming (vesk::benchmark::writeDecayingNoiseIr (folder, "b.wav", 1.0, sampleRate, 2));

    std::printf ("One processor at 48 kHz, a 1 s stereo IR in IR 1 whose load is held at its start for good.\n");
    offlineBlocks (state, 3);
    clapCalls (state, 2, 2);
    restoreDuringAnOfflineBlock (state, other);

    folder.deleteRecursively();
    return 0;
}
