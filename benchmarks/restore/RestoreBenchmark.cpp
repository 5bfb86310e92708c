// Times what a host's thread pays to restore a state that names a long IR while audio stands
// still (a project opening), and checks that playback after the build has the reverb whole from
// its first block. The IRs are decaying noise made in a temporary folder.

#include "support/ProcessorBenchmarkSupport.h"

#include <cstdio>
#include <cstdlib>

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
        if (p.irSwapState[(size_t) s].load() != -1 || ! p.engines[(size_t) s]->isReady())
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

    folder.deleteRecursively();
    return 0;
}
