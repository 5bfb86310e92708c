#pragma once

#include "processor/VeskConvolver2AudioProcessor.h"

#include <vector>

/** Renderings of the whole signal path (routing, slot chains, effects and output stage) for a
    table of settings: every convolution mode, the EQ on and off, each effect on, off and at a
    neutral setting, the IR filter before and after the IR, and LFOs driving each kind of
    destination. The chain reference test compares them with renderings stored by an earlier
    build (tests/processor/fixtures/chain, written by the tool vesk_render_chain_reference), so
    that work done to make the chain cheaper cannot change what it sounds like unnoticed.

    The renderings compare to the bit in the build that stored them. Elsewhere (a sanitizer
    build, other compiler flags) the stages before the EQ round differently in their last bits,
    and the EQ's float biquads amplify that into differences of about -115 dB of the peak, more
    the lower their frequencies: the cases with EQ bands in the path allow -100 dB, the others
    -120 dB.

    Each case runs one processor at 48 kHz in blocks of 64, with the same short stereo IR in both
    slots (loaded on the audio thread, so the run is the same every time), with the case's
    settings from the start: the renderings compare steady settings, not switching between them.
*/
namespace vesk::test::chain
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int numFrames = 2048;

struct Setting
{
    const char* name;
    const char* choice;     // the entry's text for a choice parameter, else null
    float normalised = 0.0f; // for every other parameter
};

/** How far from the stored rendering a case may come, relative to its peak. */
constexpr double exact = -120.0;
constexpr double roundingOfFilters = -100.0; // EQ bands in the path: see the note above
constexpr double modulatedCoefficients = -70.0; // an LFO moves filter coefficients, which may be updated every few samples

