// Times everything of the signal path but the convolution, per host block at 48 kHz and 256
// samples: both slots' EQs modulated by their LFOs, both slots' 4-pole IR filters (also with
// their cutoff moving every block, and every fourth block, as automation writes it at the blocks'
// starts), the four LFOs, the effects and output stage with every effect on (also with the
// compressor's threshold and ratio moving, with the wave shaper's drive and ceiling moving every
// fourth block, and with the compressor and the wave shaper switched off), and the parameters
// whose ramps the signal path reads taking up their values at a block start.

#include "engine/LfoOscillator.h"
#include "engine/StateVariableFilter.h"
#include "processor/EqSection.h"
#include "processor/OutputStage.h"
#include "processor/ParameterSet.h"
#include "processor/SmoothedParameters.h"

#include <memory>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerRun = (int) (10.0 * sampleRate / blockSize); // 10 s of audio
constexpr int runs = 5;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

LinearRamp steadyRamp (float value)
{
    LinearRamp ramp;
    ramp.target = value;
    ramp.reset (sampleRate);
    return ramp;
}

/** The parameters whose ramps the signal path reads, as many as the processor lists: Output,
    Balance and Mix of both slots, Wet, Dry and the wave shaper's Mix, and both IR Bypass switches. */
struct SmoothedParameterSet
{
    std::vector<std::unique_ptr<kestra::KestraParameter>> owned;
    SmoothedParameters smoothed;

    SmoothedParameterSet()
    {
        for (int k = 0; k < 9; ++k)
        {
            auto gain = std::make_unique<kestra::KestraParameterFloat> (juce::ParameterID ("Gain " + juce::String (k), 1), 0.5f,
                                                                        kestra::ParameterUnit::gainDecibels, 0.0f, 4.0f,
                                                                        kestra::KestraParameter::ChangeCallback(), false);
            gain->resetRamps (sampleRate);
            smoothed.add (*gain);
            owned.push_back (std::move (gain));
        }

        for (int k = 0; k < 2; ++k)
        {
            auto on = std::make_unique<kestra::KestraParameterBool> (juce::ParameterID ("Switch " + juce::String (k), 1),
                                                                     kestra::KestraParameter::ChangeCallback(), ParameterSet::switchTexts());
            on->resetRamp (sampleRate);
            smoothed.add (*on);
            owned.push_back (std::move (on));
        }
    }
};

struct Chain
{
    std::array<EqSection, 2> eqs;
    std::array<std::array<StateVariableFilter, 2>, 2> filters;
    std::array<LfoOscillator, 4> lfos;
    std::array<juce::AudioBuffer<float>, 4> lfoSignals;
    std::array<juce::AudioBuffer<float>, 2> slots;
    OutputStage output;
    BypassCrossfader crossfader;
    LinearRamp wet = steadyRamp (1.0f), dry = steadyRamp (0.5f), shaperMix = steadyRamp (0.5f);
    OutputStage::Controls controls;
    juce::AudioBuffer<float> block { 2, blockSize }, dryBuffer { 2, blockSize };
    BlockClock clock;
    BlockStart blockStart;
    SmoothedParameterSet parameters;
    int moves = 0, blocks = 0;

