#include "ProcessorTestHelpers.h"

#include "engine/ConvolverEngine.h"
#include "generator/IrGeneration.h"
#include "support/IrEditSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

// Every user of the state-variable filter, at every host rate the plug-in accepts and at the
// ends of its controls: noise at -12 dBFS, then silence. The filter must neither run away nor
// ring on: a second after the input (longer only where the filter's own resonance rings longer
// at every rate) the output lies below -100 dBFS. Driven as the product drives each: the slot
// filter through the processor's blocks, the IR filter through the engine's rebuild of an IR,
// the generator's output filters through its render step.

// Its own namespace: the file shares a translation unit with others in unity builds.
namespace filtersAtHostRatesTests
{
namespace
{
using Processor = VeskConvolver2AudioProcessor;
using vesk::test::setChoice;
using vesk::test::setNormalised;

constexpr double rates[] { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
constexpr double noiseSeconds = 0.05;
constexpr double watchedSeconds = 0.1; // of silence, from the row's quiet time on
constexpr float noiseLevel = 0.25118864f; // -12 dBFS
constexpr int hostBlock = 512;

enum class User { slotPostIr, slotPreIr, irFilter, generatorTopCut, generatorBassCut };

struct Row
{
    User user;
    int type;                    // "Filter Type" entry, 0..7 (odd: 4 poles)
    float cutoff;                // normalised position of the cutoff control
    float resonance;             // normalised position of the resonance control
    bool lfo;                    // an LFO at full amount and rate sweeps the cutoff
    std::optional<double> ceilingDb; // none where the resonance itself lifts noise past full scale
    double quietAfterSeconds = 1.0;
};

const char* const typeNames[] { "LowPass 2-pole", "LowPass 4-pole", "HighPass 2-pole", "HighPass 4-pole",
                                "BandPass 2-pole", "BandPass 4-pole", "Notch 2-pole", "Notch 4-pole" };

juce::String describe (const Row& row)
{
    const char* const users[] { "slot filter post IR", "slot filter pre IR", "IR filter", "generator top cut",
                                "generator bass cut" };
    return juce::String (users[(int) row.user]) + ", " + typeNames[row.type] + ", cutoff " + juce::String (row.cutoff)
           + ", resonance " + juce::String (row.resonance) + (row.lfo ? ", LFO on the cutoff" : "");
}

/** Noise at -12 dBFS on both channels, then silence to the end. */
juce::AudioBuffer<float> noiseThenSilence (double rate, int length)
{
    auto signal = vesk::test::makeNoise (2, length, 31);
    signal.applyGain (noiseLevel);
    const auto noiseLength = (int) (noiseSeconds * rate);
    signal.clear (noiseLength, length - noiseLength);
    return signal;
}

/** A short decaying IR, so that the slot convolves as it does in use. */
juce::File writeIr (const juce::File& folder)
{
    constexpr double irRate = 48000.0;
    const auto ir = vesk::test::makeDecayingNoise (2, (int) (0.02 * irRate), 9, 0.3f, 0.001f);
    return vesk::test::writeWavFile (folder.getChildFile ("short.wav"), ir, irRate);
}

/** The processor at one rate with the IR in slot 1, heard alone. */
std::unique_ptr<Processor> makeProcessor (double rate, const juce::File& ir)
{
    auto p = std::make_unique<Processor>();
    p->loadIrInAudioThread = true;
    vesk::test::hearOnlyIrOne (*p);
    setNormalised (*p, "Filter Enable IR1", 1.0f);
    setNormalised (*p, "LFO Rate IR1-A", 1.0f);
    setNormalised (*p, "LFO Amount IR1-A", 1.0f);
    setChoice (*p, "LFO Destination IR1-A", "Filter Cutoff");
    p->prepareToPlay (rate, hostBlock);
    p->requestIRSwap (0, ir.getFullPathName(), true);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, hostBlock);

    for (int guard = 0; guard < 10000 && (! p->irHandOver.isIdle (0) || ! p->engines[0]->isReady()); ++guard)
    {
        block.clear();
        p->processBlock (block, midi);
    }

    EXPECT_TRUE (p->engines[0]->isReady()) << rate << " Hz";
    return p;
}

/** A render of the row, after whatever the processor rendered before: the host resets it first,
    as before any render. */
void renderThroughSlot (Processor& p, const Row& row, juce::AudioBuffer<float>& signal)
{
    p.reset();
    setChoice (p, "Filter Mode IR1", row.user == User::slotPreIr ? "Pre IR" : "Post IR");
    setChoice (p, "Filter Type IR1", typeNames[row.type]);
    setNormalised (p, "Filter Cutoff IR1", row.cutoff);
    setNormalised (p, "Filter Resonance IR1", row.resonance);
    setNormalised (p, "LFO Enable IR1-A", row.lfo ? 1.0f : 0.0f);

    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += hostBlock)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (hostBlock, signal.getNumSamples() - start));
        p.processBlock (block, midi);
    }
}

/** The IR filter as the engine's rebuild applies it to an IR at the host rate, with the values
    the parameter push hands it. */