struct Case
{
    const char* name;
    std::vector<Setting> settings;
    double toleranceDb = exact;
};

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "single", { { "Convolution Mode", "SINGLE" } } },
        { "serial", { { "Convolution Mode", "SERIAL" } } },
        { "parallel", { { "Convolution Mode", "PARALLEL" } } },
        { "parallel-mix", { { "Convolution Mode", "PARALLEL MIX" } } },
        { "true-stereo", { { "Convolution Mode", "TRUE STEREO" } } },
        { "mid-side", { { "Convolution Mode", "MID/SIDE" } } },
        { "passed-on", { { "Convolution Mode", "-" } } },
        { "eq-off", { { "EQ Enable 1", nullptr, 0.0f } } },
        { "eq-high-pass", { { "EQ HighPass Freq 1", nullptr, 0.45f } }, roundingOfFilters },
        { "eq-shaped", { { "EQ LowPass Freq 1", nullptr, 0.85f },
                         { "EQ Band1 Freq 1", nullptr, 0.45f }, { "EQ Band1 Gain 1", nullptr, 0.7f },
                         { "EQ Band2 Freq 1", nullptr, 0.6f }, { "EQ Band2 Gain 1", nullptr, 0.3f },
                         { "EQ Band3 Freq 1", nullptr, 0.75f }, { "EQ Band3 Gain 1", nullptr, 0.6f },
                         { "EQ Band2 Q 1", nullptr, 0.6f } }, roundingOfFilters },
        { "compressor", { { "Compressor Enable", nullptr, 1.0f }, { "Compressor Threshold", nullptr, 0.3f },
                          { "Compressor Ratio", nullptr, 0.4f } } },
        { "chorus", { { "Chorus Enable", nullptr, 1.0f } } },
        { "chorus-mix-0", { { "Chorus Enable", nullptr, 1.0f }, { "Chorus Mix", nullptr, 0.0f } } },
        { "phaser", { { "Phaser Enable", nullptr, 1.0f } } },
        { "phaser-mix-0", { { "Phaser Enable", nullptr, 1.0f }, { "Phaser Mix", nullptr, 0.0f } } },
        { "phaser-shallow", { { "Phaser Enable", nullptr, 1.0f }, { "Phaser Depth", nullptr, 0.2f },
                              { "Phaser Feedback", nullptr, 0.9f }, { "Phaser Rate", nullptr, 0.9f } } },
        { "waveshaper", { { "Waveshaper Enable", nullptr, 1.0f }, { "Waveshaper Shape", nullptr, 0.4f } } },
        { "waveshaper-mix-0", { { "Waveshaper Enable", nullptr, 1.0f }, { "Waveshaper Mix", nullptr, 0.0f } } },
        { "wet-dry", { { "Wet", nullptr, 0.3f }, { "Dry", nullptr, 0.7f } } },
        { "output-balance-mix", { { "Output 1", nullptr, 0.6f }, { "Balance 1", nullptr, 0.3f }, { "Mix 1", nullptr, 0.7f } } },
        { "pre-delay", { { "Pre-Delay 1", nullptr, 0.01f } } },
        { "filter-pre-ir", { { "Filter Enable IR1", nullptr, 1.0f }, { "Filter Mode IR1", "Pre IR" },
                             { "Filter Type IR1", "LowPass 4-pole" }, { "Filter Cutoff IR1", nullptr, 0.6f } } },
        { "filter-post-ir", { { "Filter Enable IR1", nullptr, 1.0f }, { "Filter Mode IR1", "Post IR" },
                              { "Filter Type IR1", "HighPass 2-pole" }, { "Filter Cutoff IR1", nullptr, 0.3f },
                              { "Filter Resonance IR1", nullptr, 0.5f } } },
        { "lfo-on-nothing", { { "LFO Enable IR1-A", nullptr, 1.0f }, { "LFO Amount IR1-A", nullptr, 0.5f },
                              { "LFO Destination IR1-A", "none" } } },
        { "lfo-eq-gain", { { "LFO Enable IR1-A", nullptr, 1.0f }, { "LFO Amount IR1-A", nullptr, 0.5f },
                           { "LFO Rate IR1-A", nullptr, 0.8f }, { "LFO Destination IR1-A", "EQ Band2 Gain" } }, modulatedCoefficients },
        { "lfo-eq-high-pass", { { "LFO Enable IR1-A", nullptr, 1.0f }, { "LFO Amount IR1-A", nullptr, 0.3f },
                                { "LFO Wave IR1-A", "TRIANGLE" } }, modulatedCoefficients },
        { "lfo-filter-cutoff", { { "Filter Enable IR1", nullptr, 1.0f }, { "Filter Mode IR1", "Post IR" },
                                 { "LFO Enable IR1-A", nullptr, 1.0f }, { "LFO Amount IR1-A", nullptr, 0.4f },
                                 { "LFO Rate IR1-A", nullptr, 0.8f }, { "LFO Destination IR1-A", "Filter Cutoff" } }, modulatedCoefficients },
        { "lfo-balance", { { "LFO Enable IR1-B", nullptr, 1.0f }, { "LFO Amount IR1-B", nullptr, 0.6f },
                           { "LFO Rate IR1-B", nullptr, 0.8f }, { "LFO Wave IR1-B", "EXP UP" },
                           { "LFO Destination IR1-B", "Balance" } } },
        { "lfo-mix", { { "LFO Enable IR1-A", nullptr, 1.0f }, { "LFO Amount IR1-A", nullptr, 0.6f },
                       { "LFO Rate IR1-A", nullptr, 0.8f }, { "LFO Wave IR1-A", "SINE UP" },
                       { "LFO Destination IR1-A", "Mix" } } },
        { "lfo-output", { { "LFO Enable IR1-A", nullptr, 1.0f }, { "LFO Amount IR1-A", nullptr, 0.5f },
                          { "LFO Rate IR1-A", nullptr, 0.9f }, { "LFO Destination IR1-A", "Output" } } },
        { "everything", { { "Convolution Mode", "PARALLEL MIX" }, { "Compressor Enable", nullptr, 1.0f },
                          { "Chorus Enable", nullptr, 1.0f }, { "Phaser Enable", nullptr, 1.0f },
                          { "Waveshaper Enable", nullptr, 1.0f }, { "EQ Band2 Gain 1", nullptr, 0.6f },
                          { "EQ Band2 Gain 2", nullptr, 0.4f }, { "LFO Enable IR1-A", nullptr, 1.0f },
                          { "LFO Amount IR1-A", nullptr, 0.3f }, { "LFO Enable IR2-A", nullptr, 1.0f },
                          { "LFO Amount IR2-A", nullptr, 0.3f } }, modulatedCoefficients },
    };

    return table;
}