    Chain()
    {
        for (auto& eq : eqs)
        {
            eq.prepare (sampleRate);
            eq.setParameters (true, false, 40.0, 250.0, 1500.0, 6000.0, 16000.0, 3.0, -4.0, 2.0, 0.7, 1.0, 2.0, 1.0, 0.7);
            eq.setNormalisedBase ({ 0.2f, 0.3f, 0.5f, 0.7f, 0.95f, 0.55f, 0.45f, 0.52f, 0.25f, 0.3f, 0.4f, 0.3f, 0.25f });
            eq.snapToTargets();
        }

        for (auto& slot : filters)
            for (auto& stage : slot)
            {
                stage.prepare (sampleRate);
                stage.setType (StateVariableFilter::lowPass);
                stage.setCutoff (3000.0f);
                stage.setResonance (0.3f);
            }

        for (size_t k = 0; k < lfos.size(); ++k)
        {
            lfos[k].prepare (sampleRate);
            lfos[k].setRate (0.5 + (double) k);
            lfos[k].setShape ((int) k);
            lfos[k].setTargetValue (0.3f);
            lfoSignals[k].setSize (1, blockSize);
        }

        for (auto& slot : slots)
            slot.setSize (2, blockSize);

        output.prepare (sampleRate, blockSize);
        output.setChorus (1.5f, 0.7f, 0.4f, 0.5f);
        output.setPhaser (0.8f, 0.7f, 0.4f, 0.5f);
        output.setCompressor (-20.0f, 4.0f, 5.0f, 120.0f);
        output.setWaveshaper (6.0f, 0.9f);
        crossfader.prepare (sampleRate);

        controls.compressorOn = true;
        controls.waveshaperOn = true;
        controls.waveshaperMix = &shaperMix;
        controls.wet = &wet;
        controls.dry = &dry;
        controls.softClip = true;
    }

    void runLfos()
    {
        for (size_t k = 0; k < lfos.size(); ++k)
        {
            auto* out = lfoSignals[k].getWritePointer (0);
            for (int i = 0; i < blockSize; ++i)
                out[i] = lfos[k].getNextValue();
        }
    }

    enum class EqWay { block, frameByFrame, designEverySample };

    void runEqs (EqWay way = EqWay::block, bool modulated = true)
    {
        for (size_t s = 0; s < eqs.size(); ++s)
        {
            auto& eq = eqs[s];
            eq.setModulation (0, modulated ? EqSection::band2Frequency : -1, lfoSignals[s].getReadPointer (0), blockSize);
            eq.setModulation (1, modulated ? EqSection::band1Gain : -1, lfoSignals[s + 2].getReadPointer (0), blockSize);

            auto* left = slots[s].getWritePointer (0);
            auto* right = slots[s].getWritePointer (1);

            if (way == EqWay::block)
            {
                eq.process (left, right, blockSize);
                continue;
            }

            for (int i = 0; i < blockSize; ++i)
            {
                if (way == EqWay::designEverySample)
                    eq.updateCoefficients();

                eq.processSample (left[i], right[i], i);
            }
        }
    }

    /** A new cutoff for every block, as block-wise automation of a wide sweep writes it. */
    void moveFilters()
    {
        const auto cutoff = (++moves % 2 == 0) ? 200.0f : 8000.0f;

        for (auto& slot : filters)
            for (auto& stage : slot)
                stage.setCutoff (cutoff, blockStart);
    }

    /** A new cutoff every fourth block (1024 samples apart), as automation written in longer
        blocks writes it: the glides then last as long as the writes are apart. */
    void moveFiltersEveryFourthBlock()
    {
        if (++blocks % 4 == 0)
            moveFilters();
    }

    /** A new wave shaper drive and ceiling every fourth block. */
    void moveWaveshaperEveryFourthBlock()
    {
        if (++blocks % 4 != 0)
            return;

        const auto even = ++moves % 2 == 0;
        output.setWaveshaper (even ? 6.0f : 12.0f, even ? 0.9f : 0.6f, blockStart);
    }

    /** A new threshold and ratio for every block, as block-wise automation writes them. */
    void moveCompressor()
    {
        const auto even = ++moves % 2 == 0;
        output.setCompressor (even ? -20.0f : -35.0f, even ? 4.0f : 8.0f, 5.0f, 120.0f);
    }

    void switchOffCompressorAndShaper()
    {
        controls.compressorOn = false;
        controls.waveshaperOn = false;
    }

    void runFilters()
    {
        for (size_t s = 0; s < filters.size(); ++s)
            for (auto& stage : filters[s])
                stage.processStereo (slots[s].getWritePointer (0), slots[s].getWritePointer (1), blockSize);
    }

