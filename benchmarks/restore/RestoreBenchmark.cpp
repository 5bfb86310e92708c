// Times what a host's thread pays to restore a state that names a long IR while audio stands
// still (a project opening), and checks that playback after the build has the reverb whole from
// its first block; then what it pays while such an IR is built: a destroy right after the
// restore, and the periodic re-check of a file that came back. The IRs are decaying noise made
// in a temporary folder.

#include "support/ProcessorBenchmarkSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlockSize = 512;
constexpr double targetMs = 50.0;

struct Case
{
    const char* name;
    double seconds, fileRate;
    int channels;
};

const Case cases[] {
    { "60 s, 192 kHz, 4 channels", 60.0, 192000.0, 4 },
    { "10 s, 48 kHz, stereo", 10.0, 48000.0, 2 },
    { "1 s, 48 kHz, stereo", 1.0, 48000.0, 2 },
};

using Processor = VeskConvolver2AudioProcessor;

double milliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

/** Decaying noise (-60 dB at its end), different per channel, as a 24-bit WAV. */
juce::File writeIr (const juce::File& folder, const Case& c)
{
    const auto length = (int) (c.seconds * c.fileRate);
    juce::AudioBuffer<float> ir (c.channels, length);
    juce::Random random (1234);

    for (int ch = 0; ch < c.channels; ++ch)
    {
        auto* samples = ir.getWritePointer (ch);

        for (int i = 0; i < length; ++i)
            samples[i] = (random.nextFloat() * 2.0f - 1.0f) * 0.3f * std::exp (-6.9f * (float) i / (float) length);
    }

    auto file = folder.getChildFile (juce::String (c.channels) + "ch-" + juce::String ((int) c.seconds) + "s.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), c.fileRate,
                                                                          (unsigned int) c.channels, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, length);
    return file;
}

/** Only the convolved signal reaches the output. */
void hearOnlyTheConvolution (Processor& p)
{
    p.dryParameter->setValueNotifyingHost (0.0f);

    for (int s = 0; s < Processor::numSlots; ++s)
        p.slotParameters[Processor::eqEnableRow][(size_t) s]->setValueNotifyingHost (0.0f);
}

juce::MemoryBlock stateNaming (const juce::File& ir, int channels)
{
    Processor p;
    p.setIrPath (0, ir.getFullPathName());

    if (channels == 4)
    {
        p.setIrPath (1, Processor::trueStereoMarker);
        vesk::benchmark::setParameter (p, "Convolution Mode", 4.0f / 9.0f);
    }

    hearOnlyTheConvolution (p);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

juce::AudioBuffer<float> impulseBlock (Processor& p)
{
    juce::AudioBuffer<float> block (2, hostBlockSize);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    return block;
}

bool buildsRunning (const Processor& p)
{
    for (int s = 0; s < Processor::numSlots; ++s)
        if (p.irLoaderThreads[(size_t) s]->isLoading() || p.engines[(size_t) s]->isBusy())
            return true;

    return false;
}

bool inPlace (const Processor& p, int channels)
{
    const auto slots = channels == 4 ? 2 : 1;

    for (int s = 0; s < slots; ++s)
        if (! p.irHandOver.isIdle (s) || ! p.engines[(size_t) s]->isReady())
            return false;

    return true;
}

float relativeDifference (const juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& reference)
{
    float error = 0.0f, peak = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            peak = std::max (peak, std::abs (reference.getSample (c, i)));
            error = std::max (error, std::abs (block.getSample (c, i) - reference.getSample (c, i)));
        }

    return peak > 0.0f ? error / peak : 1.0f;
}