void renderThroughIrRebuild (double rate, const Row& row, juce::AudioBuffer<float>& signal)
{
    auto edit = vesk::test::unchangedIrEdit();
    edit.filterOn = true;
    edit.filterType = row.type;
    edit.filterCutoff = 20.0f * std::pow (1000.0f, row.cutoff);
    edit.filterResonance = 0.98f * row.resonance;

    kestra::ConvolverEngine engine;
    ASSERT_TRUE (engine.loadImpulseResponse (signal, rate, rate, hostBlock, 1.0f, edit).wasOk());
    signal.makeCopyOf (*engine.getProcessedIr());
}

/** The generator's output filters over a response, one of them at an end of its travel and the
    other out of the way. */
void renderThroughGeneratorOutput (const Row& row, juce::AudioBuffer<float>& signal)
{
    GeneratorSettings settings;
    settings.set (GeneratorSettings::topCut, row.user == User::generatorTopCut ? row.cutoff : 1.0f);
    settings.set (GeneratorSettings::bassCut, row.user == User::generatorBassCut ? row.cutoff : 0.0f);
    IrGeneration::Monitor unattended;
    ASSERT_TRUE (IrGeneration::applyOutputFilters (signal, settings, unattended));
}

double peakDb (const juce::AudioBuffer<float>& signal, int from, int to)
{
    float peak = 0.0f;

    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            peak = juce::jmax (peak, std::abs (signal.getSample (c, i)));

    return juce::Decibels::gainToDecibels (peak, -400.0f);
}
} // namespace

TEST (FiltersAtHostRates, everyUserOfTheStateVariableFilterFallsSilentAfterItsInput)
{
    constexpr std::optional<double> fullScale = 0.0, resonant = std::nullopt;
    constexpr float top = 1.0f, bottom = 0.0f, middle = 0.5f;
    std::vector<Row> rows;

    // Every type at the top of the cutoff, at no, half and full resonance. At full resonance the
    // low- and high-pass lift noise past full scale at every rate: their peak is not bounded.
    for (int type = 0; type < 8; ++type)
        for (const auto resonance : { 0.0f, 0.5f, 1.0f })
            rows.push_back ({ User::slotPostIr, type, top, resonance, false,
                              resonance == 1.0f && type < 4 ? resonant : fullScale });

    const Row others[] {
        { User::slotPreIr,  1, top,    1.0f,   false, resonant },
        { User::slotPreIr,  2, top,    0.0f,   false, fullScale },
        { User::slotPostIr, 0, bottom, 0.0f,   false, fullScale },
        { User::slotPostIr, 3, bottom, middle, false, fullScale },
        // A 20 Hz resonance of Q 25 rings for seconds, at every rate alike.
        { User::slotPostIr, 7, bottom, 1.0f,   false, fullScale, 3.0 },
        { User::slotPostIr, 1, bottom, 1.0f,   false, resonant, 6.0 },
        { User::slotPostIr, 1, middle, 1.0f,   true,  resonant },
        { User::slotPostIr, 3, middle, middle, true,  fullScale },
        { User::slotPreIr,  7, middle, 1.0f,   true,  fullScale },
        { User::irFilter,   0, top,    0.0f,   false, fullScale },
        { User::irFilter,   1, top,    1.0f,   false, resonant },
        { User::irFilter,   3, top,    middle, false, fullScale },
        { User::irFilter,   5, top,    1.0f,   false, fullScale },
        { User::irFilter,   6, top,    1.0f,   false, fullScale },
        { User::irFilter,   2, bottom, 0.0f,   false, fullScale },
        // The generator's bass cut at its 1 Hz bottom (out of the way of the top cut) takes
        // more than a second to settle.
        { User::generatorTopCut,  0, top,    0.0f, false, fullScale, 2.0 },
        { User::generatorTopCut,  0, bottom, 0.0f, false, fullScale, 2.0 },
        { User::generatorBassCut, 2, top,    0.0f, false, fullScale },
        { User::generatorBassCut, 2, bottom, 0.0f, false, fullScale, 2.0 },
    };

    rows.insert (rows.end(), std::begin (others), std::end (others));

    const vesk::test::ScopedTempFolder folder;
    const auto irFile = writeIr (folder.get());

    for (const auto rate : rates)
    {
        const auto processor = makeProcessor (rate, irFile);

        for (const auto& row : rows)
        {
            const auto generator = row.user == User::generatorTopCut || row.user == User::generatorBassCut;

            // The generator renders at its own rate, whatever the host's.
            if (generator && rate != IrGeneration::sampleRate)
                continue;

            SCOPED_TRACE (describe (row) + " at " + juce::String (rate) + " Hz");
            const auto noiseEnd = (int) (noiseSeconds * rate);
            const auto quietFrom = noiseEnd + (int) (row.quietAfterSeconds * rate);
            auto signal = noiseThenSilence (rate, quietFrom + (int) (watchedSeconds * rate));

            if (row.user == User::irFilter)
                renderThroughIrRebuild (rate, row, signal);
            else if (generator)
                renderThroughGeneratorOutput (row, signal);
            else
                renderThroughSlot (*processor, row, signal);

            if (row.ceilingDb.has_value())
            {
                EXPECT_LT (peakDb (signal, 0, signal.getNumSamples()), *row.ceilingDb);
            }

            EXPECT_LT (peakDb (signal, quietFrom, signal.getNumSamples()), -100.0)
                << row.quietAfterSeconds << " s after the input";
        }
    }
}
} // namespace filtersAtHostRatesTests