    void runOutput()
    {
        for (int c = 0; c < 2; ++c)
        {
            block.copyFrom (c, 0, slots[0], c, 0, blockSize);
            block.addFrom (c, 0, slots[1], c, 0, blockSize);
        }

        output.process (block, dryBuffer, blockSize, controls, crossfader);
    }

    void feed (const juce::AudioBuffer<float>& input)
    {
        blockStart = clock.begin (blockSize);

        for (int c = 0; c < 2; ++c)
        {
            dryBuffer.copyFrom (c, 0, input, c, 0, blockSize);
            slots[0].copyFrom (c, 0, input, c, 0, blockSize);
            slots[1].copyFrom (c, 0, input, c, 0, blockSize);
        }
    }
};

/** Median CPU time of the calling thread per block, in microseconds. */
double medianMicrosecondsPerBlock (const std::function<void (Chain&)>& work)
{
    juce::AudioBuffer<float> input (2, blockSize);
    std::mt19937 random (17);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, noise (random));

    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        Chain chain;
        juce::ScopedNoDenormals noDenormals;
        const auto start = threadSeconds();

        for (int b = 0; b < blocksPerRun; ++b)
        {
            chain.feed (input);
            work (chain);
        }

        times.push_back ((threadSeconds() - start) / blocksPerRun * 1.0e6);
    }

    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    // A part of a row's name, to time only the rows that have it.
    const juce::String only (argc > 1 ? argv[1] : "");

    const auto period = 1.0e6 * blockSize / sampleRate;

    struct Row
    {
        const char* what;
        std::function<void (Chain&)> work;
    };

    const Row rows[] {
        { "4 LFOs", [] (Chain& c) { c.runLfos(); } },
        { "2 EQs at rest, block path", [] (Chain& c) { c.runEqs (Chain::EqWay::block, false); } },
        { "2 EQs at rest, frame by frame (for comparison)", [] (Chain& c) { c.runEqs (Chain::EqWay::frameByFrame, false); } },
        { "2 EQs, each modulated by two LFOs, block path", [] (Chain& c) { c.runLfos(); c.runEqs(); } },
        { "the same EQs frame by frame (for comparison)", [] (Chain& c) { c.runLfos(); c.runEqs (Chain::EqWay::frameByFrame); } },
        { "the same EQs designing every sample (for comparison)", [] (Chain& c) { c.runLfos(); c.runEqs (Chain::EqWay::designEverySample); } },
        { "2 IR filters, 4-pole", [] (Chain& c) { c.runFilters(); } },
        { "2 IR filters, 4-pole, a new cutoff every block", [] (Chain& c) { c.moveFilters(); c.runFilters(); } },
        { "2 IR filters, 4-pole, a new cutoff every fourth block", [] (Chain& c) { c.moveFiltersEveryFourthBlock(); c.runFilters(); } },
        { "effects and output stage, all on", [] (Chain& c) { c.runOutput(); } },
        { "the same, a new compressor threshold and ratio every block", [] (Chain& c) { c.moveCompressor(); c.runOutput(); } },
        { "the same, a new wave shaper drive and ceiling every fourth block", [] (Chain& c) { c.moveWaveshaperEveryFourthBlock(); c.runOutput(); } },
        { "the same, compressor and wave shaper off", [] (Chain& c) { c.switchOffCompressorAndShaper(); c.runOutput(); } },
        { "whole chain", [] (Chain& c) { c.runLfos(); c.runEqs(); c.runFilters(); c.runOutput(); } },
        { "11 parameters at rest taking up their values at a block start", [] (Chain& c) { c.parameters.smoothed.beginBlock (c.blockStart); } },
    };

    std::printf ("| part (48 kHz, 256-sample blocks) | CPU per block (us) | share of the block period |\n|---|---|---|\n");

    for (const auto& row : rows)
    {
        if (! juce::String (row.what).contains (only))
            continue;

        const auto us = medianMicrosecondsPerBlock (row.work);
        std::printf ("| %s | %.1f | %.2f %% |\n", row.what, us, 100.0 * us / period);
    }

    return 0;
}