inline void apply (juce::AudioProcessor& p, const Setting& s)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == s.name)
            return parameter->setValue (s.choice != nullptr ? parameter->getValueForText (s.choice) : s.normalised);

    jassertfalse;
}

/** The stereo IR of every case: decaying seeded noise, shorter than one tail block. */
inline juce::AudioBuffer<float> makeIr()
{
    constexpr int length = 3000;
    juce::AudioBuffer<float> ir (2, length);
    juce::Random random (77);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.4f * std::exp (-5.0f * (float) i / (float) length));

    return ir;
}

/** The case's output for numFrames of seeded noise, or an empty buffer when the IRs never loaded.
    The IR file is written into folder. [message thread] */
inline juce::AudioBuffer<float> render (const Case& c, const juce::File& folder)
{
    const auto irFile = folder.getChildFile ("chain-reference-ir.wav");

    if (! irFile.existsAsFile())
    {
        const auto ir = makeIr();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (irFile.createOutputStream().release(),
                                                                              sampleRate, 2, 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples()))
            return {};
    }

    VeskConvolver2AudioProcessor p;
    p.loadIrInAudioThread = true;

    for (const auto& s : c.settings)
        apply (p, s);

    p.prepareToPlay (sampleRate, blockSize);
    p.requestIRSwap (0, irFile.getFullPathName(), true);
    p.requestIRSwap (1, irFile.getFullPathName(), true);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // The "-" modes run neither slot, so their IRs never arrive.
    const auto passedOn = p.convolutionModeParameter->getCurrentValueAsText() == "-";

    const auto loaded = [&p, passedOn]
    {
        if (passedOn)
            return true;

        for (int s = 0; s < 2; ++s)
            if (! p.irHandOver.isIdle (s) || ! p.engines[(size_t) s]->isReady())
                return false;

        return true;
    };

    for (int guard = 0; guard < 4000 && ! loaded(); ++guard)
    {
        block.clear();
        p.processBlock (block, midi);
    }

    if (! loaded())
        return {};

    juce::AudioBuffer<float> output (2, numFrames);
    juce::Random random (1234);

    for (int start = 0; start < numFrames; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, blockSize);
    }

    return output;
}

/** Where a case's stored rendering lives in a fixture folder. */
inline juce::File fixtureFile (const juce::File& folder, const Case& c)
{
    return folder.getChildFile (juce::String (c.name) + ".f32");
}

/** Stored renderings: both channels one after the other, 32-bit floats, little-endian. */
inline bool writeFixture (const juce::AudioBuffer<float>& rendering, const juce::File& file)
{
    juce::MemoryOutputStream data;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rendering.getNumSamples(); ++i)
            data.writeFloat (rendering.getSample (ch, i));

    return file.replaceWithData (data.getData(), data.getDataSize());
}

inline juce::AudioBuffer<float> readFixture (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() != 2 * numFrames * sizeof (float))
        return {};

    juce::MemoryInputStream in (data, false);
    juce::AudioBuffer<float> rendering (2, numFrames);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numFrames; ++i)
            rendering.setSample (ch, i, in.readFloat());

    return rendering;
}
} // namespace vesk::test::chain