void run (const Case& c, const juce::File& folder)
{
    const auto ir = writeIr (folder, c);
    const auto state = stateNaming (ir, c.channels);

    // The reference: the state restored before preparation, which builds it on its own thread.
    juce::AudioBuffer<float> reference;
    double buildMs = 0.0;
    {
        Processor p;
        p.setStateInformation (state.getData(), (int) state.getSize());
        const auto start = milliseconds();
        p.prepareToPlay (hostRate, hostBlockSize);
        buildMs = milliseconds() - start;
        reference = impulseBlock (p);
    }

    Processor p;
    p.prepareToPlay (hostRate, hostBlockSize);

    const auto start = milliseconds();
    p.setStateInformation (state.getData(), (int) state.getSize());
    const auto restoreMs = milliseconds() - start;
    const auto readyAtOnce = inPlace (p, c.channels);

    while (buildsRunning (p))
        juce::Thread::sleep (1);

    const auto builtMs = milliseconds() - start;
    const auto noFade = inPlace (p, c.channels);
    const auto difference = relativeDifference (impulseBlock (p), reference);
    const auto reverb = noFade && difference < 1.0e-4f;

    std::printf ("| %s | %.1f | %.1f | < %.0f (%s) | %s | %.0f | %s (difference %.1e) |\n", c.name, buildMs, restoreMs,
                 targetMs, restoreMs < targetMs ? "met" : "MISSED", readyAtOnce ? "yes" : "no", builtMs,
                 reverb ? "yes, whole, no fade" : "NO", (double) difference);
    ir.deleteFile();
}
/** What the host's thread pays while the longest IR is being built: destroying an instance right
    after its restore (a project closed at once), and the periodic re-check that finds the slot's
    file back after it went away (while audio stands still). */
void hostThreadWhileBuilding (const Case& c, const juce::File& folder)
{
    const auto ir = writeIr (folder, c);
    const auto state = stateNaming (ir, c.channels);

    // Right after the restore returns, and at points through the build that follows.
    double destroyMs = 0.0, worstDestroyMs = 0.0;

    for (int delayMs = 0;; delayMs += 100)
    {
        auto p = std::make_unique<Processor>();
        p->prepareToPlay (hostRate, hostBlockSize);
        p->setStateInformation (state.getData(), (int) state.getSize());
        juce::Thread::sleep (delayMs);

        if (! buildsRunning (*p))
            break;

        const auto start = milliseconds();
        p.reset();
        const auto ms = milliseconds() - start;
        worstDestroyMs = std::max (worstDestroyMs, ms);

        if (delayMs == 0)
            destroyMs = ms;
    }

    Processor p;
    p.prepareToPlay (hostRate, hostBlockSize);
    p.setStateInformation (state.getData(), (int) state.getSize());

    while (buildsRunning (p))
        juce::Thread::sleep (1);

    // The housekeeping's re-check of slot 1, as timer 3 starts it while no audio arrives.
    const auto recheck = [&p]
    {
        for (int tick = 0; tick < 6; ++tick)
            p.timerCallback (3);

        const auto start = milliseconds();
        p.timerCallback (1);
        const auto ms = milliseconds() - start;

        while (buildsRunning (p))
            juce::Thread::sleep (1);

        return ms;
    };

    const auto moved = ir.getSiblingFile ("moved away.wav");
    ir.moveFileTo (moved);
    recheck();
    const auto unloaded = ! p.engines[0]->isReady();
    moved.moveFileTo (ir);
    const auto recheckMs = recheck();
    const auto back = p.engines[0]->isReady() && p.getLoadedIrPath (0) == ir.getFullPathName();

    std::printf ("| %s | %.1f (%s) | %.1f | %.1f (%s) | %s |\n", c.name, destroyMs, destroyMs < targetMs ? "met" : "MISSED",
                 worstDestroyMs, recheckMs, recheckMs < targetMs ? "met" : "MISSED", unloaded && back ? "yes" : "NO");
    ir.deleteFile();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::createTempFile ("restore-benchmark");
    folder.createDirectory();
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    std::printf ("State restore while audio stands still, host at %.0f Hz, block %d\n\n", hostRate, hostBlockSize);
    std::printf ("| IR | build on the calling thread (ms) | setStateInformation returns after (ms) | target (ms) "
                 "| IR in place when it returns | build done after (ms) | first block after the build has the reverb |\n");
    std::printf ("|---|---|---|---|---|---|---|\n");

    for (const auto& c : cases)
        run (c, folder);

    std::printf ("\nThe host's thread while the IR is built (target < %.0f ms)\n\n", targetMs);
    std::printf ("| IR | destroyed right after its restore (ms) | destroyed later while it is built, worst (ms) "
                 "| re-check that finds the file back (ms) | unloaded while gone, in place once back |\n");
    std::printf ("|---|---|---|---|---|\n");
    hostThreadWhileBuilding (cases[0], folder);

    folder.deleteRecursively();
    return 0;
}
